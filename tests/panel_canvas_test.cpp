// The panel drawn incrementally against the panel drawn afresh, on the
// default panel with every module flying the cruise scenario: the pictures
// agree after many frames, an unchanged frame changes nothing, and a token
// change names exactly the places whose picture changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host/fonts.hpp"
#include "host/panel_host.hpp"
#include "host/panel_layout.hpp"
#include "host/render.hpp"
#include "sim/model.hpp"
#include "sim/scenario.hpp"

namespace host {
// Rectangles print as x,y wxh in messages.
void PrintTo(const PixelRect& r, std::ostream* out) { *out << r.x << "," << r.y << " " << r.width << "x" << r.height; }
}  // namespace host

namespace {

struct FlyingPanel {
    host::FontMap fonts;
    host::PanelHost panel{CORVANE_GAUGES_DIR};
    host::PanelLayout layout = host::read_panel_layout(CORVANE_SOURCE_DIR "/panels/default.cfg");
    host::Renderer renderer{fonts};
    sim::Model model{sim::load_scenario(CORVANE_SOURCE_DIR "/scenarios/cruise.scn")};

    FlyingPanel() {
        panel.set_probe_modules(false);
        panel.load(layout.modules());
        // Two frames: a named variable one module publishes reaches a module
        // framed before it on the next frame.
        fly(0);
        panel.frame();
    }
    void fly(double seconds) {
        model.advance(seconds);
        for (const host::TokenValue& token : model.tokens()) panel.set_token(token.id, token.value);
        panel.frame();
    }
};

// Number of pixels that differ at all between two surfaces of one size.
long differing_pixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
    EXPECT_EQ(width, cairo_image_surface_get_width(b));
    EXPECT_EQ(height, cairo_image_surface_get_height(b));
    long differing = 0;
    for (int y = 0; y < height; ++y) {
        auto* row_a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                        static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(a));
        auto* row_b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                        static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(b));
        for (int x = 0; x < width; ++x) differing += row_a[x] != row_b[x];
    }
    return differing;
}

struct IncrementalCase {
    const char* name;
    host::Lighting lighting;
    double scale;
};

class Incremental : public testing::TestWithParam<IncrementalCase> {};

TEST_P(Incremental, ManyFramesEqualAFullRedrawOfTheLast) {
    FlyingPanel p;
    host::RenderOptions options;
    options.lighting = GetParam().lighting;
    options.scale = GetParam().scale;
    host::PanelCanvas canvas(p.panel, p.layout, p.renderer, options);
    canvas.update();
    // Climb and turn so needles, tapes, sprites and readouts all move.
    p.model.control("pitch", 0.3);
    p.model.control("roll", -0.4);
    for (int frame = 0; frame < 40; ++frame) {
        p.fly(1.0 / 18);
        canvas.update();
    }
    host::Surface full = host::render_panel(p.panel, p.layout, p.renderer, options);
    EXPECT_EQ(differing_pixels(canvas.surface(), full.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(Panel, Incremental,
                         testing::Values(IncrementalCase{"day", host::Lighting::Day, 1.0},
                                         IncrementalCase{"night", host::Lighting::Night, 1.0},
                                         IncrementalCase{"day_at_1_5", host::Lighting::Day, 1.5}),
                         [](const testing::TestParamInfo<IncrementalCase>& param) { return param.param.name; });

TEST(ChangedRectangles, FirstUpdateIsTheWholePanelAndAnUnchangedFrameNone) {
    FlyingPanel p;
    host::PanelCanvas canvas(p.panel, p.layout, p.renderer, {});
    EXPECT_EQ(canvas.update(), (std::vector<host::PixelRect>{{0, 0, p.layout.width, p.layout.height}}));
    p.panel.frame();
    EXPECT_EQ(canvas.update(), std::vector<host::PixelRect>{});
}

// A token moved: the changed rectangles are exactly the places of the
// modules whose own picture differs, each once, in layout order.
TEST(ChangedRectangles, NameExactlyThePlacesWhosePictureChanged) {
    struct Move {
        int token;
        double value;
    };
    for (Move move : {Move{61, 181.0}, Move{84, 100.0}, Move{626, 70.0}}) {
        SCOPED_TRACE("token " + std::to_string(move.token));
        FlyingPanel p;
        host::PanelCanvas canvas(p.panel, p.layout, p.renderer, {});
        canvas.update();
        std::vector<host::Surface> before;
        for (const auto& module : p.panel.modules()) before.push_back(p.renderer.render_gauge(*module, {}));
        p.panel.set_token(move.token, move.value);
        p.panel.frame();
        std::vector<std::string> changed_modules;
        for (size_t i = 0; i < p.panel.modules().size(); ++i) {
            host::Surface after = p.renderer.render_gauge(*p.panel.modules()[i], {});
            if (differing_pixels(before[i].get(), after.get()) > 0)
                changed_modules.push_back(p.panel.modules()[i]->name());
        }
        ASSERT_FALSE(changed_modules.empty());
        std::vector<host::PixelRect> expected;
        for (const host::GaugePlacement& placement : p.layout.gauges)
            if (std::find(changed_modules.begin(), changed_modules.end(), placement.module) != changed_modules.end()) {
                const host::LoadedModule& module = p.panel.get(placement.module);
                expected.push_back({static_cast<int>(placement.x), static_cast<int>(placement.y),
                                    static_cast<int>(placement.width.value_or(module.module->width())),
                                    static_cast<int>(placement.height.value_or(module.module->height()))});
            }
        EXPECT_EQ(canvas.update(), expected);
    }
}

}  // namespace

// The panel drawn incrementally against the panel drawn afresh, on the
// default panel with every module flying the cruise scenario: the pictures
// agree after many frames, an unchanged frame changes nothing, and a token
// change names exactly the places whose picture changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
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

// Number of pixels of two surfaces of one size whose channels differ by more
// than `tolerance`.
long differing_pixels(cairo_surface_t* a, cairo_surface_t* b, int tolerance = 0) {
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
        for (int x = 0; x < width; ++x) {
            bool differs = false;
            for (int shift = 0; shift < 32; shift += 8)
                differs |= std::abs(static_cast<int>((row_a[x] >> shift) & 0xFF) -
                                    static_cast<int>((row_b[x] >> shift) & 0xFF)) > tolerance;
            differing += differs;
        }
    }
    return differing;
}

// At a scale that puts pixel edges inside the bitmaps (1.5), a filtered
// element redrawn from the edge of a smaller area may come out a level of 255
// apart (the filter steps across the area in fixed point from its edge), two
// where two filtered elements lie one over the other; at whole scales the
// pictures are equal to the bit.
struct IncrementalCase {
    const char* name;
    host::Lighting lighting;
    double scale;
    int tolerance;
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
    EXPECT_EQ(differing_pixels(canvas.surface(), full.get(), GetParam().tolerance), 0);
}

INSTANTIATE_TEST_SUITE_P(Panel, Incremental,
                         testing::Values(IncrementalCase{"day", host::Lighting::Day, 1.0, 0},
                                         IncrementalCase{"night", host::Lighting::Night, 1.0, 0},
                                         IncrementalCase{"day_at_2", host::Lighting::Day, 2.0, 0},
                                         IncrementalCase{"night_at_1_5", host::Lighting::Night, 1.5, 2},
                                         IncrementalCase{"day_at_1_5", host::Lighting::Day, 1.5, 2}),
                         [](const testing::TestParamInfo<IncrementalCase>& param) { return param.param.name; });

TEST(ChangedRectangles, FirstUpdateIsTheWholePanelAndAnUnchangedFrameNone) {
    FlyingPanel p;
    host::PanelCanvas canvas(p.panel, p.layout, p.renderer, {});
    EXPECT_EQ(canvas.update(), (std::vector<host::PixelRect>{{0, 0, p.layout.width, p.layout.height}}));
    p.panel.frame();
    EXPECT_EQ(canvas.update(), std::vector<host::PixelRect>{});
}

// Every pixel that differs between two surfaces lies inside one of the
// rectangles; returns how many do not.
long pixels_outside(cairo_surface_t* a, cairo_surface_t* b, const std::vector<host::PixelRect>& rects) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
    long outside = 0;
    for (int y = 0; y < height; ++y) {
        auto* row_a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) +
                                                        static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(a));
        auto* row_b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) +
                                                        static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(b));
        for (int x = 0; x < width; ++x)
            if (row_a[x] != row_b[x] && std::none_of(rects.begin(), rects.end(), [&](const host::PixelRect& r) {
                    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
                }))
                ++outside;
    }
    return outside;
}

bool overlapping(const host::PixelRect& a, const host::PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

long area(const std::vector<host::PixelRect>& rects) {
    long sum = 0;
    for (const host::PixelRect& r : rects) sum += static_cast<long>(r.width) * r.height;
    return sum;
}

// A token moved in flight: the rectangles cover every pixel whose colour
// changed, never overlap, and add up to less than the places of the gauges
// that changed (they name elements, not whole gauges).
TEST(ChangedRectangles, CoverEveryChangedPixelAndLessThanTheChangedGauges) {
    struct Move {
        int token;
        double value;
    };
    for (Move move : {Move{61, 181.0}, Move{84, 100.0}, Move{626, 70.0}, Move{78, 6.0}, Move{74, 8450.0}}) {
        SCOPED_TRACE("token " + std::to_string(move.token));
        FlyingPanel p;
        host::PanelCanvas canvas(p.panel, p.layout, p.renderer, {});
        canvas.update();
        host::Surface before = host::render_panel(p.panel, p.layout, p.renderer, {});
        std::vector<host::Surface> gauges_before;
        for (const auto& module : p.panel.modules()) gauges_before.push_back(p.renderer.render_gauge(*module, {}));
        p.panel.set_token(move.token, move.value);
        p.panel.frame();
        const std::vector<host::PixelRect> rects = canvas.update();
        host::Surface after = host::render_panel(p.panel, p.layout, p.renderer, {});
        ASSERT_FALSE(rects.empty());
        EXPECT_EQ(pixels_outside(before.get(), after.get(), rects), 0);
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(overlapping(rects[i], rects[j]))
                    << testing::PrintToString(rects[i]) << " and " << testing::PrintToString(rects[j]);
        long changed_gauges_area = 0;
        for (const host::GaugePlacement& placement : p.layout.gauges) {
            size_t index = 0;
            while (p.panel.modules()[index]->name() != placement.module) ++index;
            host::Surface gauge_after = p.renderer.render_gauge(*p.panel.modules()[index], {});
            if (differing_pixels(gauges_before[index].get(), gauge_after.get()) > 0) {
                const host::LoadedModule& module = *p.panel.modules()[index];
                changed_gauges_area += static_cast<long>(placement.width.value_or(module.module->width()) *
                                                         placement.height.value_or(module.module->height()));
            }
        }
        EXPECT_LT(area(rects), changed_gauges_area);
        EXPECT_EQ(canvas.update(), std::vector<host::PixelRect>{}) << "nothing moved since";
    }
}

// One needle on a panel of its own (the standby airspeed's maximum-speed
// pointer, token 63, moves nothing else): the rectangles are that needle's
// old and new areas, within a few pixels of its turned bitmap, at several
// placement and panel scales.
struct NeedleCase {
    const char* name;
    const char* placement;  // x, y[, w, h] of the 342 x 345 gauge
    double scale;
};

class OneNeedle : public testing::TestWithParam<NeedleCase> {};

// The needle's bitmap turned about its pivot, in gauge units, as the panel's
// picture shows it: left, top, right, bottom.
std::array<double, 4> turned_needle(const host::LoadedModule& loaded, size_t index) {
    const ELEMENT_HEADER& needle = *loaded.module->elements()[index];
    const host::Bitmap& bitmap = *loaded.module->resources().find(needle.resource_id);
    const double turn = (loaded.states[index].angle - 90) * 3.14159265358979323846 / 180;
    std::array<double, 4> box{1e9, 1e9, -1e9, -1e9};
    for (auto [u, v] : {std::pair{0.0, 0.0},
                        {1.0 * bitmap.width, 0.0},
                        {0.0, 1.0 * bitmap.height},
                        {1.0 * bitmap.width, 1.0 * bitmap.height}}) {
        double du = u - needle.pivot.x - 0.5, dv = v - needle.pivot.y - 0.5;
        double x = needle.position.x + 0.5 + du * std::cos(turn) - dv * std::sin(turn);
        double y = needle.position.y + 0.5 + du * std::sin(turn) + dv * std::cos(turn);
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
    return box;
}

TEST_P(OneNeedle, YieldsItsOldAndNewAreasAndNothingElse) {
    const NeedleCase& c = GetParam();
    host::FontMap fonts;
    host::PanelHost panel{CORVANE_GAUGES_DIR};
    panel.set_probe_modules(false);
    host::PanelLayout layout =
        host::parse_panel_layout(std::string("[Window00]\nsize_mm=700,760\nbackground_color=10,20,30\n"
                                             "gauge00=Corvane_BckupAirspeed!Corvane_BckupAirspeed, ") +
                                     c.placement + "\n",
                                 "one-needle.cfg");
    panel.load(layout.modules());
    host::Renderer renderer{fonts};
    panel.set_token(769, 1);  // powered
    panel.set_token(61, 150);
    panel.set_token(63, 200 * 128);
    panel.frame();
    host::RenderOptions options;
    options.scale = c.scale;
    host::PanelCanvas canvas(panel, layout, renderer, options);
    canvas.update();
    const host::LoadedModule& loaded = panel.get("Corvane_BckupAirspeed");
    const size_t pointer = 1;  // the maximum-speed pointer, after the bezel
    ASSERT_EQ(loaded.module->elements()[pointer]->element_type, ELEMENT_TYPE_NEEDLE);
    auto old_box = turned_needle(loaded, pointer);
    host::Surface before = host::render_panel(panel, layout, renderer, options);

    panel.set_token(63, 230 * 128);
    panel.frame();
    auto new_box = turned_needle(loaded, pointer);
    ASSERT_NE(old_box, new_box) << "the pointer did not move";
    const std::vector<host::PixelRect> rects = canvas.update();
    host::Surface after = host::render_panel(panel, layout, renderer, options);

    EXPECT_EQ(pixels_outside(before.get(), after.get(), rects), 0);
    // Each rectangle lies within the old or new turned bitmap, mapped to the
    // panel and widened by the filter's reach, or within their union where
    // the two overlap and were merged; together they cover both.
    const host::GaugePlacement& place = layout.gauges[0];
    const double sx = place.width.value_or(loaded.module->width()) / loaded.module->width() * c.scale;
    const double sy = place.height.value_or(loaded.module->height()) / loaded.module->height() * c.scale;
    const double reach = 2 + std::ceil(std::max(sx, sy));
    auto to_panel = [&](std::array<double, 4> box) {
        return std::array<double, 4>{place.x * c.scale + box[0] * sx, place.y * c.scale + box[1] * sy,
                                     place.x * c.scale + box[2] * sx, place.y * c.scale + box[3] * sy};
    };
    auto old_area = to_panel(old_box), new_area = to_panel(new_box);
    std::array<double, 4> both{std::min(old_area[0], new_area[0]), std::min(old_area[1], new_area[1]),
                               std::max(old_area[2], new_area[2]), std::max(old_area[3], new_area[3])};
    auto within = [&](const host::PixelRect& r, const std::array<double, 4>& box) {
        return r.x >= box[0] - reach && r.y >= box[1] - reach && r.x + r.width <= box[2] + reach &&
               r.y + r.height <= box[3] + reach;
    };
    auto covers = [&](const std::array<double, 4>& box) {
        return std::any_of(rects.begin(), rects.end(), [&](const host::PixelRect& r) {
            return r.x <= box[0] && r.y <= box[1] && r.x + r.width >= box[2] && r.y + r.height >= box[3];
        });
    };
    ASSERT_GE(rects.size(), 1u);
    ASSERT_LE(rects.size(), 2u);
    for (const host::PixelRect& r : rects)
        EXPECT_TRUE(rects.size() == 2 ? within(r, old_area) || within(r, new_area) : within(r, both))
            << testing::PrintToString(r);
    EXPECT_TRUE(covers(old_area) && covers(new_area));
    EXPECT_EQ(canvas.update(), std::vector<host::PixelRect>{}) << "nothing moved since";
}

INSTANTIATE_TEST_SUITE_P(Panel, OneNeedle,
                         testing::Values(NeedleCase{"unscaled", "10, 20", 1.0},
                                         NeedleCase{"placement_scaled", "7, 13, 513, 517", 1.0},
                                         NeedleCase{"panel_at_2", "10, 20", 2.0},
                                         NeedleCase{"both_scaled", "7, 13, 290, 300", 1.5}),
                         [](const testing::TestParamInfo<NeedleCase>& param) { return param.param.name; });

}  // namespace

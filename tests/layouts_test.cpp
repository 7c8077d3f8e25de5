// The panel layouts a user picks from (panels/*.cfg) and the night's
// brightness settings: every window has a title of its own, places every
// gauge inside it at no more than its size, and the 16:9 layout's main
// window is exactly 1920 x 1080; the brightness settings, the background's
// colour and their checks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "host/panel_layout.hpp"
#include "host/render.hpp"
#include "support.hpp"

namespace {

using namespace corvane_test;

// Every layout path below is built by appending "/" and a file name to this directory.
const std::string panels_dir = CORVANE_PANELS_DIR;

// Titles are listed in the order `read_panel_windows` returns the windows, so index w of `titles`
// must match window w.
struct LayoutCase {
    const char* file;
    std::vector<std::string> titles;
};

TEST(Layouts, EachWindowHasItsTitleAndHoldsItsGaugesWhole) {
    const LayoutCase cases[] = {
        {"default.cfg", {"Main Panel", "Pedestal"}},
        {"wide.cfg", {"Main Panel 16:9", "Pedestal"}},
        {"screens.cfg", {"Primary Flight Display", "Engine Display", "Standby Instruments", "Pedestal"}},
    };
    host::PanelHost host(gauges_dir);
    host.set_probe_modules(false);
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.file);
        const auto windows = host::read_panel_windows(panels_dir + "/" + c.file);
        // A wrong window count ends the whole test here, because a failed ASSERT returns from the
        // test body, so the later files go unchecked.
        ASSERT_EQ(windows.size(), c.titles.size());
        for (size_t w = 0; w < windows.size(); ++w) {
            const host::PanelLayout& window = windows[w];
            EXPECT_EQ(window.title, c.titles[w]);
            for (const host::GaugePlacement& place : window.gauges) {
                const host::LoadedModule* module = host.find(place.module);
                // A module not yet held by the host is loaded on demand, so each module is loaded
                // once however many placements use it; `.at(0)` throws if the load returns an
                // empty list.
                if (!module) module = host.load({place.module}).at(0);
                // A placement without its own width or height takes the module's natural size,
                // which makes that scale exactly 1.
                const double width = place.width.value_or(module->module->width());
                const double height = place.height.value_or(module->module->height());
                EXPECT_GE(place.x, 0) << window.title << " line " << place.line;
                EXPECT_GE(place.y, 0) << window.title << " line " << place.line;
                EXPECT_LE(place.x + width, window.width) << window.title << " line " << place.line;
                EXPECT_LE(place.y + height, window.height) << window.title << " line " << place.line;
                // Never drawn larger than 1.35 times, nor squeezed out of shape;
                // the blank glass behind a screen is stretched to it.
                if (place.module == "Corvane_DummyS") continue;
                // Worked example: a 100 x 50 module placed at 130 x 65 gives sx = sy = 1.3 and
                // passes, while 140 x 65 gives 1.4 and a ratio of about 1.08, failing both checks
                // below.
                const double sx = width / module->module->width(), sy = height / module->module->height();
                EXPECT_LE(std::max(sx, sy), 1.35) << window.title << " line " << place.line;
                EXPECT_NEAR(sx / sy, 1, 0.05) << window.title << " line " << place.line;
            }
        }
    }
    // Index 0 is the window titled "Main Panel 16:9" in the table above.
    const auto wide = host::read_panel_windows(panels_dir + "/wide.cfg");
    EXPECT_EQ(wide[0].width, 1920);
    EXPECT_EQ(wide[0].height, 1080);
}

TEST(Layouts, TheWideAndTheScreensLayoutsPlaceEveryInstrumentOfTheMainPanel) {
    // The names are gathered in a set, so order and repeated placements of one module do not
    // matter.
    auto modules_of = [](const std::string& file, bool all_windows) {
        std::set<std::string> names;
        const auto windows = host::read_panel_windows(panels_dir + "/" + file);
        // With `all_windows` false only the first window counts; with it true the names of every
        // window are merged.
        for (size_t w = 0; w < (all_windows ? windows.size() : 1); ++w)
            for (const auto& place : windows[w].gauges) names.insert(place.module);
        return names;
    };
    const auto main_panel = modules_of("default.cfg", false);
    EXPECT_EQ(modules_of("wide.cfg", false), main_panel);
    // Set equality means all of this layout's windows together place exactly the main panel's
    // modules, no more and no fewer.
    EXPECT_EQ(modules_of("screens.cfg", true), main_panel);
}

// ---- brightness ------------------------------------------------------------------------

struct BrightnessCase {
    host::Lighting lighting;
    double displays, panel_lighting;
    double lit, unlit;
};

TEST(Brightness, DisplaysDimTheSelfLitPanelLightingTheRestAtNight) {
    using host::Lighting;
    // The table expects lit to equal the displays setting, and unlit to stay 1 by day; at night
    // unlit is 0.375 + 0.425 × panel_lighting, ignoring displays, e.g. 0.375 + 0.425 × 0.25 =
    // 0.48125.
    const BrightnessCase cases[] = {
        {Lighting::Day, 1, 0.25, 1, 1},           {Lighting::Day, 0.4, 0, 0.4, 1},
        {Lighting::Night, 1, 0, 1, 0.375},        {Lighting::Night, 1, 1, 1, 0.8},
        {Lighting::Night, 0.6, 0.5, 0.6, 0.5875}, {Lighting::Night, 1, 0.25, 1, 0.48125},
    };
    for (const BrightnessCase& c : cases) {
        // The second field is held at 1 in every case here.
        const host::RenderOptions options{c.lighting, 1, c.displays, c.panel_lighting};
        const host::Brightness b = host::brightness(options);
        EXPECT_DOUBLE_EQ(b.lit, c.lit);
        EXPECT_DOUBLE_EQ(b.unlit, c.unlit);
    }
    EXPECT_EQ(host::background_colour({38, 40, 43}, {Lighting::Day}), (std::array<int, 3>{38, 40, 43}));
    // The expected night colour is each channel times 0.375, the unlit level at panel lighting 0,
    // rounded: 38 → 14, 40 → 15, 43 → 16.
    EXPECT_EQ(host::background_colour({38, 40, 43}, {Lighting::Night, 1, 1, 0}), (std::array<int, 3>{14, 15, 16}));
    // Values below 0, above 1 and NaN are each refused, for either setting.
    for (double bad : {-0.1, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(host::check_render_options({Lighting::Night, 1, bad, 0.5}), std::invalid_argument);
        EXPECT_THROW(host::check_render_options({Lighting::Night, 1, 1, bad}), std::invalid_argument);
    }
}

// The labels stay readable at the lowest panel setting: the throttle
// panel's printed "REVERSE" stands out from the panel around it.
TEST(Brightness, TheThrottlePanelsLabelsStayReadableAtTheLowestPanelSetting) {
    ScriptRun run;
    // The script must exit with 0 before any pixel is read; on failure its error stream is
    // printed.
    ASSERT_EQ(run.run("load Corvane_ThrottlePanel\nset 769 1\nframe\n"), 0) << run.err.str();
    const host::FontMap fonts;
    host::Renderer renderer{fonts};
    const host::Surface picture =
        renderer.render_gauge(run.host.get("Corvane_ThrottlePanel"), {host::Lighting::Night, 1, 1, 0});
    // Cairo's pending drawing is flushed so the raw bytes read below are complete.
    cairo_surface_flush(picture.get());
    const unsigned char* data = cairo_image_surface_get_data(picture.get());
    const int stride = cairo_image_surface_get_stride(picture.get());
    // Bits 8 to 15 of a pixel are its green channel.
    auto grey = [&](int x, int y) {  // ARGB32, premultiplied, opaque here
        const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
        return static_cast<int>((*pixel >> 8) & 0xFF);
    };
    // The start values 0 and 255 are replaced by the first pixel read, so both end up as real
    // levels from the box.
    int ink = 0, paper = 255;  // the brightest and darkest green level of the word's box
    // The box spans x 150 to 195 and y 316 to 329, 46 × 14 pixels.
    for (int y = 316; y < 330; ++y)
        for (int x = 150; x < 196; ++x) ink = std::max(ink, grey(x, y)), paper = std::min(paper, grey(x, y));
    EXPECT_GE(ink, 75) << "the label's ink";
    EXPECT_GE(ink - paper, 45) << "against the panel";
}

}  // namespace

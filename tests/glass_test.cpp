// The EICAS screens as glass: all-black (so transparent) backgrounds, the dark
// screen area that the default panel lays under each of them, and Quartz
// readouts that read right at the gauges' own size (decimal point, minus and
// plus signs, even gaps) and fit their boxes.
//
// Sections: reading pixels, all-black screens, dark glass on the default
// panel, legible readouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/panel_layout.hpp"
#include "host/render.hpp"
#include "pixels.hpp"
#include "support.hpp"

namespace corvane_test {
namespace {

const std::string panels_dir = CORVANE_PANELS_DIR;

// ---- Reading pixels ---------------------------------------------------------------

host::Surface render(const host::LoadedModule& module) {
    host::FontMap fonts;
    host::Renderer renderer(fonts);
    return renderer.render_gauge(module, {host::Lighting::Day, 1.0});
}

// ---- All-black screens --------------------------------------------------------------
// The EICAS's and the mini EICAS's backgrounds are all black: the bitmap holds
// nothing but pure black, the gauge alone draws nothing without power, and
// with power the screen between the elements stays transparent.

struct ScreenCase {
    const char* module;
    int32_t background;
    std::vector<std::pair<int, int>> empty_when_powered;  // gauge points between the elements
};

const std::vector<ScreenCase> screens{
    {"Corvane_EICAS", 0x3800, {{8, 240}, {318, 262}, {470, 470}, {440, 140}, {652, 140}, {330, 478}}},
    {"Corvane_MiniEICAS", 0x1200, {{2, 150}, {156, 150}, {80, 230}, {20, 320}, {140, 320}}},
};

TEST(AllBlackScreen, TheBackgroundIsTransparentPoweredOrNot) {
    for (const ScreenCase& screen : screens) {
        SCOPED_TRACE(screen.module);
        host::PanelHost host(gauges_dir);
        host::LoadedModule& module = *host.load({screen.module}).front();
        ASSERT_EQ(module.module->elements()[0]->resource_id, screen.background);
        const host::Bitmap* background = module.module->resources().find(screen.background);
        ASSERT_NE(background, nullptr);
        int coloured = 0;
        for (int y = 0; y < background->height; ++y)
            for (int x = 0; x < background->width; ++x) coloured += background->at(x, y) != 0;
        EXPECT_EQ(coloured, 0);

        host.set_token(769, 0);
        host.frame();
        auto dark = render(module);
        int drawn = 0;
        for (int y = 0; y < module.module->height(); ++y)
            for (int x = 0; x < module.module->width(); ++x) drawn += pixel_at(dark.get(), x, y).alpha != 0;
        EXPECT_EQ(drawn, 0) << "pixels drawn without power";

        host.set_token(769, 1);
        host.frame();
        auto lit = render(module);
        for (auto [x, y] : screen.empty_when_powered) EXPECT_EQ(pixel_at(lit.get(), x, y).alpha, 0) << x << "," << y;
    }
}

// ---- Dark glass on the default panel ---------------------------------------------------
// Under each screen the panel lays a dark screen area, so the glass reads dark
// with the display off, and stays dark between the elements with it on. The
// screens are found where the layout places them.

struct Placement {
    double x, y, sx, sy;
};

Placement placement_of(const host::PanelLayout& layout, const std::string& module, host::PanelHost& host) {
    for (const host::GaugePlacement& gauge : layout.gauges)
        if (gauge.module == module) {
            const host::Module& loaded = *host.get(module).module;
            return {gauge.x, gauge.y, gauge.width ? *gauge.width / loaded.width() : 1.0,
                    gauge.height ? *gauge.height / loaded.height() : 1.0};
        }
    throw std::runtime_error(module + " is not on the panel");
}

// Black to the eye: no channel above 8, and opaque.
bool dark_glass(const Pixel& p) { return p.alpha == 255 && p.brightest() <= 8; }

TEST(DarkGlass, TheDefaultPanelIsDarkBehindBothScreensPoweredOrNot) {
    const host::PanelLayout layout = host::read_panel_layout(panels_dir + "/default.cfg");
    host::PanelHost host(gauges_dir);
    host.load(layout.modules());
    host::FontMap fonts;
    host::Renderer renderer(fonts);

    // Off: every pixel of each screen but its rounded corners (16 px) is dark.
    host.set_token(769, 0);
    host.frame();
    auto off = host::render_panel(host, layout, renderer, {});
    for (const ScreenCase& screen : screens) {
        SCOPED_TRACE(screen.module);
        const Placement at = placement_of(layout, screen.module, host);
        const host::Module& module = *host.get(screen.module).module;
        const int left = static_cast<int>(at.x), top = static_cast<int>(at.y);
        const int right = static_cast<int>(at.x + module.width() * at.sx) - 1;
        const int bottom = static_cast<int>(at.y + module.height() * at.sy) - 1;
        constexpr int corner = 16;
        int light = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                const bool in_corner =
                    (x < left + corner || x > right - corner) && (y < top + corner || y > bottom - corner);
                if (!in_corner && !dark_glass(pixel_at(off.get(), x, y))) ++light;
            }
        EXPECT_EQ(light, 0) << "pixels of " << left << "," << top << " to " << right << "," << bottom << " not dark";
    }

    // On: the points between the elements show the dark glass.
    host.set_token(769, 1);
    host.frame();
    auto on = host::render_panel(host, layout, renderer, {});
    for (const ScreenCase& screen : screens) {
        SCOPED_TRACE(screen.module);
        const Placement at = placement_of(layout, screen.module, host);
        for (auto [x, y] : screen.empty_when_powered) {
            const int px = static_cast<int>(at.x + (x + 0.5) * at.sx), py = static_cast<int>(at.y + (y + 0.5) * at.sy);
            EXPECT_TRUE(dark_glass(pixel_at(on.get(), px, py))) << "gauge point " << x << "," << y;
        }
    }
}

// ---- Legible readouts ----------------------------------------------------------------
// A readout rendered at scale 1 is cut into glyphs: runs of columns holding
// white ink within the readout's row of digits.

struct Glyph {
    int left, right, top, bottom;  // inclusive bounds of its white pixels
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// White ink: at least half covered, and white where covered (the grey
// scales and needles are not).
bool white_at(cairo_surface_t* surface, int x, int y) {
    const Pixel p = pixel_at(surface, x, y);
    return p.alpha >= 128 && std::min({p.red, p.green, p.blue}) * 255 >= 240 * p.alpha;
}

std::vector<Glyph> glyphs_in(cairo_surface_t* surface, int left, int right, int top, int bottom) {
    std::vector<Glyph> glyphs;
    bool in_glyph = false;
    for (int x = left; x <= right + 1; ++x) {
        int first = -1, last = -1;
        if (x <= right)
            for (int y = top; y <= bottom; ++y)
                if (white_at(surface, x, y)) {
                    if (first < 0) first = y;
                    last = y;
                }
        if (first >= 0 && !in_glyph) glyphs.push_back({x, x, first, last});
        if (first >= 0) {
            Glyph& g = glyphs.back();
            g.right = x;
            g.top = std::min(g.top, first);
            g.bottom = std::max(g.bottom, last);
        }
        in_glyph = first >= 0;
    }
    return glyphs;
}

// How many separate strokes (8-connected sets of white pixels) the glyph has.
int strokes(cairo_surface_t* surface, const Glyph& g) {
    std::vector<int> label(static_cast<size_t>(g.width() * g.height()), 0);
    auto index = [&](int x, int y) { return static_cast<size_t>((y - g.top) * g.width() + (x - g.left)); };
    int count = 0;
    for (int y = g.top; y <= g.bottom; ++y)
        for (int x = g.left; x <= g.right; ++x) {
            if (label[index(x, y)] || !white_at(surface, x, y)) continue;
            ++count;
            std::vector<std::pair<int, int>> open{{x, y}};
            label[index(x, y)] = count;
            while (!open.empty()) {
                auto [cx, cy] = open.back();
                open.pop_back();
                for (int ny = std::max(cy - 1, g.top); ny <= std::min(cy + 1, g.bottom); ++ny)
                    for (int nx = std::max(cx - 1, g.left); nx <= std::min(cx + 1, g.right); ++nx)
                        if (!label[index(nx, ny)] && white_at(surface, nx, ny)) {
                            label[index(nx, ny)] = count;
                            open.emplace_back(nx, ny);
                        }
            }
        }
    return count;
}

struct ReadoutCase {
    const char* module;
    size_t element;
    std::vector<std::pair<int32_t, double>> tokens;
    std::string text;  // what the readout writes
    int limit;         // the first column that is not the readout's: its neighbour's or the gauge's edge
};

// Readout rows stand 25 px apart in 36 px boxes: rows 2 to 27 of a box hold
// its digits (rows 3.6 to 21.9, hanging from the box's top) and none of its
// neighbours' (the row below begins at row 28.6).
constexpr int row_top = 2, row_bottom = 27;

const std::vector<ReadoutCase> readouts{
    {"Corvane_EICAS", 20, {{761, 28.1}}, "28.1", 102},              // generator volts, before its label
    {"Corvane_EICAS", 57, {{752, 27.9}}, " 27.9", 660},             // battery volts, at the right edge
    {"Corvane_EICAS", 48, {{783, -0.035}}, "-02.0", 660},           // elevator trim, minus
    {"Corvane_EICAS", 47, {{783, 0.035}}, "+02.0", 660},            // elevator trim, plus, weight 100
    {"Corvane_EICAS", 8, {{631, 689.7}}, "110", 145},               // ITT 110 C, before the other engine's dial
    {"Corvane_EICAS", 26, {{638, 99999}}, "99999", 390},            // fuel flow, before the other engine's
    {"Corvane_EICAS", 30, {{791, 555}, {638, 300}}, "01.85", 497},  // endurance, before the trim column
    {"Corvane_MiniEICAS", 11, {{783, -0.2147}}, "-12.3", 159},      // elevator trim, minus, at the edge
    {"Corvane_MiniEICAS", 10, {{783, 0.2147}}, "+12.3", 159},       // elevator trim, plus, at the edge
};

void PrintTo(const ReadoutCase& c, std::ostream* out) {
    *out << c.module << " element " << c.element << " \"" << c.text << "\"";
}

class LegibleReadout : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(LegibleReadout, PointsSignsAndGapsReadRightAndItFitsItsBox) {
    const ReadoutCase& c = GetParam();
    host::PanelHost host(gauges_dir);
    host::LoadedModule& module = *host.load({c.module}).front();
    host.set_token(769, 1);
    for (auto [token, value] : c.tokens) host.set_token(token, value);
    host.frame();
    ASSERT_EQ(module.text(c.element), c.text);
    auto surface = render(module);
    const PIXPOINT at = module.module->elements()[c.element]->position;
    const int edge = std::min(c.limit, module.module->width()) - 1;
    // One column past the limit: a readout that runs into it shows there.
    const std::vector<Glyph> glyphs = glyphs_in(surface.get(), at.x, std::min(edge + 1, module.module->width() - 1),
                                                at.y + row_top, at.y + row_bottom);

    std::string shown = c.text;
    shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
    ASSERT_EQ(glyphs.size(), shown.size()) << "glyphs apart from each other";
    EXPECT_LT(glyphs.back().right, edge) << "the last glyph is cut or touches its neighbour";

    int digits_top = 1000, digits_bottom = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(shown[i]))) {
            digits_top = std::min(digits_top, glyphs[i].top);
            digits_bottom = std::max(digits_bottom, glyphs[i].bottom);
        }
    const int digit_height = digits_bottom - digits_top + 1;
    EXPECT_GE(digit_height, 14) << "digits as tall as the captions' capitals";

    for (size_t i = 0; i < shown.size(); ++i) {
        const Glyph& g = glyphs[i];
        SCOPED_TRACE("glyph " + std::to_string(i) + " '" + shown[i] + "'");
        EXPECT_EQ(strokes(surface.get(), g), 1);
        if (i > 0) {
            EXPECT_LE(g.left - glyphs[i - 1].right - 1, digit_height / 3) << "a gap that reads as a space";
        }
        const int middle = digits_top + digit_height / 2;
        switch (shown[i]) {
        case '.':
            EXPECT_GE(g.width(), 3);
            EXPECT_GE(g.height(), 3);
            EXPECT_LE(g.height(), digit_height / 3);
            EXPECT_LE(std::abs(g.bottom - digits_bottom), 1) << "the point sits on the baseline";
            break;
        case '-':
            EXPECT_GT(g.width(), g.height());
            EXPECT_GE(g.width(), digit_height / 3);
            EXPECT_TRUE(g.top <= middle + 1 && g.bottom >= middle - 1) << "the minus stands at mid-height";
            break;
        case '+':
            EXPECT_GE(g.width(), digit_height / 2);
            EXPECT_GE(g.height(), digit_height / 2);
            EXPECT_TRUE(white_at(surface.get(), (g.left + g.right) / 2, (g.top + g.bottom) / 2));
            for (auto [x, y] : {std::pair{g.left, g.top}, {g.right, g.top}, {g.left, g.bottom}, {g.right, g.bottom}})
                EXPECT_FALSE(white_at(surface.get(), x, y)) << "a cross, not a block";
            break;
        default:
            EXPECT_GE(g.height(), digit_height - 1) << "a digit stands full height";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Quartz, LegibleReadout, ::testing::ValuesIn(readouts));

// A readout's width, gaps included, is the sum of its parts' widths, so a
// label's spaces push its number exactly as far as drawing it does.
TEST(QuartzWidth, WidthsAddUpWithTheGapsBetweenCharacters) {
    host::PanelHost host(gauges_dir);
    host::LoadedModule& eicas = *host.load({"Corvane_EICAS"}).front();
    const auto& readout = *reinterpret_cast<const ELEMENT_STRING*>(eicas.module->elements()[20]);
    host::FontMap fonts;
    host::Renderer renderer(fonts);
    EXPECT_EQ(renderer.text_width(readout, ""), 0.0);
    for (auto [left, right] : {std::pair{"28", ".1"}, {"-", "02.0"}, {"HDG", " 123"}, {"0", "0000"}})
        EXPECT_NEAR(renderer.text_width(readout, std::string(left) + right),
                    renderer.text_width(readout, left) + renderer.text_width(readout, right), 1e-9)
            << left << right;
}

}  // namespace
}  // namespace corvane_test

// Text laid out in gauge units and hung from its box's top (host/text_layout.hpp),
// checked on the built gauges through the real host: every string of every
// gauge, drawn alone at the scales the live page draws at, lights pixels only
// inside its gauge and, where the art frames it, inside the frame; and its
// glyphs come out whole (its pixels reach as far as its laid-out ink). Then
// what the page's renderer relies on in the layout tables.
//
// Sections: drawing one element, the frames, every readout of every gauge,
// the layout tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/render.hpp"
#include "support.hpp"

namespace corvane_test {
namespace {

// ---- Drawing one element -----------------------------------------------------------------

// Gauge pixels, right and bottom exclusive.
struct Rect {
    double left, top, right, bottom;
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "x " << r.left << " to " << r.right << ", y " << r.top << " to " << r.bottom;
}

// Inclusive bounds of the pixels with any coverage; empty when none.
struct Lit {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool empty() const { return left > right; }
};

Lit lit_pixels(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    Lit lit;
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    for (int y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                              static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
        for (int x = 0; x < width; ++x)
            if (row[x] >> 24)
                lit = {std::min(lit.left, x), std::min(lit.top, y), std::max(lit.right, x), std::max(lit.bottom, y)};
    }
    return lit;
}

// The element alone, shown, at `scale`, on a surface of the gauge's drawing
// area.
host::Surface draw_alone(host::Renderer& renderer, host::LoadedModule& module, size_t element, double scale) {
    module.module->elements()[element]->image_flags &= ~IMAGE_FLAG_HIDDEN;
    const host::Module::Area& area = module.module->drawing_area();
    host::Surface surface = host::make_canvas(area.right, area.bottom, scale, module.name());
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    std::vector<unsigned char> only(module.module->elements().size(), 0);
    only[element] = 1;
    renderer.draw_gauge(cr, module, host::Lighting::Day, only);
    cairo_destroy(cr);
    return surface;
}

// The laid-out ink as drawn: cut at the box (a label's number, pushed past
// the box by its spaces, draws nothing), in gauge units.
Rect drawn_ink(const host::FontMap& fonts, const ELEMENT_STRING& record, const std::string& text) {
    const std::string_view face = host::record_face(record);
    const host::FaceMetrics& metrics = fonts.metrics(face, record.font_weight);
    host::TextLayout layout;
    host::layout_text(record, text, fonts.choice(face), metrics, layout);
    const double box_right = record.header.position.x + record.box.width;
    std::erase_if(layout.glyphs, [&](const host::PlacedGlyph& glyph) {
        return glyph.x + metrics[glyph.byte].left * layout.size * glyph.x_scale >= box_right;
    });
    const host::InkBox ink = host::text_ink(layout, metrics);
    const PIXPOINT& at = record.header.position;
    return {std::max<double>(ink.left, at.x), std::max<double>(ink.top, at.y), std::min(ink.right, box_right),
            std::min<double>(ink.bottom, at.y + record.box.height)};
}

// ---- The frames --------------------------------------------------------------------------
// Where the art frames a readout: the inside of the frame, within its border.

struct Framed {
    const char* module;
    size_t element;
    Rect frame;
};

constexpr Rect airspeed_box{19, 136, 75, 175};    // blue frame x 17 to 76, rows 134 to 176, 2 px border
constexpr Rect altimeter_box{25, 138, 110, 173};  // blue frame x 21 to 113, rows 134 to 176, 4 px border
constexpr Rect autopilot_left{122, 9, 255, 49};   // the course and heading window's glass
constexpr Rect autopilot_right{422, 9, 749, 49};  // the speed, altitude and vertical-speed window's glass
constexpr Rect clock_window{155, 20, 315, 105};   // the red figures' window

// The airspeed; the altitude, zero and above and below zero; the autopilot's
// course and heading, then its speed, Mach, altitude, climb and descent; the
// clock's local time, UTC and date, three fields each.
const std::vector<Framed> frames{
    {"Corvane_Airspeed_PFD", 3, airspeed_box},  {"Tq3_Altimeter", 4, altimeter_box},
    {"Tq3_Altimeter", 5, altimeter_box},        {"Corvane_Autopilot", 13, autopilot_left},
    {"Corvane_Autopilot", 14, autopilot_left},  {"Corvane_Autopilot", 15, autopilot_right},
    {"Corvane_Autopilot", 16, autopilot_right}, {"Corvane_Autopilot", 17, autopilot_right},
    {"Corvane_Autopilot", 18, autopilot_right}, {"Corvane_Autopilot", 19, autopilot_right},
    {"Corvane_Clock", 1, clock_window},         {"Corvane_Clock", 2, clock_window},
    {"Corvane_Clock", 3, clock_window},         {"Corvane_Clock", 4, clock_window},
    {"Corvane_Clock", 5, clock_window},         {"Corvane_Clock", 6, clock_window},
    {"Corvane_Clock", 7, clock_window},         {"Corvane_Clock", 8, clock_window},
    {"Corvane_Clock", 9, clock_window},
};

// ---- Every readout of every gauge ------------------------------------------------------------
// Every string element, shown whatever its condition (its callback writes its
// text either way), in two states of the panel: powered with every other
// token 0, and the widest texts the readouts print in flight (minus signs,
// every digit, the altimeter's cap).

const std::vector<std::string> modules{"corvane_utils",          "Corvane_Annunciator",
                                       "Corvane_Autopilot",      "Corvane_Clock",
                                       "Corvane_EICAS",          "Corvane_MiniEICAS",
                                       "Corvane_Airspeed_PFD",   "Tq3_Attitude",
                                       "Tq3_Altimeter",          "Tq3_HSI",
                                       "Corvane_BckupAirspeed",  "Corvane_BckupAttitude",
                                       "Corvane_BckupAltimeter", "Tq3_G_AOA_Wind",
                                       "Corvane_ThrottlePanel"};

struct PanelState {
    const char* name;
    std::vector<std::pair<int32_t, double>> tokens;
};

const std::vector<PanelState> states{
    {"powered", {{769, 1}}},
    {"widest",
     {{769, 1},
      {61, -5},      // airspeed -05
      {74, -1999},   // altitude -1999
      {109, 99999},  // selected altitude 99999
      {556, -60},    // vertical speed -03600
      {120, -3000},  // selected vertical speed -3000
      {76, 29.92},   // 29.92
      {832, 514},    // ground speed 999 kt
      {116, 999},    // selected airspeed 999
      {107, 359},    // selected heading 359
      {3, 23},       // local 23:59:59
      {4, 59},
      {5, 59},
      {614, 304},      // radio height 991 ft
      {626, 104},      // N1 104
      {638, 99999}}},  // fuel flow 99999
};

const std::vector<double> scales{0.5, 1, 1.5, 2};

TEST(ReadoutPlacement, EveryReadoutLiesInsideItsGaugeAndItsFrameAtEveryScale) {
    host::PanelHost host(gauges_dir);
    host.set_probe_modules(false);
    std::vector<host::LoadedModule*> loaded = host.load(modules);
    host::FontMap fonts;
    host::Renderer renderer(fonts);
    int strings = 0;
    for (const PanelState& state : states) {
        for (const auto& [token, value] : state.tokens) host.set_token(token, value);
        host.frame();
        host.frame();
        for (host::LoadedModule* module : loaded) {
            const host::Module& gauge = *module->module;
            for (size_t i = 0; i < gauge.elements().size(); ++i) {
                if (gauge.elements()[i]->element_type != ELEMENT_TYPE_STRING) continue;
                const auto& record = *reinterpret_cast<const ELEMENT_STRING*>(gauge.elements()[i]);
                const std::string text = module->text(i);
                std::ostringstream where;
                where << state.name << ": " << module->name() << " element " << i << " \"" << text << "\"";
                SCOPED_TRACE(where.str());
                ++strings;
                Rect inside{0, 0, static_cast<double>(gauge.width()), static_cast<double>(gauge.height())};
                for (const Framed& framed : frames)
                    if (module->name() == framed.module && i == framed.element) inside = framed.frame;
                const Rect ink = drawn_ink(fonts, record, text);
                if (ink.right <= ink.left) continue;  // nothing draws
                EXPECT_TRUE(ink.left >= inside.left && ink.top >= inside.top && ink.right <= inside.right &&
                            ink.bottom <= inside.bottom)
                    << "ink " << ink << " outside " << inside;
                for (const double scale : scales) {
                    host::Surface surface = draw_alone(renderer, *module, i, scale);
                    const Lit lit = lit_pixels(surface.get());
                    ASSERT_FALSE(lit.empty()) << "at scale " << scale;
                    // Within the frame (a pixel reaching into it counts), and
                    // as far as the ink reaches, within the pixel or so that
                    // antialiasing and whole-pixel glyph origins move it.
                    EXPECT_TRUE(
                        lit.left >= std::floor(inside.left * scale) && lit.top >= std::floor(inside.top * scale) &&
                        lit.right < std::ceil(inside.right * scale) && lit.bottom < std::ceil(inside.bottom * scale))
                        << "at scale " << scale << " pixels " << lit.left << "," << lit.top << " to " << lit.right
                        << "," << lit.bottom << " outside " << inside;
                    constexpr double slack = 1.5;  // device pixels
                    EXPECT_TRUE(std::abs(lit.left - ink.left * scale) <= slack &&
                                std::abs(lit.top - ink.top * scale) <= slack &&
                                std::abs(lit.right + 1 - ink.right * scale) <= slack &&
                                std::abs(lit.bottom + 1 - ink.bottom * scale) <= slack)
                        << "at scale " << scale << " pixels " << lit.left << "," << lit.top << " to " << lit.right
                        << "," << lit.bottom << " where the ink is " << ink << ": cut or misplaced";
                }
            }
        }
    }
    EXPECT_GT(strings, 200);
}

// ---- The layout tables -----------------------------------------------------------------------
// What a second renderer reproduces the layout from: each face at each
// weight the modules ask for has a place for each of the 224 characters,
// read from a font file it can load too; Quartz digits share one cell; and
// the digits' ink hangs exactly text_top_margin of the pixel size below the
// box's top, whatever the box.

TEST(LayoutTables, EveryCharacterOfEveryFaceHasItsPlace) {
    host::FontMap fonts;
    for (auto [face, weight] :
         {std::pair{"Quartz", 400}, {"Glass Gauge", 100}, {"Glass Gauge", 400}, {"Glass Gauge", 500}}) {
        SCOPED_TRACE(std::string(face) + " " + std::to_string(weight));
        const host::FaceMetrics& metrics = fonts.metrics(face, weight);
        EXPECT_FALSE(metrics.file.empty());
        for (int byte = host::first_printable; byte <= 0xFF; ++byte) {
            const host::GlyphMetrics& glyph = metrics[static_cast<unsigned char>(byte)];
            EXPECT_TRUE(std::isfinite(glyph.advance) && glyph.advance >= 0 && glyph.advance < 2) << byte;
            EXPECT_TRUE(glyph.left <= glyph.right && glyph.top <= glyph.bottom) << byte;
            if (byte > ' ' && byte < 0x7F) {
                EXPECT_GT(glyph.advance, 0) << byte;
                EXPECT_LT(glyph.left, glyph.right) << byte;
            }
        }
        if (std::string(face) == "Quartz") {
            for (char digit = '1'; digit <= '9'; ++digit) EXPECT_EQ(metrics[digit].advance, metrics['0'].advance);
        }
    }
}

TEST(LayoutTables, DigitsHangFromTheBoxTop) {
    host::FontMap fonts;
    for (auto [face, height] : {std::pair{"Quartz", 36}, {"Quartz", 50}, {"Glass Gauge", 32}}) {
        ELEMENT_STRING record{};
        record.header.position = {19, 138};
        record.box = {84, height};
        std::strncpy(record.font_face, face, sizeof record.font_face - 1);
        record.font_weight = 400;
        const host::FaceMetrics& metrics = fonts.metrics(face, 400);
        host::TextLayout layout;
        host::layout_text(record, "0000", fonts.choice(face), metrics, layout);
        ASSERT_EQ(layout.glyphs.size(), 4u);
        EXPECT_DOUBLE_EQ(layout.glyphs[0].x, 19);
        const host::InkBox ink = host::text_ink(layout, metrics);
        EXPECT_NEAR(ink.top, 138 + host::text_top_margin * layout.size, 1e-9) << face << " " << height;
    }
}

}  // namespace
}  // namespace corvane_test

// The g-load / angle-of-attack / wind display's bitmaps: the black
// background, the dial faces (g-load arc with red bands towards both ends,
// angle-of-attack arc with its red band from .8 to 1.0, the wind rose
// lettered FR/R/RR/L), the two-piece wind arrow and the two needle bars.
#include <string>
#include <utility>

#include "gauges/Tq3_G_AOA_Wind/scales.hpp"
#include "gauges/common/standby_art.hpp"

namespace {
using namespace standby_art;

constexpr art::Colour arc_grey{120, 122, 126};

// G-load: an arc of radius 60 from -6 to +10 g, red -6 to -3 and +7 to +10,
// ticks every g, long with a figure inside every 2 g.
void draw_g_dial(cairo_t* cr) {
    const Scale g(gaw_scales::g_centre, gaw_scales::g_load);
    g.band(cr, -6, 10, 59, 61, arc_grey);
    g.band(cr, -6, -3, 53, 59, red);
    g.band(cr, 7, 10, 53, 59, red);
    for (int value = -6; value <= 10; ++value) {
        const bool major = value % 2 == 0;
        g.tick(cr, value, major ? 48 : 53, 61, major ? 2.5 : 1.5, major ? white : tick_grey);
    }
    for (int value = -6; value <= 10; value += 2)
        g.figure(cr, value > 0 ? "+" + std::to_string(value) : std::to_string(value), value, 38, 13, white);
    art::text(cr, "G", g.centre().x + 16, g.centre().y + 16, 14, blue, art::Align::Centre, "Roboto Condensed", true);
    cairo_new_path(cr);
    cairo_arc(cr, g.centre().x, g.centre().y, 6, 0, 2 * pi);
    art::set_colour(cr, arc_grey);
    cairo_fill(cr);
}

// Angle of attack: an arc of radius 60 left of the turning point at the
// right edge, 0 at the bottom to 1.0 at the top, red from .8 to 1.0.
void draw_aoa_dial(cairo_t* cr) {
    const Scale aoa(gaw_scales::aoa_centre, gaw_scales::angle_of_attack);
    aoa.band(cr, 0, 100, 59, 61, arc_grey);
    aoa.band(cr, 80, 100, 53, 59, red);
    for (int value = 0; value <= 100; value += 10) {
        const bool major = value % 20 == 0;
        aoa.tick(cr, value, major ? 48 : 53, 61, major ? 2.5 : 1.5, major ? white : tick_grey);
    }
    const std::pair<int, const char*> figures[] = {{0, "0"},   {20, ".2"}, {40, ".4"},
                                                   {60, ".6"}, {80, ".8"}, {100, "1.0"}};
    for (const auto& [value, words] : figures) aoa.figure(cr, words, value, 39, 13, white);
    cairo_new_path(cr);
    cairo_arc(cr, aoa.centre().x, aoa.centre().y, 6, 0, 2 * pi);
    art::set_colour(cr, arc_grey);
    cairo_fill(cr);
    art::text(cr, "AOA", aoa.centre().x - 14, aoa.centre().y + 16, 12, blue, art::Align::Centre, "Roboto Condensed",
              true);
}

// The wind rose: a ring of ticks every 10 degrees (long every 30) at radius
// 56 to 64, lettered inside: FR ahead, R right, RR behind, L left.
void draw_wind_rose(cairo_t* cr) {
    const Scale rose(gaw_scales::wind_centre, gaw_scales::wind);
    const art::Point c = rose.centre();
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, 64, 0, 2 * pi);
    art::set_colour(cr, arc_grey);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    auto at = [&](double degrees, double radius) {
        const double a = (degrees - 90) * pi / 180;
        return art::Point{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
    };
    for (int degrees = 0; degrees < 360; degrees += 10) {
        const bool major = degrees % 30 == 0;
        art::line(cr, at(degrees, major ? 54 : 58), at(degrees, 64), major ? 2.2 : 1.3, major ? white : tick_grey);
    }
    const std::pair<double, const char*> letters[] = {{0, "FR"}, {90, "R"}, {180, "RR"}, {270, "L"}};
    for (const auto& [degrees, words] : letters) {
        const art::Point p = at(degrees, 45);
        art::text(cr, words, p.x, p.y, 14, white, art::Align::Centre, "Roboto Condensed", true);
    }
}

art::Canvas dial_faces() {
    art::Canvas face(214, 310);
    cairo_t* cr = face.cr();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    draw_g_dial(cr);
    draw_aoa_dial(cr);
    draw_wind_rose(cr);
    return face;
}

// The wind arrow in two pieces, open in the middle where the numbers lie:
// the head at the left end (x 0 to 30), the feathered tail at the right end
// (x 80 to 110). The pivot (55,7) is the middle.
art::Canvas wind_arrow() {
    art::Canvas canvas(111, 15);
    cairo_t* cr = canvas.cr();
    art::fill_polygon(cr, {{0, 7.5}, {15, 0.5}, {15, 5}, {30, 5}, {30, 10}, {15, 10}, {15, 14.5}}, green);
    art::fill_rectangle(cr, 80, 5, 26, 5, green);
    art::fill_polygon(cr, {{96, 5}, {110, 0.5}, {110, 5}}, green);
    art::fill_polygon(cr, {{96, 10}, {110, 14.5}, {110, 10}}, green);
    return canvas;
}

// A needle bar turning about its left end (pivot (0,5)): a bar that
// narrows to a point at x 58, its root rounded over the dial's hub.
art::Canvas needle_bar(art::Colour colour) {
    art::Canvas canvas(59, 11);
    cairo_t* cr = canvas.cr();
    art::fill_polygon(cr, {{0, 3}, {50, 3}, {58.5, 5.5}, {50, 8}, {0, 8}}, colour);
    return canvas;
}
}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x1300, art::Canvas(214, 310));
    bitmaps.add(0x1500, dial_faces());
    bitmaps.add(0x1800, wind_arrow());
    bitmaps.add(0x1900, needle_bar(yellow));
    bitmaps.add(0x2000, needle_bar(white));
}

// The standby airspeed indicator's bitmaps: the case, the non-linear dial
// face (figures 60 to 700, ticks, the broad white band from just below 100
// to 200 kt on the outer edge), the red maximum-speed pointer, the red and
// blue fixed marks and the green airspeed arrow.
#include <string>
#include <utility>

#include "gauges/Corvane_BckupAirspeed/scales.hpp"
#include "gauges/common/standby_art.hpp"

namespace {
using namespace standby_art;

art::Canvas dial_face() {
    art::Canvas face(342, 342);
    cairo_t* cr = face.cr();
    const Scale scale(airspeed_scales::centre, airspeed_scales::scale);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // The band where the aircraft flies flaps-up and down, on the outer edge.
    scale.band(cr, 95, 200, 146, 156, white);
    // Ticks every 10 kt from 60 to 200, long every 20; every 50 kt above,
    // long every 100.
    for (int knots = 60; knots <= 200; knots += 10)
        scale.tick(cr, knots, knots % 20 == 0 ? 128 : 136, 145, knots % 20 == 0 ? 3 : 1.8,
                   knots % 20 == 0 ? white : tick_grey);
    for (int knots = 250; knots <= 700; knots += 50)
        scale.tick(cr, knots, knots % 100 == 0 ? 128 : 136, 145, knots % 100 == 0 ? 3 : 1.8,
                   knots % 100 == 0 ? white : tick_grey);
    for (int knots : {60, 80, 100, 120, 140, 160, 200, 300, 400, 500, 600, 700})
        scale.figure(cr, std::to_string(knots), knots, 110, 20, white, true);
    art::text(cr, "KNOTS", 171, 112, 14, tick_grey, art::Align::Centre);
    return face;
}

// The maximum-speed pointer: a slim hollow red wedge 62 to 131 px out.
art::Canvas max_speed_pointer() {
    art::Canvas canvas(132, 15);
    cairo_t* cr = canvas.cr();
    cairo_move_to(cr, 63, 2);
    cairo_line_to(cr, 130.5, 7.5);
    cairo_line_to(cr, 63, 13);
    cairo_close_path(cr);
    cairo_set_line_width(cr, 2);
    art::set_colour(cr, red);
    cairo_stroke(cr);
    return canvas;
}

// A fixed mark on the outer edge, 119 to 145 px out.
art::Canvas fixed_mark(art::Colour colour) {
    art::Canvas canvas(147, 13);
    art::fill_polygon(canvas.cr(), {{119, 4}, {146, 2}, {146, 11}, {119, 9}}, colour);
    return canvas;
}

// The airspeed arrow: a hollow green arrow 57 to 130 px out, a shaft and a
// broad head.
art::Canvas airspeed_arrow() {
    art::Canvas canvas(136, 31);
    cairo_t* cr = canvas.cr();
    cairo_move_to(cr, 63, 11);
    cairo_line_to(cr, 110, 11);
    cairo_line_to(cr, 110, 3);
    cairo_line_to(cr, 134.5, 15.5);
    cairo_line_to(cr, 110, 28);
    cairo_line_to(cr, 110, 20);
    cairo_line_to(cr, 63, 20);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_width(cr, 2.4);
    art::set_colour(cr, green);
    cairo_stroke(cr);
    return canvas;
}
}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x2300, standby_bezel(342, 345));
    bitmaps.add(0x1800, dial_face());
    bitmaps.add(0x1600, max_speed_pointer());
    bitmaps.add(0x1700, fixed_mark(red));
    bitmaps.add(0x1900, fixed_mark(blue));
    bitmaps.add(0x2400, airspeed_arrow());
}

// The standby altimeter's bitmaps: the case, the dial face (ticks every
// 20 ft, long ticks and digits every 100 ft, 0 at the top), the hollow
// chevron and the solid triangle.
#include <string>
#include <utility>

#include "gauges/Corvane_BckupAltimeter/scales.hpp"
#include "gauges/common/standby_art.hpp"

namespace {
using namespace standby_art;

// The face sits at (1,1) on the gauge; its scale reads the chevron's table
// (one turn per 1000 ft).
art::Canvas dial_face() {
    art::Canvas face(342, 342);
    cairo_t* cr = face.cr();
    const Scale scale(altimeter_scales::centre, altimeter_scales::chevron, {1, 1});
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // A thin ring that the ticks stand on, outside the triangle's track.
    const art::Point c = scale.centre();
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, 151, 0, 2 * pi);
    art::set_colour(cr, {70, 70, 72});
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    for (int i = 0; i < 50; ++i) {
        const bool long_tick = i % 5 == 0;
        const double feet = i * 20.0;
        scale.tick(cr, feet, long_tick ? 136 : 143, 151, long_tick ? 3.5 : 1.8, long_tick ? white : tick_grey);
    }
    // The digits on the chevron's track: the hollow chevron frames the one
    // it points at.
    for (int digit = 0; digit < 10; ++digit)
        scale.figure(cr, std::to_string(digit), digit * 100.0, 92, 26, white, true);
    return face;
}

// A hollow chevron 75 to 109 px out: a box round the digit with a point
// towards the ticks.
art::Canvas chevron() {
    art::Canvas canvas(110, 30);
    cairo_t* cr = canvas.cr();
    cairo_move_to(cr, 76, 2);
    cairo_line_to(cr, 96, 2);
    cairo_line_to(cr, 108.5, 15);
    cairo_line_to(cr, 96, 28);
    cairo_line_to(cr, 76, 28);
    cairo_close_path(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_width(cr, 2.6);
    art::set_colour(cr, green);
    cairo_stroke(cr);
    return canvas;
}

// A solid triangle 116 to 134 px out, its apex at the ticks.
art::Canvas triangle() {
    art::Canvas canvas(135, 45);
    art::fill_polygon(canvas.cr(), {{116, 9}, {134.5, 23.5}, {116, 38}}, green);
    return canvas;
}
}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x2500, standby_bezel(342, 345));
    bitmaps.add(0x1200, dial_face());
    bitmaps.add(0x2600, chevron());
    bitmaps.add(0x2700, triangle());
}

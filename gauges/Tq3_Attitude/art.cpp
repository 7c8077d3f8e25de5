// The attitude indicator's bitmaps: sky/ground and the ladder with their
// windows, the flight-director wedges, the bank pointer, the aircraft symbol,
// the sideslip ring, the deviation scales and their pointers.
#include <utility>

#include "gauges/common/attitude_art.hpp"

namespace {
using namespace attitude_art;

constexpr art::Colour magenta{255, 0, 255};
constexpr art::Colour magenta_edge{90, 0, 90};
constexpr art::Colour strip{5, 5, 5};
constexpr art::Colour pointer_green{0, 230, 0};
constexpr art::Colour pointer_edge{0, 70, 0};

// Shows the sky/ground in a rounded rectangle x 3 to 347, y 3 to 306.
art::Canvas sky_window() {
    art::Canvas canvas(window_width, window_height);
    canvas.crisp();
    art::fill_rounded(canvas.cr(), 3, 3, 345, 304, 12, window);
    return canvas;
}

// Two magenta wedges, a shallow inverted V with its apex on the texture's
// centre (93,172.5), flatter than the aircraft symbol's delta so that, with
// the commands met, they rest on top of it; outlined in dark magenta.
art::Canvas director_wedges() {
    art::Canvas canvas(186, 345);
    cairo_t* cr = canvas.cr();
    for (double side : {-1.0, 1.0}) {
        cairo_new_path(cr);
        cairo_move_to(cr, 93, 171.5);
        cairo_line_to(cr, 93 + side * 90, 188);
        cairo_line_to(cr, 93 + side * 90, 196);
        cairo_line_to(cr, 93 + side * 30, 188);
        cairo_close_path(cr);
        art::set_colour(cr, magenta);
        cairo_fill_preserve(cr);
        art::set_colour(cr, magenta_edge);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }
    return canvas;
}

art::Canvas director_window() {
    art::Canvas canvas(window_width, window_height);
    canvas.crisp();
    art::fill_rectangle(canvas.cr(), 47, 16, 256, 278, window);
    return canvas;
}

// A white ring of 22 px across, centred on (12,14) so that at rest it
// stands under the aircraft symbol's apex.
art::Canvas sideslip_ring() {
    art::Canvas canvas(28, 28);
    cairo_arc(canvas.cr(), 12, 14, 10, 0, 2 * pi);
    art::set_colour(canvas.cr(), white);
    cairo_set_line_width(canvas.cr(), 2.5);
    cairo_stroke(canvas.cr());
    return canvas;
}

// A near-black strip 152 x 26 with a centre bar and white dots 24 and 53.5
// px either side of the centre; upright when `vertical`.
art::Canvas deviation_scale(bool vertical) {
    art::Canvas canvas(vertical ? 26 : 152, vertical ? 152 : 26);
    cairo_t* cr = canvas.cr();
    if (vertical) {
        cairo_translate(cr, 26, 0);
        cairo_rotate(cr, pi / 2);
    }
    art::fill_rounded(cr, 0, 0, 152, 26, 4, strip);
    art::fill_rectangle(cr, 75, 3, 2, 20, white);
    for (double offset : {-53.5, -24.0, 24.0, 53.5}) {
        cairo_new_path(cr);
        cairo_arc(cr, 76 + offset, 13, 3.5, 0, 2 * pi);
        art::set_colour(cr, white);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
    return canvas;
}

// A green diamond filling its bitmap, outlined in dark green.
art::Canvas diamond(int width, int height) {
    art::Canvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    const double w = width, h = height;
    cairo_move_to(cr, w / 2, 1);
    cairo_line_to(cr, w - 1, h / 2);
    cairo_line_to(cr, w / 2, h - 1);
    cairo_line_to(cr, 1, h / 2);
    cairo_close_path(cr);
    art::set_colour(cr, pointer_green);
    cairo_fill_preserve(cr);
    art::set_colour(cr, pointer_edge);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    return canvas;
}
}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x100, art::Canvas(350, 315));
    bitmaps.add(0x1800, sky_ground());
    bitmaps.add(0x1801, sky_window());
    bitmaps.add(0x1600, ladder_texture());
    bitmaps.add(0x1601, ladder_window(false));
    bitmaps.add(0x1200, director_wedges());
    bitmaps.add(0x1201, director_window());
    bitmaps.add(0x2000, bank_pointer());
    bitmaps.add(0x1700, aircraft_symbol(183, true));
    bitmaps.add(0x1400, sideslip_ring());
    bitmaps.add(0x1500, deviation_scale(false));
    bitmaps.add(0x1501, art::Canvas(3, 3));
    bitmaps.add(0x2300, deviation_scale(true));
    bitmaps.add(0x2301, art::Canvas(3, 3));
    bitmaps.add(0x2400, diamond(26, 21));
    bitmaps.add(0x2500, diamond(21, 26));
    bitmaps.add(0x2600, diamond(21, 26));
}

// The standby attitude's bitmaps: the primary display's ladder texture seen
// through a nearly round window in a matt black face with the bank scale,
// the bank pointer and the aircraft symbol without the sideslip marks.
#include <utility>

#include "gauges/common/attitude_art.hpp"

namespace {
using namespace attitude_art;

constexpr art::Colour face{24, 24, 26};
constexpr art::Colour rim_light{120, 122, 126};
constexpr art::Colour rim_dark{58, 60, 64};

// The face covers the window but for the round opening: the arch x 66 to
// 283, y 28 to 280 cut by the 127 px circle top and bottom. A bevelled
// rim rings the opening; the bank scale is painted on the face.
art::Canvas standby_window() {
    art::Canvas canvas(window_width, window_height);
    canvas.crisp();
    cairo_t* cr = canvas.cr();
    art::fill_rounded(cr, 8, 0, 334, 310, 28, face);
    cairo_arc(cr, attitude_centre.x, attitude_centre.y, arch_radius + 5, 0, 2 * pi);
    art::set_colour(cr, rim_dark);
    cairo_fill(cr);
    cairo_arc(cr, attitude_centre.x, attitude_centre.y, arch_radius + 3, -pi, 0);
    art::set_colour(cr, rim_light);
    cairo_fill(cr);
    cairo_arc(cr, attitude_centre.x, attitude_centre.y, arch_radius + 2, 0, 2 * pi);
    art::set_colour(cr, face);
    cairo_fill(cr);
    fill_arch(cr, true);
    draw_bank_scale(cr);
    return canvas;
}
}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x100, art::Canvas(350, 315));
    bitmaps.add(0x2700, ladder_texture());
    bitmaps.add(0x2701, standby_window());
    bitmaps.add(0x2000, bank_pointer());
    bitmaps.add(0x1700, aircraft_symbol(44, false));
}

// The clock's bezel: a dark grey case with rounded corners, the maker's
// emblem at the left (a raven's wing in a ring over the name) and a black
// display window at the right (x 155 to 315, y 20 to 105) that the red
// figures fill.
#include <utility>

#include "gauges/common/standby_art.hpp"

namespace {
using namespace standby_art;

void draw_case(cairo_t* cr) {
    art::fill_rounded_gradient(cr, 0, 0, 341, 128, 16, {80, 82, 86}, {40, 41, 44});
    art::fill_rounded(cr, 5, 5, 331, 118, 12, {50, 52, 55});
    for (auto [x, y] : {art::Point{13, 13}, {328, 13}, {13, 115}, {328, 115}}) screw(cr, x, y, 4.5, pi / 4);
}

// The window: a recessed frame, then smoked glass with a faint reflection
// along its top.
void draw_window(cairo_t* cr) {
    art::fill_rounded(cr, 150, 15, 170, 95, 8, {22, 23, 25});
    art::fill_rounded(cr, 155, 20, 160, 85, 5, {12, 6, 6});
    cairo_pattern_t* sheen = cairo_pattern_create_linear(0, 20, 0, 60);
    cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.07);
    cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0);
    art::rounded_rectangle(cr, 155, 20, 160, 40, 5);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);
}

// The emblem: a raven's wing of five swept feathers fanning from one root,
// in a gold ring, the name below it.
void draw_emblem(cairo_t* cr) {
    constexpr art::Colour gold{196, 164, 92};
    constexpr double x = 78, y = 52;
    cairo_new_path(cr);
    cairo_arc(cr, x, y, 26, 0, 2 * pi);
    art::set_colour(cr, {32, 33, 36});
    cairo_fill_preserve(cr);
    art::set_colour(cr, gold);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    for (int feather = 0; feather < 5; ++feather) {
        const double length = 36 - feather * 4.0, angle = (-14 - feather * 16.0) * pi / 180;
        cairo_save(cr);
        cairo_translate(cr, x - 17, y + 14);
        cairo_rotate(cr, angle);
        cairo_move_to(cr, 0, 0);
        cairo_curve_to(cr, length * 0.3, -5, length * 0.8, -4, length, 0);
        cairo_curve_to(cr, length * 0.8, 1.5, length * 0.3, 2.5, 0, 0);
        cairo_restore(cr);
        art::set_colour(cr, gold);
        cairo_fill(cr);
    }
    art::text(cr, "CORVANE", x, 99, 15, {205, 205, 210}, art::Align::Centre, "Roboto Condensed", true);
}
}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    art::Canvas bezel(341, 128);
    draw_case(bezel.cr());
    draw_window(bezel.cr());
    draw_emblem(bezel.cr());
    bitmaps.add(0x1200, std::move(bezel));
}

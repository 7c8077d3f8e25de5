// Art that the attitude indicator and the standby attitude share: the
// sky/ground texture and the pitch ladder drawn on it, the arch window with
// the fixed bank scale, the bank pointer and the aircraft symbol.
//
// Textures are 499 x 1497 with the horizon on the middle row (748) and 5.2
// px per degree of pitch. Windows are 350 x 310 with the attitude centre at
// (175,155); the bank pointer turns about (174,156).
//
// Header-only: each module's art program compiles its own copy.
//
// Sections: colours, textures, bank scale and windows, pointer and symbol.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "art/art.hpp"

namespace attitude_art {

// ---- Colours ---------------------------------------------------------------------

inline constexpr art::Colour sky_top{10, 82, 190};
inline constexpr art::Colour sky_horizon{70, 150, 235};
inline constexpr art::Colour ground_horizon{140, 92, 40};
inline constexpr art::Colour ground_bottom{78, 48, 18};
inline constexpr art::Colour white{255, 255, 255};
inline constexpr art::Colour window{1, 1, 1};
inline constexpr art::Colour transparent{0, 0, 0};
inline constexpr art::Colour symbol_yellow{255, 214, 0};
inline constexpr art::Colour symbol_shade{205, 160, 0};
inline constexpr art::Colour outline{22, 22, 22};

// ---- Textures --------------------------------------------------------------------

inline constexpr int texture_width = 499, texture_height = 1497;
inline constexpr double texture_centre_x = texture_width / 2.0;
inline constexpr double horizon_row = 748.5;  // the centre of row 748
inline constexpr double px_per_degree = 5.2;

inline double pitch_row(double degrees) { return horizon_row - px_per_degree * degrees; }

// Sky over ground, both shaded towards the horizon, and a white horizon
// line three rows thick centred on row 748.
inline art::Canvas sky_ground() {
    art::Canvas canvas(texture_width, texture_height);
    cairo_t* cr = canvas.cr();
    auto gradient = [&](double top, double bottom, art::Colour from, art::Colour to) {
        cairo_pattern_t* pattern = cairo_pattern_create_linear(0, top, 0, bottom);
        cairo_pattern_add_color_stop_rgb(pattern, 0, from.red / 255.0, from.green / 255.0, from.blue / 255.0);
        cairo_pattern_add_color_stop_rgb(pattern, 1, to.red / 255.0, to.green / 255.0, to.blue / 255.0);
        cairo_rectangle(cr, 0, top, texture_width, bottom - top);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    };
    gradient(0, 748, sky_top, sky_horizon);
    gradient(748, texture_height, ground_horizon, ground_bottom);
    art::fill_rectangle(cr, 0, 747, texture_width, 3, white);
    return canvas;
}

// The pitch ladder on the sky/ground: a line every 2.5 degrees to +-40, every
// 10 degrees from there to +-90; the 10-degree lines widest, labelled 10, 20,
// 30, 40, 60 and 90 on both sides.
inline void draw_ladder(cairo_t* cr) {
    auto labelled = [](int degrees) {
        int a = std::abs(degrees);
        return a == 10 || a == 20 || a == 30 || a == 40 || a == 60 || a == 90;
    };
    for (int quarter = -360; quarter <= 360; ++quarter) {  // steps of 0.25 degree
        if (quarter == 0) continue;
        const double degrees = quarter / 4.0;
        const bool tenth = quarter % 40 == 0;
        if (std::abs(quarter) > 160 ? !tenth : quarter % 10 != 0) continue;
        const double half = tenth ? 50 : quarter % 20 == 0 ? 26 : 13;
        const double row = pitch_row(degrees);
        art::line(cr, {texture_centre_x - half, row}, {texture_centre_x + half, row}, 2, white);
        const int whole = quarter / 4;
        if (tenth && labelled(whole)) {
            const std::string figure = std::to_string(std::abs(whole));
            art::text(cr, figure, texture_centre_x - half - 7, row, 15, white, art::Align::Right, "Roboto Condensed",
                      true);
            art::text(cr, figure, texture_centre_x + half + 7, row, 15, white, art::Align::Left, "Roboto Condensed",
                      true);
        }
    }
}

inline art::Canvas ladder_texture() {
    art::Canvas canvas = sky_ground();
    draw_ladder(canvas.cr());
    return canvas;
}

// ---- Bank scale and windows -------------------------------------------------------

inline constexpr int window_width = 350, window_height = 310;
inline constexpr art::Point attitude_centre{175, 155};
inline constexpr double arch_radius = 127;
inline constexpr double pi = 3.14159265358979323846;

// A point `radius` from the attitude centre, `degrees` clockwise from up.
inline art::Point on_scale(double degrees, double radius) {
    const double a = degrees * pi / 180;
    return {attitude_centre.x + radius * std::sin(a), attitude_centre.y - radius * std::cos(a)};
}

// White marks about 136 px out at 10, 20, 30 (longer), 45 and 60 degrees
// either side, and the fixed index triangle at 0 pointing at the centre.
inline void draw_bank_scale(cairo_t* cr) {
    for (double side : {-1.0, 1.0}) {
        for (double degrees : {10.0, 20.0, 30.0, 45.0, 60.0}) {
            const double outer = degrees == 30 ? 147 : 139;
            art::line(cr, on_scale(side * degrees, 130), on_scale(side * degrees, outer), 3, white);
        }
    }
    art::fill_polygon(cr, {on_scale(0, 128), {166, 155 - 142.0}, {184, 155 - 142.0}}, white);
}

// The arch: x 66 to 283, y 28 to 280, bounded above (and with `round_bottom`
// below as well) by the circle of 127 px about the attitude centre.
inline void fill_arch(cairo_t* cr, bool round_bottom) {
    cairo_save(cr);
    cairo_rectangle(cr, 66, 28, 218, 253);
    cairo_clip(cr);
    cairo_new_path(cr);
    cairo_arc(cr, attitude_centre.x, attitude_centre.y, arch_radius + 0.5, 0, 2 * pi);
    if (!round_bottom) cairo_rectangle(cr, 0, attitude_centre.y, window_width, window_height);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    art::set_colour(cr, window);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The ladder's window: the arch (round at the bottom too for the standby)
// with the bank scale over it; black all around, so whatever lies behind the
// gauge shows there. The two instruments' windows differ in shape only.
inline art::Canvas ladder_window(bool round_bottom) {
    art::Canvas canvas(window_width, window_height);
    canvas.crisp();
    fill_arch(canvas.cr(), round_bottom);
    draw_bank_scale(canvas.cr());
    return canvas;
}

// ---- Bank pointer and aircraft symbol ------------------------------------------------

// 127 x 24, turned about its pixel (4,12): a white triangle at the outer end
// (columns 111 to 126), its tip outward at the scale.
inline art::Canvas bank_pointer() {
    art::Canvas canvas(127, 24);
    art::fill_polygon(canvas.cr(), {{111, 3}, {127, 12.5}, {111, 22}}, white);
    return canvas;
}

// 266 wide: a wide yellow delta with its apex at the top centre (the
// attitude centre on the gauge), a yellow wing bar at each outer end
// (columns 2 to 35 and 230 to 263), outlined in near-black. With `slip_marks`
// (183 rows) four short white marks stand below for the sideslip ring,
// columns 62 to 68, 114 to 120, 146 to 152 and 198 to 204 on rows 158 to 180.
inline art::Canvas aircraft_symbol(int height, bool slip_marks) {
    art::Canvas canvas(266, height);
    cairo_t* cr = canvas.cr();
    auto outlined = [&](const std::vector<art::Point>& corners, art::Colour fill) {
        cairo_new_path(cr);
        cairo_move_to(cr, corners[0].x, corners[0].y);
        for (size_t i = 1; i < corners.size(); ++i) cairo_line_to(cr, corners[i].x, corners[i].y);
        cairo_close_path(cr);
        art::set_colour(cr, fill);
        cairo_fill_preserve(cr);
        art::set_colour(cr, outline);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    };
    // Each half of the delta: the upper face lit, the lower one shaded.
    outlined({{133, 1.5}, {44, 29}, {82, 29}, {133, 15}}, symbol_yellow);
    outlined({{133, 1.5}, {222, 29}, {184, 29}, {133, 15}}, symbol_shade);
    outlined({{2.5, 10.5}, {35.5, 10.5}, {35.5, 19.5}, {2.5, 19.5}}, symbol_yellow);
    outlined({{230.5, 10.5}, {263.5, 10.5}, {263.5, 19.5}, {230.5, 19.5}}, symbol_yellow);
    if (slip_marks)
        for (double left : {62.0, 114.0, 146.0, 198.0}) art::fill_rectangle(cr, left + 2, 158, 3, 23, white);
    return canvas;
}

}  // namespace attitude_art

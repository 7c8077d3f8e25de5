// Art that the control panels share: the matt dark-grey panel face with its
// screws, white engraved lettering, recessed wells, and a round knurled knob
// seen from above. Header-only: each art program compiles its own copy.
#pragma once

#include <cmath>
#include <string>

#include "art/art.hpp"

namespace hardware_art {

inline constexpr double full_turn = 6.283185307179586;

inline constexpr art::Colour face_top{64, 66, 71};
inline constexpr art::Colour face_bottom{44, 46, 50};
inline constexpr art::Colour engraving{226, 226, 222};
inline constexpr art::Colour well{20, 21, 23};
inline constexpr art::Colour groove{10, 10, 11};
inline constexpr art::Colour edge_light{92, 95, 101};

// The panel plate: a vertical sheen, a lighter rim and four screws.
inline void panel_face(cairo_t* cr, double width, double height) {
    art::fill_rounded_gradient(cr, 0, 0, width, height, 8, face_top, face_bottom);
    art::rounded_rectangle(cr, 1.5, 1.5, width - 3, height - 3, 7);
    art::set_colour(cr, edge_light);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

inline void screw(cairo_t* cr, double x, double y, double slot_angle = 0.6) {
    cairo_arc(cr, x, y, 4, 0, full_turn);
    art::set_colour(cr, {120, 122, 126});
    cairo_fill(cr);
    const double dx = 3 * std::cos(slot_angle), dy = 3 * std::sin(slot_angle);
    art::line(cr, {x - dx, y - dy}, {x + dx, y + dy}, 1.2, {40, 41, 44});
}

inline void corner_screws(cairo_t* cr, double width, double height) {
    screw(cr, 8, 8, 0.4);
    screw(cr, width - 8, 8, 1.1);
    screw(cr, 8, height - 8, 2.0);
    screw(cr, width - 8, height - 8, 0.9);
}

// Lettering engraved in white, `size` pixels, centred on (x, y).
inline void engrave(cairo_t* cr, const std::string& words, double x, double y, double size,
                    art::Align align = art::Align::Centre) {
    art::text(cr, words, x, y, size, engraving, align, "Roboto Condensed", true);
}

// A recess the size of a button or knob, its lower edge catching the light.
inline void recess(cairo_t* cr, double x, double y, double width, double height, double radius) {
    art::fill_rounded(cr, x - 2, y - 2, width + 4, height + 4, radius + 2, {30, 31, 34});
    art::fill_rounded(cr, x - 1, y - 1, width + 3, height + 3, radius + 1, edge_light);
    art::fill_rounded(cr, x - 1, y - 1, width + 2, height + 2, radius + 1, well);
}

// A round knob from above: a knurled skirt, a domed cap and a white index
// line at `angle` (radians, clockwise from straight up).
inline void knob(cairo_t* cr, double cx, double cy, double radius, double angle = 0) {
    cairo_arc(cr, cx + 1, cy + 2, radius + 1, 0, full_turn);
    art::set_colour(cr, {18, 18, 20});
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, radius, 0, full_turn);
    art::set_colour(cr, {34, 35, 38});
    cairo_fill(cr);
    const int ridges = 28;
    for (int i = 0; i < ridges; ++i) {
        const double a = i * full_turn / ridges;
        art::line(cr, {cx + (radius - 4) * std::cos(a), cy + (radius - 4) * std::sin(a)},
                  {cx + (radius - 0.5) * std::cos(a), cy + (radius - 0.5) * std::sin(a)}, 1.2, {70, 72, 77});
    }
    cairo_pattern_t* dome = cairo_pattern_create_radial(cx - radius * 0.3, cy - radius * 0.35, 1, cx, cy, radius - 4);
    cairo_pattern_add_color_stop_rgb(dome, 0, 0.36, 0.37, 0.40);
    cairo_pattern_add_color_stop_rgb(dome, 1, 0.13, 0.13, 0.15);
    cairo_arc(cr, cx, cy, radius - 4.5, 0, full_turn);
    cairo_set_source(cr, dome);
    cairo_fill(cr);
    cairo_pattern_destroy(dome);
    const double sx = std::sin(angle), sy = -std::cos(angle);
    art::line(cr, {cx + sx * (radius * 0.25), cy + sy * (radius * 0.25)},
              {cx + sx * (radius - 5.5), cy + sy * (radius - 5.5)}, 2.2, engraving);
}

}  // namespace hardware_art

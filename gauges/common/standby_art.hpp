// Art that the small instruments share: their colours, the dark bezel with a
// near-black glass window of the standby instruments, screw heads, and a
// scale that reads a needle table the way the host does, so figures and
// ticks stand exactly where the needles point.
//
// Header-only: each module's art program compiles its own copy.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "art/art.hpp"
#include "frame/elements.hpp"

namespace standby_art {

inline constexpr double pi = 3.14159265358979323846;

inline constexpr art::Colour white{240, 240, 240};
inline constexpr art::Colour tick_grey{190, 190, 190};
inline constexpr art::Colour green{0, 230, 0};
inline constexpr art::Colour red{232, 32, 32};
inline constexpr art::Colour yellow{255, 220, 0};
inline constexpr art::Colour blue{28, 135, 255};
// The glass: black to the eye but opaque (pure black is transparent).
inline constexpr art::Colour glass{6, 6, 7};

// ---- Scales -------------------------------------------------------------------

// A needle table read as the host reads it: each entry's direction from the
// needle's turning point, clockwise from straight up, and between two
// entries a clockwise turn linear in the value. `origin` is where the
// bitmap sits on the gauge, so points come out in bitmap pixels.
class Scale {
public:
    template <size_t N>
    Scale(PIXPOINT centre, const frame::NeedlePoint (&table)[N], PIXPOINT origin = {0, 0})
        : centre_{centre.x + 0.5 - origin.x, centre.y + 0.5 - origin.y} {
        double previous = 0;
        for (size_t i = 0; i < N; ++i) {
            double direction = std::atan2(table[i].x - centre.x, -(table[i].y - centre.y)) * 180 / pi;
            if (i > 0) {
                while (direction < previous) direction += 360;
                while (direction - previous >= 360) direction -= 360;
            }
            values_.push_back(table[i].value);
            degrees_.push_back(direction);
            previous = direction;
        }
    }

    art::Point centre() const { return centre_; }

    // Degrees clockwise from straight up, continued past the table's ends.
    double degrees(double value) const {
        size_t i = 0;
        while (i + 2 < values_.size() && value > values_[i + 1]) ++i;
        return degrees_[i] + (value - values_[i]) / (values_[i + 1] - values_[i]) * (degrees_[i + 1] - degrees_[i]);
    }
    // Cairo's angle: radians from +x, clockwise on the screen.
    double radians(double value) const { return (degrees(value) - 90) * pi / 180; }
    art::Point at(double value, double radius) const {
        const double a = radians(value);
        return {centre_.x + radius * std::cos(a), centre_.y + radius * std::sin(a)};
    }

    void tick(cairo_t* cr, double value, double inner, double outer, double width, art::Colour colour) const {
        art::line(cr, at(value, inner), at(value, outer), width, colour);
    }
    void figure(cairo_t* cr, const std::string& words, double value, double radius, double size, art::Colour colour,
                bool bold = false) const {
        const art::Point p = at(value, radius);
        cairo_new_path(cr);
        art::text(cr, words, p.x, p.y, size, colour, art::Align::Centre, "Roboto Condensed", bold);
    }
    // A ring segment between two radii over the values `from` to `to`.
    void band(cairo_t* cr, double from, double to, double inner, double outer, art::Colour colour) const {
        cairo_new_path(cr);
        cairo_arc(cr, centre_.x, centre_.y, outer, radians(from), radians(to));
        cairo_arc_negative(cr, centre_.x, centre_.y, inner, radians(to), radians(from));
        cairo_close_path(cr);
        art::set_colour(cr, colour);
        cairo_fill(cr);
    }

private:
    art::Point centre_;
    std::vector<double> values_, degrees_;
};

// ---- Bezel --------------------------------------------------------------------

// A slotted screw head.
inline void screw(cairo_t* cr, double x, double y, double radius, double slot_angle) {
    cairo_pattern_t* shade = cairo_pattern_create_radial(x - radius / 3, y - radius / 3, 0, x, y, radius);
    cairo_pattern_add_color_stop_rgb(shade, 0, 0.62, 0.63, 0.65);
    cairo_pattern_add_color_stop_rgb(shade, 1, 0.24, 0.25, 0.27);
    cairo_arc(cr, x, y, radius, 0, 2 * pi);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    const double dx = std::cos(slot_angle) * radius * 0.8, dy = std::sin(slot_angle) * radius * 0.8;
    art::line(cr, {x - dx, y - dy}, {x + dx, y + dy}, 1.6, {30, 31, 33});
}

// The standby instruments' case: a dark grey bezel with rounded corners,
// lighter at the top, a screw in each corner, and a near-black glass window
// with a thin inner lip.
inline art::Canvas standby_bezel(int width, int height) {
    art::Canvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    art::fill_rounded_gradient(cr, 0, 0, width, height, 26, {78, 80, 84}, {38, 39, 42});
    art::fill_rounded(cr, 9, 9, width - 18, height - 18, 27, {20, 21, 23});
    art::fill_rounded(cr, 12, 12, width - 24, height - 24, 24, glass);
    for (auto [x, y] : {art::Point{14, 14}, {width - 14.0, 14}, {14, height - 14.0}, {width - 14.0, height - 14.0}})
        screw(cr, x, y, 5, pi / 4);
    return canvas;
}

}  // namespace standby_art

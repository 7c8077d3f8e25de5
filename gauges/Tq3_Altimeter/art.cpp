// The altimeter's bitmaps: the altitude tape and its window with the
// readout box and pointer, the radio altimeter's ground line, the
// selected-altitude marker, the vertical-speed scale, its bars and the
// selected vertical-speed marker.
//
// Sections: colours and tape geometry, altitude tape, windows and markers,
// vertical speed, the module's bitmaps.
#include "art/art.hpp"

#include <cmath>
#include <string>
#include <utility>

namespace {

// ---- Colours and tape geometry -------------------------------------------------------

constexpr art::Colour sky_blue{31, 37, 95};
constexpr art::Colour ground_brown{69, 37, 22};
constexpr art::Colour white{255, 255, 255};
constexpr art::Colour frame_blue{28, 135, 255};
constexpr art::Colour window_grey{14, 14, 14};
constexpr art::Colour yellow{255, 236, 0};
constexpr art::Colour magenta{255, 0, 255};
constexpr art::Colour outline{40, 40, 44};
constexpr art::Colour window{1, 1, 1};  // shows the picture behind

// The tape slides from offset 0 at 70160 ft to its bottom (18342 - 310 rows
// further) at -1500 ft, 0.25163 px per foot. The window is at the gauge's
// top-left corner, so the tape row at the pointer tip (the centre of gauge
// row 155) reads altitude v where the tape is shifted by its offset at v.
constexpr int tape_width = 75, tape_height = 18342, tape_window_height = 310;
constexpr double tape_top_value = 70160, tape_bottom_value = -1500;
constexpr double px_per_foot = (tape_height - tape_window_height) / (tape_top_value - tape_bottom_value);
constexpr double pointer_centre = 155.5;

double tape_y(double feet) { return pointer_centre + (tape_top_value - feet) * px_per_foot; }

// ---- Altitude tape ---------------------------------------------------------------------
// Dark blue above 0 ft, brown below; white ticks every 100 ft on the left
// edge (longer every 200 ft) and a figure every 200 ft, 70600 to -2000.

art::Canvas altitude_tape() {
    art::Canvas tape(tape_width, tape_height);
    cairo_t* cr = tape.cr();
    const double zero = tape_y(0);
    art::fill_rectangle(cr, 0, 0, tape_width, zero, sky_blue);
    art::fill_rectangle(cr, 0, zero, tape_width, tape_height - zero, ground_brown);
    for (int feet = 70600; feet >= -2000; feet -= 100) {
        const double y = tape_y(feet);
        const bool major = feet % 200 == 0;
        art::line(cr, {0, y}, {major ? 14.0 : 8.0, y}, 2, white);
        if (major) art::text(cr, std::to_string(feet), 71, y, 14, white, art::Align::Right, "Roboto Condensed", true);
    }
    return tape;
}

// ---- Windows and markers -------------------------------------------------------------------

// The tape shows through x 0 to 74, rows 37 to 272, with dark grey boxes
// above and below (where the selected altitude and the radio and
// barometric readouts stand). The readout box: a blue frame x 21 to 113,
// rows 134 to 176, black (nothing shows) inside; a white pointer from x 6 to
// 20, tip on row 155.
art::Canvas tape_window() {
    art::Canvas mask(114, tape_window_height);
    mask.crisp();
    cairo_t* cr = mask.cr();
    art::fill_rectangle(cr, 0, 0, tape_width, 37, window_grey);
    art::fill_rectangle(cr, 0, 37, tape_width, 236, window);
    art::fill_rectangle(cr, 0, 273, tape_width, tape_window_height - 273, window_grey);
    art::fill_rectangle(cr, 21, 134, 93, 43, frame_blue);
    art::fill_rectangle(cr, 25, 138, 85, 35, {0, 0, 0});
    art::fill_polygon(cr, {{6, 155.5}, {21, 146}, {21, 165}}, white);
    return mask;
}

// The ground line: a yellow bar on rows 238 to 244, hatching below it to
// row 254 and a yellow edge down the left side.
art::Canvas ground_line() {
    art::Canvas line(75, 474);
    line.crisp();
    cairo_t* cr = line.cr();
    art::fill_rectangle(cr, 0, 238, 75, 7, yellow);
    art::fill_rectangle(cr, 0, 238, 3, 474 - 238, yellow);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 245, 75, 10);
    cairo_clip(cr);
    for (double x = -10; x < 85; x += 7) art::line(cr, {x, 255}, {x + 10, 245}, 2, yellow);
    cairo_restore(cr);
    return line;
}

// A window that shows its picture everywhere but a notch (rows `top` to
// `bottom`, from x `left` to the right edge), where it shows nothing.
art::Canvas notched_window(int width, int height, int left, int top, int bottom) {
    art::Canvas mask(width, height);
    mask.crisp();
    art::fill_rectangle(mask.cr(), 0, 0, width, height, window);
    art::fill_rectangle(mask.cr(), left, top, width - left, bottom - top + 1, {0, 0, 0});
    return mask;
}

// The selected-altitude marker: a magenta bug on rows 217 to 257, its notch
// on the centre row 237 facing the scale.
art::Canvas altitude_marker() {
    art::Canvas marker(21, 474);
    marker.crisp();
    art::fill_polygon(marker.cr(), {{0, 217}, {21, 217}, {21, 228}, {10, 237.5}, {21, 247}, {21, 258}, {0, 258}},
                      magenta);
    return marker;
}

// ---- Vertical speed ------------------------------------------------------------------------
// 36.2 px per 1000 ft/min from the centre row 155: ticks on rows 46, 82,
// 118 above and 191, 227, 263 below, minor ticks halfway.

art::Canvas vertical_speed_scale() {
    art::Canvas scale(32, 275);
    cairo_t* cr = scale.cr();
    art::fill_rectangle(cr, 0, 37, 32, 236, sky_blue);
    art::fill_rectangle(cr, 12, 153, 20, 4, white);
    constexpr double px_per_thousand = 36.2;
    for (int thousands = 1; thousands <= 3; ++thousands) {
        for (int side : {-1, 1}) {
            const double major = 155 + side * thousands * px_per_thousand;
            const double minor = 155 + side * (thousands - 0.5) * px_per_thousand;
            art::line(cr, {13, std::round(major) + 0.5}, {21, std::round(major) + 0.5}, 2, white);
            art::line(cr, {16, std::round(minor) + 0.5}, {21, std::round(minor) + 0.5}, 1.5, white);
            art::text(cr, std::to_string(thousands), 6.5, std::round(major) + 0.5, 13, white, art::Align::Centre,
                      "Roboto Condensed", true);
        }
    }
    return scale;
}

// A bar 6 px wide: white in one half of its 220 rows, transparent in the
// other.
art::Canvas bar(bool white_below) {
    art::Canvas image(6, 220);
    art::fill_rectangle(image.cr(), 0, white_below ? 110 : 0, 6, 110, white);
    return image;
}
art::Canvas open_window(int width, int height) {
    art::Canvas mask(width, height);
    art::fill_rectangle(mask.cr(), 0, 0, width, height, window);
    return mask;
}

art::Canvas selected_vs_marker() {
    art::Canvas marker(21, 8);
    marker.crisp();
    art::fill_rectangle(marker.cr(), 0, 0, 21, 8, outline);
    art::fill_rectangle(marker.cr(), 1, 1, 19, 6, magenta);
    return marker;
}
}  // namespace

// ---- The module's bitmaps --------------------------------------------------------------------

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x2500, art::Canvas(178, 330));
    bitmaps.add(0x100, altitude_tape());
    bitmaps.add(0x101, tape_window());
    bitmaps.add(0x1200, ground_line());
    bitmaps.add(0x1201, notched_window(75, 236, 4, 97, 139));
    bitmaps.add(0x1400, altitude_marker());
    bitmaps.add(0x1401, notched_window(21, 236, 6, 104, 132));
    bitmaps.add(0x1600, vertical_speed_scale());
    bitmaps.add(0x1601, art::Canvas(3, 3));
    bitmaps.add(0x1800, bar(true));
    bitmaps.add(0x1801, open_window(6, 110));
    bitmaps.add(0x2000, bar(false));
    bitmaps.add(0x2001, open_window(6, 110));
    bitmaps.add(0x2200, selected_vs_marker());
}

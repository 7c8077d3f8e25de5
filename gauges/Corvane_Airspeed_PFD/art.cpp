// The airspeed column's bitmaps: the speed tape and its window, the readout
// box with its pointer, the barber pole and the selected-speed marker with
// their windows.
//
// The tape is 2.55 px per knot: the 0-knot tick on row 2735.5, the 1060-knot
// tick on row 32.5. Ticks and bands sit at the tape's right edge, numerals
// to their left, clear of the readout box at the window's middle.
#include "art/art.hpp"

#include <string>
#include <utility>

namespace {
constexpr art::Colour tape_blue{31, 37, 95};
constexpr art::Colour white{255, 255, 255};
constexpr art::Colour tick_grey{230, 232, 236};
constexpr art::Colour band_red{214, 2, 2};
constexpr art::Colour band_white{240, 240, 240};
constexpr art::Colour marker_blue{28, 135, 255};
constexpr art::Colour box_blue{28, 135, 255};
constexpr art::Colour magenta{255, 0, 255};
constexpr art::Colour window{1, 1, 1};
// Opaque, yet not the transparent pure black.
constexpr art::Colour inside_black{0, 0, 1};

constexpr int tape_width = 66, tape_height = 2912;
constexpr double px_per_knot = 2.55, zero_row = 2735.5;
double row_of(double knots) { return zero_row - px_per_knot * knots; }

// ---- The tape ------------------------------------------------------------------

art::Canvas speed_tape() {
    art::Canvas canvas(tape_width, tape_height);
    cairo_t* cr = canvas.cr();
    art::fill_rectangle(cr, 0, 0, tape_width, tape_height, tape_blue);
    // Bands along the right edge: red low-speed to 88 kt, white flap range
    // 90 to 200 kt, and a blue reference mark at 135 kt.
    art::fill_rectangle(cr, 61, row_of(88), 5, row_of(0) - row_of(88), band_red);
    art::fill_rectangle(cr, 61, row_of(200), 5, row_of(90) - row_of(200), band_white);
    art::fill_polygon(cr, {{54, row_of(135)}, {61, row_of(135) - 5}, {61, row_of(135) + 5}}, marker_blue);
    for (int knots = 0; knots <= 1060; knots += 10) {
        const double row = row_of(knots);
        const bool numbered = knots % 20 == 0;
        art::line(cr, {numbered ? 46.0 : 51.0, row}, {60, row}, 2, tick_grey);
        if (numbered)
            art::text(cr, std::to_string(knots), 43, row, 17, white, art::Align::Right, "Roboto Condensed", true);
    }
    return canvas;
}

// Shows the tape over rows 37 to 272, but for a notch at the middle where
// the readout box lies: rows 134 to 176 at the left edge, narrowing to rows
// 153 to 157 at x = 60 and to a point at x = 62, closed from x = 63 to the
// right edge (the tape's bands show whole there).
art::Canvas tape_window() {
    art::Canvas canvas(tape_width, 310);
    canvas.crisp();
    cairo_t* cr = canvas.cr();
    art::fill_rectangle(cr, 0, 37, tape_width, 236, window);
    art::fill_polygon(cr, {{0, 134}, {60, 153}, {63, 155.5}, {60, 158}, {0, 177}}, {0, 0, 0});
    return canvas;
}

// ---- Readout box ----------------------------------------------------------------

// A blue frame x 16 to 75, rows 134 to 176, opaque black inside so the tape
// never shows behind the digits, and a white pointer from x 76 to its tip
// at (90,155). The frame's 2 px border lies left of x 18, where the readout's
// box starts (gauge x 19, the bitmap standing at x 1), so the digits, which
// start at the box's edge, stand inside it.
art::Canvas readout_box() {
    art::Canvas canvas(97, 310);
    cairo_t* cr = canvas.cr();
    art::fill_rectangle(cr, 16, 134, 60, 43, inside_black);
    art::frame_rectangle(cr, 16, 134, 60, 43, 2, box_blue);
    art::fill_polygon(cr, {{76, 146}, {91, 155.5}, {76, 165}}, white);
    return canvas;
}

// ---- Barber pole and marker -------------------------------------------------------

// Red bar x 15 to 20 from row 0 to row 236, with darker diagonal stripes.
art::Canvas barber_pole() {
    art::Canvas canvas(21, 474);
    cairo_t* cr = canvas.cr();
    art::fill_rectangle(cr, 15, 0, 6, 237, band_red);
    cairo_save(cr);
    cairo_rectangle(cr, 15, 0, 6, 237);
    cairo_clip(cr);
    for (double y = -6; y < 240; y += 12) art::line(cr, {15, y + 6}, {21, y}, 3, {130, 0, 0});
    cairo_restore(cr);
    return canvas;
}

// A magenta bug on rows 217 to 257, its notch (pointing at the tape) centred
// on row 237.
art::Canvas speed_marker() {
    art::Canvas canvas(21, 474);
    art::fill_polygon(canvas.cr(), {{6, 217}, {20, 217}, {20, 258}, {6, 258}, {6, 245}, {13, 237.5}, {6, 230}},
                      magenta);
    return canvas;
}

// Shows the whole 21 x 236 window but for a notch at the left edge around
// the middle (rows 104 to 132 at x = 0, rows 113 to 123 at x = 10, closed
// from x = 20) that keeps the bar and marker off the readout pointer.
art::Canvas side_window() {
    art::Canvas canvas(21, 236);
    canvas.crisp();
    art::fill_rectangle(canvas.cr(), 0, 0, 21, 236, window);
    art::fill_polygon(canvas.cr(), {{0, 104}, {10, 113}, {20, 118.5}, {10, 124}, {0, 133}}, {0, 0, 0});
    return canvas;
}
}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x100, art::Canvas(101, 330));
    bitmaps.add(0x1400, speed_tape());
    bitmaps.add(0x1401, tape_window());
    bitmaps.add(0x1200, readout_box());
    bitmaps.add(0x1201, art::Canvas(3, 4));
    bitmaps.add(0x1600, barber_pole());
    bitmaps.add(0x1601, side_window());
    bitmaps.add(0x1800, speed_marker());
    bitmaps.add(0x1801, side_window());
}

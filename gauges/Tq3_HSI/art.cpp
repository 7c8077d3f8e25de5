// The HSI's bitmaps: the black screen, the compass card, the heading marker,
// the lubber line with its 45 degree marks, the two bearing pointers, the
// course arrow, the deviation bar behind its round window and the marker
// beacon captions.
//
// Pictures that a needle turns point to the right (+x), the direction in
// which a needle's value 0 points once turned to the top; their turning
// point is the centre of their pivot pixel. Distances from that point are
// "out" along +x and "across" along y.
//
// Sections: colours, compass card, fixed marks, heading marker, bearing
// pointers, course arrow, deviation bar, marker beacons.
#include "art/art.hpp"

#include <cmath>
#include <string>

namespace {

// ---- Colours ----------------------------------------------------------------------

constexpr art::Colour white{255, 255, 255};
constexpr art::Colour card_grey{30, 32, 38};  // the card's disc: opaque, not black
constexpr art::Colour rim_grey{120, 124, 132};
constexpr art::Colour magenta{255, 0, 255};
constexpr art::Colour course_green{0, 230, 40};
constexpr art::Colour bar_green{0, 255, 0};
constexpr art::Colour yellow{255, 236, 0};
constexpr art::Colour blue{0, 135, 255};
constexpr art::Colour beacon_blue{40, 120, 255};
constexpr art::Colour beacon_amber{255, 176, 0};
constexpr art::Colour letter_black{8, 8, 8};  // drawn, unlike pure black
constexpr art::Colour window{1, 1, 1};
constexpr double pi = 3.14159265358979323846;

double radians(double degrees) { return degrees * pi / 180; }

// A canvas whose origin is the centre of the pivot pixel (px, py), +x out.
art::Canvas pointer_canvas(int width, int height, int pivot_x, int pivot_y) {
    art::Canvas canvas(width, height);
    cairo_translate(canvas.cr(), pivot_x + 0.5, pivot_y + 0.5);
    return canvas;
}

// ---- Compass card ---------------------------------------------------------------------
// 238 x 236, centre on pixel (118,116). Drawn with N at the right and E
// below: bearing b lies b degrees clockwise from +x. A tick every 5 degrees,
// longer every 10; figures every 30 degrees, their tops outward.

constexpr double card_radius = 115;

void draw_card(art::Bitmaps& bitmaps) {
    art::Canvas canvas = pointer_canvas(238, 236, 118, 116);
    cairo_t* cr = canvas.cr();
    cairo_arc(cr, 0, 0, card_radius, 0, 2 * pi);
    art::set_colour(cr, card_grey);
    cairo_fill(cr);
    cairo_arc(cr, 0, 0, card_radius - 0.75, 0, 2 * pi);
    cairo_set_line_width(cr, 1.5);
    art::set_colour(cr, rim_grey);
    cairo_stroke(cr);

    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int bearing = 0; bearing < 360; bearing += 5) {
        const bool long_tick = bearing % 10 == 0;
        const double a = radians(bearing), inner = card_radius - (long_tick ? 15 : 8);
        art::line(cr, {inner * std::cos(a), inner * std::sin(a)},
                  {(card_radius - 1) * std::cos(a), (card_radius - 1) * std::sin(a)}, long_tick ? 2.2 : 1.4, white);
    }

    const char* figures[] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
    for (int i = 0; i < 12; ++i) {
        const bool cardinal = i % 3 == 0;
        const double a = radians(30 * i), r = card_radius - (cardinal ? 32 : 30);
        cairo_save(cr);
        cairo_translate(cr, r * std::cos(a), r * std::sin(a));
        cairo_rotate(cr, a + pi / 2);  // the figure's top points out
        art::text(cr, figures[i], 0, 0, cardinal ? 24 : 20, white, art::Align::Centre, "Roboto Condensed", cardinal);
        cairo_restore(cr);
    }
    bitmaps.add(0x3300, std::move(canvas));
}

// ---- Fixed marks -------------------------------------------------------------------------
// 289 x 282, centred on (143.5,139.5), the compass centre: the lubber line
// at the top from 67 to 136 px out, its triangle at the outer end pointing
// at the card, and short marks every 45 degrees from 120 to 136 px out.
// State 1 (4 x 4) is black: nothing.

void draw_marks(art::Bitmaps& bitmaps) {
    art::Canvas canvas(289, 282);
    cairo_t* cr = canvas.cr();
    cairo_translate(cr, 143.5, 139.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    art::line(cr, {0, -67}, {0, -122}, 2, white);
    art::fill_polygon(cr, {{-8, -136}, {8, -136}, {0, -120}}, white);
    for (int mark = 1; mark < 8; ++mark) {
        const double a = radians(45 * mark - 90);
        art::line(cr, {120 * std::cos(a), 120 * std::sin(a)}, {136 * std::cos(a), 136 * std::sin(a)}, 3, white);
    }
    bitmaps.add(0x1800, std::move(canvas));
    bitmaps.add(0x1801, art::Canvas(4, 4));
}

// ---- Heading marker ----------------------------------------------------------------------
// 138 x 45, turning about pixel (0,22): a magenta notched block from 115 to
// 135 px out, straddling the card's rim, its notch towards the centre.

void draw_heading_marker(art::Bitmaps& bitmaps) {
    art::Canvas canvas = pointer_canvas(138, 45, 0, 22);
    art::fill_polygon(canvas.cr(), {{115, -13}, {135, -13}, {135, 13}, {115, 13}, {115, 6}, {124, 0}, {115, -6}},
                      magenta);
    bitmaps.add(0x1400, std::move(canvas));
}

// ---- Bearing pointers ----------------------------------------------------------------------
// Both reach from the card's inner ring to its rim: a head ahead (+x) and a
// tail behind, with the middle left free for the course arrow. The yellow
// one (232 x 25, pivot (115,12)) is double-lined with a swallow tail; the
// blue one (222 x 27, pivot (110,13)) single-lined with a small circle on
// its shaft.

constexpr double pointer_inner = 62;

void draw_double_pointer(int32_t id, art::Bitmaps& bitmaps) {
    art::Canvas canvas = pointer_canvas(232, 25, 115, 12);
    cairo_t* cr = canvas.cr();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (double side : {-4.0, 4.0}) {
        art::line(cr, {pointer_inner, side}, {98, side}, 2, yellow);
        art::line(cr, {-pointer_inner, side}, {-106, side}, 2, yellow);
    }
    cairo_move_to(cr, 114, 0);
    cairo_line_to(cr, 96, -10);
    cairo_line_to(cr, 96, 10);
    cairo_close_path(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    art::set_colour(cr, yellow);
    cairo_stroke(cr);
    art::line(cr, {-106, -4}, {-113, -10}, 2, yellow);
    art::line(cr, {-106, 4}, {-113, 10}, 2, yellow);
    bitmaps.add(id, std::move(canvas));
}

void draw_single_pointer(art::Bitmaps& bitmaps) {
    art::Canvas canvas = pointer_canvas(222, 27, 110, 13);
    cairo_t* cr = canvas.cr();
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    art::line(cr, {pointer_inner, 0}, {94, 0}, 2.5, blue);
    art::fill_polygon(cr, {{109, 0}, {92, -9}, {92, 9}}, blue);
    art::line(cr, {-pointer_inner, 0}, {-109, 0}, 2.5, blue);
    art::line(cr, {-100, -6}, {-100, 6}, 2.5, blue);
    cairo_arc(cr, 76, 0, 5, 0, 2 * pi);
    cairo_set_line_width(cr, 2);
    art::set_colour(cr, blue);
    cairo_stroke(cr);
    bitmaps.add(0x3600, std::move(canvas));
}

// ---- Course arrow ----------------------------------------------------------------------------
// 146 x 125, pivot (72,62): the shaft from the tail (x 0) to the gap's start
// (x 40) and from the gap's end (x 101) to the arrowhead at x 145; the
// deviation bar moves in the gap. Four white dots on the line across the
// pivot, 22 and 50 px either side of the axis: the half and full scale
// marks.

void draw_course_arrow(art::Bitmaps& bitmaps) {
    art::Canvas canvas(146, 125);
    cairo_t* cr = canvas.cr();
    constexpr double axis = 62.5, pivot_x = 72.5, half_width = 3.5;
    art::fill_rectangle(cr, 0, axis - half_width, 40, 2 * half_width, course_green);
    art::fill_rectangle(cr, 101, axis - half_width, 26, 2 * half_width, course_green);
    art::fill_polygon(cr, {{146, axis}, {122, axis - 13}, {122, axis + 13}}, course_green);
    for (double across : {-50.0, -22.0, 22.0, 50.0}) {
        cairo_arc(cr, pivot_x, axis + across, 4.5, 0, 2 * pi);
        cairo_set_line_width(cr, 1.8);
        art::set_colour(cr, white);
        cairo_stroke(cr);
    }
    bitmaps.add(0x3700, std::move(canvas));
}

// ---- Deviation bar ---------------------------------------------------------------------------
// Texture 416 x 416: a green bar 63 x 10 px (x 175 to 238, rows 203 to 213)
// across its centre, transparent elsewhere. Window 430 x 310: the texture
// shows inside a circle 138 px across about the compass centre (x 217 to
// 354, rows 96 to 233), which keeps the bar within the arrow's middle.

void draw_deviation_bar(int32_t id, art::Bitmaps& bitmaps) {
    art::Canvas texture(416, 416);
    art::fill_rectangle(texture.cr(), 175, 203, 63, 10, bar_green);
    bitmaps.add(id, std::move(texture));

    art::Canvas mask(430, 310);
    mask.crisp();
    cairo_arc(mask.cr(), 217 + 69, 96 + 69, 69, 0, 2 * pi);
    art::set_colour(mask.cr(), window);
    cairo_fill(mask.cr());
    bitmaps.add(id + 1, std::move(mask));
}

// ---- Marker beacons ----------------------------------------------------------------------------
// 97 x 39 each: 0x2800 nothing; outer, middle and inner as a black letter on
// a blue, amber or white square at the left, middle or right.

void draw_beacons(art::Bitmaps& bitmaps) {
    bitmaps.add(0x2800, art::Canvas(97, 39));
    struct Beacon {
        const char* letter;
        art::Colour colour;
        double left;
    };
    const Beacon beacons[] = {{"O", beacon_blue, 1}, {"M", beacon_amber, 33.5}, {"I", white, 66}};
    for (int i = 0; i < 3; ++i) {
        art::Canvas canvas(97, 39);
        cairo_t* cr = canvas.cr();
        const Beacon& beacon = beacons[i];
        art::fill_rounded(cr, beacon.left, 4, 30, 31, 3, beacon.colour);
        art::text(cr, beacon.letter, beacon.left + 15, 19.5, 24, letter_black, art::Align::Centre, "Roboto Condensed",
                  true);
        bitmaps.add(0x2801 + i, std::move(canvas));
    }
}

}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x3200, art::Canvas(430, 310));
    draw_card(bitmaps);
    draw_heading_marker(bitmaps);
    draw_marks(bitmaps);
    draw_double_pointer(0x3400, bitmaps);
    draw_double_pointer(0x3500, bitmaps);
    draw_single_pointer(bitmaps);
    draw_course_arrow(bitmaps);
    draw_deviation_bar(0x100, bitmaps);
    draw_deviation_bar(0x1200, bitmaps);
    draw_beacons(bitmaps);
}

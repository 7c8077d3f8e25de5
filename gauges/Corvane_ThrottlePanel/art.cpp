// The pedestal's bitmaps: the panel with its slots, detent marks and
// engraving; the parking-brake handle (level, tilted), the throttle knobs,
// the spoiler (red), flap (black) and water-rudder (blue) knobs, the gear
// knob (up, down) and the three trim controls (centre, left or down, right
// or up).
//
// Knobs line up with their marks: a throttle's grip centre sits 32 px below
// its bitmap's top, and the lever knobs' index line 15 px below theirs, so
// that at each flap detent the index and the detent's mark stand inside
// that detent's click area.
//
// Sections: pedestal, handles and knobs, trims.
#include <cmath>
#include <string>
#include <utility>

#include "gauges/common/hardware_art.hpp"

namespace {
using namespace hardware_art;

constexpr int panel_width = 344, panel_height = 452;

constexpr art::Colour metal{150, 153, 158};
constexpr art::Colour metal_dark{78, 80, 85};
constexpr art::Colour amber{236, 170, 40};

// Slot centres and the rows the knobs' index lines reach.
constexpr double spoiler_x = 37, flap_x = 307, throttle1_x = 128.5, throttle2_x = 215.5, gear_x = 247.5;
constexpr double lever_index = 15;               // the lever knobs' index row
constexpr double lever_top = 111 + lever_index;  // index at lever value 0
constexpr double lever_travel = 107;
constexpr double throttle_idle = 194 + 32;
constexpr double throttle_full = throttle_idle - 116;
constexpr double throttle_reverse = throttle_idle + 11722 * 116.0 / 16384;
constexpr double water_up = 338 + lever_index, water_down = water_up + 56;

double lever_row(double fraction) { return lever_top + fraction * lever_travel; }

// ---- Pedestal ---------------------------------------------------------------------

void slot(cairo_t* cr, double x, double top, double bottom, double width = 8) {
    art::fill_rounded(cr, x - width / 2 - 1, top - 1, width + 2, bottom - top + 2, width / 2 + 1, edge_light);
    art::fill_rounded(cr, x - width / 2, top, width, bottom - top, width / 2, groove);
}

void tick(cairo_t* cr, double x1, double x2, double y) { art::line(cr, {x1, y}, {x2, y}, 1.5, engraving); }

void pedestal_marks(cairo_t* cr) {
    // Parking brake.
    engrave(cr, "PARK", 24, 22, 10);
    engrave(cr, "BRAKE", 24, 34, 10);

    // Spoiler: RET at the top, EXT at the bottom.
    slot(cr, spoiler_x, lever_row(0) - 12, lever_row(1) + 12);
    engrave(cr, "SPOILER", spoiler_x, 96, 10);
    engrave(cr, "RET", 60, lever_row(0), 10, art::Align::Left);
    engrave(cr, "EXT", 60, lever_row(1), 10, art::Align::Left);

    // Throttles: full at the top, IDLE marks, reverse below in a hatched band.
    for (double x : {throttle1_x, throttle2_x}) {
        slot(cr, x, throttle_full - 10, throttle_reverse + 10, 10);
        for (double side : {-1.0, 1.0}) tick(cr, x + side * 8, x + side * 16, throttle_idle);
    }
    engrave(cr, "MAX", 172, throttle_full, 10);
    engrave(cr, "IDLE", 172, throttle_idle, 11);
    for (int i = 0; i < 6; ++i) {
        const double y = throttle_idle + 10 + i * 12;
        art::line(cr, {160, y + 8}, {184, y}, 2, amber);
    }
    engrave(cr, "REVERSE", 172, throttle_reverse + 22, 11);

    // Gear: GEAR at the top, DN at the bottom.
    slot(cr, gear_x, 18, 72, 7);
    engrave(cr, "GEAR", 264, 14, 10, art::Align::Left);
    engrave(cr, "UP", 264, 28, 9, art::Align::Left);
    engrave(cr, "DN", 264, 66, 10, art::Align::Left);

    // Flaps: detents 0 to 40 from top to bottom.
    slot(cr, flap_x, lever_row(0) - 12, lever_row(1) + 12);
    engrave(cr, "FLAPS", flap_x, 96, 10);
    const char* detents[] = {"0", "10", "20", "30", "40"};
    for (int i = 0; i < 5; ++i) {
        const double y = lever_row(i / 4.0);
        engrave(cr, detents[i], 282, y, 10, art::Align::Right);
        tick(cr, flap_x - 14, flap_x - 7, y);
        tick(cr, flap_x + 7, flap_x + 14, y);
    }

    // Water rudder: UP at the top, DOWN at the bottom.
    engrave(cr, "WATER RUDDER", flap_x - 4, 326, 10);
    slot(cr, flap_x, water_up - 12, water_down + 12);
    engrave(cr, "UP", 284, water_up, 10, art::Align::Right);
    engrave(cr, "DOWN", 284, water_down, 10, art::Align::Right);

    // Trim bracket, AILER. and ELEV. at its ends.
    art::line(cr, {22, 360}, {228, 360}, 1.5, engraving);
    art::line(cr, {22, 360}, {22, 366}, 1.5, engraving);
    art::line(cr, {228, 360}, {228, 366}, 1.5, engraving);
    art::fill_rectangle(cr, 112, 353, 40, 14, face_top);
    engrave(cr, "TRIM", 132, 360, 11);
    engrave(cr, "AILER.", 51, 440, 10);
    engrave(cr, "RUDDER", 132, 444, 10);
    engrave(cr, "ELEV.", 212, 440, 10);
}

art::Canvas pedestal() {
    art::Canvas canvas(panel_width, panel_height);
    cairo_t* cr = canvas.cr();
    panel_face(cr, panel_width, panel_height);
    corner_screws(cr, panel_width, panel_height);
    // Wells under the trim controls.
    recess(cr, 22, 390, 58, 32, 5);
    cairo_arc(cr, 132.5, 402.5, 30, 0, full_turn);
    art::set_colour(cr, well);
    cairo_fill(cr);
    recess(cr, 199, 383, 26, 40, 5);
    pedestal_marks(cr);
    return canvas;
}

// ---- Handles and knobs ----------------------------------------------------------------

// The parking-brake T-handle: a red grip on a stem, level (released) or
// tilted up and out towards the pilot (set), with SET showing.
art::Canvas parking_brake(bool set) {
    art::Canvas canvas(91, 65);
    cairo_t* cr = canvas.cr();
    cairo_translate(cr, 45.5, 32.5);
    if (set) cairo_rotate(cr, -0.35);
    const double length = set ? 62 : 74, height = set ? 22 : 18;
    art::fill_rectangle(cr, -5, 0, 10, 28, metal_dark);
    art::fill_rounded_gradient(cr, -length / 2, -height / 2, length, height, height / 2, {220, 60, 50}, {140, 24, 20});
    art::text(cr, set ? "SET" : "PARK", 0, 0, 10, {250, 240, 235}, art::Align::Centre, "Roboto Condensed", true);
    return canvas;
}

// A throttle: a T-grip centred 32 px below the top on a shaft into the slot,
// the engine's number on the grip.
art::Canvas throttle(const char* engine) {
    art::Canvas canvas(83, 97);
    cairo_t* cr = canvas.cr();
    art::fill_rounded_gradient(cr, 36.5, 36, 10, 36, 3, metal, metal_dark);
    art::fill_rounded(cr, 17, 20, 51, 27, 9, {20, 20, 22});
    art::fill_rounded_gradient(cr, 17, 19, 49, 25, 8, {110, 112, 118}, {48, 49, 53});
    for (int i = 0; i < 5; ++i) art::line(cr, {23.0 + i * 2.2, 23}, {23.0 + i * 2.2, 40}, 1, {34, 35, 38});
    for (int i = 0; i < 5; ++i) art::line(cr, {51.0 + i * 2.2, 23}, {51.0 + i * 2.2, 40}, 1, {34, 35, 38});
    art::text(cr, engine, 41.5, 32, 14, engraving, art::Align::Centre, "Roboto Condensed", true);
    return canvas;
}

// A lever knob: a rounded cap in its colour with a white index line that
// points at the marks beside the slot.
art::Canvas lever_knob(art::Colour top, art::Colour bottom) {
    art::Canvas canvas(72, 56);
    cairo_t* cr = canvas.cr();
    art::fill_rounded(cr, 16, 1, 41, 31, 7, {16, 16, 18});
    art::fill_rounded_gradient(cr, 16, 0, 40, 30, 7, top, bottom);
    art::line(cr, {19, lever_index}, {53, lever_index}, 2, engraving);
    return canvas;
}

// The gear knob: a white wheel-shaped knob at the top of the slot (up) or
// at its bottom (down).
art::Canvas gear_knob(bool down) {
    art::Canvas canvas(27, 65);
    cairo_t* cr = canvas.cr();
    const double cy = down ? 52 : 13;
    art::fill_rectangle(cr, 11, down ? 28 : 13, 5, 24, metal);
    cairo_arc(cr, 13.5, cy, 12, 0, full_turn);
    art::set_colour(cr, {40, 40, 42});
    cairo_fill(cr);
    cairo_arc(cr, 13.5, cy, 10.5, 0, full_turn);
    art::set_colour(cr, {236, 236, 232});
    cairo_fill(cr);
    cairo_arc(cr, 13.5, cy, 4, 0, full_turn);
    art::set_colour(cr, {150, 150, 146});
    cairo_fill(cr);
    return canvas;
}

// ---- Trims --------------------------------------------------------------------------

// A rocker switch: a base, and a paddle that stands in the middle or is
// pushed towards one end, whose arrow then shows white (the other stays
// dim). Horizontal for the aileron switch, vertical for the elevator switch
// (up is the top end); `lean` -1 towards left or down, +1 towards right or
// up, 0 centred.
art::Canvas rocker(int width, int height, bool horizontal, int lean) {
    art::Canvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    art::fill_rounded(cr, 1, 1, width - 2, height - 2, 6, {30, 31, 34});
    const double inset = 4;
    art::fill_rounded(cr, inset, inset, width - 2 * inset, height - 2 * inset, 4, {58, 60, 64});
    constexpr art::Colour dim{110, 112, 116};
    const art::Colour less = lean < 0 ? engraving : dim, more = lean > 0 ? engraving : dim;
    const double cx = width / 2.0, cy = height / 2.0;
    if (horizontal) {
        const double pw = 22, px = cx - pw / 2 + lean * 9;
        art::fill_rounded_gradient(cr, px, inset + 2, pw, height - 2 * inset - 4, 4, {160, 163, 170}, {92, 94, 100});
        for (int i = 0; i < 4; ++i)
            art::line(cr, {px + 5 + i * 4, inset + 6}, {px + 5 + i * 4, height - inset - 6}, 1, {56, 57, 61});
        art::fill_polygon(cr, {{inset + 2, cy}, {inset + 9, cy - 6}, {inset + 9, cy + 6}}, less);
        art::fill_polygon(cr, {{width - inset - 2, cy}, {width - inset - 9, cy - 6}, {width - inset - 9, cy + 6}},
                          more);
    } else {
        const double ph = 16, py = cy - ph / 2 - lean * 7;
        art::fill_rounded_gradient(cr, inset + 2, py, width - 2 * inset - 4, ph, 4, {160, 163, 170}, {92, 94, 100});
        for (int i = 0; i < 3; ++i)
            art::line(cr, {inset + 6, py + 4 + i * 4}, {width - inset - 6, py + 4 + i * 4}, 1, {56, 57, 61});
        art::fill_polygon(cr, {{cx, inset + 1}, {cx - 6, inset + 7}, {cx + 6, inset + 7}}, more);
        art::fill_polygon(cr, {{cx, height - inset - 1}, {cx - 6, height - inset - 7}, {cx + 6, height - inset - 7}},
                          less);
    }
    return canvas;
}

// The rudder trim knob, its index straight up, or turned 40 degrees left or
// right.
art::Canvas rudder_knob(double turn) {
    art::Canvas canvas(65, 65);
    knob(canvas.cr(), 32.5, 32.5, 26, turn);
    return canvas;
}
}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x100, pedestal());
    bitmaps.add(0x1100, parking_brake(false));
    bitmaps.add(0x1101, parking_brake(true));
    bitmaps.add(0x1200, throttle("1"));
    bitmaps.add(0x1300, throttle("2"));
    bitmaps.add(0x1400, lever_knob({226, 52, 44}, {150, 24, 20}));
    bitmaps.add(0x1500, lever_knob({70, 72, 76}, {24, 24, 26}));
    bitmaps.add(0x1600, gear_knob(false));
    bitmaps.add(0x1601, gear_knob(true));
    bitmaps.add(0x1700, lever_knob({60, 120, 230}, {24, 56, 140}));
    bitmaps.add(0x1800, rocker(62, 41, true, 0));
    bitmaps.add(0x1801, rocker(62, 41, true, -1));
    bitmaps.add(0x1802, rocker(62, 41, true, 1));
    constexpr double turn = 40 * full_turn / 360;
    bitmaps.add(0x1900, rudder_knob(0));
    bitmaps.add(0x1901, rudder_knob(-turn));
    bitmaps.add(0x1902, rudder_knob(turn));
    bitmaps.add(0x2100, rocker(34, 44, false, 0));
    bitmaps.add(0x2101, rocker(34, 44, false, -1));
    bitmaps.add(0x2102, rocker(34, 44, false, 1));
}

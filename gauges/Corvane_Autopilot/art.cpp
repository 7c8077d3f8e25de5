// The autopilot panel's bitmaps: the panel with its two dark windows, the
// button wells with blank caps, the knobs and their engraving; and each
// button's cap with its caption in grey (state 0) and green (state 1).
#include <string>
#include <utility>
#include <vector>

#include "gauges/common/hardware_art.hpp"

namespace {
using namespace hardware_art;

constexpr int panel_width = 770, panel_height = 169;
constexpr int button_width = 62, button_height = 42;

constexpr art::Colour caption_grey{183, 183, 183};
constexpr art::Colour caption_green{0, 228, 27};
constexpr art::Colour cap_face{26, 27, 29};
constexpr art::Colour glass{6, 6, 8};
constexpr art::Colour off_red{200, 30, 28};

struct Button {
    int32_t id;
    int x, y;
    const char* caption;
};
// Bitmap ids with the button's place on the panel.
constexpr Button buttons[] = {
    {0x2400, 27, 8, "FD"},    {0x3200, 27, 57, "AP"},   {0x3900, 27, 113, "OFF"}, {0x3400, 121, 57, "NAV"},
    {0x2300, 196, 57, "HDG"}, {0x2800, 271, 8, "APR"},  {0x3300, 271, 57, "B/C"}, {0x3000, 346, 8, "LVL"},
    {0x3500, 346, 57, "Y/D"}, {0x1800, 421, 57, "IAS"}, {0x1500, 496, 57, "MCH"}, {0x2000, 571, 57, "ALT"},
};
static_assert(std::size(buttons) == 12);

struct Knob {
    double x, y;
    const char* label;
};
constexpr Knob knobs[] = {
    {151, 131, "CRS"}, {224, 131, "HDG"}, {486, 131, "IAS / MACH"}, {599, 131, "ALT"}, {703, 131, "VS"},
};

// A cap: dark, slightly domed, with a lit top edge; its corners stay black
// so the well's rounding shows.
void draw_cap(cairo_t* cr, double width, double height) {
    art::fill_rounded_gradient(cr, 0, 0, width, height, 5, {50, 52, 56}, {22, 23, 25});
    art::fill_rounded_gradient(cr, 2, 2, width - 4, height - 4, 4, {34, 35, 38}, cap_face);
}

art::Canvas button_bitmap(const char* caption, art::Colour colour) {
    art::Canvas canvas(button_width, button_height);
    cairo_t* cr = canvas.cr();
    draw_cap(cr, button_width, button_height);
    art::text(cr, caption, button_width / 2.0, button_height / 2.0, 17, colour, art::Align::Centre, "Roboto Condensed",
              true);
    return canvas;
}

// The VERT. SPEED caption stands on the panel: its letters only.
art::Canvas vertical_speed_caption() {
    art::Canvas canvas(63, 42);
    cairo_t* cr = canvas.cr();
    art::text(cr, "VERT.", 31.5, 13, 14, caption_grey, art::Align::Centre, "Roboto Condensed", true);
    art::text(cr, "SPEED", 31.5, 30, 14, caption_grey, art::Align::Centre, "Roboto Condensed", true);
    return canvas;
}

// A display window: black glass in a bevelled frame.
void window(cairo_t* cr, double left, double right) {
    recess(cr, left, 8, right - left, 42, 3);
    art::fill_rounded(cr, left + 1, 9, right - left - 2, 40, 2, glass);
}

art::Canvas panel() {
    art::Canvas canvas(panel_width, panel_height);
    cairo_t* cr = canvas.cr();
    panel_face(cr, panel_width, panel_height);
    corner_screws(cr, panel_width, panel_height);

    window(cr, 121, 256);
    window(cr, 421, 750);
    // The maker's plate in the gap between the heading and speed knobs.
    art::fill_rounded(cr, 292, 118, 124, 28, 4, {36, 37, 40});
    engrave(cr, "CORVANE", 354, 126, 10);
    engrave(cr, "AUTOPILOT", 354, 138, 9);

    for (const Button& button : buttons) {
        recess(cr, button.x, button.y, button_width, button_height, 5);
        cairo_save(cr);
        cairo_translate(cr, button.x, button.y);
        draw_cap(cr, button_width, button_height);
        cairo_restore(cr);
    }
    // The OFF button's red frame.
    art::rounded_rectangle(cr, 27 - 4.5, 113 - 4.5, button_width + 9, button_height + 9, 8);
    art::set_colour(cr, off_red);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);

    for (const Knob& k : knobs) {
        knob(cr, k.x, k.y, 22);
        // Turn-down and turn-up marks at the two halves.
        art::text(cr, "-", k.x - 27, k.y - 18, 12, engraving, art::Align::Centre, "Roboto Condensed", true);
        art::text(cr, "+", k.x + 27, k.y - 18, 12, engraving, art::Align::Centre, "Roboto Condensed", true);
        engrave(cr, k.label, k.x, 161, 9);
    }
    return canvas;
}
}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x4800, panel());
    for (const Button& button : buttons) {
        bitmaps.add(button.id, button_bitmap(button.caption, caption_grey));
        bitmaps.add(button.id + 1, button_bitmap(button.caption, caption_green));
    }
    bitmaps.add(0x4300, vertical_speed_caption());
    bitmaps.add(0x4301, vertical_speed_caption());
}

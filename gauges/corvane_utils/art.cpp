// The utilities panel: a dark grey machined plate with six switch groups,
// their captions engraved along the top (backlit white at power, 0x2500),
// and under each a square-cornered push-button key with its word engraved in
// grey; lit, the word glows green (0,228,27).
#include "art/art.hpp"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr art::Colour plate_top{58, 60, 64};
constexpr art::Colour plate_bottom{44, 46, 50};
constexpr art::Colour groove{26, 27, 29};
constexpr art::Colour engraved{118, 120, 124};  // unlit paint
constexpr art::Colour backlit{232, 232, 228};   // captions lit from behind
constexpr art::Colour key_top{40, 41, 44};
constexpr art::Colour key_bottom{24, 25, 27};
constexpr art::Colour key_rim{84, 86, 90};
constexpr art::Colour key_word{150, 152, 156};
constexpr art::Colour key_lit{0, 228, 27};

constexpr int key_width = 62, key_height = 42, key_row = 56;

struct Key {
    int x;
    const char* word;
    int32_t first_bitmap;
};
// Left to right: BRAKE HELP ON, NAV, GPS, BARO SET, RADIO ALT ON, CALL OUT
// ON, ANNUN. TEST CHK.
const std::vector<Key> keys{{27, "ON", 0x1300},  {120, "NAV", 0x1400}, {196, "GPS", 0x2000}, {290, "SET", 0x2100},
                            {365, "ON", 0x1200}, {440, "ON", 0x1900},  {534, "CHK", 0x2200}};

struct Group {
    double left, right;  // the keys' extent
    const char* caption;
};
const std::vector<Group> groups{{27, 89, "BRAKE HELP"},  {120, 258, "VOR 1 INPUT"}, {290, 352, "BARO"},
                                {365, 427, "RADIO ALT"}, {440, 502, "CALL OUT"},    {534, 596, "ANNUN. TEST"}};

constexpr double caption_row = 30, caption_size = 15;

void draw_captions(cairo_t* cr, art::Colour colour) {
    for (const Group& group : groups)
        art::text(cr, group.caption, (group.left + group.right) / 2, caption_row, caption_size, colour,
                  art::Align::Centre, "Roboto Condensed", true);
}

// A key face at (x, y): a dark rounded cap with a light rim and its word.
void draw_key(cairo_t* cr, double x, double y, const char* word, art::Colour word_colour) {
    art::fill_rounded(cr, x, y, key_width, key_height, 4, key_rim);
    art::fill_rounded_gradient(cr, x + 1.5, y + 1.5, key_width - 3, key_height - 3, 3, key_top, key_bottom);
    art::text(cr, word, x + key_width / 2.0, y + key_height / 2.0, 17, word_colour, art::Align::Centre,
              "Roboto Condensed", true);
}

void draw_plate(cairo_t* cr) {
    art::fill_rounded_gradient(cr, 0, 0, 621, 111, 6, plate_top, plate_bottom);
    // Grooves between the groups, and a screw in each corner.
    for (double x : {105.0, 274.0, 359.0, 434.0, 518.0}) art::line(cr, {x, 10}, {x, 101}, 1.5, groove);
    for (auto [x, y] : {std::pair{8.0, 8.0}, {613.0, 8.0}, {8.0, 103.0}, {613.0, 103.0}}) {
        cairo_arc(cr, x, y, 3.5, 0, 6.283185307179586);
        art::set_colour(cr, {96, 98, 102});
        cairo_fill(cr);
        art::line(cr, {x - 2.5, y}, {x + 2.5, y}, 1, groove);
    }
    // A bracket line under each caption spanning its keys.
    for (const Group& group : groups) art::line(cr, {group.left, 44}, {group.right, 44}, 1, groove);
    draw_captions(cr, engraved);
    for (const Key& key : keys) draw_key(cr, key.x, key_row, key.word, key_word);
}
}  // namespace

void draw_bitmaps(art::Bitmaps& bitmaps) {
    art::Canvas plate(621, 111);
    draw_plate(plate.cr());
    bitmaps.add(0x1800, std::move(plate));

    art::Canvas lit_captions(621, 111);
    draw_captions(lit_captions.cr(), backlit);
    bitmaps.add(0x2500, std::move(lit_captions));
    bitmaps.add(0x2501, art::Canvas(3, 2));

    // Each key: state 0 black (the plate's grey key shows), state 1 the key
    // with its word lit. NAV is the other way round: lit in state 0 (VOR 1
    // takes NAV at 0), and no bitmap at all for state 1.
    for (const Key& key : keys) {
        art::Canvas lit(key_width, key_height);
        draw_key(lit.cr(), 0, 0, key.word, key_lit);
        if (key.first_bitmap == 0x1400) {
            bitmaps.add(0x1400, std::move(lit));
            continue;
        }
        bitmaps.add(key.first_bitmap, art::Canvas(key_width, key_height));
        bitmaps.add(key.first_bitmap + 1, std::move(lit));
    }
}

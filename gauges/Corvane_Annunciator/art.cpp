// The annunciator's bitmaps: a fully transparent background (the captions
// are text and nothing else of the panel is seen), and the power cover:
// state 0 a tiny black bitmap that shows nothing, state 1 an opaque
// near-black sheet over the whole panel.
#include "art/art.hpp"

#include <utility>

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x1400, art::Canvas(630, 186));
    bitmaps.add(0x1100, art::Canvas(4, 3));
    art::Canvas cover(630, 186);
    art::fill_rectangle(cover.cr(), 0, 0, 630, 186, {5, 5, 5});
    bitmaps.add(0x1101, std::move(cover));
}

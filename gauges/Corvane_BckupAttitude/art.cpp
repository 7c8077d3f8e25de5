// The standby attitude's bitmaps: the primary display's ladder texture seen
// through a nearly round window with the bank scale, the bank pointer and
// the aircraft symbol without the sideslip marks. Around the window the
// gauge is transparent: the blank bezel the panel lays under it is its face.
#include "gauges/common/attitude_art.hpp"

void draw_bitmaps(art::Bitmaps& bitmaps) {
    bitmaps.add(0x100, art::Canvas(350, 315));
    bitmaps.add(0x2700, attitude_art::ladder_texture());
    bitmaps.add(0x2701, attitude_art::ladder_window(true));
    bitmaps.add(0x2000, attitude_art::bank_pointer());
    bitmaps.add(0x1700, attitude_art::aircraft_symbol(44, false));
}

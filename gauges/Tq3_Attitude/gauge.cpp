// Tq3_Attitude: the attitude part of the primary flight display, 350 x 315
// on a transparent background. Sky/ground and the pitch ladder move 5.2 px
// per degree of pitch and turn against the bank; a magenta flight-director
// command symbol; the bank pointer on the fixed bank scale; the aircraft
// symbol; the sideslip ring; a lateral deviation scale with a localizer and a
// GPS cross-track pointer, and a vertical scale with the glideslope pointer.
//
// Power is the integer part of token 769; everything shows while it is not
// 0, but the sideslip ring, which needs it to be exactly 1. No hot spots and
// no tooltip.
//
// Sections: tokens, state, rules, elements.
#include "gauges/common/attitude_rules.hpp"

namespace {
using namespace frame;
using namespace attitude;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    Power,                // 769, integer part
    Pitch,                // 78, degrees
    Bank,                 // 80, degrees
    DirectorOn,           // 792, non-zero shows the command symbol
    DirectorPitch,        // 793
    DirectorBank,         // 794
    Sideslip,             // 69, +-127 full scale
    DeviationEnable,      // 773
    LocalizerReceived,    // 49
    GlideslopeReceived,   // 44
    GpsNavigation,        // 848, 1 = GPS drives navigation
    LocalizerDeviation,   // 40, +-127 full scale
    GlideslopeDeviation,  // 41, +-127 full scale
    CrossTrack,           // 837
    TokenCount
};
constexpr TokenTable token_list{769, 78, 80, 792, 793, 794, 69, 773, 49, 44, 848, 40, 41, 837};
static_assert(TokenCount == 14 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- State ---------------------------------------------------------------------

// The lateral scale shows for a received localizer (token 49 above 0) and
// whenever GPS drives navigation.
int32_t lateral_scale_flag = 0;

void derive() {
    derive_power_integer_part(Power);
    lateral_scale_flag = (token(LocalizerReceived) > 0 || token(GpsNavigation) == 1.0) ? 1 : 0;
}
void first_draw() {
    power_flag = 0;
    lateral_scale_flag = 0;
}

// ---- Rules -----------------------------------------------------------------------
// Comparisons are exact on the token values: 848 = 1 is GPS, any other
// non-zero value shows the localizer and the cross-track pointers together.

bool deviations(double) { return power_flag != 0 && token(DeviationEnable) != 0; }
bool director_shown(double) { return power_flag != 0 && token(DirectorOn) != 0; }
bool sideslip_shown(double) { return power_flag == 1; }
bool glideslope_shown(double v) {
    return deviations(v) && token(GlideslopeReceived) != 0 && token(GpsNavigation) != 1.0;
}
bool localizer_shown(double v) { return deviations(v) && token(LocalizerReceived) != 0 && token(GpsNavigation) != 1.0; }
bool cross_track_shown(double v) { return deviations(v) && token(GpsNavigation) != 0; }

int lateral_scale_state() { return deviations(0) && lateral_scale_flag != 0 ? 0 : 1; }
int vertical_scale_state() { return glideslope_shown(0) && token(LocalizerReceived) != 0 ? 0 : 1; }

constexpr Bounds cross_track_range{.hi = 3000, .lo = -3000};

// ---- Elements, in draw order -------------------------------------------------------

constinit Chain chain{
    // 0: background, pure black (transparent).
    image(0x100),

    // 1 to 3: sky/ground, the ladder in its arch with the bank scale, the
    // flight-director command symbol.
    attitude_sprite<Pitch, Bank>(0x1800),
    attitude_sprite<Pitch, Bank>(0x1600),
    sprite(0x1200, {0, 0}, attitude_centre, {.scale_y = -1.11111111111111, .scale_rotation = 1.0},
           &sprite_source_x<director_shown>, &sprite_value<tok<DirectorPitch>, director_shown>,
           &sprite_value<tok<DirectorBank>, director_shown>),

    // 4, 5: bank pointer and aircraft symbol (no bitmap for state 1).
    bank_pointer<Bank>(),
    icon(0x1700, symbol_position, 2, lit_only_icon<symbol_state>),

    // 6: sideslip ring, 52 px at full scale.
    slider(0x1400, {164, 310}, {.scale_x = 0.409448818897638}, &slider_value<tok<Sideslip>, sideslip_shown>,
           &slider_source_y<sideslip_shown>),

    // 7, 8: lateral and vertical deviation scales.
    icon(0x1500, {100, 276}, 2, lit_only_icon<lateral_scale_state>),
    icon(0x2300, {315, 81}, 2, lit_only_icon<vertical_scale_state>),

    // 9 to 11: glideslope, localizer and cross-track pointers.
    slider(0x2400, {316, 147}, {.scale_y = 0.533333333333333}, &slider_source_x<glideslope_shown>,
           &slider_value<tok<GlideslopeDeviation>, glideslope_shown>),
    slider(0x2500, {166, 277}, {.scale_x = 0.507874015748031}, &slider_value<tok<LocalizerDeviation>, localizer_shown>,
           &slider_source_y<localizer_shown>),
    slider(0x2600, {166, 277}, {.scale_x = 0.0215},
           &slider_value<tok<CrossTrack>, cross_track_shown, cross_track_range>, &slider_source_y<cross_track_shown>),
};
static_assert(decltype(chain)::size == 12);

constinit auto mouse = mouse_list();
}  // namespace

CORVANE_GAUGE("Tq3_Attitude", tokens, chain, mouse, .pre_update = derive, .first_draw = first_draw);

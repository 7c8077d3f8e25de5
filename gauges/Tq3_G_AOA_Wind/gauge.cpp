// Tq3_G_AOA_Wind: a narrow 214 x 310 glass display with four instruments:
// the g-load dial (-6 to +10 g) at the upper left, the angle-of-attack dial
// (0 to 1.0) at the right edge, the wind rose at the bottom with an arrow
// that turns with the wind relative to the heading and the wind speed and
// direction inside it, and the outside and total air temperatures across
// the top behind their labels "OAT" and "TAT".
//
// The background is pure black (transparent). The dial faces, the wind and
// the labels show while the power flag is not 0; the two needles and the
// negative temperatures only while it is exactly 1, so at 2 or more a
// temperature below zero shows no number at all. No click areas and no
// tooltip.
#include "gauges/Tq3_G_AOA_Wind/scales.hpp"
#include "gauges/common/standby_rules.hpp"

namespace {
using namespace frame;
using namespace standby;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    Power,           // 769, integer part = power flag
    VerticalAccel,   // 351, g x 624
    AoaSource,       // 349, 32767 at 0, 0 at full scale
    WindDirection,   // 344, degrees
    WindSpeed,       // 343, knots
    Heading,         // 84, degrees
    OutsideAir,      // 800, degrees C
    TotalAirSource,  // 350, degrees C / 256
    TokenCount
};
constexpr TokenTable token_list{769, 351, 349, 344, 343, 84, 800, 350};
static_assert(TokenCount == 8 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- Rules of this display ---------------------------------------------------------

constexpr TextStyle white_figures{"Quartz", 400, rgb(255, 255, 255)};
constexpr TextStyle green_figures{"Quartz", 400, rgb(0, 255, 0)};
constexpr TextStyle label_style{"Glass Gauge", 400, rgb(28, 135, 255)};

// G-load: vertical acceleration / 624, held to the dial's -6 to +10 g.
constexpr Bounds g_range{.hi = 10, .lo = -6};

// Angle of attack in percent of full scale, not clamped: a source beyond 0
// to 32767 carries the needle off the arc.
double angle_of_attack() { return (1 - token(AoaSource) / 32767) * 100; }

// The wind relative to the heading, -360 to +360 as it comes: a full-turn
// table, on which the host carries values beyond 0 to 360 round the rose
// (10 deg wind on a 350 deg heading is -340 and stands as +20). The arrow's
// head is at the bitmap's left end, so at 0 (a wind from straight ahead) it
// points down, the way the air flows.
double relative_wind() { return token(WindDirection) - token(Heading); }

// Temperatures as signed pairs: +15.0 / -05.2 outside, +015 / -005 total.
constexpr Source outside_air = signed_zero_as_plus<tok<OutsideAir>>;
double total_air_raw() { return 256 * token(TotalAirSource); }
constexpr Source total_air = signed_zero_as_plus<total_air_raw>;

template <FixedString Word, size_t Spaces>
constexpr STRING_CALLBACK temperature_label = &label<Word, Spaces, "%3.0f", powered>;

// ---- Elements, in draw order -----------------------------------------------------

constinit Chain chain{
    // 0, 1: black background; the dial faces, blank (state 1) without power.
    image(0x1300),
    icon(0x1500, {0, 0}, 2, lit_only_icon<face_state<powered>>),

    // 2 to 4: the wind: speed, direction, arrow.
    text({75, 214}, {141, 36}, white_figures, &readout<"%03.0f", tok<WindSpeed>, powered>),
    text({75, 238}, {141, 36}, green_figures, &readout<"%03.0f", tok<WindDirection>, powered>),
    needle(0x1800, gaw_scales::wind_centre, {55, 7}, &needle_value<relative_wind, powered>, gaw_scales::wind),

    // 5 to 7: outside air temperature.
    text({45, 0}, {171, 36}, white_figures, &readout<"+%04.1f", outside_air, not_negative<powered>>),
    text({45, 0}, {171, 36}, white_figures, &readout<"%05.1f", outside_air, negative<powered_one>>),
    text({2, 0}, {214, 32}, label_style, temperature_label<"OAT", 56>),

    // 8 to 10: total air temperature.
    text({162, 0}, {54, 36}, white_figures, &readout<"+%03.0f", total_air, not_negative<powered>>),
    text({162, 0}, {54, 36}, white_figures, &readout<"%04.0f", total_air, negative<powered_one>>),
    text({121, 0}, {95, 32}, label_style, temperature_label<"TAT", 12>),

    // 11, 12: angle-of-attack and g-load needles.
    needle(0x1900, gaw_scales::aoa_centre, {0, 5}, &needle_value<angle_of_attack, powered_one>,
           gaw_scales::angle_of_attack),
    needle(0x2000, gaw_scales::g_centre, {0, 5}, &needle_value<divided<VerticalAccel, 624.0>, powered_one, g_range>,
           gaw_scales::g_load),
};
static_assert(decltype(chain)::size == 13);

constinit auto mouse = mouse_list();
}  // namespace

CORVANE_GAUGE("Tq3_G_AOA_Wind", tokens, chain, mouse, .pre_update = power_integer_part<Power>, .first_draw = power_off);

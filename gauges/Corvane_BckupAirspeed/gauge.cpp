// Corvane_BckupAirspeed: a 342 x 345 standby airspeed indicator. A round dial
// with a strongly non-linear scale (60 kt at the top, 200 at the bottom, 700
// at the upper left) carries a green airspeed pointer, a red maximum-speed
// pointer under the dial face, and two fixed marks, red at 90 kt and blue at
// 135 kt. The airspeed is also a large green number in the middle, the Mach
// number a white one at the lower right behind the blue label "M".
//
// The bezel is always drawn; everything else shows while the power flag is
// not 0 (the dial face too, through the hidden flag). No click areas; the
// tooltip is "Backup Airspeed".
#include "gauges/Corvane_BckupAirspeed/scales.hpp"
#include "gauges/common/standby_rules.hpp"

namespace {
using namespace frame;
using namespace standby;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    Power,     // 769, integer part = power flag
    Airspeed,  // 61, knots
    MaxSpeed,  // 63, knots x 128
    Mach,      // 64, Mach x 65536 / 3.2
    TokenCount
};
constexpr TokenTable token_list{769, 61, 63, 64};
static_assert(TokenCount == 4 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- Rules of this instrument -------------------------------------------------------

constexpr TextStyle airspeed_style{"Quartz", 400, rgb(0, 255, 0)};
constexpr TextStyle mach_style{"Quartz", 400, rgb(255, 255, 255)};
constexpr TextStyle label_style{"Glass Gauge", 500, rgb(28, 135, 255)};

// All four pointers share the dial's seven-point scale (scales.hpp).
using airspeed_scales::centre;
using airspeed_scales::scale;

constexpr Bounds on_the_scale{.hi = 700, .lo = 0};
constexpr Bounds three_digits{.hi = 999, .lo = 0};
constexpr Bounds not_negative_mach{.lo = 0};

// Knots x 128 to knots; Mach x 65536 / 3.2 to Mach (x 3.2, then / 65536).
double max_speed() { return token(MaxSpeed) * 0.0078125; }
double mach() { return token(Mach) * 3.2 * 0.0000152587890625; }

// The numbers never read "-00" or "-0.00": a negative zero is read as +0.
constexpr Source airspeed_number = signed_zero_as_plus<tok<Airspeed>>;
constexpr Source mach_number = signed_zero_as_plus<mach>;

template <Source From, Bounds B = Bounds{}>
constexpr NEEDLE_CALLBACK pointer = &needle_value<From, powered, B>;

// ---- Elements, in draw order -----------------------------------------------------

constinit Chain chain{
    // 0, 1: bezel and window; the maximum-speed pointer under the dial face.
    image(0x2300),
    needle(0x1600, centre, {0, 7}, pointer<max_speed, on_the_scale>, scale),

    // 2: the dial face, always its first state (its own source has no token).
    icon(0x1800, {0, 0}, 2, &icon_source<powered>),

    // 3 to 5: the fixed marks at 90 and 135 kt, the airspeed pointer.
    needle(0x1700, centre, {0, 6}, pointer<fixed<90.0>>, scale),
    needle(0x1900, centre, {0, 6}, pointer<fixed<135.0>>, scale),
    needle(0x2400, centre, {5, 15}, pointer<tok<Airspeed>, on_the_scale>, scale),

    // 6 to 8: airspeed and Mach numbers, the Mach label.
    text({137, 147}, {207, 66}, airspeed_style, &readout<"%03.0f", airspeed_number, powered, three_digits>),
    text({265, 295}, {79, 36}, mach_style, &readout<"%04.2f", mach_number, powered, not_negative_mach>),
    text({296, 267}, {48, 36}, label_style, &label<"M", 19, "%1.0f", powered>),
};
static_assert(decltype(chain)::size == 9);

constinit auto mouse = mouse_list("Backup Airspeed");
}  // namespace

CORVANE_GAUGE("Corvane_BckupAirspeed", tokens, chain, mouse, .pre_update = power_integer_part<Power>,
              .first_draw = power_off);

// Corvane_Airspeed_PFD: the airspeed column of the primary flight display,
// 101 x 330. A speed tape slides behind a fixed window so the indicated
// airspeed stands at the readout box in the middle (gauge row 155); a red
// barber pole marks every speed above the maximum allowed, a magenta marker
// the autopilot's selected speed. Above the tape the selected speed, the
// selected Mach or "OFF"; below it the Mach number and the ground speed.
//
// Powered means the integer part of token 769 is exactly 1 (1.7 counts, 2
// does not). Everything but the black background shows only then. No click
// areas; the tooltip is "Airspeed".
//
// Sections: tokens, rules, elements.
#include "frame/elements.hpp"
#include "frame/idioms.hpp"

namespace {
using namespace frame;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    Airspeed,       // 61, knots
    Power,          // 769, integer part 1 = powered
    Mach,           // 64, Mach x 20480
    GroundSpeed,    // 832, metres per second
    SelectedSpeed,  // 116, knots
    SpeedHold,      // 115, 1 = engaged
    SelectedMach,   // 118, Mach
    MachHold,       // 117, 1 = engaged
    MaximumSpeed,   // 63, knots x 128
    TokenCount
};
constexpr TokenTable token_list{61, 769, 64, 832, 116, 115, 118, 117, 63};
static_assert(TokenCount == 9 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- Rules -----------------------------------------------------------------------

// The four visibility rules. The hold tokens are compared exactly: a hold
// token of 0.5 or 2 is neither engaged nor off, and shows no top text.
constexpr Condition powered = power_is_one;
bool speed_hold(double) { return power_flag == 1 && token(SpeedHold) == 1.0; }
bool mach_hold(double) { return power_flag == 1 && token(MachHold) == 1.0; }
bool no_hold(double) { return power_flag == 1 && token(MachHold) == 0.0 && token(SpeedHold) == 0.0; }

int box_state() { return power_flag == 1 ? 0 : 1; }

// Mach x 20480 to Mach, in this order: value x 3.2 x (1/65536).
double mach_number() { return token(Mach) * 3.2 * (1.0 / 65536.0); }
double ground_speed_knots() { return token(GroundSpeed) * 1.943844; }

// The barber pole and the marker travel 92 units, 2.587 px each; 46 puts
// them at the readout pointer: the pole's lower end when the airspeed equals
// the maximum allowed, the marker when it equals the selected speed.
constexpr double travel_middle = 46;
double overspeed() { return token(Airspeed) - token(MaximumSpeed) * 0.0078125 + travel_middle; }
double speed_to_selected() { return token(Airspeed) - token(SelectedSpeed) + travel_middle; }

constexpr Bounds tape_range{.hi = 1060, .lo = 0};
constexpr Bounds travel{.hi = 92, .lo = 0};
constexpr Bounds not_negative{.lo = 0};

constexpr TextStyle green_digits{"Quartz", 400, rgb(0, 255, 0)};
constexpr TextStyle white_digits{"Quartz", 400, rgb(255, 255, 255)};
constexpr TextStyle magenta_digits{"Quartz", 400, rgb(255, 0, 255)};
constexpr TextStyle blue_caption{"Glass Gauge", 400, rgb(28, 135, 255)};

// ---- Elements, in draw order -------------------------------------------------------

constinit Chain chain{
    // 0: background, all black.
    image(0x100),

    // 1, 2: the speed tape (2.551 px per knot) and the readout box over it.
    moving(0x1400, {34, 0}, 1012, -8, &moving_source_x<powered>, &moving_value<tok<Airspeed>, powered, tape_range>),
    icon(0x1200, {1, 0}, 2, lit_only_icon<box_state>),

    // 3 to 7: airspeed, Mach and ground speed with their labels.
    text({19, 138}, {84, 50}, green_digits, &readout<"%03.0f", tok<Airspeed>, powered>),
    text({40, 275}, {63, 44}, green_digits, &readout<"%04.2f", mach_number, powered, not_negative>),
    text({17, 278}, {86, 32}, blue_caption, &label<"M", 18, "%0.0f", powered>),
    text({51, 303}, {52, 36}, white_digits, &readout<"%03.0f", ground_speed_knots, powered, not_negative>),
    text({17, 303}, {86, 32}, blue_caption, &label<"GS", 19, "%0.0f", powered>),

    // 8 to 10: the top texts, by the autopilot's holds.
    text({51, 6}, {52, 36}, magenta_digits, &readout<"%03.0f", tok<SelectedSpeed>, speed_hold>),
    text({46, 6}, {57, 36}, magenta_digits, &readout<"%04.2f", tok<SelectedMach>, mach_hold>),
    text({50, 6}, {53, 36}, magenta_digits, &label<"OFF", 12, "%0.0f", no_hold>),

    // 11, 12: barber pole and selected-speed marker.
    moving(0x1600, {80, 38}, 92, 0, &moving_source_x<powered>, &moving_value<overspeed, powered, travel>),
    moving(0x1800, {80, 39}, 92, 0, &moving_source_x<speed_hold>, &moving_value<speed_to_selected, speed_hold, travel>),
};
static_assert(decltype(chain)::size == 13);

constinit auto mouse = mouse_list("Airspeed");
}  // namespace

CORVANE_GAUGE("Corvane_Airspeed_PFD", tokens, chain, mouse, .pre_update = power_integer_part<Power>,
              .first_draw = power_off);

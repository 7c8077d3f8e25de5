// corvane_utils: a 621 x 111 row of six switch panels under the captions
// BRAKE HELP, VOR 1 INPUT, BARO, RADIO ALT, CALL OUT and ANNUN. TEST. Each
// button lights its caption green while its function is on.
//
// The module owns three named variables that other gauges follow:
// "ra_mode_r" (radio altimeter on), "testbutton" (annunciator lamp test) and
// "callout"; it publishes them at pre-install and withdraws them at
// pre-kill. It also runs the brake-help automation: while armed and the
// pilot brakes above 5 m/s of ground speed, it holds the spoilers out and the
// throttles in reverse, and lets go once when the condition ends.
//
// Power is the integer part of token 769; the buttons show at power 1. Clicks
// act with or without power. No tooltip.
//
// Sections: tokens, state and named variables, rules, elements, hot spots,
// services.
#include "frame/elements.hpp"
#include "frame/idioms.hpp"
#include "frame/named_variable.hpp"

namespace {
using namespace frame;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    Vor1Source,   // 848, 0 = NAV, 1 = GPS
    BrakeEnable,  // 60, brake help acts only while it equals 1
    Brakes,       // 322, brake help acts only above 10
    GroundSpeed,  // 832, metres per second; brake help acts only above 5
    Power,        // 769
    TokenCount
};
constexpr TokenTable token_list{848, 60, 322, 832, 769};
static_assert(TokenCount == 5 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- State and named variables -------------------------------------------------

constinit PublishedVariable ra_mode{"ra_mode_r"};
constinit PublishedVariable test_button{"testbutton"};
constinit PublishedVariable call_out{"callout"};

int32_t brake_help = 0;       // 1 = armed
int32_t brake_condition = 0;  // the automation's test at the last update
int32_t brakes_applied = 0;   // 1 while the automation holds spoilers and throttles
int32_t set_request = 0;      // a BARO SET click waits to be shown
int32_t set_counter = 0;      // updates of the SET button shown so far

// ---- Rules -----------------------------------------------------------------------

// Key events of the automation and the buttons.
constexpr uint32_t spoilers_set = 0x100FA;
constexpr uint32_t throttle1_set = 0x1011C;
constexpr uint32_t throttle2_set = 0x1011D;
constexpr uint32_t nav_gps_switch = 0x10347;
constexpr uint32_t baro_set = 0x10030;

constexpr int32_t spoilers_extended = 16384;
constexpr int32_t reverse_thrust = -4096;

// Brake help: spoilers out and reverse thrust while armed, the brake enable
// token is exactly 1, the brakes above 10 and the ground speed above 5 m/s,
// sent again at every update while that holds; spoilers in and throttles at
// idle once when it stops holding. Power plays no part.
void brake_help_automation() {
    brake_condition = brake_help == 1 && token(BrakeEnable) == 1.0 && token(Brakes) > 10 && token(GroundSpeed) > 5;
    if (brake_condition) {
        trigger_key_event(spoilers_set, spoilers_extended);
        brakes_applied = 1;
        trigger_key_event(throttle1_set, reverse_thrust);
        trigger_key_event(throttle2_set, reverse_thrust);
    } else if (brakes_applied == 1) {
        trigger_key_event(spoilers_set, 0);
        trigger_key_event(throttle1_set, 0);
        trigger_key_event(throttle2_set, 0);
        brakes_applied = 0;
    }
}

// SET shows green for ten updates of its button after a BARO SET click, and
// dark at the eleventh; unpowered, the count waits. A second click while it
// shows does not restart the count.
int set_rule() {
    int lit = 0;
    if (set_request == 1 && power_flag == 1) {
        ++set_counter;
        lit = 1;
    }
    if (set_counter > 10) {
        lit = 0;
        set_request = 0;
        set_counter = 0;
    }
    return lit;
}

int brake_help_state() { return brake_help; }

// A named variable's value is the button's state as it is: a value other
// than 0 and 1 is no state and draws nothing.
template <PublishedVariable* Variable>
double named_value() {
    return Variable->value;
}

template <Source From>
constexpr ICON_CALLBACK button = &icon_value<From, power_is_one>;

// ---- Elements, in draw order -------------------------------------------------------

constinit Chain chain{
    // 0, 1: the panel; its captions, shown at power (own source value 0).
    image(0x1800),
    icon(0x2500, {0, 0}, 2, icon_source<power_is_one>),

    // 2 to 8: the buttons; state 0 is black (the grey button shows), state 1
    // the green caption. NAV has no state 1 bitmap: it is green at 848 = 0.
    icon(0x1300, {27, 56}, 2, icon_state<brake_help_state, power_is_one>),
    icon(0x1400, {120, 56}, 2, button<tok<Vor1Source>>),
    icon(0x2000, {196, 56}, 2, button<tok<Vor1Source>>),
    icon(0x2100, {290, 56}, 2, lit_only_icon<set_rule>),
    icon(0x1200, {365, 56}, 2, button<named_value<&ra_mode>>),
    icon(0x1900, {440, 56}, 2, button<named_value<&call_out>>),
    icon(0x2200, {534, 56}, 2, button<named_value<&test_button>>),
};
static_assert(decltype(chain)::size == 9);

// ---- Hot spots -------------------------------------------------------------------

// "ra_mode_r" turns any value but 1 into 1; the other toggles turn 0 into 1
// and any other value into 0.
int32_t switch_source(int32_t, int32_t, uint32_t) {
    trigger_key_event(nav_gps_switch, 0);
    return 0;
}
int32_t set_baro(int32_t, int32_t, uint32_t) {
    trigger_key_event(baro_set, 0);
    set_request = 1;
    return 0;
}
int32_t toggle_radio_altimeter(int32_t, int32_t, uint32_t) {
    ra_mode.value = ra_mode.value == 1 ? 0 : 1;
    return 0;
}
int32_t toggle_brake_help(int32_t, int32_t, uint32_t) {
    brake_help = brake_help == 0 ? 1 : 0;
    return 0;
}
int32_t toggle_lamp_test(int32_t, int32_t, uint32_t) {
    test_button.value = test_button.value == 0 ? 1 : 0;
    return 0;
}
int32_t toggle_call_out(int32_t, int32_t, uint32_t) {
    call_out.value = call_out.value == 0 ? 1 : 0;
    return 0;
}

constinit auto mouse =
    mouse_list(nullptr, {
                            {{120, 54, 135, 43}, CURSOR_HAND, MOUSE_LEFTSINGLE, switch_source},
                            {{289, 54, 61, 42}, CURSOR_HAND, MOUSE_LEFTSINGLE, set_baro},
                            {{365, 56, 60, 39}, CURSOR_HAND, MOUSE_LEFTSINGLE, toggle_radio_altimeter},
                            {{26, 56, 61, 40}, CURSOR_HAND, MOUSE_LEFTSINGLE, toggle_brake_help},
                            {{534, 54, 60, 43}, CURSOR_HAND, MOUSE_LEFTSINGLE, toggle_lamp_test},
                            {{440, 55, 60, 41}, CURSOR_NORMAL, MOUSE_LEFTSINGLE, toggle_call_out},
                        });

// ---- Services ----------------------------------------------------------------------

void pre_install() {
    ra_mode.publish();
    test_button.publish();
    call_out.publish();
}

void pre_update() {
    derive_power_integer_part(Power);
    brake_help_automation();
}

// The radio altimeter is switched on, the lamp test and call-outs off.
void first_draw() {
    power_flag = 0;
    brake_help = 0;
    brake_condition = 0;
    brakes_applied = 0;
    set_request = 0;
    set_counter = 0;
    test_button.value = 0;
    call_out.value = 0;
    ra_mode.value = 1;
}

void pre_kill() {
    ra_mode.withdraw();
    test_button.withdraw();
    call_out.withdraw();
}
}  // namespace

CORVANE_GAUGE("corvane_utils", tokens, chain, mouse, .pre_install = pre_install, .pre_update = pre_update,
              .first_draw = first_draw, .pre_kill = pre_kill);

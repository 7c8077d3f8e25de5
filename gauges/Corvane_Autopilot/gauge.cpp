// Corvane_Autopilot: the autopilot control panel, 770 x 169. Twelve mode
// buttons whose captions turn green while the simulator reports their mode
// engaged, five setting knobs, and two dark windows with the selected
// course, heading, airspeed or Mach, altitude and vertical speed in magenta.
// Everything but the panel itself shows only while powered (token 769 equal
// to exactly 1.0); the hot spots act powered or not. Tooltip "Autopilot".
//
// The OFF button does not act at once: a click arms it (caption green), and
// twenty updates of its caption later the disconnect sequence goes out.
//
// Sections: tokens, module state, rules, elements, hot spots.
#include "frame/elements.hpp"
#include "frame/idioms.hpp"

namespace {
using namespace frame;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    Unused123,              // 123, read by no rule
    MachHold,               // 117, 1 = engaged
    AirspeedHold,           // 115, 1 = engaged
    SelectedAirspeed,       // 116, knots
    SelectedMach,           // 118
    FlightDirector,         // 792, 1 = on
    SelectedAltitude,       // 109, feet
    SelectedVerticalSpeed,  // 120, feet per minute, signed
    Master,                 // 103, 0 off, 1 on
    Unused105,              // 105, read by no rule
    Power,                  // 769, 1 = powered
    NoToken,                // 0
    SelectedCourse,         // 854, degrees
    SelectedHeading,        // 107, degrees
    TokenCount
};
constexpr TokenTable token_list{123, 117, 115, 116, 118, 792, 109, 120, 103, 105, 769, 0, 854, 107};
static_assert(TokenCount == 14 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- Module state ----------------------------------------------------------------

// 1 after a click on MCH, 0 after one on IAS: which speed readout may show.
int32_t mach_mode = 0;

// The OFF lifecycle: idle (request 0, counter 0); a click arms it (request
// 1); each update of the OFF caption while armed counts one, and at 20 the
// sequence goes out and the panel is idle again. A click while armed
// (counter 1 to 19) cancels: the request drops and the counter returns to 0
// with it, so the next click arms a full count of twenty again. (Were the
// counter left standing, no later click could ever arm OFF again.) A second
// click before the caption has counted once (counter still 0) keeps OFF
// armed.
int32_t disconnect_request = 0;
int32_t disconnect_counter = 0;
constexpr int32_t disconnect_delay = 20;

// In order, each with value 0; the first only while the flight director is on.
constexpr uint32_t flight_director_toggle = 0x102F0;
constexpr uint32_t disconnect_sequence[] = {0x100FF, 0x1011B, 0x10117, 0x10116, 0x1011A,
                                            0x10119, 0x10216, 0x1022E, 0x10231, 0x10238};
static_assert(std::size(disconnect_sequence) == 10);

void derive_power() { derive_power_exact_one(Power); }

void first_draw() {
    power_flag = 0;
    mach_mode = 0;
    disconnect_request = 0;
    disconnect_counter = 0;
}

// ---- Rules ---------------------------------------------------------------------

constexpr Condition powered = power_is_nonzero;

// The airspeed readout gives way to the Mach readout in Mach mode or while
// the simulator holds Mach; the Mach readout gives way to the airspeed one
// outside Mach mode or while it holds airspeed. Both may hide at once.
bool airspeed_shown(double) { return power_flag != 0 && token(MachHold) != 1 && mach_mode != 1; }
bool mach_shown(double) { return power_flag != 0 && token(AirspeedHold) != 1 && mach_mode != 0; }

// A climb reads "+0500", a descent "-0500"; a value that is no number
// satisfies neither test and shows neither.
bool climb_shown(double value) { return power_flag != 0 && value >= 0; }
bool descent_shown(double value) { return power_flag == 1 && value < 0; }

constexpr Bounds not_negative{.lo = 0};

template <FixedString Format, Source From, Condition Shown = powered, Bounds B = Bounds{}>
constexpr STRING_CALLBACK reading = &readout<Format, From, Shown, B>;

// A mode button: the simulator's mode token (the icon's own source) is the
// state, 0 grey and 1 green.
constexpr ICON_CALLBACK mode_button = &icon_source<powered>;

// The OFF caption counts the armed updates; the state it returns is the
// request as it stood before this call, so the caption stays green through
// the twentieth update and turns grey at the next one. Counting and the
// sequence run whether or not the panel is powered.
double off_button(ELEMENT_ICON* element) {
    const double state = disconnect_request;
    light_and_show(element->header, power_flag != 0);
    if (disconnect_request == 1) {
        if (disconnect_counter < disconnect_delay) ++disconnect_counter;
        if (disconnect_counter == disconnect_delay) {
            disconnect_request = 0;
            if (token(FlightDirector) == 1) trigger_key_event(flight_director_toggle, 0);
            for (uint32_t event : disconnect_sequence) trigger_key_event(event, 0);
            disconnect_counter = 0;
        }
    }
    return state;
}

// ---- Elements, in draw order -----------------------------------------------------

// Magenta digits; every box runs on to x = 772.
constexpr TextStyle digits{"Quartz", 400, rgb(255, 0, 255)};
constexpr Node<ELEMENT_STRING> window_text(PIXPOINT at, STRING_CALLBACK callback) {
    return text(at, {772 - at.x, 42}, digits, callback);
}

constinit Chain chain{
    // 0: the panel.
    image(0x4800),

    // 1 to 12: mode buttons, caption grey (state 0) or green (state 1).
    icon(0x2400, {27, 8}, 2, mode_button, 792),    // FD
    icon(0x3200, {27, 57}, 2, mode_button, 103),   // AP
    icon(0x3900, {27, 113}, 2, off_button),        // OFF
    icon(0x3400, {121, 57}, 2, mode_button, 105),  // NAV
    icon(0x2300, {196, 57}, 2, mode_button, 106),  // HDG
    icon(0x2800, {271, 8}, 2, mode_button, 112),   // APR
    icon(0x3300, {271, 57}, 2, mode_button, 113),  // B/C
    icon(0x3000, {346, 8}, 2, mode_button, 104),   // LVL
    icon(0x3500, {346, 57}, 2, mode_button, 114),  // Y/D
    icon(0x1800, {421, 57}, 2, mode_button, 115),  // IAS
    icon(0x1500, {496, 57}, 2, mode_button, 117),  // MCH
    icon(0x2000, {571, 57}, 2, mode_button, 108),  // ALT

    // 13 to 19: the selected values in the two windows.
    window_text({132, 14}, reading<"%03.0f", tok<SelectedCourse>>),
    window_text({206, 14}, reading<"%03.0f", tok<SelectedHeading>>),
    window_text({470, 14}, reading<"%03.0f", tok<SelectedAirspeed>, airspeed_shown, not_negative>),
    window_text({465, 14}, reading<"%04.2f", tok<SelectedMach>, mach_shown>),
    window_text({567, 14}, reading<"%05.0f", tok<SelectedAltitude>>),
    window_text({665, 14}, reading<"+%04.0f", tok<SelectedVerticalSpeed>, climb_shown>),
    window_text({665, 14}, reading<"%05.0f", tok<SelectedVerticalSpeed>, descent_shown>),

    // 20: the VERT. SPEED caption, grey in both states (no own token).
    icon(0x4300, {669, 57}, 2, &icon_source<power_is_one>),
};
static_assert(decltype(chain)::size == 21);

// ---- Hot spots -----------------------------------------------------------------
// Every event goes out with value 0.

template <uint32_t... Events>
int32_t send(int32_t, int32_t, uint32_t) {
    (trigger_key_event(Events, 0), ...);
    return 0;
}

template <int32_t Mode, uint32_t... Events>
int32_t send_and_set_mach_mode(int32_t x, int32_t y, uint32_t flags) {
    send<Events...>(x, y, flags);
    mach_mode = Mode;
    return 0;
}

// The speed knob sets the Mach number while the simulator holds Mach, the
// airspeed otherwise (whatever the panel's Mach mode).
template <uint32_t WhileMachHold, uint32_t Otherwise>
int32_t speed_knob(int32_t, int32_t, uint32_t) {
    trigger_key_event(token(MachHold) == 1 ? WhileMachHold : Otherwise, 0);
    return 0;
}

// Engages the autopilot when it is off, disengages it when on; a master
// token that is neither 0 nor 1 sends nothing.
int32_t ap_button(int32_t, int32_t, uint32_t) {
    if (token(Master) == 0)
        trigger_key_event(0x10100, 0);
    else if (token(Master) == 1)
        trigger_key_event(0x100FF, 0);
    return 0;
}

int32_t off_click(int32_t, int32_t, uint32_t) {
    if (disconnect_counter == 0) {
        disconnect_request = 1;
        disconnect_counter = 0;
    } else {
        disconnect_request = 0;
        disconnect_counter = 0;
    }
    return 0;
}

constexpr uint32_t press = MOUSE_LEFTSINGLE;
constexpr uint32_t press_and_hold = MOUSE_LEFTSINGLE | MOUSE_DOWN_REPEAT;

constexpr HotSpot button(PIXBOX box, MOUSE_CALLBACK callback) { return {box, CURSOR_HAND, press, callback}; }
constexpr HotSpot knob_down(PIXBOX box, MOUSE_CALLBACK callback) {
    return {box, CURSOR_DOWNARROW, press_and_hold, callback};
}
constexpr HotSpot knob_up(PIXBOX box, MOUSE_CALLBACK callback) {
    return {box, CURSOR_UPARROW, press_and_hold, callback};
}

constexpr HotSpot hot_spots[] = {
    button({25, 7, 62, 43}, send<0x102F0>),                                  // 1 FD
    button({494, 57, 62, 41}, send_and_set_mach_mode<1, 0x1017B, 0x1022E>),  // 2 MCH
    knob_down({456, 103, 30, 58}, speed_knob<0x1017D, 0x10169>),             // 3 speed
    knob_up({487, 105, 29, 55}, speed_knob<0x1017C, 0x10168>),               // 4
    button({420, 57, 61, 43}, send_and_set_mach_mode<0, 0x10163, 0x10231>),  // 5 IAS
    button({569, 56, 62, 44}, send<0x10107>),                                // 6 ALT
    knob_down({569, 104, 31, 56}, send<0x10165>),                            // 7 altitude
    knob_up({601, 106, 26, 53}, send<0x10164>),                              // 8
    knob_down({674, 102, 28, 59}, send<0x10167>),                            // 9 vertical speed
    knob_up({704, 105, 26, 53}, send<0x10166>),                              // 10
    button({25, 56, 62, 42}, ap_button),                                     // 11 AP
    knob_down({196, 106, 30, 53}, send<0x10158>),                            // 12 heading
    knob_up({225, 105, 26, 55}, send<0x10157>),                              // 13
    button({195, 56, 61, 44}, send<0x10106>),                                // 14 HDG
    knob_down({123, 105, 28, 56}, send<0x1007E>),                            // 15 course
    knob_up({152, 104, 25, 56}, send<0x1007F>),                              // 16
    button({120, 57, 60, 43}, send<0x100C1>),                                // 17 NAV
    button({269, 8, 62, 42}, send<0x100BC>),                                 // 18 APR
    button({269, 56, 63, 43}, send<0x100C0>),                                // 19 B/C
    button({344, 7, 62, 42}, send<0x100BF>),                                 // 20 LVL
    button({344, 56, 63, 43}, send<0x10101>),                                // 21 Y/D
    button({26, 113, 60, 41}, off_click),                                    // 22 OFF
};
static_assert(std::size(hot_spots) == 22);

constinit auto mouse = mouse_list("Autopilot", hot_spots);
}  // namespace

CORVANE_GAUGE("Corvane_Autopilot", tokens, chain, mouse, .pre_update = derive_power, .first_draw = first_draw);

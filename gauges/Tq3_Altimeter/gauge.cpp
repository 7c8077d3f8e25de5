// Tq3_Altimeter: the altitude column of the primary flight display, 178 x
// 330, with its vertical-speed strip at the right.
//
// The altitude tape slides behind a fixed window so the indicated altitude
// stands at the pointer (gauge row 155), printed large and green in the
// blue-framed box. Beside the tape a magenta marker stands at the autopilot's
// selected altitude, printed magenta at the top left (" OFF" while altitude
// hold is off). The radio altimeter's yellow ground line rises into the tape
// below 460 ft of radio height; at the bottom left, after "RA", the radio
// height (to 999 ft), "SBY" above, or "OFF" while the radio altimeter is off.
// Whether it is on is the named variable "ra_mode_r" of corvane_utils. The
// barometric setting is printed white at the bottom. The vertical-speed
// strip: a scale to 3000 ft/min each way, a white bar growing from the
// centre, a magenta marker at the selected vertical speed, the vertical
// speed at the bottom right and the selected one at the top right.
//
// Power is the integer part of token 769; the rules test it as P = 1 or
// P != 0, which differ only at other values (2, -1, ...). No click areas;
// the tooltip is "Altimeter".
//
// Sections: tokens, state, conditions and sources, elements, services.
#include "frame/elements.hpp"
#include "frame/idioms.hpp"
#include "frame/named_variable.hpp"

namespace {
using namespace frame;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    Power,             // 769
    Altitude,          // 74, feet
    SelectedAltitude,  // 109, feet
    AltitudeHold,      // 108, 1 = engaged
    Barometer,         // 76, inches of mercury
    Unused75,          // 75
    Unused275,         // 275
    RadioHeight,       // 614, metres
    VerticalSpeed,     // 556, feet per second
    Unused119,         // 119
    SelectedVs,        // 120, feet per minute
    TokenCount
};
constexpr TokenTable token_list{769, 74, 109, 108, 76, 75, 275, 614, 556, 119, 120};
static_assert(TokenCount == 11 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- State -----------------------------------------------------------------------
// Derived at every update after the refresh, in this order (after the power
// flag).

int32_t radio_height = 0;    // feet: integer part of (metres * 3.28084 - 6)
int32_t radio_mode = 0;      // "ra_mode_r": 1 = on
int32_t vertical_speed = 0;  // feet per minute: integer part of (ft/s * 60)

constinit NamedBinding ra_mode_binding{"ra_mode_r"};

constexpr double feet_per_metre = 3.28084;
constexpr double radio_antenna_feet = 6;  // the antenna's height above the wheels
constexpr double seconds_per_minute = 60;

// ---- Conditions and sources ----------------------------------------------------------

bool hold_on() { return token(AltitudeHold) == 1.0; }
bool hold_off() { return token(AltitudeHold) == 0.0; }

// Altitude group.
bool powered_not_below_zero(double value) { return power_flag != 0 && value >= 0; }
bool powered_below_zero(double value) { return power_flag != 0 && value < 0; }
bool marker_shown(double) { return power_flag == 1 && hold_on(); }
bool selected_altitude_shown(double) { return power_flag != 0 && token(AltitudeHold) != 0.0; }
bool altitude_off_shown(double) { return power_flag == 1 && hold_off(); }

// The selected altitude marker: 460 at the selected altitude, held within
// 460 ft either way.
double marker_value() { return token(Altitude) - token(SelectedAltitude) + 460; }

constexpr Bounds tape_range{.hi = 70600, .lo = -2000};
constexpr Bounds marker_range{.hi = 920, .lo = 0};
constexpr Bounds readout_cap{.hi = 99999};
constexpr Bounds selected_altitude_range{.hi = 99999, .lo = 0};

// Radio-altimeter group.
bool radio_on(double) { return power_flag != 0 && radio_mode != 0; }
bool radio_number_shown(double) { return radio_on(0) && radio_height <= 999; }
bool radio_standby_shown(double) { return radio_mode > 0 && power_flag == 1 && radio_height > 999; }
bool radio_off_shown(double) { return power_flag != 0 && radio_mode != 1; }

double radio_height_value() { return radio_height; }
constexpr Bounds ground_line_range{.hi = 460, .lo = 0};

// The radio height as it is, raised to 0 below the ground (the antenna sits
// 6 ft above the wheels), shown while on and not above 999 ft.
double radio_height_readout(ELEMENT_STRING* element) {
    const double value = radio_height < 0 ? 0 : radio_height;
    light_and_show(element->header, radio_number_shown(value));
    write_text(element, "%03.0f", value);
    return 0;
}

// Vertical-speed group.
double vertical_speed_value() { return vertical_speed; }
bool powered_climbing_or_level(double value) { return power_flag != 0 && value >= 0; }
bool powered_descending_or_level(double value) { return power_flag != 0 && value <= 0; }
bool powered_above_zero(double value) { return power_flag == 1 && value > 0; }
bool powered_at_zero(double value) { return power_flag == 1 && value == 0; }
bool powered_under_zero(double value) { return power_flag == 1 && value < 0; }

// The selected vertical speed's sign tests use the token's full value, not
// the narrowed one that is printed.
bool selected_vs_shown(double) { return power_flag == 1 && hold_on(); }
bool selected_vs_above(double) { return selected_vs_shown(0) && token(SelectedVs) > 0; }
bool selected_vs_zero(double) { return selected_vs_shown(0) && token(SelectedVs) == 0; }
bool selected_vs_below(double) { return selected_vs_shown(0) && token(SelectedVs) < 0; }

constexpr Bounds climb_range{.hi = 3000};
constexpr Bounds descent_range{.lo = -3000};
constexpr Bounds selected_vs_range{.hi = 3000, .lo = -3000};

// The scale's blank state 1 without power.
int scale_state() { return power_flag == 1 ? 0 : 1; }

// ---- Styles ------------------------------------------------------------------------

constexpr TextStyle altitude_style{"Quartz", 500, rgb(0, 255, 0)};
constexpr TextStyle magenta{"Quartz", 400, rgb(255, 0, 255)};
constexpr TextStyle yellow{"Quartz", 400, rgb(255, 236, 0)};
constexpr TextStyle white{"Quartz", 400, rgb(255, 255, 255)};
constexpr TextStyle caption_blue{"Glass Gauge", 400, rgb(28, 135, 255)};

// The selected vertical speed moves its marker 108.5 px per 3000 ft/min,
// upward for a climb: +3000 sits on the scale's upper 3.
constexpr SliderMotion selected_vs_motion{.scale_x = 0, .scale_y = -108.5 / 3000};

// ---- Elements, in draw order -------------------------------------------------------

constinit Chain chain{
    // 0 to 3: background, altitude tape, ground line, selected-altitude marker.
    image(0x2500),
    moving(0x100, {0, 0}, 70160, -1500, moving_source_x<power_is_one>,
           moving_value<tok<Altitude>, power_is_one, tape_range>),
    moving(0x1200, {0, 38}, 460, -460, moving_source_x<radio_on>,
           moving_value<radio_height_value, radio_on, ground_line_range>),
    moving(0x1400, {0, 38}, 920, 0, moving_source_x<marker_shown>,
           moving_value<marker_value, marker_shown, marker_range>),

    // 4 to 7: altitude readout (one string each side of zero), selected
    // altitude or " OFF".
    text({30, 138}, {222, 50}, altitude_style, readout<"%05.0f", tok<Altitude>, powered_not_below_zero, readout_cap>),
    text({30, 138}, {222, 50}, altitude_style, readout<"%05.0f", tok<Altitude>, powered_below_zero, readout_cap>),
    text({9, 6}, {243, 36}, magenta,
         readout<"%05.0f", tok<SelectedAltitude>, selected_altitude_shown, selected_altitude_range>),
    text({9, 6}, {243, 36}, magenta, label<" OFF", 45, "%.0f", altitude_off_shown>),

    // 8 to 11: radio height, "SBY" or "OFF" after the "RA" label.
    text({40, 278}, {152, 36}, yellow, radio_height_readout),
    text({40, 278}, {212, 36}, yellow, label<"SBY", 80, "%.0f", radio_standby_shown>),
    text({40, 278}, {212, 36}, yellow, label<"OFF", 47, "%.0f", radio_off_shown>),
    text({0, 278}, {180, 32}, caption_blue, label<"RA", 43, "%.0f", power_is_one>),

    // 12: barometric setting.
    text({9, 303}, {243, 36}, white, readout<"%05.2f", tok<Barometer>, power_is_nonzero>),

    // 13 to 15: vertical-speed scale (blank state 1 without power), climb and
    // descent bars.
    icon(0x1600, {120, 0}, 2, lit_only_icon<scale_state>),
    moving(0x1800, {141, 45}, 0, 3000, moving_source_x<powered_climbing_or_level>,
           moving_value<vertical_speed_value, powered_climbing_or_level, climb_range>),
    moving(0x2000, {141, 155}, -3000, 0, moving_source_x<powered_descending_or_level>,
           moving_value<vertical_speed_value, powered_descending_or_level, descent_range>),

    // 16 to 19: selected vertical speed by sign, or " OFF".
    text({106, 6}, {86, 36}, magenta, readout<"+%04.0f", tok<SelectedVs>, selected_vs_above>),
    text({106, 6}, {86, 36}, magenta, readout<"+%04.0f", tok<SelectedVs>, selected_vs_zero>),
    text({106, 6}, {86, 36}, magenta, readout<"%05.0f", tok<SelectedVs>, selected_vs_below>),
    text({106, 6}, {86, 36}, magenta, label<" OFF", 30, "%00.0f", altitude_off_shown>),

    // 20 to 22: vertical speed by sign.
    text({100, 278}, {80, 36}, white, state_readout<"+%05.0f", &vertical_speed, powered_above_zero>),
    text({101, 278}, {79, 36}, white, state_readout<" %05.0f", &vertical_speed, powered_at_zero>),
    text({101, 278}, {79, 36}, white, state_readout<"%06.0f", &vertical_speed, powered_under_zero>),

    // 23: selected vertical-speed marker.
    slider(0x2200, {131, 152}, selected_vs_motion, slider_source_x<selected_vs_shown>,
           slider_value<tok<SelectedVs>, selected_vs_shown, selected_vs_range>),
};
static_assert(decltype(chain)::size == 24);

constinit auto mouse = mouse_list("Altimeter");

// ---- Services ----------------------------------------------------------------------

void pre_initialise() { ra_mode_binding.bind(); }

void pre_update() {
    derive_power_integer_part(Power);
    radio_height = to_int32(token(RadioHeight) * feet_per_metre - radio_antenna_feet);
    ra_mode_binding.bind();
    radio_mode = ra_mode_binding.read();
    vertical_speed = to_int32(token(VerticalSpeed) * seconds_per_minute);
}

// The radio altimeter is switched on when the altimeter is first drawn; from
// then on the gauge follows "ra_mode_r".
void first_draw() {
    power_flag = 0;
    radio_height = 0;
    radio_mode = 1;
    ra_mode_binding.write(1);
    vertical_speed = 0;
}
}  // namespace

CORVANE_GAUGE("Tq3_Altimeter", tokens, chain, mouse, .pre_initialise = pre_initialise, .pre_update = pre_update,
              .first_draw = first_draw);

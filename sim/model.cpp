// The aircraft model. Sections:
//   1. The aircraft's figures
//   2. Small helpers: angles, the atmosphere, the clock
//   3. Key events, one row per event id
//   4. Engines, fuel and the electrical and hydraulic systems
//   5. Gear, flaps, spoilers
//   6. Autopilot and flight director
//   7. Flight: a point mass with lift, drag, thrust and weight
//   8. Navigation geometry and air data
//   9. Tokens: the driven table and the constant table
//  10. The model: construction from a scenario, stepping, publishing
//  11. Settled engines, for a source that knows only the power
#include "sim/model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "host/token_ranges.hpp"

namespace sim {
namespace {

// ---- 1. The aircraft's figures -------------------------------------------------

constexpr double g = 9.80665;
constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180.0;
// The knot in metres per second: 1852 m per hour over 3600 s, about 0.514.
constexpr double knot = 1852.0 / 3600.0;  // m/s
constexpr double foot = 0.3048;
constexpr double nm = 1852.0;
constexpr double pounds_per_gallon = Model::fuel_pounds_per_gallon;
constexpr double kg_per_pound = 0.45359237;

// The mass without fuel; mass_kg adds the fuel at pounds_per_gallon and kg_per_pound.
constexpr double empty_mass_kg = 4300;    // with crew and payload
constexpr double wing_area = 35;          // m^2
constexpr double lift_slope = 5.0;        // per radian
constexpr double shaft_power_w = 620e3;   // per engine, sea level
constexpr double static_thrust_n = 10e3;  // per engine
constexpr double propeller_efficiency = 0.8;
// Limits in knots of indicated airspeed, as chosen by speed_limit_kt: VFE below 20.5 degrees of
// flap, the full-flap VFE above that, and VLE with the gear lever down or the nose leg out.
constexpr double vmo_kt = 200, vfe_kt = 140, vfe_full_kt = 120, vle_kt = 150;

// Engines: gas generator (N1) idles at 55 %, the lever's full travel adds 45 %.
constexpr double n1_idle = 55, n1_span = 45;
// The lever runs from -4096 (full reverse) to 16384 (full forward, the value of `full` below).
constexpr double reverse_full = 4096;  // lever units below 0 for full reverse
// The legs move one after another: nose first, each for several seconds.
constexpr double gear_delay_s[3] = {0.0, 0.6, 1.1};
// Each leg first waits out its delay, then runs from 0 to 1 over its travel time. The right leg,
// for instance, starts 1.1 s after the lever moves and is fully down 7.6 s after it.
constexpr double gear_travel_s[3] = {5.0, 6.0, 6.5};
// Full flap travel, from 0 to 40 degrees, therefore takes 16 s.
constexpr double flap_rate_deg_s = 2.5;
// Seconds for the spoilers' full travel of 16384 handle units.
constexpr double spoiler_time_s = 1.2;
constexpr double battery_amp_hours = 42;
// Bus loads in amperes: the avionics always draw, the motor draws while the flaps or the gear are
// running, and each engaged starter adds its own load.
constexpr double avionics_amps = 40, starter_amps = 250, motor_amps = 20;

// ---- 2. Small helpers ----------------------------------------------------------

double wrap180(double degrees) {
    // Maps to [-180, 180): 190 becomes fmod(370, 360) = 10, then -170; -190 becomes -10, then 350,
    // then 170.
    degrees = std::fmod(degrees + 180.0, 360.0);
    if (degrees < 0) degrees += 360.0;
    return degrees - 180.0;
}
// Maps to [0, 360): -10 gives 350.
double wrap360(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}
// First-order approach to a target with time constant tau.
double approach(double value, double target, double tau, double dt) { return value + (target - value) * (dt / tau); }
// Moves at most max_step and lands exactly on the target once within reach, so callers can test
// for arrival with == (the gear legs, and the flaps in the electrical load).
double toward(double value, double target, double max_step) {
    return value + std::clamp(target - value, -max_step, max_step);
}

struct Air {
    double temperature_k, density, sigma, sound_ms;
};
// Standard troposphere, with the altitude clamped to -1000..11000 m. The pressure comes from the
// standard temperature, so a temperature deviation changes only the density and the speed of
// sound. At sea level on a standard day this gives 288.15 K, 1.225 kg/m^3, sigma 1 and about 340
// m/s.
Air atmosphere(double altitude_m, double deviation_c) {
    double h = std::clamp(altitude_m, -1000.0, 11000.0);
    double t_std = 288.15 - 0.0065 * h;
    double pressure = 101325.0 * std::pow(t_std / 288.15, 5.25588);
    double t = t_std + deviation_c;
    double rho = pressure / (287.05 * t);
    return {t, rho, rho / 1.225, std::sqrt(1.4 * 287.05 * t)};
}

// Days since 1970-01-01 of a civil date, and back.
long days_from_civil(int y, int m, int d) {
    // The year is counted from March, so a leap day falls at the end of the year. 1970-01-01 gives
    // 0, and 1970-03-01 gives 59.
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
struct Civil {
    int y, m, d;
};
// The inverse of days_from_civil: 0 gives 1970-01-01 and 59 gives 1970-03-01. Months run from
// March internally, and m <= 2 moves January and February into the next year.
Civil civil_from_days(long z) {
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    long d = doy - (153 * mp + 2) / 5 + 1;
    long m = mp + (mp < 10 ? 3 : -9);
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Rankine from Celsius, the exact inverse of the gauges' (R - 459.7 - 32) * 0.5556.
double rankine(double celsius) { return celsius / 0.5556 + 459.7 + 32; }
// The inverse of a factor of 0.00694, so 1 psi is about 144.1 pounds per square foot.
constexpr double psf_per_psi = 1 / 0.00694;

// Tanks by index: 0 left, 1 centre, 2 right, as the fuel tokens read them.
double fuel_pounds(const State& s) { return (s.fuel_gal[0] + s.fuel_gal[1] + s.fuel_gal[2]) * pounds_per_gallon; }
double mass_kg(const State& s) { return empty_mass_kg + fuel_pounds(s) * kg_per_pound; }

// ---- 3. Key events -------------------------------------------------------------
// Each row: what the event does and the tokens it moves. Values are the
// event's 32-bit value; toggles and steps ignore it.

constexpr double full = 16384;

// Rounds to a whole degree before wrapping: 359.6 plus 1 gives 361, which becomes 1.
void step_heading(double& value, double by) { value = wrap360(std::round(value + by)); }
// A lever moved by hand (or by the scenario) takes the levers from the
// autothrottle: airspeed and Mach hold go off, or they would drive it back.
void set_lever(State& s, Engine& e, double value) {
    // Clamped to the lever's travel. Both autothrottle holds drop even when the lever is set to
    // the value it already had.
    e.lever = std::clamp(value, -reverse_full, full);
    s.ap.ias = s.ap.mach = false;
}
// Declared here for the starter's switch; it is defined with the electrical system.
bool powered(const State& s);
// The systems' switches, as the page's strip works them: the starter engages
// only on a live bus (and drops out by itself at 50 % N1, or below 18 V).
void toggle_starter(State& s, Engine& e) { e.starter = !e.starter && powered(s); }
// Trim stays within plus or minus its limit, so steps past the stop are lost: 14.9 plus 0.25 gives
// 15.
void trim(double& trim_deg, double by, double limit) { trim_deg = std::clamp(trim_deg + by, -limit, limit); }
// Trimming the elevator by hand moves the attitude the aircraft settles at.
void trim_elevator(State& s, double by) {
    // With the autopilot off, the attitude target moves by half the trim change: a quarter degree
    // of trim gives an eighth of a degree of pitch. With the autopilot on, it owns the target and
    // trims by itself.
    double before = s.trim_elevator;
    trim(s.trim_elevator, by, 15);
    if (!s.ap.master) s.pitch_target += (s.trim_elevator - before) * 0.5 * deg;
}
void engage_master(State& s) {
    s.ap.master = true;
    // The hold is kept in degrees, while the attitude is kept in radians.
    s.ap.pitch_hold_deg = s.pitch / deg;
}
void set_lateral(State& s, bool Autopilot::*mode) {
    // The flag is toggled before all five lateral modes are cleared, so pressing the active mode
    // turns it off and pressing another switches over. Glideslope capture survives only while
    // approach mode is on.
    bool on = !(s.ap.*mode);
    s.ap.hdg = s.ap.nav = s.ap.apr = s.ap.bc = s.ap.lvl = false;
    s.ap.*mode = on;
    if (!s.ap.apr) s.ap.gs_captured = false;
}

// The gear lever down or up; on a runway the lever is locked down (weight on wheels).
void set_gear(State& s, bool down) {
    // Does nothing when the lever is already where asked, or when the gear is asked up while on
    // land. Otherwise each leg's delay restarts, so the sequence runs again from the nose leg.
    if ((s.gear_lever > 0) == down || (s.on_surface && !s.water && !down)) return;
    s.gear_lever = down ? 1 : 0;
    for (int i = 0; i < 3; ++i) s.gear_delay[i] = gear_delay_s[i];
}
// The flap handle's detent nearest an angle: 0, 10, 20, 30 or 40 degrees.
double flap_detent(double degrees) { return std::round(std::clamp(degrees, 0.0, 40.0) / 10) * 4096; }

// What a scenario sets by name: a selected value, or a mode on or off (a
// lateral mode on replaces the others, as its button does).
void set_selection(State& s, ApSelection which, double value) {
    // Headings and courses wrap to 0..360; the other values are stored as given, without the
    // limits that the key events' steps keep.
    Autopilot& ap = s.ap;
    switch (which) {
    case ApSelection::heading:
        ap.sel_heading = wrap360(value);
        break;
    case ApSelection::course:
        ap.sel_course = wrap360(value);
        break;
    case ApSelection::altitude:
        ap.sel_altitude = value;
        break;
    case ApSelection::vs:
        ap.sel_vs = value;
        break;
    case ApSelection::ias:
        ap.sel_ias = value;
        break;
    case ApSelection::mach:
        ap.sel_mach = value;
        break;
    }
}
// Indexed by ApMode's value; the assert below ties the count to the last enumerator.
constexpr bool Autopilot::*mode_flags[] = {&Autopilot::hdg, &Autopilot::nav, &Autopilot::apr,
                                           &Autopilot::bc,  &Autopilot::lvl, &Autopilot::yd,
                                           &Autopilot::alt, &Autopilot::ias, &Autopilot::mach};
static_assert(std::size(mode_flags) == static_cast<std::size_t>(ApMode::mach) + 1, "one flag per mode, in order");
void set_mode(State& s, ApMode mode, bool on) {
    bool Autopilot::*flag = mode_flags[static_cast<std::size_t>(mode)];
    bool lateral =
        mode == ApMode::hdg || mode == ApMode::nav || mode == ApMode::apr || mode == ApMode::bc || mode == ApMode::lvl;
    // Does nothing when the mode is already as asked. That makes set_lateral's toggle turn the
    // mode on, and set_lateral clears the other lateral modes.
    if (s.ap.*flag == on) return;
    if (lateral && on)
        set_lateral(s, flag);
    else
        s.ap.*flag = on;
    if (!s.ap.apr) s.ap.gs_captured = false;
    // Switching altitude mode on takes the hold from the attitude of the moment.
    if (mode == ApMode::alt && on) s.ap.pitch_hold_deg = s.pitch / deg;
}

// Each row holds the event id, what the event does, the tokens it moves, and the action. key_event
// finds rows by binary search, so the rows stay in id order. Only the throttle, flap and spoiler
// rows read the value.
constexpr EventRow event_table[] = {
    {0x10022, "gear lever up/down (refused on a runway: weight on wheels)", "331, then 332 333 334",
     [](State& s, std::int32_t) { set_gear(s, s.gear_lever <= 0); }},
    {0x10030, "altimeter set to the field's QNH", "75 76 74", [](State& s, std::int32_t) { s.baro_inhg = s.qnh_inhg; }},
    {0x10047, "elevator trim nose down a quarter degree", "783",
     [](State& s, std::int32_t) { trim_elevator(s, -0.25); }},
    {0x1004F, "elevator trim nose up a quarter degree", "783", [](State& s, std::int32_t) { trim_elevator(s, 0.25); }},
    {0x1007E, "selected course down 1 degree", "854",
     [](State& s, std::int32_t) { step_heading(s.ap.sel_course, -1); }},
    {0x1007F, "selected course up 1 degree", "854", [](State& s, std::int32_t) { step_heading(s.ap.sel_course, 1); }},
    {0x100A2, "flap handle to the value (0 to 16384), flaps follow at 2.5 deg/s", "328, then 907",
     [](State& s, std::int32_t v) { s.flap_handle = std::clamp(static_cast<double>(v), 0.0, full); }},
    {0x100BC, "approach mode on/off (localizer, then glideslope capture)", "112 105 106 104 113",
     [](State& s, std::int32_t) { set_lateral(s, &Autopilot::apr); }},
    {0x100BF, "wing leveller on/off", "104 105 106 112 113",
     [](State& s, std::int32_t) { set_lateral(s, &Autopilot::lvl); }},
    {0x100C0, "back-course mode on/off", "113 105 106 104 112",
     [](State& s, std::int32_t) { set_lateral(s, &Autopilot::bc); }},
    {0x100C1, "NAV mode on/off (VOR/localizer, or GPS when 848 = 1)", "105 106 104 112 113",
     [](State& s, std::int32_t) { set_lateral(s, &Autopilot::nav); }},
    {0x100D8, "parking brake set/released", "323", [](State& s, std::int32_t) { s.parking_brake = !s.parking_brake; }},
    {0x100FA, "spoiler handle to the value (0 to 16384), surfaces follow", "325, then 326 327",
     [](State& s, std::int32_t v) { s.spoiler_handle = std::clamp(static_cast<double>(v), 0.0, full); }},
    {0x100FF, "autopilot master off", "103", [](State& s, std::int32_t) { s.ap.master = false; }},
    {0x10100, "autopilot master on (holds the pitch of the moment without a vertical mode)", "103",
     [](State& s, std::int32_t) { engage_master(s); }},
    {0x10101, "yaw damper on/off", "114", [](State& s, std::int32_t) { s.ap.yd = !s.ap.yd; }},
    {0x10106, "heading mode on/off", "106 105 104 112 113",
     [](State& s, std::int32_t) { set_lateral(s, &Autopilot::hdg); }},
    {0x10107, "altitude mode on/off (climb or descend at the selected VS to the selected altitude)", "108",
     [](State& s, std::int32_t) { s.ap.alt = !s.ap.alt; }},
    {0x10116, "heading mode off", "106", [](State& s, std::int32_t) { s.ap.hdg = false; }},
    {0x10117, "altitude mode off", "108", [](State& s, std::int32_t) { s.ap.alt = false; }},
    {0x10119, "wing leveller off", "104", [](State& s, std::int32_t) { s.ap.lvl = false; }},
    {0x1011A, "NAV mode off", "105", [](State& s, std::int32_t) { s.ap.nav = false; }},
    {0x1011B, "approach mode off", "112", [](State& s, std::int32_t) { s.ap.apr = false, s.ap.gs_captured = false; }},
    {0x1011C, "engine 1 throttle to the value (-4096 full reverse to 16384)", "128, then 626 627 631 638 ...",
     [](State& s, std::int32_t v) { set_lever(s, s.engines[0], v); }},
    {0x1011D, "engine 2 throttle to the value (-4096 full reverse to 16384)", "163, then 645 646 650 657 ...",
     [](State& s, std::int32_t v) { set_lever(s, s.engines[1], v); }},
    {0x10157, "selected heading up 1 degree", "107", [](State& s, std::int32_t) { step_heading(s.ap.sel_heading, 1); }},
    {0x10158, "selected heading down 1 degree", "107",
     [](State& s, std::int32_t) { step_heading(s.ap.sel_heading, -1); }},
    {0x10163, "airspeed hold on/off (the autothrottle holds the selected airspeed)", "115",
     [](State& s, std::int32_t) { s.ap.ias = !s.ap.ias; }},
    {0x10164, "selected altitude up 100 ft", "109",
     [](State& s, std::int32_t) { s.ap.sel_altitude = std::min(s.ap.sel_altitude + 100, 30000.0); }},
    {0x10165, "selected altitude down 100 ft", "109",
     [](State& s, std::int32_t) { s.ap.sel_altitude = std::max(s.ap.sel_altitude - 100, 0.0); }},
    {0x10166, "selected vertical speed up 100 ft/min", "120",
     [](State& s, std::int32_t) { s.ap.sel_vs = std::min(s.ap.sel_vs + 100, 4000.0); }},
    {0x10167, "selected vertical speed down 100 ft/min", "120",
     [](State& s, std::int32_t) { s.ap.sel_vs = std::max(s.ap.sel_vs - 100, -4000.0); }},
    {0x10168, "selected airspeed up 1 knot", "116",
     [](State& s, std::int32_t) { s.ap.sel_ias = std::min(s.ap.sel_ias + 1, 250.0); }},
    {0x10169, "selected airspeed down 1 knot", "116",
     [](State& s, std::int32_t) { s.ap.sel_ias = std::max(s.ap.sel_ias - 1, 60.0); }},
    {0x1017B, "Mach hold on/off (the autothrottle holds the selected Mach)", "117",
     [](State& s, std::int32_t) { s.ap.mach = !s.ap.mach; }},
    {0x1017C, "selected Mach up 0.01", "118",
     [](State& s, std::int32_t) { s.ap.sel_mach = std::min(std::round(s.ap.sel_mach * 100 + 1) / 100, 0.6); }},
    {0x1017D, "selected Mach down 0.01", "118",
     [](State& s, std::int32_t) { s.ap.sel_mach = std::max(std::round(s.ap.sel_mach * 100 - 1) / 100, 0.1); }},
    {0x10216, "yaw damper off", "114", [](State& s, std::int32_t) { s.ap.yd = false; }},
    {0x1022E, "airspeed hold off", "115", [](State& s, std::int32_t) { s.ap.ias = false; }},
    {0x10231, "Mach hold off", "117", [](State& s, std::int32_t) { s.ap.mach = false; }},
    {0x10238, "back-course mode off", "113", [](State& s, std::int32_t) { s.ap.bc = false; }},
    {0x102E4, "aileron trim left 0.2 degree", "785", [](State& s, std::int32_t) { trim(s.trim_aileron, -0.2, 10); }},
    {0x102E5, "aileron trim right 0.2 degree", "785", [](State& s, std::int32_t) { trim(s.trim_aileron, 0.2, 10); }},
    {0x102E6, "rudder trim left 0.2 degree", "787", [](State& s, std::int32_t) { trim(s.trim_rudder, -0.2, 10); }},
    {0x102E7, "rudder trim right 0.2 degree", "787", [](State& s, std::int32_t) { trim(s.trim_rudder, 0.2, 10); }},
    {0x102F0, "flight director on/off", "792 793 794", [](State& s, std::int32_t) { s.ap.fd = !s.ap.fd; }},
    {0x10347, "navigation source NAV/GPS", "848 854 40 837", [](State& s, std::int32_t) { s.gps = !s.gps; }},
    {0x103B2, "water rudder up/down", "903", [](State& s, std::int32_t) { s.water_rudder = !s.water_rudder; }},
    {systems_events::battery, "battery switch on/off", "752 751 769",
     [](State& s, std::int32_t) { s.battery = !s.battery; }},
    {systems_events::starter1, "engine 1 starter engaged/off (engages on a live bus; off by itself at 50 % N1)",
     "563, then 626 627 631", [](State& s, std::int32_t) { toggle_starter(s, s.engines[0]); }},
    {systems_events::starter2, "engine 2 starter engaged/off (engages on a live bus; off by itself at 50 % N1)",
     "573, then 645 646 650", [](State& s, std::int32_t) { toggle_starter(s, s.engines[1]); }},
    {systems_events::fuel1, "engine 1 fuel lever run/cut-off (lights at 13 % N1 on the starter; cut-off stops it)",
     "626 631 ...", [](State& s, std::int32_t) { s.engines[0].fuel = !s.engines[0].fuel; }},
    {systems_events::fuel2, "engine 2 fuel lever run/cut-off (lights at 13 % N1 on the starter; cut-off stops it)",
     "645 650 ...", [](State& s, std::int32_t) { s.engines[1].fuel = !s.engines[1].fuel; }},
};
static_assert(std::size(event_table) == 53, "the 48 events the modules send and the 5 of the systems");
// key_event's lower_bound relies on this order.
static_assert(std::ranges::is_sorted(event_table, {}, &EventRow::id), "one row per id, in id order");

// ---- 4. Engines, fuel, electrical and hydraulic systems -------------------------

double lever_fraction(const Engine& e) { return std::clamp(e.lever / full, 0.0, 1.0); }
// Reverse travel as a fraction: -2048 gives 0.5, and forward travel gives 0.
double reverse_fraction(const Engine& e) { return e.lever < 0 ? std::min(1.0, -e.lever / reverse_full) : 0.0; }
// N1 above idle as a fraction of its span: 77.5 % gives 0.5.
double power_fraction(const Engine& e) { return std::clamp((e.n1 - n1_idle) / n1_span, 0.0, 1.0); }

// A lit engine runs from 55 % at idle to 100 % at full forward lever, or to 80 % at full reverse.
// An unlit engine turns at 22 % on the starter, past the 13 % at which engines_step lights it, or
// runs down to 0.
double n1_target(const Engine& e) {
    if (e.lit) return n1_idle + (e.lever < 0 ? 25 * reverse_fraction(e) : n1_span * lever_fraction(e));
    return e.starter ? 22 : 0;
}
// The governed value reaches 100 % at half forward lever: a quarter lever gives 62 + 38 × 0.5 =
// 81. It is scaled down by N1 over idle while the engine spools up.
double n2_target(const Engine& e) {
    if (!e.lit) return e.n1 * 0.5;
    double governed = e.lever < 0 ? 62 + 30 * reverse_fraction(e) : 62 + 38 * std::min(1.0, 2 * lever_fraction(e));
    return governed * std::min(1.0, e.n1 / n1_idle);
}
// A lit engine below 50 % N1 reads the start's 690 °C. Above that it reads 470 °C plus 6.5 per
// percent above idle (762.5 at 100 %), and never less than 470.
double itt_target(const Engine& e, double oat_c) {
    if (!e.lit) return oat_c;
    return e.n1 < 50 ? 690 : std::max(470.0, 470 + 6.5 * (e.n1 - n1_idle));
}
double oil_temp_target(const Engine& e, double oat_c) { return e.lit ? 45 + 12 * power_fraction(e) : oat_c; }
// Runs from 45 psi at idle to 62 psi at full power, scaled by N1 over idle below idle.
double oil_press_target(const Engine& e) { return std::min(1.0, e.n1 / n1_idle) * (45 + 17 * power_fraction(e)); }
// Full 1500 psi from 30 % N2 upward. controls_step's 800 psi therefore needs about 16 % N2.
double hyd_target(const Engine& e) { return 1500 * std::min(1.0, e.n2 / 30); }
// Generating takes both a lit engine and 50 % N1, the same point at which the starter drops out.
bool generating(const Engine& e) { return e.lit && e.n1 >= 50; }
constexpr double generator_volts = 28.2;
// Runs from 110 pph at idle to 550 pph at full power at sea level, less in thinner air: at sigma
// 0.6 the factor is 0.82.
double fuel_flow(const Engine& e, double sigma) {
    return e.lit ? (110 + 440 * power_fraction(e)) * (0.55 + 0.45 * sigma) : 0;
}
// No thrust below 50 % N1. Reverse thrust grows with the reverse power to 9 kN. Forward thrust is
// the lesser of the static figure and the power-limited P × 0.8 / V, with V at least 25 m/s: full
// power at sea level and 100 m/s gives 4960 N, while at 30 m/s the cap of 10 kN holds.
double thrust(const Engine& e, double sigma, double tas_ms) {
    if (!e.lit || e.n1 < 50) return 0;
    double pf = power_fraction(e);
    if (e.lever < 0) return -0.9 * static_thrust_n * pf;
    double part = 0.05 + 0.95 * pf;
    double power = shaft_power_w * part * std::pow(sigma, 0.7);
    return std::min(static_thrust_n * part, power * propeller_efficiency / std::max(tas_ms, 25.0));
}

// Engine 1 feeds from the left tank and engine 2 from the right, both from
// the centre tank first; an empty wing tank is cross-fed from the other.
bool burn(State& s, int engine, double gallons) { return Model::burn_fuel(s.fuel_gal, engine, gallons); }
}  // namespace

bool Model::burn_fuel(std::array<double, 3>& t, int engine, double gallons) {
    // Draws from the centre tank, then the own wing tank, then the other. Engine 0 needs 2 gal
    // with 0.5 in the centre and 5 on the right: 0.5, then the left's contents, then the rest from
    // the right. When all three tanks run dry first, what they held is still taken and the result
    // is false.
    int own = engine == 0 ? 0 : 2, other = engine == 0 ? 2 : 0;
    for (int tank : {1, own, other}) {
        double take = std::min(gallons, t[tank]);
        t[tank] -= take;
        gallons -= take;
        if (gallons <= 0) return true;
    }
    return false;
}
namespace {
bool has_fuel(const State& s) { return s.fuel_gal[0] + s.fuel_gal[1] + s.fuel_gal[2] > 0; }

void engines_step(State& s, const Derived& d, double dt) {
    for (int i = 0; i < 2; ++i) {
        Engine& e = s.engines[i];
        // The starter drops out on a sagging bus, and a fuel lever at cut-off puts the engine out,
        // before light-off is tried, so neither can light an engine this step.
        if (e.starter && s.bus_volts < 18) e.starter = false;
        if (!e.fuel) e.lit = false;
        if (e.starter && !e.lit && e.n1 >= 13 && e.fuel && has_fuel(s)) e.lit = true;
        if (e.starter && e.n1 >= 50) e.starter = false;
        // Time constants in seconds: a lit engine spools up to idle in 3 and follows the lever
        // above idle in 1.8; an unlit engine cranks on the starter in 3 and runs down in 6.
        e.n1 = approach(e.n1, n1_target(e), e.lit ? (e.n1 < n1_idle ? 3.0 : 1.8) : e.starter ? 3.0 : 6.0, dt);
        e.n2 = approach(e.n2, n2_target(e), e.lit ? 3.0 : 8.0, dt);
        e.itt_c = approach(e.itt_c, itt_target(e, d.oat_c), e.lit ? 2.5 : 30.0, dt);
        e.oil_temp_c = approach(e.oil_temp_c, oil_temp_target(e, d.oat_c), 60.0, dt);
        e.oil_press_psi = approach(e.oil_press_psi, oil_press_target(e), 1.0, dt);
        e.hyd_psi = approach(e.hyd_psi, hyd_target(e), 1.5, dt);
        e.fuel_flow_pph = fuel_flow(e, d.density_ratio);
        // Converts pounds per hour into gallons for this step. When the tanks cannot supply it,
        // the engine goes out and shows no flow.
        if (e.lit && !burn(s, i, e.fuel_flow_pph * dt / 3600 / pounds_per_gallon)) e.lit = false, e.fuel_flow_pph = 0;
        e.thrust_n = thrust(e, d.density_ratio, s.tas_ms);
    }
}

// Before the engines move, so a starter engaged this step already loads the bus. Each generating
// engine puts 28.2 V on its generator; which branch runs decides what the bus is fed from.
void electrical_step(State& s, double dt) {
    int online = 0;
    for (int i = 0; i < 2; ++i) {
        const Engine& e = s.engines[i];
        bool on = generating(e);
        s.gen_volts[i] = on ? generator_volts : 0;
        online += on;
    }
    // The battery's resting voltage falls linearly with charge: 24.8 V when full, 22.8 V at half,
    // 20.8 V when empty.
    double rest_volts = 24.8 - 4 * (1 - s.battery_charge);
    // Flaps or gear legs short of their commanded positions count as moving. toward lands them
    // exactly, so the test ends when they arrive.
    bool moving = s.flap_deg != s.flap_handle / full * 40 ||
                  std::any_of(s.gear.begin(), s.gear.end(), [&](double leg) { return leg != s.gear_lever; });
    double load = avionics_amps + (moving ? motor_amps : 0);
    for (const Engine& e : s.engines) load += e.starter ? starter_amps : 0;
    if (online > 0) {
        s.bus_volts = 28.2;
        // The charging current tapers from 30 A down to a 2 A trickle when full: at half charge it
        // is min(30, 32) = 30. The online generators share the load plus charging equally.
        s.battery_amps = s.battery ? std::min(30.0, 2 + 60 * (1 - s.battery_charge)) : 0;
        s.battery_volts = s.battery ? 28.2 : rest_volts;
        s.battery_charge = std::min(1.0, s.battery_charge + s.battery_amps * dt / 3600 / battery_amp_hours);
        for (int i = 0; i < 2; ++i) s.gen_amps[i] = s.gen_volts[i] > 0 ? (load + s.battery_amps) / online : 0;
    } else if (s.battery && s.battery_charge > 0) {
        s.battery_amps = -load;
        // The voltage sags 0.004 V per ampere: one starter (290 A in all) on a full battery gives
        // 23.64 V, which the bus then carries.
        s.battery_volts = std::max(0.0, rest_volts - 0.004 * load);
        s.bus_volts = s.battery_volts;
        s.battery_charge = std::max(0.0, s.battery_charge - load * dt / 3600 / battery_amp_hours);
        s.gen_amps = {0, 0};
    } else {
        s.battery_amps = 0, s.battery_volts = rest_volts, s.bus_volts = 0, s.gen_amps = {0, 0};
    }
}

// The bus counts as powered above 20 V, while a starter drops out only below 18 V, so an engaged
// starter rides through a sag between the two.
bool powered(const State& s) { return s.bus_volts > 20; }

// A lever position from a fraction of its travel: 1 full, 0 idle, -0.25 full reverse.
double lever_position(double fraction) {
    // Converts a fraction to lever units: 1 gives 16384, 0.5 gives 8192, -0.25 or anything lower
    // gives -4096, and -0.1 gives -1638.
    return std::round(fraction < 0 ? std::max(fraction, -0.25) * reverse_full * 4 : std::min(fraction, 1.0) * full);
}

// ---- 5. Gear, flaps, spoilers --------------------------------------------------

void controls_step(State& s, double dt) {
    // The gear needs either pump above 800 psi. Without it, legs and delays both freeze where they
    // are.
    bool hydraulics = std::max(s.engines[0].hyd_psi, s.engines[1].hyd_psi) > 800;
    for (int i = 0; i < 3; ++i) {
        if (s.gear[i] == s.gear_lever || !hydraulics) continue;
        if (s.gear_delay[i] > 0) {
            s.gear_delay[i] = std::max(0.0, s.gear_delay[i] - dt);
            continue;
        }
        s.gear[i] = toward(s.gear[i], s.gear_lever, dt / gear_travel_s[i]);
    }
    // Flaps run only on a live bus, at a fixed 2.5 degrees per second toward the handle's angle.
    if (powered(s)) s.flap_deg = toward(s.flap_deg, s.flap_handle / full * 40, flap_rate_deg_s * dt);
    // Spoilers follow their handle whatever the bus or the hydraulics.
    s.spoiler = toward(s.spoiler, s.spoiler_handle, full * dt / spoiler_time_s);
}

// ---- 6. Autopilot and flight director --------------------------------------------

// The elevator trim that flies an angle of attack hands-off: more nose-up
// trim the slower the aircraft flies. The autopilot trims toward it.
double trim_for(double alpha) { return std::clamp(1.2 * alpha / deg, -15.0, 15.0); }

// Bank (right positive, degrees) that turns the track onto a desired track.
double bank_for_track(double desired_deg, double track_deg) {
    // 2.5 degrees of bank per degree of track error, so 10 degrees off already commands the full
    // 25.
    return std::clamp(2.5 * wrap180(desired_deg - track_deg), -25.0, 25.0);
}

void autopilot_step(State& s, const Derived& d, double dt) {
    Autopilot& ap = s.ap;
    double heading_deg = s.heading / deg, track_deg = d.track_rad / deg;
    double alt_ft = d.indicated_alt_ft;
    // Lateral.
    double bank = 0;
    if (ap.hdg) {
        // 2 degrees of bank per degree of heading error: a selected heading of 90 while heading 80
        // commands 20 degrees of right bank.
        bank = std::clamp(2.0 * wrap180(ap.sel_heading - heading_deg), -25.0, 25.0);
    } else if ((ap.nav || ap.apr || ap.bc) && d.nav_valid) {
        double course = d.nav_track_deg, offset = d.nav_offset_m;
        // Back course flies the reciprocal with the offset mirrored.
        if (ap.bc) course += 180, offset = -offset;
        // The intercept angle is 0.05 degrees per metre off the line, at most 45. At 200 m right
        // of the line the aircraft flies the course minus 10 degrees, turning back toward it.
        double intercept = std::clamp(0.05 * offset, -45.0, 45.0);
        bank = bank_for_track(course - intercept, track_deg);
    }
    // The bank command is kept even with the autopilot off, for the flight director's bar.
    ap.bank_cmd_deg = bank;
    // Vertical: a vertical speed to fly, or the pitch to hold.
    if (ap.apr && d.gs_available && !ap.gs_captured && d.nav_valid && std::abs(d.glide_path_error_m) < 15 &&
        std::abs(d.loc_deviation) < 60)
        ap.gs_captured = true, ap.alt = false;
    // Capture, just above, needs approach mode, a received glideslope, less than 15 m from the
    // path and under 60/127 of localizer deviation, and it turns altitude mode off. Capture is
    // dropped here when either approach mode or the glideslope goes.
    if (!ap.apr || !d.gs_available) ap.gs_captured = false;
    std::optional<double> vs_cmd_ms;
    if (ap.gs_captured) {
        // The sink rate of a 3-degree path at the ground speed, plus 0.25 m/s per metre of error:
        // at 60 m/s ground speed and 4 m high this gives -3.14 - 1 = -4.14 m/s.
        vs_cmd_ms = -d.ground_speed_ms * std::tan(3.0 * deg) - 0.25 * d.glide_path_error_m;
    } else if (ap.alt) {
        double error_ft = ap.sel_altitude - alt_ft;
        // 6 ft/min per foot of error, limited to the selected rate but never below 500 within 200
        // ft. 1000 ft below with 700 selected gives 700; 100 ft below with 0 selected gives 500.
        double limit = std::max(std::abs(ap.sel_vs), std::abs(error_ft) < 200 ? 500.0 : 0.0);
        vs_cmd_ms = std::clamp(error_ft * 6, -limit, limit) * foot / 60;
    }
    if (vs_cmd_ms) {
        // The flight path angle for the rate at the true airspeed (at least 30 m/s), with its sine
        // kept within ±0.25, about 14.5 degrees.
        double gamma_cmd = std::asin(std::clamp(*vs_cmd_ms / std::max(s.tas_ms, 30.0), -0.25, 0.25));
        double pitch = s.alpha + gamma_cmd + 0.5 * (gamma_cmd - s.gamma);
        ap.pitch_cmd_deg = std::clamp(pitch / deg, -10.0, 15.0);
        // The hold follows the command, so a vertical mode switched off leaves the last commanded
        // pitch held.
        ap.pitch_hold_deg = ap.pitch_cmd_deg;
    } else {
        // Pitch hold: the pitch of the moment the autopilot engaged; with the
        // autopilot off the flight director's pitch bar follows the pilot.
        if (!ap.master) ap.pitch_hold_deg = s.pitch / deg;
        // With no vertical mode the command is the hold, which engage_master, set_mode and
        // key_event take from the attitude.
        ap.pitch_cmd_deg = ap.pitch_hold_deg;
    }
    // Autothrottle for airspeed or Mach hold.
    if ((ap.ias || ap.mach) && !s.on_surface) {
        // A Mach error is turned into knots in proportion: selected 0.40 at Mach 0.38 and 200 kt
        // gives 0.02 / 0.38 × 200, about 10.5 kt.
        double error_kt = ap.mach ? (ap.sel_mach - d.mach) / std::max(d.mach, 0.05) * d.ias_kt : ap.sel_ias - d.ias_kt;
        double rate = std::clamp(0.02 * error_kt - 0.15 * s.ias_rate, -0.15, 0.15);
        // The lever moves at most 0.15 of its travel per second, damped by the airspeed trend. The
        // range 0..16384 keeps the autothrottle out of reverse.
        for (Engine& e : s.engines) e.lever = std::clamp(e.lever + rate * full * dt, 0.0, full);
    }
    if (ap.master) {
        s.pitch_target = ap.pitch_cmd_deg * deg;
        s.bank_target = ap.bank_cmd_deg * deg;
        // The autopilot trims toward trim_for at 0.3 degrees per second.
        s.trim_elevator = toward(s.trim_elevator, trim_for(s.alpha), 0.3 * dt);
    }
}

// ---- 7. Flight -------------------------------------------------------------------

struct Aero {
    double lift, drag, cl;
};
Aero aerodynamics(const State& s, double alpha, double density) {
    double flaps = s.flap_deg / 40, spoilers = s.spoiler / full;
    double gear = (s.gear[0] + s.gear[1] + s.gear[2]) / 3;
    // The stall angle falls from 16 degrees clean to 14 at full flap, the same formula as
    // stall_alpha.
    double stall = (16 - 2 * flaps) * deg;
    double cl0 = 0.1 + 0.6 * flaps;
    double cl = cl0 + lift_slope * std::min(alpha, stall);
    if (alpha > stall) cl -= 2.0 * (alpha - stall);
    cl -= 0.35 * spoilers;
    // A parabolic polar plus increments for the gear (the legs' mean extension), the flaps and the
    // spoilers.
    double cd = 0.030 + 0.045 * cl * cl + 0.020 * gear + 0.05 * flaps * flaps + 0.06 * spoilers;
    double q = 0.5 * density * s.tas_ms * s.tas_ms;
    return {q * wing_area * cl, q * wing_area * cd, cl};
}
// The maximum allowed airspeed: VMO, lowered with flaps out or the gear down.
double speed_limit_kt(const State& s) {
    // The lowest of the limits that apply, as described for the speed figures above.
    double limit = vmo_kt;
    if (s.flap_deg > 0.5) limit = std::min(limit, s.flap_deg > 20.5 ? vfe_full_kt : vfe_kt);
    if (s.gear_lever > 0 || s.gear[0] > 0) limit = std::min(limit, vle_kt);
    return limit;
}
// 16 degrees clean, 14 at 40 degrees of flap.
double stall_alpha(const State& s) { return (16 - 2 * s.flap_deg / 40) * deg; }

void flight_step(State& s, double dt) {
    Air air = atmosphere(s.altitude_m, s.temperature_dev);
    double m = mass_kg(s), weight = m * g;
    double thrust_n = s.engines[0].thrust_n + s.engines[1].thrust_n;

    // Attitude: targets from the pilot or the autopilot, first-order responses.
    if (!s.ap.master) {
        // With the autopilot off, full stick moves the pitch target 4 degrees per second; the roll
        // target moves 15 degrees per second, plus 0.3 per degree of aileron trim.
        s.pitch_target += 4 * deg * s.in_pitch * dt;
        s.bank_target += (15 * s.in_roll + 0.3 * s.trim_aileron) * deg * dt;
    }
    s.pitch_target = std::clamp(s.pitch_target, -20 * deg, 25 * deg);
    s.bank_target = std::clamp(s.bank_target, -60 * deg, 60 * deg);
    // On the surface the nose may rise 0 to 12 degrees and the wings stay level.
    if (s.on_surface) s.pitch_target = std::clamp(s.pitch_target, 0.0, 12 * deg), s.bank_target = 0;
    // A first-order response, then rate-limited to 5 degrees per second in pitch and 12 in bank.
    s.pitch = toward(s.pitch, approach(s.pitch, s.pitch_target, 0.5, dt), 5 * deg * dt);
    s.bank = toward(s.bank, approach(s.bank, s.bank_target, 0.6, dt), 12 * deg * dt);

    // Sideslip from the rudder, its trim and uneven thrust; the yaw damper halves it.
    double beta_target = (-(10 * s.in_yaw + 0.6 * s.trim_rudder) +
                          5 * (s.engines[0].thrust_n - s.engines[1].thrust_n) / static_thrust_n) *
                         deg;
    // The yaw damper halves the target and shortens the response from 1.5 s to 0.5 s.
    if (s.ap.yd) beta_target *= 0.5;
    s.beta = s.on_surface ? 0 : approach(s.beta, beta_target, s.ap.yd ? 0.5 : 1.5, dt);

    // The angle of attack is the pitch less the flight path angle, taken from the previous step's
    // path.
    s.alpha = s.pitch - s.gamma;
    Aero aero = aerodynamics(s, s.alpha, air.density);
    double v = s.tas_ms;
    if (s.on_surface) {
        double normal = std::max(0.0, weight - aero.lift);
        // On the water the hull ploughs hardest near 30 knots (the hump), then planes.
        double hump = std::exp(-std::pow((v - 15) / 10, 2));
        // Water drag peaks at the hump, 0.24 at 15 m/s, and falls to about 0.06 by 35 m/s. On land
        // the rolling friction of 0.02 adds 0.35 for full brake and 0.5 for the parking brake.
        double mu = s.water ? 0.06 + 0.18 * hump : 0.02 + 0.35 * s.brake + (s.parking_brake ? 0.5 : 0);
        double resist = mu * normal;
        double accel = (thrust_n - aero.drag - (v > 0.01 ? resist : 0)) / m;
        // At a standstill, friction holds the aircraft until the net of thrust and drag overcomes
        // it, so it does not creep backwards.
        if (v <= 0.01 && std::abs(thrust_n - aero.drag) < mu * normal) accel = 0;
        s.tas_ms = std::max(0.0, v + accel * dt);
        double steer = s.water ? (s.water_rudder ? 1.0 : 0.4) : 1.0;
        // Steering runs at 12 degrees per second at full rudder, fading in up to 5 m/s. On water
        // it is 40 % without the water rudder down.
        s.heading += 12 * deg * s.in_yaw * steer * std::min(1.0, v / 5) * dt;
        s.gamma = 0;
        s.load_factor = 1;
        s.altitude_m = s.surface_m;
        s.vertical_speed_ms = 0;
        // Liftoff needs lift above weight and more than 20 m/s.
        if (aero.lift > weight && v > 20) s.on_surface = false;
    } else {
        double cos_g = std::cos(s.gamma);
        // Along the path: the thrust's component, less drag and the weight's share on a slope.
        double accel = (thrust_n * std::cos(s.alpha) - aero.drag) / m - g * std::sin(s.gamma);
        // Lift's vertical part, plus thrust's, against the weight's normal component; 20 m/s is
        // the floor of the speed term to keep slow flight from blowing up the rates.
        double gamma_rate =
            (aero.lift * std::cos(s.bank) + thrust_n * std::sin(s.alpha) - weight * cos_g) / (m * std::max(v, 20.0));
        double turn_rate = aero.lift * std::sin(s.bank) / (m * std::max(v, 20.0) * cos_g);
        s.tas_ms = std::max(0.0, v + accel * dt);
        // The flight path is kept within ±0.6 rad, about 34 degrees.
        s.gamma = std::clamp(s.gamma + gamma_rate * dt, -0.6, 0.6);
        s.heading += turn_rate * dt;
        s.load_factor = aero.lift / weight;
        s.vertical_speed_ms = s.tas_ms * std::sin(s.gamma);
        s.altitude_m += s.vertical_speed_ms * dt;
        // Touchdown puts the aircraft on the surface and levels it; whether it stays there is left
        // to the ground roll.
        if (s.altitude_m <= s.surface_m) {
            s.altitude_m = s.surface_m, s.on_surface = true, s.gamma = 0, s.vertical_speed_ms = 0, s.bank = 0;
        }
    }
    // Normalises to [0, 2π): -0.01 becomes 2π - 0.01.
    s.heading = std::fmod(s.heading + 2 * pi, 2 * pi);
    // Over the ground: the air's velocity plus the wind (blowing from wind_from).
    double horizontal = s.tas_ms * std::cos(s.gamma);
    double wind_to = s.wind_from + pi;
    // No wind while at rest on the surface, so a parked aircraft does not drift.
    double wind = s.on_surface && s.tas_ms < 0.5 ? 0 : s.wind_ms;
    s.ground_east_ms = horizontal * std::sin(s.heading) + wind * std::sin(wind_to);
    s.ground_north_ms = horizontal * std::cos(s.heading) + wind * std::cos(wind_to);
    s.east_m += s.ground_east_ms * dt;
    s.north_m += s.ground_north_ms * dt;
}

// ---- 8. Navigation geometry and air data ---------------------------------------

struct LineGeometry {
    double along_m, offset_m;  // along the course from the origin; right of the line
};
// For a course of 0 (north) and a point 100 m east of the origin, this gives along 0 and offset
// +100: positive offsets are right of the line.
LineGeometry line_geometry(double east, double north, double origin_e, double origin_n, double course_deg) {
    double ue = std::sin(course_deg * deg), un = std::cos(course_deg * deg);
    double re = east - origin_e, rn = north - origin_n;
    return {re * ue + rn * un, re * un - rn * ue};
}
// atan2 of east over north gives a compass bearing: due east gives 90.
double bearing_deg(double from_e, double from_n, double to_e, double to_n) {
    return wrap360(std::atan2(to_e - from_e, to_n - from_n) / deg);
}

}  // namespace

void Model::derive() {
    State& s = state_;
    Derived& d = derived_;
    Air air = atmosphere(s.altitude_m, s.temperature_dev);
    d.density_ratio = air.sigma;
    // IAS is TAS scaled by sqrt(sigma); start uses the inverse.
    d.ias_kt = s.tas_ms * std::sqrt(air.sigma) / knot;
    d.mach = s.tas_ms / air.sound_ms;
    d.oat_c = air.temperature_k - 273.15;
    // The ram rise of v^2 / 2010: 100 m/s reads about 5 degrees above the outside air.
    d.tat_c = d.oat_c + s.tas_ms * s.tas_ms / 2010.0;
    d.ground_speed_ms = std::hypot(s.ground_east_ms, s.ground_north_ms);
    d.track_rad = d.ground_speed_ms > 0.5 ? std::fmod(std::atan2(s.ground_east_ms, s.ground_north_ms) + 2 * pi, 2 * pi)
                                          : s.heading;
    // The true altitude shifted 924.5 ft per inch of setting above QNH: a setting 0.1 inch high
    // reads about 92 ft high.
    d.indicated_alt_ft = s.altitude_m / foot + (s.baro_inhg - s.qnh_inhg) * 924.5;
    d.radio_height_m = std::max(0.0, s.altitude_m - s.surface_m);
    double stall = stall_alpha(s);
    // The warning comes 2 degrees before the stall angle, and only in the air.
    d.stall_warning = !s.on_surface && s.alpha > stall - 2 * deg;
    d.overspeed = d.ias_kt > speed_limit_kt(s);

    // Radios.
    const std::string* tuned[2] = {&scenario_.nav1, &scenario_.nav2};
    d.nav_valid = false, d.gs_available = false, d.marker = 0, d.loc_deviation = 0, d.gs_deviation = 0;
    for (int r = 0; r < 2; ++r) {
        d.nav_available[r] = false, d.dme_nm[r] = 0, d.bearing_rel_deg[r] = 0;
        // A receiver is tuned by name to the first navaid that carries it. An unknown name leaves
        // it silent.
        auto navaid = std::find_if(scenario_.navaids.begin(), scenario_.navaids.end(),
                                   [&](const Navaid& n) { return n.name == *tuned[r]; });
        if (navaid == scenario_.navaids.end()) continue;
        const Navaid& n = *navaid;
        bool ils = n.kind == Navaid::Kind::Ils;
        double ue = std::sin(n.course_deg * deg), un = std::cos(n.course_deg * deg);
        // The DME of an ILS stands at its threshold.
        double distance = std::hypot(s.east_m - n.east_m, s.north_m - n.north_m);
        // The DME reads slant distance, which includes the height above the navaid.
        double slant = std::hypot(distance, s.altitude_m - n.elevation_m);
        // The localizer antenna stands 2300 m along the runway course beyond the navaid's
        // position.
        double loc_e = n.east_m + ue * 2300, loc_n = n.north_m + un * 2300;
        double to_antenna = ils ? std::hypot(s.east_m - loc_e, s.north_m - loc_n) : distance;
        // An ILS is received within 27 nm of its antenna, anything else within 120 nm of the
        // station.
        bool in_range = to_antenna < (ils ? 27 : 120) * nm;
        double bearing_to = bearing_deg(s.east_m, s.north_m, n.east_m, n.north_m);
        // An ILS's line is fixed through its antenna; a VOR's line runs through the station along
        // the selected course.
        LineGeometry line = ils ? line_geometry(s.east_m, s.north_m, loc_e, loc_n, n.course_deg)
                                : line_geometry(s.east_m, s.north_m, n.east_m, n.north_m, s.ap.sel_course);
        // Using |along| gives a point behind the station the same angle as one ahead of it.
        double angle_off = std::atan2(line.offset_m, std::abs(line.along_m)) / deg;  // + right of the line
        // An ILS is also received only within 35 degrees of its line.
        if (ils) in_range = in_range && std::abs(angle_off) < 35;
        d.nav_available[r] = in_range;
        if (!in_range) continue;
        d.dme_nm[r] = slant / nm;
        d.bearing_rel_deg[r] = wrap360(bearing_to - s.heading / deg);
        // Only NAV 1 drives the deviation, glideslope, markers and the autopilot's line.
        if (r != 0) continue;
        // NAV 1: deviation, glideslope, markers, and the line the autopilot flies.
        double full_scale = ils ? 2.5 : 10.0;
        // Full scale is 2.5 degrees for a localizer and 10 for a VOR. An aircraft 1.25 degrees
        // right of a localizer reads -63.5: half scale, course to the left.
        d.loc_deviation = std::clamp(-angle_off / full_scale * 127, -127.0, 127.0);
        // With GPS selected, NAV 1 still shows its needle, but the line the autopilot flies comes
        // from the route below.
        if (!s.gps) {
            d.nav_valid = true;
            d.nav_track_deg = ils ? n.course_deg : s.ap.sel_course;
            d.nav_offset_m = line.offset_m;
        }
        if (ils) {
            // The glideslope antenna stands 300 m along the course from the threshold. `before` is
            // the distance short of it, positive while approaching.
            double gs_e = n.east_m + ue * 300, gs_n = n.north_m + un * 300;
            double before = -line_geometry(s.east_m, s.north_m, gs_e, gs_n, n.course_deg).along_m;
            double height = s.altitude_m - n.elevation_m;
            // The glideslope is received only from in front of its antenna, within 12 nm.
            if (before > 0 && before < 12 * nm) {
                double angle = std::atan2(height, before) / deg;
                d.gs_available = true;
                // Full scale is 0.7 degrees: 0.35 degrees above the path reads +63.5.
                d.gs_deviation = std::clamp((angle - n.glideslope_deg) / 0.7 * 127, -127.0, 127.0);
                // Metres above the path, positive when high: 5000 m short on a 3-degree slope, the
                // path lies at 262 m.
                d.glide_path_error_m = height - before * std::tan(n.glideslope_deg * deg);
            }
            // Marker beacons before the threshold: outer 4.5 nm, middle 0.55 nm, inner 0.15 nm.
            constexpr double markers_nm[] = {4.5, 0.55, 0.15};
            double from_threshold = -line_geometry(s.east_m, s.north_m, n.east_m, n.north_m, n.course_deg).along_m;
            for (int k = 0; k < 3; ++k) {
                double horizontal = std::hypot(from_threshold - markers_nm[k] * nm, line.offset_m);
                // Each marker lights within a cone of 0.8 × height plus 60 m: at 1000 m up, within
                // 860 m horizontally. A later marker overwrites an earlier one.
                if (horizontal < 0.8 * std::max(0.0, s.altitude_m - n.elevation_m) + 60) d.marker = k + 1;
            }
        }
    }
    // GPS: the active leg of the flight plan. The waypoints are flown by: the
    // next leg becomes active where a turn at the autopilot's 25 degrees of
    // bank, at the ground speed of the moment, would meet it, plus 5 s of
    // rolling into the bank (at least 0.3 nm before the waypoint, at most
    // 2 nm), so the aircraft rolls out on the new leg instead of overshooting.
    d.gps_distance_m = 0, d.gps_cross_track_m = 0;
    const auto& route = scenario_.route;
    if (route.size() >= 2) {
        for (;;) {
            // s.leg names the active leg's end waypoint, so the leg starts at the one before it.
            const Waypoint &a = route[s.leg - 1], &b = route[s.leg];
            double track = bearing_deg(a.east_m, a.north_m, b.east_m, b.north_m);
            LineGeometry to_b = line_geometry(s.east_m, s.north_m, b.east_m, b.north_m, track);
            double lead_m = 0.3 * nm;
            if (s.leg + 1 < route.size()) {
                const Waypoint& c = route[s.leg + 1];
                double turn = std::abs(wrap180(bearing_deg(b.east_m, b.north_m, c.east_m, c.north_m) - track));
                double radius = d.ground_speed_ms * d.ground_speed_ms / (g * std::tan(25 * deg));
                // The turn radius at 25 degrees of bank is v^2 / (g tan 25); 60 m/s gives 787 m. A
                // 90-degree turn then leads by 787 + 300 = 1087 m, inside the 0.3 to 2 nm bounds
                // (556 to 3704 m).
                lead_m = std::clamp(radius * std::tan(turn / 2 * deg) + 5 * d.ground_speed_ms, 0.3 * nm, 2 * nm);
            }
            // along_m is negative while short of b. Inside the lead the next leg takes over and
            // the loop looks again, so several legs can pass in one call. The last leg never
            // sequences.
            if (to_b.along_m > -lead_m && s.leg + 1 < route.size()) {
                ++s.leg;
                continue;
            }
            d.gps_desired_track_deg = track;
            d.gps_distance_m = std::hypot(s.east_m - b.east_m, s.north_m - b.north_m);
            d.gps_cross_track_m = to_b.offset_m;
            // The route's leg becomes the autopilot's line only while GPS drives navigation.
            if (s.gps) d.nav_valid = true, d.nav_track_deg = track, d.nav_offset_m = to_b.offset_m;
            break;
        }
    } else if (route.size() == 1) {
        // A single waypoint gives a direct bearing and distance, but no cross-track and no line
        // for the autopilot.
        d.gps_desired_track_deg = bearing_deg(s.east_m, s.north_m, route[0].east_m, route[0].north_m);
        d.gps_distance_m = std::hypot(s.east_m - route[0].east_m, s.north_m - route[0].north_m);
    }
}

// ---- 9. Tokens ----------------------------------------------------------------------

namespace {

using S = const State&;
using D = const Derived&;
double flag(bool b) { return b ? 1.0 : 0.0; }
double whole(double v) { return std::floor(v); }

// Local and UTC time of the moment, in seconds since 1970 (whole seconds).
double utc_seconds(S s) { return std::floor(s.epoch_s + s.time_s + 1e-9); }
// The 1e-9 absorbs rounding in the sum, so a moment that should be a whole second does not floor
// to the one before.
double local_seconds(S s) { return std::floor(s.epoch_s + s.utc_offset_s + s.time_s + 1e-9); }
// The scenario's clock lies within 1900 to 2199 and a flight lasts far less
// than the ages a day count (a long) holds, so the conversion is in range.
Civil local_date(S s) { return civil_from_days(static_cast<long>(std::floor(local_seconds(s) / 86400))); }
// Of a time before 1970 too (negative seconds): the remainder taken upward.
double remainder_of(double t, double period) { return t - std::floor(t / period) * period; }
// remainder_of takes the remainder upward, so -30 s with a period of 60 gives 30.
double hour_of(double t) { return whole(remainder_of(t, 86400) / 3600); }
double minute_of(double t) { return whole(remainder_of(t, 3600) / 60); }

// Each row holds the token id, its description, its unit and its value from the state and the
// derived values; publish evaluates every row each time it runs. Units are converted here:
// attitude and heading from radians to degrees, bank negated so that left wing down reads
// positive, trims into radians, the maximum airspeed ×128 (200 kt gives 25600), Mach ×20480, load
// factor ×624, pressures to pounds per square foot, temperatures to Rankine. The time base is
// steps / 4, so 72 steps a second give 18 ticks. The angle of attack reads 32767 at zero and 0 at
// the stall.
constexpr TokenRow driven_table[] = {
    // Time.
    {1, "time base, ticks of 1/18 s", "ticks", [](S s, D) { return double(s.steps / 4); }},
    {3, "local time, hours", "hours", [](S s, D) { return hour_of(local_seconds(s)); }},
    {4, "local time, minutes", "minutes", [](S s, D) { return minute_of(local_seconds(s)); }},
    {5, "seconds", "seconds", [](S s, D) { return remainder_of(utc_seconds(s), 60); }},
    {6, "UTC time, hours", "hours", [](S s, D) { return hour_of(utc_seconds(s)); }},
    {7, "UTC time, minutes", "minutes", [](S s, D) { return minute_of(utc_seconds(s)); }},
    {745, "local date, day of the month", "day", [](S s, D) { return double(local_date(s).d); }},
    {746, "local date, month", "month", [](S s, D) { return double(local_date(s).m); }},
    {747, "local date, year", "year", [](S s, D) { return double(local_date(s).y); }},
    // Radios.
    {31, "NAV 1 DME distance", "nautical miles", [](S, D d) { return d.dme_nm[0]; }},
    {32, "NAV 1 DME speed", "knots", [](S s, D) { return s.dme_speed[0]; }},
    {35, "NAV 2 DME distance", "nautical miles", [](S, D d) { return d.dme_nm[1]; }},
    {36, "NAV 2 DME speed", "knots", [](S s, D) { return s.dme_speed[1]; }},
    {40, "NAV 1 course deviation, + course to the right", "+-127 full scale", [](S, D d) { return d.loc_deviation; }},
    {41, "glideslope deviation, + glide path below", "+-127 full scale", [](S, D d) { return d.gs_deviation; }},
    {44, "glideslope received", "0/1", [](S, D d) { return flag(d.gs_available); }},
    {49, "NAV 1 received", "0/1", [](S, D d) { return flag(d.nav_available[0]); }},
    {58, "NAV 2 received", "0/1", [](S, D d) { return flag(d.nav_available[1]); }},
    {59, "NAV 2 bearing relative to the nose", "degrees", [](S, D d) { return d.bearing_rel_deg[1]; }},
    {354, "marker beacon", "0 none, 1 outer, 2 middle, 3 inner", [](S, D d) { return double(d.marker); }},
    {848, "GPS drives navigation", "0 NAV, 1 GPS", [](S s, D) { return flag(s.gps); }},
    {854, "selected course; the leg's desired track while GPS drives", "degrees",
     [](S s, D d) { return s.gps ? std::round(d.gps_desired_track_deg) : s.ap.sel_course; }},
    {835, "GPS distance to the active waypoint", "metres", [](S, D d) { return d.gps_distance_m; }},
    {836, "GPS ground track", "radians", [](S, D d) { return d.track_rad; }},
    {837, "GPS cross-track deviation, + course to the right", "metres", [](S, D d) { return -d.gps_cross_track_m; }},
    // Air data and attitude.
    {60, "on the ground or water", "0/1", [](S s, D) { return flag(s.on_surface); }},
    {61, "indicated airspeed", "knots", [](S, D d) { return d.ias_kt; }},
    {63, "maximum allowed airspeed (VMO, VFE with flaps, VLE with gear)", "knots x 128",
     [](S s, D) { return speed_limit_kt(s) * 128; }},
    {64, "Mach number", "Mach x 20480", [](S, D d) { return d.mach * 20480; }},
    {67, "stall warning", "0/1", [](S, D d) { return flag(d.stall_warning); }},
    {68, "overspeed warning", "0/1", [](S, D d) { return flag(d.overspeed); }},
    {69, "sideslip ball, + right", "+-127 full scale",
     [](S s, D) { return std::clamp(s.beta / deg / 8 * 127, -127.0, 127.0); }},
    {74, "indicated altitude", "feet", [](S, D d) { return d.indicated_alt_ft; }},
    {75, "altimeter setting", "millibars", [](S s, D) { return s.baro_inhg * 33.8639; }},
    {76, "altimeter setting", "inches of mercury", [](S s, D) { return s.baro_inhg; }},
    {78, "pitch attitude, + nose up", "degrees", [](S s, D) { return s.pitch / deg; }},
    {80, "bank attitude, + left wing down", "degrees", [](S s, D) { return -s.bank / deg; }},
    {84, "heading", "degrees", [](S s, D) { return s.heading / deg; }},
    {343, "wind speed", "knots", [](S s, D) { return s.wind_ms / knot; }},
    {344, "wind direction (from)", "degrees", [](S s, D) { return s.wind_from / deg; }},
    {349, "angle of attack, 32767 x (1 - fraction of the stall angle)", "raw",
     [](S s, D) { return 32767 * (1 - std::clamp(s.alpha / stall_alpha(s), 0.0, 1.2)); }},
    {350, "total air temperature / 256", "degrees Celsius / 256", [](S, D d) { return d.tat_c / 256; }},
    {351, "vertical acceleration", "g x 624", [](S s, D) { return s.load_factor * 624; }},
    {556, "vertical speed", "feet per second", [](S s, D) { return s.vertical_speed_ms / foot; }},
    {614, "radio height", "metres", [](S, D d) { return d.radio_height_m; }},
    {800, "outside air temperature", "degrees Celsius", [](S, D d) { return d.oat_c; }},
    {832, "ground speed", "metres per second", [](S, D d) { return d.ground_speed_ms; }},
    // Autopilot and flight director.
    {103, "autopilot master", "0/1", [](S s, D) { return flag(s.ap.master); }},
    {104, "wing leveller", "0/1", [](S s, D) { return flag(s.ap.lvl); }},
    {105, "NAV mode", "0/1", [](S s, D) { return flag(s.ap.nav); }},
    {106, "heading mode", "0/1", [](S s, D) { return flag(s.ap.hdg); }},
    {107, "selected heading", "degrees", [](S s, D) { return s.ap.sel_heading; }},
    {108, "altitude mode", "0/1", [](S s, D) { return flag(s.ap.alt); }},
    {109, "selected altitude", "feet", [](S s, D) { return s.ap.sel_altitude; }},
    {112, "approach mode", "0/1", [](S s, D) { return flag(s.ap.apr); }},
    {113, "back-course mode", "0/1", [](S s, D) { return flag(s.ap.bc); }},
    {114, "yaw damper", "0/1", [](S s, D) { return flag(s.ap.yd); }},
    {115, "airspeed hold", "0/1", [](S s, D) { return flag(s.ap.ias); }},
    {116, "selected airspeed", "knots", [](S s, D) { return s.ap.sel_ias; }},
    {117, "Mach hold", "0/1", [](S s, D) { return flag(s.ap.mach); }},
    {118, "selected Mach", "Mach", [](S s, D) { return s.ap.sel_mach; }},
    {120, "selected vertical speed", "feet per minute", [](S s, D) { return s.ap.sel_vs; }},
    {792, "flight director", "0/1", [](S s, D) { return flag(s.ap.fd); }},
    {793, "flight-director pitch command: the commanded pitch less the pitch, 4.68 per degree",
     "ladder units (5.2 / 1.111 per degree)",
     [](S s, D) { return s.ap.fd ? (s.ap.pitch_cmd_deg - s.pitch / deg) * 5.2 / 1.11111111111111 : 0.0; }},
    {794, "flight-director bank command: the commanded bank less the bank, + left", "degrees",
     [](S s, D) { return s.ap.fd ? -(s.ap.bank_cmd_deg - s.bank / deg) : 0.0; }},
    // Engines.
    {128, "engine 1 throttle lever", "-4096 to 16384", [](S s, D) { return s.engines[0].lever; }},
    {163, "engine 2 throttle lever", "-4096 to 16384", [](S s, D) { return s.engines[1].lever; }},
    {626, "engine 1 N1", "percent", [](S s, D) { return s.engines[0].n1; }},
    {645, "engine 2 N1", "percent", [](S s, D) { return s.engines[1].n1; }},
    {627, "engine 1 N2", "percent", [](S s, D) { return s.engines[0].n2; }},
    {646, "engine 2 N2", "percent", [](S s, D) { return s.engines[1].n2; }},
    {631, "engine 1 ITT", "degrees Rankine", [](S s, D) { return rankine(s.engines[0].itt_c); }},
    {650, "engine 2 ITT", "degrees Rankine", [](S s, D) { return rankine(s.engines[1].itt_c); }},
    {567, "engine 1 EGT", "degrees Rankine", [](S s, D) { return rankine(s.engines[0].itt_c * 0.88); }},
    {577, "engine 2 EGT", "degrees Rankine", [](S s, D) { return rankine(s.engines[1].itt_c * 0.88); }},
    {561, "engine 1 oil temperature", "degrees Rankine", [](S s, D) { return rankine(s.engines[0].oil_temp_c); }},
    {571, "engine 2 oil temperature", "degrees Rankine", [](S s, D) { return rankine(s.engines[1].oil_temp_c); }},
    {562, "engine 1 oil pressure", "pounds per square foot",
     [](S s, D) { return s.engines[0].oil_press_psi * psf_per_psi; }},
    {572, "engine 2 oil pressure", "pounds per square foot",
     [](S s, D) { return s.engines[1].oil_press_psi * psf_per_psi; }},
    {563, "engine 1 starter", "0/1", [](S s, D) { return flag(s.engines[0].starter); }},
    {573, "engine 2 starter", "0/1", [](S s, D) { return flag(s.engines[1].starter); }},
    {638, "engine 1 fuel flow", "pounds per hour", [](S s, D) { return s.engines[0].fuel_flow_pph; }},
    {657, "engine 2 fuel flow", "pounds per hour", [](S s, D) { return s.engines[1].fuel_flow_pph; }},
    {641, "engine 1 reverser deployed", "0 to 1",
     [](S s, D) { return s.engines[0].lit ? reverse_fraction(s.engines[0]) : 0.0; }},
    {660, "engine 2 reverser deployed", "0 to 1",
     [](S s, D) { return s.engines[1].lit ? reverse_fraction(s.engines[1]) : 0.0; }},
    // Fuel.
    {303, "right tank quantity", "gallons", [](S s, D) { return s.fuel_gal[2]; }},
    {304, "left tank quantity", "gallons", [](S s, D) { return s.fuel_gal[0]; }},
    {305, "centre tank quantity", "gallons", [](S s, D) { return s.fuel_gal[1]; }},
    {791, "total fuel on board", "pounds", [](S s, D) { return fuel_pounds(s); }},
    // Electrical and hydraulic systems.
    {566, "generator 1 online", "0/1", [](S s, D) { return flag(s.gen_volts[0] > 0); }},
    {576, "generator 2 online", "0/1", [](S s, D) { return flag(s.gen_volts[1] > 0); }},
    {761, "generator 1 voltage", "volts", [](S s, D) { return s.gen_volts[0]; }},
    {762, "generator 1 current", "amperes", [](S s, D) { return s.gen_amps[0]; }},
    {763, "generator 2 voltage", "volts", [](S s, D) { return s.gen_volts[1]; }},
    {764, "generator 2 current", "amperes", [](S s, D) { return s.gen_amps[1]; }},
    {751, "battery load, + charging", "amperes", [](S s, D) { return s.battery_amps; }},
    {752, "battery voltage", "volts", [](S s, D) { return s.battery_volts; }},
    {769, "panel power: the bus is live", "1 = powered", [](S s, D) { return flag(powered(s)); }},
    {773, "avionics power, which lets the deviation scales show", "1 = powered",
     [](S s, D) { return flag(powered(s)); }},
    {732, "hydraulic pressure, engine 1 pump", "pounds per square foot",
     [](S s, D) { return s.engines[0].hyd_psi * psf_per_psi; }},
    {734, "hydraulic pressure, engine 2 pump", "pounds per square foot",
     [](S s, D) { return s.engines[1].hyd_psi * psf_per_psi; }},
    // Controls.
    {322, "brakes", "0 to 32767", [](S s, D) { return s.brake * 32767; }},
    {323, "parking brake", "0 or 32767", [](S s, D) { return s.parking_brake ? 32767.0 : 0.0; }},
    {325, "spoiler handle", "0 to 16384", [](S s, D) { return s.spoiler_handle; }},
    {326, "left spoiler", "0 to 16384", [](S s, D) { return s.spoiler; }},
    {327, "right spoiler", "0 to 16384", [](S s, D) { return s.spoiler; }},
    {328, "flap handle", "0 to 16384", [](S s, D) { return s.flap_handle; }},
    {907, "flap angle", "degrees", [](S s, D) { return s.flap_deg; }},
    {331, "gear lever", "0 up, 16384 down", [](S s, D) { return s.gear_lever * full; }},
    {332, "nose gear", "0 up to 16384 down", [](S s, D) { return s.gear[0] * full; }},
    {333, "left gear", "0 up to 16384 down", [](S s, D) { return s.gear[1] * full; }},
    {334, "right gear", "0 up to 16384 down", [](S s, D) { return s.gear[2] * full; }},
    {783, "elevator trim, + nose up", "radians", [](S s, D) { return s.trim_elevator * deg; }},
    {785, "aileron trim, + right", "radians", [](S s, D) { return s.trim_aileron * deg; }},
    {787, "rudder trim, + right", "radians", [](S s, D) { return s.trim_rudder * deg; }},
    {903, "water rudder", "0 up, 1 down", [](S s, D) { return flag(s.water_rudder); }},
    {868, "cabin door open", "0/1", [](S s, D) { return flag(s.door_open); }},
};

// Tokens published with a fixed value on every publish, each with its reason. ids_unique keeps
// them apart from the driven tokens.
constexpr ConstantToken constant_table[] = {
    {0, 0, "no token: an empty row of the autopilot's and the HSI's tables"},
    {20, 0, "ADF received: no ADF receiver is fitted in the model, so the HSI hides its ADF pointer"},
    {22, 0, "refreshed by the HSI, read by no rule"},
    {39, 0, "ADF bearing: no ADF receiver is fitted"},
    {50, 0, "refreshed by the HSI, read by no rule"},
    {86, 0, "refreshed by the HSI, read by no rule"},
    {119, 0, "refreshed by the altimeter, read by no rule"},
    {123, 0, "refreshed by the autopilot panel, read by no rule"},
    {275, 0, "refreshed by the altimeter, read by no rule"},
    {329, 0, "refreshed by the throttle panel, read by no rule"},
    {378, 0, "vacuum failure: the glass cockpit has no vacuum system"},
    {382, 0, "low-voltage flag: no failures are modelled; the battery voltage (752) lights VOLTS below 22 V"},
    {564, 0, "engine 1 failure: no failures are modelled"},
    {574, 0, "engine 2 failure: no failures are modelled"},
    {824, 1, "hydraulic system sound: no failures are modelled; the pressures 732 and 734 are driven"},
    {834, 0, "refreshed by the HSI, read by no rule"},
    {887, 0, "engine 1 fire: no failures are modelled"},
    {888, 0, "engine 2 fire: no failures are modelled"},
};

// The pilot's inputs by name: the flight controls (-1 to 1; levers -0.25
// full reverse to 1 full; the brake 0 to 1) and the systems' switches (on
// above 0.5, else off). A value beyond its range counts as the range's end.
struct ControlRow {
    std::string_view name;
    void (*apply)(State& s, double value);  // value finite
};
// Flight controls beyond ±1 count as full deflection.
double axis(double value) { return std::clamp(value, -1.0, 1.0); }
// A switch is on only above 0.5, so 0.5 itself counts as off.
bool switched_on(double value) { return value > 0.5; }
// Throttle 0.5 gives 8192, and anything at or below -0.25 gives full reverse. Like any hand on the
// lever, it drops the autothrottle holds.
void lever_to(State& s, Engine& e, double value) { set_lever(s, e, lever_position(axis(value))); }
// Toggles only when the starter differs from the request. Asking for on with a dead bus still
// leaves it off.
void starter_to(State& s, Engine& e, double value) {
    if (e.starter != switched_on(value)) toggle_starter(s, e);
}
// Searched linearly by apply_control, and listed in this order by control_names.
constexpr ControlRow control_table[] = {
    {"pitch", [](State& s, double v) { s.in_pitch = axis(v); }},
    {"roll", [](State& s, double v) { s.in_roll = axis(v); }},
    {"yaw", [](State& s, double v) { s.in_yaw = axis(v); }},
    {"throttle", [](State& s, double v) { lever_to(s, s.engines[0], v), lever_to(s, s.engines[1], v); }},
    {"throttle1", [](State& s, double v) { lever_to(s, s.engines[0], v); }},
    {"throttle2", [](State& s, double v) { lever_to(s, s.engines[1], v); }},
    {"brake", [](State& s, double v) { s.brake = std::clamp(v, 0.0, 1.0); }},
    {"battery", [](State& s, double v) { s.battery = switched_on(v); }},
    {"starter1", [](State& s, double v) { starter_to(s, s.engines[0], v); }},
    {"starter2", [](State& s, double v) { starter_to(s, s.engines[1], v); }},
    {"fuel1", [](State& s, double v) { s.engines[0].fuel = switched_on(v); }},
    {"fuel2", [](State& s, double v) { s.engines[1].fuel = switched_on(v); }},
};
static_assert(std::size(control_table) == 12, "the 7 flight controls and the 5 switches of the systems");
// The names alone, as control_names() gives them.
constexpr auto control_list = [] {
    // Built at compile time, so control_names hands out a span over static storage.
    std::array<std::string_view, std::size(control_table)> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = control_table[i].name;
    return names;
}();

// Each driven id must occur exactly once across both tables: once among the driven rows and never
// among the constants.
constexpr bool ids_unique() {
    for (const TokenRow& a : driven_table) {
        int n = 0;
        for (const TokenRow& b : driven_table) n += a.id == b.id;
        for (const ConstantToken& c : constant_table) n += a.id == c.id;
        if (n != 1) return false;
    }
    return true;
}
static_assert(ids_unique(), "a token is driven once, or held constant, never both");
// Every driven id needs a known range, and every constant's value must lie within the range of its
// token, so publish can dereference token_range without a check.
constexpr bool ranges_known() {
    for (const TokenRow& row : driven_table)
        if (!host::has_token_range(row.id)) return false;
    for (const ConstantToken& row : constant_table) {
        bool within = false;
        for (const host::TokenRange& range : host::token_ranges)
            within = within || (range.token == row.id && host::within_range(range, row.value));
        if (!within) return false;
    }
    return true;
}
static_assert(ranges_known(), "every token has its physical range, and every constant lies within it");
// The counts are pinned, so a row added or dropped must be matched here.
static_assert(std::size(driven_table) == 117);
static_assert(std::size(constant_table) == 18);

}  // namespace

// Spans over static tables, valid for the program's whole run.
std::span<const TokenRow> Model::driven_tokens() { return driven_table; }
std::span<const ConstantToken> Model::constant_tokens() { return constant_table; }
std::span<const EventRow> Model::events() { return event_table; }
std::span<const std::string_view> Model::control_names() { return control_list; }

// ---- 10. The model -------------------------------------------------------------------

namespace {

// The lowest speed flown level keeps the angle of attack 1 degree below
// the stall; a start raised to fly is 3 degrees below it, 1 degree short of
// the stall warning.
constexpr double flying_margin = 1 * deg, clear_of_warning_margin = 3 * deg;

// A receiver's DME distance, NaN while it receives no station.
double received_dme(const Derived& d, int receiver) {
    // NaN rather than 0, so step can tell a station out of range from one at zero distance.
    return d.nav_available[receiver] ? d.dme_nm[receiver] : std::numeric_limits<double>::quiet_NaN();
}

// "FILE:LINE: ..." for a start raised to fly, at the line of the airspeed
// (or of the altitude, when the scenario gives no airspeed).
std::string start_speed_warning(const Scenario& scenario, const State& s, double lowest_kt, double start_kt) {
    const Initial& in = scenario.initial;
    // The warning points at the scenario's airspeed line, else its altitude line, else names only
    // the source.
    auto line = scenario.lines.find("airspeed");
    if (line == scenario.lines.end()) line = scenario.lines.find("altitude");
    std::string where = scenario.source;
    if (line != scenario.lines.end()) where += ":" + std::to_string(line->second);
    auto whole = [](double value) { return std::to_string(std::lround(value)); };
    return where + ": " + whole(in.ias_kt) + " kt at " + whole(s.altitude_m / foot) +
           " ft is too slow to fly level there with flaps " + whole(s.flap_deg) + " (at least " +
           whole(std::ceil(lowest_kt)) + " kt); it starts at " + whole(start_kt) + " kt, clear of the stall warning";
}

}  // namespace

// start runs here, so a new model already holds published tokens.
Model::Model(Scenario scenario) : scenario_(std::move(scenario)) { start(); }

// The scenario's first moment: its initial state, trimmed if airborne, and
// its schedule from the beginning. A restart comes here again.
void Model::start() {
    // Everything is rebuilt from the scenario: the state, the derived values, the schedule's
    // position and any warnings from an earlier start.
    state_ = State{};
    derived_ = Derived{};
    next_input_ = 0;
    warnings_.clear();
    const Initial& in = scenario_.initial;
    State& s = state_;
    s.east_m = in.east_nm * nm, s.north_m = in.north_nm * nm;
    s.surface_m = in.surface_elevation_ft * foot;
    s.water = in.water;
    // An altitude below the surface is raised to it, and within half a metre of the surface counts
    // as on it.
    s.altitude_m = std::max(in.altitude_ft * foot, s.surface_m);
    s.on_surface = s.altitude_m <= s.surface_m + 0.5;
    s.heading = wrap360(in.heading_deg) * deg;
    s.wind_from = in.wind_from_deg * deg, s.wind_ms = in.wind_kt * knot;
    s.temperature_dev = in.temperature_dev_c;
    // A negative altimeter setting means none was given, and the altimeter starts at the field's
    // QNH.
    s.qnh_inhg = in.qnh_inhg, s.baro_inhg = in.baro_inhg < 0 ? in.qnh_inhg : in.baro_inhg;
    s.fuel_gal = in.fuel_gal;
    s.battery = in.battery;
    // The handle snaps to the nearest detent, and the flaps start already at its angle.
    s.flap_handle = flap_detent(in.flaps_deg), s.flap_deg = s.flap_handle / full * 40;
    // The legs start where the lever is, so nothing travels at the start.
    s.gear_lever = in.gear_down ? 1 : 0, s.gear = {s.gear_lever, s.gear_lever, s.gear_lever};
    s.parking_brake = in.parking_brake, s.water_rudder = in.water_rudder_down, s.door_open = in.door_open;
    // NaN marks a trim the scenario does not give: 0 here, and for an airborne start the trim for
    // its angle of attack below.
    s.trim_elevator = std::isnan(in.elevator_trim_deg) ? 0 : in.elevator_trim_deg;
    s.gps = in.gps;
    Autopilot& ap = s.ap;
    ap.master = in.ap, ap.fd = in.fd, ap.hdg = in.hdg, ap.nav = in.nav, ap.apr = in.apr, ap.bc = in.bc;
    ap.lvl = in.lvl, ap.yd = in.yd, ap.alt = in.alt, ap.ias = in.ias_hold, ap.mach = in.mach_hold;
    ap.sel_heading = in.sel_heading, ap.sel_course = in.sel_course, ap.sel_altitude = in.sel_altitude;
    ap.sel_vs = in.sel_vs, ap.sel_ias = in.sel_ias, ap.sel_mach = in.sel_mach;
    // The stated date and time are taken as UTC: utc_seconds adds only the flight time to this,
    // while local_seconds also adds utc_offset_s.
    s.epoch_s = static_cast<double>(days_from_civil(in.year, in.month, in.day)) * 86400 + in.hour * 3600 +
                in.minute * 60 + in.second;
    s.utc_offset_s = in.utc_offset_h * 3600;

    Air air = atmosphere(s.altitude_m, s.temperature_dev);
    // The inverse of derive's IAS formula, so the first derive reads back the stated airspeed: at
    // sigma 0.81, 100 kt IAS is 111 kt TAS.
    s.tas_ms = in.ias_kt * knot / std::sqrt(air.sigma);
    double oat = air.temperature_k - 273.15;
    // Engines start cold at the outside temperature; settle overwrites this for running engines.
    for (Engine& e : s.engines) e.itt_c = oat, e.oil_temp_c = oat;
    // Airborne: trimmed for level flight at the stated speed. Below the
    // lowest speed at which the wing carries the weight level, no angle of
    // attack would do (the trim would run away), so the start is raised to
    // a speed clear of the stall warning, and says so.
    if (!s.on_surface) {
        double weight = mass_kg(s) * g;
        const double alpha_max = stall_alpha(s) - flying_margin;
        // Solves lift = weight for the speed, V = sqrt(2W / (rho S CL)), then converts it to
        // indicated knots.
        auto level_ias_kt = [&](double alpha) {  // the speed at which lift at alpha carries the weight
            const double cl = aerodynamics(s, alpha, air.density).cl;
            return std::sqrt(2 * weight / (air.density * wing_area * cl)) * std::sqrt(air.sigma) / knot;
        };
        if (const double lowest_kt = level_ias_kt(alpha_max); in.ias_kt < lowest_kt) {
            // The raised start is the speed 3 degrees short of the stall, rounded up to a whole
            // knot.
            const double start_kt = std::ceil(level_ias_kt(stall_alpha(s) - clear_of_warning_margin));
            s.tas_ms = start_kt * knot / std::sqrt(air.sigma);
            warnings_.push_back(start_speed_warning(scenario_, s, lowest_kt, start_kt));
        }
        double alpha = 0;
        // Below the stall, lift is linear in alpha, so each pass adds the lift shortfall divided
        // by the lift per radian (q·S·slope) and lands on the answer at once. The clamp holds
        // ±alpha_max, and the floor of 1 keeps a standstill from dividing by zero.
        for (int i = 0; i < 60; ++i) {  // lift = weight; lift grows with alpha up to alpha_max
            double lift = aerodynamics(s, alpha, air.density).lift;
            alpha += (weight - lift) / std::max(1.0, 0.5 * air.density * s.tas_ms * s.tas_ms * wing_area * lift_slope);
            alpha = std::clamp(alpha, -alpha_max, alpha_max);
        }
        // In level flight the path angle is 0, so pitch equals alpha, and the target starts there
        // so the attitude holds.
        s.pitch = s.pitch_target = alpha, s.alpha = alpha, s.load_factor = 1;
        // Rounded to a tenth of a degree: 4 degrees of alpha gives a trim of 4.8.
        if (std::isnan(in.elevator_trim_deg)) s.trim_elevator = std::round(trim_for(alpha) * 10) / 10;
    }
    // Puts a lit engine at its steady readings for its lever. Oil and hydraulics take their lit
    // values directly.
    auto settle = [&](Engine& e) {
        e.n1 = n1_target(e), e.n2 = n2_target(e), e.itt_c = itt_target(e, oat);
        e.oil_temp_c = 45 + 12 * power_fraction(e), e.oil_press_psi = 45 + 17 * power_fraction(e);
        e.hyd_psi = 1500, e.fuel_flow_pph = fuel_flow(e, air.sigma), e.thrust_n = thrust(e, air.sigma, s.tas_ms);
    };
    // The scenario gives the throttle as a fraction of travel; NaN means not given, which leaves
    // idle unless the search below runs.
    double lever = std::isnan(in.throttle) ? 0 : in.throttle;
    // Airborne running engines without a stated throttle get the lever at which both engines'
    // thrust meets drag. 40 halvings narrow [0, 1] to below 1e-12. Each probe is a lit engine
    // already at its target N1. Drag beyond full thrust drives the result to 1, and drag below
    // idle thrust drives it to 0.
    if (in.engines_running && std::isnan(in.throttle) && !s.on_surface) {
        // The lever at which thrust meets drag, by bisection.
        double drag = aerodynamics(s, s.alpha, air.density).drag, low = 0, high = 1;
        for (int i = 0; i < 40; ++i) {
            Engine probe;
            probe.lit = true, probe.lever = (low + high) / 2 * full;
            probe.n1 = n1_target(probe);
            (2 * thrust(probe, air.sigma, s.tas_ms) < drag ? low : high) = (low + high) / 2;
        }
        lever = (low + high) / 2;
    }
    // Every lever is set. Only running engines are lit, with their fuel levers at run and their
    // readings settled; the others start cold and shut down.
    for (Engine& e : s.engines) {
        e.lever = lever_position(lever);
        if (in.engines_running) e.lit = e.fuel = true, settle(e);
    }
    // The flight director's pitch bar and any later engagement start from the attitude of the
    // start.
    ap.pitch_hold_deg = s.pitch / deg;
    // A zero time step leaves the charge alone but sets the bus, so powered() and the starter
    // switch behave from the first step.
    electrical_step(s, 0);
    derive();
    // The last airspeed and DME distances are seeded, so the first step's rates start from the
    // start's values instead of jumping.
    s.last_ias = derived_.ias_kt;
    for (int r = 0; r < 2; ++r) s.last_dme[r] = received_dme(derived_, r);
    publish();
}

// Any accepted control takes over the schedule, then the tokens are derived and published at once
// instead of waiting for the next step.
bool Model::control(std::string_view name, double value) {
    if (!apply_control(name, value)) return false;
    user_took_control();
    derive();
    publish();
    return true;
}

void Model::user_took_control() {
    // Only a schedule with inputs still to come can be taken over; a finished schedule stays
    // finished.
    if (next_input_ < scenario_.schedule.size()) handed_over_ = true;
}

// A taken-over schedule reports as handed over even after the remaining inputs would have run.
Model::Timetable Model::timetable() const {
    if (scenario_.schedule.empty()) return Timetable::none;
    if (handed_over_) return Timetable::handed_over;
    return next_input_ < scenario_.schedule.size() ? Timetable::running : Timetable::finished;
}

std::string Model::status_json() const {
    // Indexed by Timetable's value, so these names keep the enum's order.
    constexpr std::string_view names[] = {"none", "running", "handed over", "finished"};
    // Only booleans and fixed names go in, so the JSON is written by hand without escaping.
    auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
    std::string text = R"({"kind":"model","timetable":")" + std::string(names[static_cast<int>(timetable())]) +
                       R"(","you_have_control":)" + flag(handed_over_) + R"(,"battery":)" + flag(state_.battery) +
                       R"(,"bus_live":)" + flag(powered(state_)) + R"(,"engines":[)";
    for (std::size_t i = 0; i < state_.engines.size(); ++i) {
        const Engine& e = state_.engines[i];
        text += (i ? "," : "") + std::string(R"({"fuel":)") + flag(e.fuel) + R"(,"starter":)" + flag(e.starter) +
                R"(,"running":)" + flag(e.lit) + "}";
    }
    return text + "]}";
}

bool Model::apply_control(std::string_view name, double value) {
    // NaN and infinity are refused before any row runs, so each row's action may assume a finite
    // value.
    if (!std::isfinite(value)) return false;
    const auto row = std::find_if(std::begin(control_table), std::end(control_table),
                                  [&](const ControlRow& r) { return r.name == name; });
    if (row == std::end(control_table)) return false;
    row->apply(state_, value);
    return true;
}

void Model::key_event(std::uint32_t id, std::int32_t value) {
    // A binary search on id, which relies on the table's order.
    auto row = std::lower_bound(std::begin(event_table), std::end(event_table), id,
                                [](const EventRow& r, std::uint32_t key) { return r.id < key; });
    // An unknown id changes nothing and publishes nothing; it is only counted.
    if (row == std::end(event_table) || row->id != id) {
        ++unknown_events_;
        return;
    }
    row->apply(state_, value);
    // After the autopilot master comes on or altitude mode toggles, the pitch hold is taken from
    // the attitude of the moment. Unlike control, a key event does not take over the schedule.
    if (id == 0x10100 || id == 0x10107) state_.ap.pitch_hold_deg = state_.pitch / deg;
    derive();
    publish();
}

bool Model::run_schedule() {
    using Kind = ScheduledInput::Kind;
    State& s = state_;
    // Every input due by now runs, in order, within one call, with 1e-9 s of slack for the clock's
    // rounding. Once the user has control, none run.
    while (!handed_over_ && next_input_ < scenario_.schedule.size() &&
           scenario_.schedule[next_input_].at_s <= s.time_s + 1e-9) {
        const ScheduledInput& in = scenario_.schedule[next_input_++];
        // For battery, mode, autopilot, flight director, gear and navigation source inputs, any
        // value but 0 means on; flaps read the value as degrees.
        bool on = in.value != 0;
        switch (in.kind) {
        case Kind::Control:
            apply_control(in.control, in.value);
            break;
        case Kind::Event:
            // key_event derives and publishes after each event by itself.
            key_event(in.event_id, in.event_value);
            break;
        case Kind::Start:  // the fuel lever to run and the starter, as a crew starts
            // Engines are numbered 1 and 2 in the schedule.
            s.engines[in.engine - 1].fuel = true;
            if (!s.engines[in.engine - 1].starter) toggle_starter(s, s.engines[in.engine - 1]);
            break;
        case Kind::Stop:
            // Stop cuts the fuel and puts the engine out at once; engines_step then runs it down.
            s.engines[in.engine - 1].fuel = s.engines[in.engine - 1].lit = false;
            break;
        case Kind::Battery:
            s.battery = on;
            break;
        case Kind::Select:
            set_selection(s, in.selection, in.value);
            break;
        case Kind::Mode:
            set_mode(s, in.mode, on);
            break;
        case Kind::Autopilot:
            // Engaging only when off keeps the pitch hold of an autopilot already flying.
            if (on && !s.ap.master) engage_master(s);
            if (!on) s.ap.master = false;
            break;
        case Kind::FlightDirector:
            s.ap.fd = on;
            break;
        case Kind::Gear:
            set_gear(s, on);
            break;
        case Kind::Flaps:
            s.flap_handle = flap_detent(in.value);
            break;
        case Kind::NavSource:
            s.gps = on;
            break;
        case Kind::Restart:
            // start resets the schedule and the clock to 0. Returning at once leaves later inputs
            // for the fresh run and tells step to spend its turn.
            start();
            return true;
        }
    }
    return false;
}

void Model::step() {
    State& s = state_;
    const double dt = step_s;
    // After a restart this step is spent: the scenario's first step, with the
    // inputs at 0, comes next, exactly as in a fresh model.
    if (run_schedule()) return;
    // The order matters. The bus comes first, so starters see it. The engines use the previous
    // step's outside temperature and density. The gear follows the hydraulics just computed. The
    // autopilot sets the targets that flight then flies.
    electrical_step(s, dt);
    engines_step(s, derived_, dt);
    controls_step(s, dt);
    autopilot_step(s, derived_, dt);
    flight_step(s, dt);
    ++s.steps;
    // The time is recomputed from the step count at 72 a second rather than summed, so it does not
    // drift.
    s.time_s = static_cast<double>(s.steps) / 72.0;
    derive();
    // The airspeed trend in knots per second damps the autothrottle.
    s.ias_rate = (derived_.ias_kt - s.last_ias) / dt;
    s.last_ias = derived_.ias_kt;
    // DME speed between two distances received: a station coming into range
    // (its distance from 0 to tens of miles in one step) is no motion.
    for (int r = 0; r < 2; ++r) {
        const double now = received_dme(derived_, r);
        const bool measured = !std::isnan(now) && !std::isnan(s.last_dme[r]);
        // Nautical miles moved in dt, times 3600 / dt, give knots, smoothed with a 2 s time
        // constant. Without two received distances the speed decays toward 0.
        s.dme_speed[r] = approach(s.dme_speed[r], measured ? std::abs(now - s.last_dme[r]) / dt * 3600 : 0.0, 2.0, dt);
        s.last_dme[r] = now;
    }
}

void Model::advance(double seconds) {
    // Zero, negative, NaN and infinite spans are ignored.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    pending_s_ += seconds;
    bool stepped = false;
    // The tolerance keeps a span just short of a whole number of steps, from rounding, from
    // leaving its last step behind. Any remainder carries to the next call.
    while (pending_s_ >= step_s * (1 - 1e-9)) {
        step();
        pending_s_ -= step_s;
        stepped = true;
    }
    // Published once after all the steps, not per step.
    if (stepped) publish();
}

// Every value within its token's physical range: one beyond it (or not
// finite) is a fault of the model, published held to the range and counted.
void Model::publish() {
    // Rebuilt from scratch each time, driven tokens first, then the constants.
    published_.clear();
    published_.reserve(std::size(driven_table) + std::size(constant_table));
    for (const TokenRow& row : driven_table) {
        double value = row.value(state_, derived_);
        // ranges_known guarantees a range for every driven id, so the pointer is not checked.
        if (const host::TokenRange& range = *host::token_range(row.id); !host::within_range(range, value)) {
            if (range_faults_++ == 0) first_range_fault_ = {row.id, value, state_.time_s};
            // NaN is published as 0 held to the range, and an infinity as the range's end. Only
            // the first fault's id, value and time are kept.
            value = std::clamp(std::isnan(value) ? 0.0 : value, range.low, range.high);
        }
        published_.push_back({row.id, value});
    }
    for (const ConstantToken& row : constant_table) published_.push_back({row.id, row.value});
}

double Model::token(int id) const {
    // A linear search; an id that is not published gives NaN.
    for (const host::TokenValue& t : published_)
        if (t.id == id) return t.value;
    return std::numeric_limits<double>::quiet_NaN();
}

// ---- 11. Settled engines for other sources -------------------------------------------

namespace {
// The engine tokens in engine 1/engine 2 pairs with their engine index; the battery load and
// voltage rows carry -1.
constexpr Model::SettledToken settled_table[] = {
    {128, 0}, {163, 1}, {626, 0}, {645, 1}, {627, 0}, {646, 1}, {631, 0},  {650, 1},  {567, 0},
    {577, 1}, {561, 0}, {571, 1}, {562, 0}, {572, 1}, {638, 0}, {657, 1},  {566, 0},  {576, 1},
    {761, 0}, {763, 1}, {762, 0}, {764, 1}, {732, 0}, {734, 1}, {751, -1}, {752, -1},
};
}  // namespace

std::span<const Model::SettledToken> Model::settled_engine_tokens() { return settled_table; }

double Model::airspeed_limit_kt(double flap_deg, bool gear_down) {
    // A scratch default state with only the flaps and the gear lever set, judged by the same rule
    // as the live model.
    State s;
    s.flap_deg = flap_deg;
    s.gear_lever = gear_down ? 1 : 0;
    return speed_limit_kt(s);
}

double Model::stall_angle_deg(double flap_deg) {
    State s;
    // 0 degrees of flap gives 16, and 40 gives 14.
    s.flap_deg = flap_deg;
    return stall_alpha(s) / deg;
}

std::vector<host::TokenValue> Model::settled_engines(std::array<double, 2> power, double altitude_ft, double oat_c) {
    State s;
    Derived d;
    // A non-finite altitude counts as sea level.
    const double altitude_m = std::isfinite(altitude_ft) ? altitude_ft * foot : 0;
    const double standard_c = atmosphere(altitude_m, 0).temperature_k - 273.15;
    // A non-finite temperature counts as the standard day at that altitude; otherwise its
    // difference from standard sets the density.
    d.oat_c = std::isfinite(oat_c) ? oat_c : standard_c;
    d.density_ratio = atmosphere(altitude_m, d.oat_c - standard_c).sigma;
    for (std::size_t i = 0; i < 2; ++i) {
        Engine& e = s.engines[i];
        // NaN power means the engine is off, with its fuel lever at cut-off.
        e.lit = e.fuel = !std::isnan(power[i]);
        // Power is a fraction of forward travel, held to 0..1: 0.5 gives 8192.
        e.lever = e.lit ? std::clamp(power[i], 0.0, 1.0) * full : 0;
        e.n1 = n1_target(e);
        e.n2 = n2_target(e);
        e.itt_c = itt_target(e, d.oat_c);
        e.oil_temp_c = oil_temp_target(e, d.oat_c);
        e.oil_press_psi = oil_press_target(e);
        // Unlike start's settle, the hydraulic pressure here follows N2, so a stopped engine shows
        // none.
        e.hyd_psi = hyd_target(e);
        e.fuel_flow_pph = fuel_flow(e, d.density_ratio);
    }
    // The battery is switched on, so with no engine generating, the bus is fed from the battery.
    s.battery = true;
    electrical_step(s, 0);  // no time passes: the charge stays
    std::vector<host::TokenValue> tokens;
    tokens.reserve(std::size(settled_table));
    // Output follows the settled table's order, with each value from its driven row, in that row's
    // units.
    for (const SettledToken& token : settled_table)
        for (const TokenRow& row : driven_table)
            if (row.id == token.id) tokens.push_back({token.id, row.value(s, d)});
    return tokens;
}

}  // namespace sim

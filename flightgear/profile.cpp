// The c172p profiles (the plain aircraft and its amphibious variant), the
// protocol file built from a profile, and the mapping report.
//
// Sections: columns; tokens from the stream; property writes; held tokens;
// pilot inputs; the profiles; protocol file; mapping report.
//
// Token units on this panel: altitude ft, airspeed kt, vertical speed ft/s,
// pitch degrees positive nose up, bank degrees positive LEFT wing down
// (FlightGear's roll is positive right wing down, so its sign changes),
// ground speed m/s, engine temperatures degrees Rankine (°F + 459.7),
// pressures lb/ft² (psi × 144), fuel flow lb/h, tanks gallons, gear and
// throttle 0..16384, flap handle 409.6 a degree, trims radians, g-load × 624, deviations
// ±127 full scale positive when the course lies right / the glide path below.
#include "flightgear/profile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

namespace corvane::flightgear {
namespace {

// ---- Columns ----------------------------------------------------------------------

// What the c172p sends, in this order: 102 properties, the measured set. The
// first column, the simulator's elapsed seconds, orders the datagrams.
constexpr std::array c172p_columns{
    Column{"t_elapsed_s", "/sim/time/elapsed-sec", "float", "%.2f"},
    Column{"gmt", "/sim/time/gmt", "string", "%s"},
    Column{"utc_year", "/sim/time/utc/year", "int", "%d"},
    Column{"utc_month", "/sim/time/utc/month", "int", "%d"},
    Column{"utc_day", "/sim/time/utc/day", "int", "%d"},
    Column{"utc_hour", "/sim/time/utc/hour", "int", "%d"},
    Column{"utc_min", "/sim/time/utc/minute", "int", "%d"},
    Column{"utc_sec", "/sim/time/utc/second", "int", "%d"},
    Column{"local_day_s", "/sim/time/local-day-seconds", "int", "%d"},
    Column{"clock_str", "/instrumentation/clock/indicated-string", "string", "%s"},
    Column{"frame_rate", "/sim/frame-rate", "int", "%d"},
    Column{"ias_kt", "/instrumentation/airspeed-indicator/indicated-speed-kt", "float", "%.2f"},
    Column{"cas_kt", "/velocities/airspeed-kt", "float", "%.2f"},
    Column{"gs_kt", "/velocities/groundspeed-kt", "float", "%.2f"},
    Column{"mach", "/velocities/mach", "float", "%.4f"},
    Column{"alt_ind_ft", "/instrumentation/altimeter/indicated-altitude-ft", "float", "%.1f"},
    Column{"baro_inhg", "/instrumentation/altimeter/setting-inhg", "float", "%.2f"},
    Column{"alt_ft", "/position/altitude-ft", "float", "%.1f"},
    Column{"agl_ft", "/position/altitude-agl-ft", "float", "%.1f"},
    Column{"lat_deg", "/position/latitude-deg", "float", "%.6f"},
    Column{"lon_deg", "/position/longitude-deg", "float", "%.6f"},
    Column{"pitch_deg", "/orientation/pitch-deg", "float", "%.2f"},
    Column{"roll_deg", "/orientation/roll-deg", "float", "%.2f"},
    Column{"hdg_true_deg", "/orientation/heading-deg", "float", "%.2f"},
    Column{"hdg_mag_deg", "/orientation/heading-magnetic-deg", "float", "%.2f"},
    Column{"hdg_ind_deg", "/instrumentation/heading-indicator/indicated-heading-deg", "float", "%.2f"},
    Column{"ai_pitch_deg", "/instrumentation/attitude-indicator/indicated-pitch-deg", "float", "%.2f"},
    Column{"ai_roll_deg", "/instrumentation/attitude-indicator/indicated-roll-deg", "float", "%.2f"},
    Column{"vsi_fpm", "/instrumentation/vertical-speed-indicator/indicated-speed-fpm", "float", "%.1f"},
    Column{"vs_fps", "/velocities/vertical-speed-fps", "float", "%.2f"},
    Column{"slip_skid", "/instrumentation/slip-skid-ball/indicated-slip-skid", "float", "%.3f"},
    Column{"turn_rate", "/instrumentation/turn-indicator/indicated-turn-rate", "float", "%.3f"},
    Column{"aoa_deg", "/orientation/alpha-deg", "float", "%.2f"},
    Column{"beta_deg", "/orientation/side-slip-deg", "float", "%.2f"},
    Column{"g_pilot", "/accelerations/pilot-g", "float", "%.3f"},
    Column{"nz_jsb", "/fdm/jsbsim/accelerations/Nz", "float", "%.3f"},
    Column{"rpm", "rpm", "float", "%.0f", true},
    Column{"n1", "n1", "float", "%.1f", true},
    Column{"n2", "n2", "float", "%.1f", true},
    Column{"running", "running", "bool", "%d", true},
    Column{"mp_inhg", "mp-osi", "float", "%.2f", true},
    Column{"egt_degf", "egt-degf", "float", "%.0f", true},
    Column{"cht_degf", "cht-degf", "float", "%.0f", true},
    Column{"oil_temp_degf", "oil-temperature-degf", "float", "%.1f", true},
    Column{"oil_press_psi", "oil-pressure-psi", "float", "%.1f", true},
    Column{"itt_degf", "itt-degf", "float", "%.0f", true},
    Column{"fuel_flow_gph", "fuel-flow-gph", "float", "%.2f", true},
    Column{"fuel_flow_pph", "fuel-flow_pph", "float", "%.2f", true},
    Column{"fuel_l_gal", "/consumables/fuel/tank[0]/level-gal_us", "float", "%.2f"},
    Column{"fuel_r_gal", "/consumables/fuel/tank[1]/level-gal_us", "float", "%.2f"},
    Column{"fuel_total_gal", "/consumables/fuel/total-fuel-gal_us", "float", "%.2f"},
    Column{"gear0_pos", "/gear/gear[0]/position-norm", "float", "%.2f"},
    Column{"gear1_pos", "/gear/gear[1]/position-norm", "float", "%.2f"},
    Column{"gear2_pos", "/gear/gear[2]/position-norm", "float", "%.2f"},
    Column{"gear0_wow", "/gear/gear[0]/wow", "bool", "%d"},
    Column{"gear_down_ctl", "/controls/gear/gear-down", "bool", "%d"},
    Column{"pbrake_ctl", "/controls/gear/brake-parking", "float", "%.0f"},
    Column{"pbrake_c172p", "/sim/model/c172p/brake-parking", "float", "%.0f"},
    Column{"flap_pos", "/surface-positions/flap-pos-norm", "float", "%.3f"},
    Column{"flap_ctl", "/controls/flight/flaps", "float", "%.3f"},
    Column{"spoiler_pos", "/surface-positions/spoiler-pos-norm", "float", "%.3f"},
    Column{"speedbrake_pos", "/surface-positions/speedbrake-pos-norm", "float", "%.3f"},
    Column{"spoiler_ctl", "/controls/flight/spoilers", "float", "%.3f"},
    Column{"elev_trim", "/controls/flight/elevator-trim", "float", "%.4f"},
    Column{"ail_trim", "/controls/flight/aileron-trim", "float", "%.4f"},
    Column{"rud_trim", "/controls/flight/rudder-trim", "float", "%.4f"},
    Column{"throttle_eng0", "/controls/engines/engine[0]/throttle", "float", "%.3f"},
    Column{"throttle_c172p", "/controls/engines/current-engine/throttle", "float", "%.3f"},
    Column{"mixture_c172p", "/controls/engines/current-engine/mixture", "float", "%.3f"},
    Column{"nav1_mhz", "/instrumentation/nav[0]/frequencies/selected-mhz", "float", "%.2f"},
    Column{"nav1_in_range", "/instrumentation/nav[0]/in-range", "bool", "%d"},
    Column{"nav1_obs_deg", "/instrumentation/nav[0]/radials/selected-deg", "float", "%.1f"},
    Column{"nav1_cdi_deg", "/instrumentation/nav[0]/heading-needle-deflection", "float", "%.3f"},
    Column{"nav1_cdi_norm", "/instrumentation/nav[0]/heading-needle-deflection-norm", "float", "%.3f"},
    Column{"nav1_gs_norm", "/instrumentation/nav[0]/gs-needle-deflection-norm", "float", "%.3f"},
    Column{"nav1_gs_in_range", "/instrumentation/nav[0]/gs-in-range", "bool", "%d"},
    Column{"nav1_dist_m", "/instrumentation/nav[0]/nav-distance", "float", "%.0f"},
    Column{"nav1_id", "/instrumentation/nav[0]/nav-id", "string", "%s"},
    Column{"dme_nm", "/instrumentation/dme/indicated-distance-nm", "float", "%.2f"},
    Column{"gps_wp_dist_nm", "/instrumentation/gps/wp/wp[1]/distance-nm", "float", "%.2f"},
    Column{"gps_wp_id", "/instrumentation/gps/wp/wp[1]/ID", "string", "%s"},
    Column{"rm_wp_dist_nm", "/autopilot/route-manager/wp/dist", "float", "%.2f"},
    Column{"ap_hdg_bug_deg", "/autopilot/settings/heading-bug-deg", "float", "%.1f"},
    Column{"ap_tgt_alt_ft", "/autopilot/settings/target-altitude-ft", "float", "%.0f"},
    Column{"ap_lock_heading", "/autopilot/locks/heading", "string", "%s"},
    Column{"ap_lock_altitude", "/autopilot/locks/altitude", "string", "%s"},
    Column{"kap_roll_mode", "/autopilot/KAP140/locks/roll-mode", "int", "%d"},
    Column{"kap_pitch_mode", "/autopilot/KAP140/locks/pitch-mode", "int", "%d"},
    Column{"kap_roll_axis", "/autopilot/KAP140/locks/roll-axis", "bool", "%d"},
    Column{"kap_hdg_hold", "/autopilot/KAP140/locks/hdg-hold", "bool", "%d"},
    Column{"kap_pitch_axis", "/autopilot/KAP140/locks/pitch-axis", "bool", "%d"},
    Column{"kap_alt_hold", "/autopilot/KAP140/locks/alt-hold", "bool", "%d"},
    Column{"kap_tgt_alt_ft", "/autopilot/KAP140/settings/target-alt-ft", "float", "%.0f"},
    Column{"kap_tgt_alt_inhg", "/autopilot/KAP140/settings/target-alt-pressure", "float", "%.4f"},
    Column{"oat_degc", "/environment/temperature-degc", "float", "%.1f"},
    Column{"wind_kt", "/environment/wind-speed-kt", "float", "%.1f"},
    Column{"wind_from_deg", "/environment/wind-from-heading-deg", "float", "%.0f"},
    Column{"pressure_inhg", "/environment/pressure-inhg", "float", "%.2f"},
    Column{"magvar_deg", "/environment/magnetic-variation-deg", "float", "%.2f"},
    Column{"bus_volts", "/systems/electrical/volts", "float", "%.2f"},
    Column{"gear_pos_jsb", "/fdm/jsbsim/gear/gear-pos-norm", "float", "%.3f"},
    Column{"hyd_pump", "/sim/model/c172p/hydraulics/hydraulic-pump", "float", "%.1f"},
};
// The count must follow the table, so a column added or dropped is caught at build time. The row
// order is also the order of values in each datagram line, because protocol_xml emits one chunk
// per row in sequence.
static_assert(c172p_columns.size() == 102);

// ---- Tokens from the stream ----------------------------------------------------

constexpr double kt_to_mps = 1.0 / 1.943844;
// Multiplies: 60 psi of oil pressure streams as 8640 lb/ft².
constexpr double psi_to_psf = 144.0;
// Used as the offset of a linear row, not as a factor: an EGT of 1400 °F streams as 1859.7 °R. The
// held 491.7 on the absent engine's temperatures is 32 + 459.7, which is 0 °C.
constexpr double fahrenheit_to_rankine = 459.7;
// 29.92 inHg × 33.8639 gives about 1013.2 mb. The same baro column also feeds token 76 unscaled,
// in inHg.
constexpr double inhg_to_mb = 33.8639;
// 1 G streams as 624 and 2 G as 1248.
constexpr double g_to_token = 624.0;
constexpr double full = 16384.0;
// 1000 ft above ground streams as 304.8 m.
constexpr double ft_to_m = 0.3048;
// The c172p's trims are normalised -1..1; on this panel a full trim is 10°
// (the trim wheels' travel), in radians.
constexpr double trim_norm_to_rad = 10.0 * 3.14159265358979323846 / 180.0;
// The scale for the flap surface column: a flap_pos of 0.5 streams as 15.
constexpr double c172p_flaps_full_deg = 30.0;
// The panel's flap handle reads 409.6 a degree (16384 at its 40° detent), so
// the c172p's full 30° is 12288 and its 10° and 20° detents meet the panel's.
constexpr double c172p_flap_handle_full = c172p_flaps_full_deg * 409.6;
// The rpm rows multiply by 100 / 2700, so 2700 rpm reads 100 and 2430 rpm reads 90. N2 gets the
// same figure.
constexpr double c172p_rated_rpm = 2700.0;
// The aoa token is 32767 × (1 − α/16). α of 0° gives 32767, 8° about 16384 and 16° gives 0. From
// 19.2° up it sits at the clamped floor of −6553.4, and a negative α, which would go above 32767,
// is held at 32767.
constexpr double c172p_stall_alpha_deg = 16.0;
// A total of 40 gal streams as 240 lb. The two tank columns stay in gallons.
constexpr double avgas_pounds_per_gallon = 6.0;
// The threshold for the at_least rows on the bus volts: going by the notes' "20 V or more", 24 V
// reads 1 and 12 V reads 0.
constexpr double bus_live_volts = 20.0;
// This value is held, not streamed: 163 × 128 = 20864 on the maximum-airspeed token.
constexpr double c172p_vne_kt = 163.0;

using enum Reading;

// Each row turns one streamed column into one panel token. As the notes' arithmetic shows, a
// linear row gives value × scale + offset: the EGT rows add 459.7, and the aoa row scales by
// −32767/16 and adds 32767. The at_least rows give 0 or 1, with the scale field as the threshold.
// One column may feed several tokens: bus_volts feeds four, and baro_inhg, rpm, egt_degf,
// local_day_s and oat_degc feed two each.
constexpr std::array c172p_tokens{
    TokenMapping{"ias_kt", 61, 1, 0, linear, "kt"},
    TokenMapping{"mach", 64, 20480, 0, linear, "Mach x 20480"},
    TokenMapping{"alt_ind_ft", 74, 1, 0, linear, "ft"},
    TokenMapping{"baro_inhg", 76, 1, 0, linear, "inHg"},
    TokenMapping{"baro_inhg", 75, inhg_to_mb, 0, linear, "inHg x 33.8639 = mb"},
    TokenMapping{"vs_fps", 556, 1, 0, linear, "ft/s"},
    TokenMapping{"pitch_deg", 78, 1, 0, linear, "deg, nose up positive"},
    TokenMapping{"roll_deg", 80, -1, 0, linear, "deg, sign changed (FlightGear: right wing down positive)"},
    TokenMapping{"hdg_mag_deg", 84, 1, 0, angle, "deg magnetic"},
    TokenMapping{"gs_kt", 832, kt_to_mps, 0, linear, "kt / 1.943844 = m/s"},
    TokenMapping{"agl_ft", 614, ft_to_m, 0, linear, "ft x 0.3048 = m"},
    TokenMapping{"gear0_wow", 60, 0.5, 0, at_least, "nose wheel on the ground, 0/1"},
    TokenMapping{"g_pilot", 351, g_to_token, 0, linear, "G x 624"},
    TokenMapping{"oat_degc", 800, 1, 0, linear, "deg C"},
    TokenMapping{"wind_kt", 343, 1, 0, linear, "kt"},
    TokenMapping{"wind_from_deg", 344, 1, 0, angle, "deg, from"},
    TokenMapping{"nav1_obs_deg", 854, 1, 0, angle, "deg"},
    TokenMapping{"nav1_cdi_norm", 40, 127, 0, linear, "-1..1 x 127, + course to the right"},
    TokenMapping{"nav1_gs_norm", 41, -127, 0, linear, "-1..1 x -127, sign changed: + glide path below"},
    TokenMapping{"nav1_gs_in_range", 44, 0.5, 0, at_least, "0/1"},
    TokenMapping{"nav1_in_range", 49, 0.5, 0, at_least, "0/1"},
    TokenMapping{"ap_hdg_bug_deg", 107, 1, 0, angle, "deg"},
    TokenMapping{"ap_tgt_alt_ft", 109, 1, 0, linear,
                 "ft (a readout: the KAP140 holds the pressure altitude of the moment)"},
    TokenMapping{"kap_roll_axis", 103, 0.5, 0, at_least, "KAP140 roll axis engaged, 0/1"},
    TokenMapping{"kap_hdg_hold", 106, 0.5, 0, at_least, "KAP140 heading hold, 0/1"},
    TokenMapping{"kap_alt_hold", 108, 0.5, 0, at_least, "KAP140 altitude hold, 0/1"},
    TokenMapping{"rpm", 626, 100 / c172p_rated_rpm, 0, linear, "engine speed as % of the rated 2700 rpm"},
    TokenMapping{"egt_degf", 631, 1, fahrenheit_to_rankine, linear, "exhaust gas, deg F + 459.7 = deg R"},
    TokenMapping{"egt_degf", 567, 1, fahrenheit_to_rankine, linear, "deg F + 459.7 = deg R"},
    TokenMapping{"oil_temp_degf", 561, 1, fahrenheit_to_rankine, linear, "deg F + 459.7 = deg R"},
    TokenMapping{"oil_press_psi", 562, psi_to_psf, 0, linear, "psi x 144 = lb/ft2"},
    TokenMapping{"fuel_flow_pph", 638, 1, 0, linear, "lb/h"},
    TokenMapping{"running", 566, 0.5, 0, at_least, "engine running, so its alternator is online"},
    TokenMapping{"fuel_l_gal", 304, 1, 0, linear, "gal"},
    TokenMapping{"fuel_r_gal", 303, 1, 0, linear, "gal"},
    TokenMapping{"fuel_total_gal", 791, avgas_pounds_per_gallon, 0, linear, "gal x 6 = lb"},
    TokenMapping{"throttle_c172p", 128, full, 0, linear, "0..1 x 16384"},
    TokenMapping{"pbrake_c172p", 323, 32767, 0, linear, "0/1 x 32767"},
    TokenMapping{"flap_ctl", 328, c172p_flap_handle_full, 0, linear,
                 "0..1 (0..30 deg) x 12288: the panel's handle reads 409.6 a degree"},
    TokenMapping{"flap_pos", 907, c172p_flaps_full_deg, 0, linear, "0..1 x 30 deg"},
    TokenMapping{"gear0_pos", 332, full, 0, linear, "0..1 x 16384, 1 down"},
    TokenMapping{"gear1_pos", 333, full, 0, linear, "0..1 x 16384, 1 down"},
    TokenMapping{"gear2_pos", 334, full, 0, linear, "0..1 x 16384, 1 down"},
    TokenMapping{"elev_trim", 783, trim_norm_to_rad, 0, linear, "-1..1 x 10 deg in rad, + nose up"},
    TokenMapping{"ail_trim", 785, trim_norm_to_rad, 0, linear, "-1..1 x 10 deg in rad, + right"},
    TokenMapping{"rud_trim", 787, trim_norm_to_rad, 0, linear, "-1..1 x 10 deg in rad, + right"},
    TokenMapping{"bus_volts", 761, 1, 0, linear, "V"},
    TokenMapping{"bus_volts", 769, bus_live_volts, 0, at_least, "panel power: bus at 20 V or more"},
    TokenMapping{"bus_volts", 773, bus_live_volts, 0, at_least, "avionics power: bus at 20 V or more"},
    TokenMapping{"local_day_s", 3, 1, 0, hour_of_day, "local hours"},
    TokenMapping{"local_day_s", 4, 1, 0, minute_of_hour, "local minutes"},
    TokenMapping{"utc_sec", 5, 1, 0, linear, "s"},
    TokenMapping{"utc_hour", 6, 1, 0, linear, "UTC hours"},
    TokenMapping{"utc_min", 7, 1, 0, linear, "UTC minutes"},
    TokenMapping{"utc_day", 745, 1, 0, linear, "day of the month (UTC)"},
    TokenMapping{"utc_month", 746, 1, 0, linear, "month (UTC)"},
    TokenMapping{"utc_year", 747, 1, 0, linear, "year (UTC)"},
    // Readings of systems the panel's turboprop has and the piston has in
    // another form.
    TokenMapping{"rpm", 627, 100 / c172p_rated_rpm, 0, linear, "N2: a piston has one shaft speed, % of 2700 rpm"},
    TokenMapping{"bus_volts", 752, 1, 0, linear, "battery voltage: the bus volts (28 with the alternator on)"},
    TokenMapping{"oat_degc", 350, 1.0 / 256, 0, linear, "TAT / 256: at 100 kt TAT is within 2 deg C of OAT"},
    TokenMapping{"aoa_deg", 349, -32767 / c172p_stall_alpha_deg, 32767, clamped,
                 "32767 x (1 - alpha / 16 deg, the c172p's stall angle), within -0.2..1", -0.2 * 32767, 32767},
};
// Kept equal to the row count. Both profiles list this table, so a row added here changes the
// plain c172p and the amphibian alike.
static_assert(c172p_tokens.size() == 61);

// The amphibian's gear lever (its gear retracts); the plain c172p holds it down.
constexpr std::array amphibious_tokens{
    TokenMapping{"gear_down_ctl", 331, full, 0, linear, "0/1 x 16384, 1 down"},
};
// Only the amphibious profile lists this table. The plain one holds token 331 at full instead, so
// the token has one source in each profile.
static_assert(amphibious_tokens.size() == 1);

// ---- Property writes ------------------------------------------------------------

// The c172p writes some standard control paths itself every frame, so these
// are its own: throttle on current-engine, the model's parking brake. Its
// autopilot is the KAP140, engaged by property writes alone; the heading
// bug and the altimeter's pressure are what it flies to.
using enum WriteRule;
using enum JsonKind;
using enum When;
constexpr std::string_view kap = "/autopilot/KAP140/";

// Rows are keyed by the panel event they answer, and one event may own several rows: 0x10100 has
// two, 0x100FF four, and 0x10106 and 0x10107 five each. A scaled row maps a lever value: handle
// 8192 × 1/12288 = 0.667 (the 20° detent), and 4096 gives 0.333 (10°). A step row adds its step to
// the named column's current value: −0.025 of the 10° trim travel is 0.25°. step_angle does the
// same for headings and courses. Copy writes the named column's value, and constant writes the
// fixed number.
constexpr std::array c172p_writes{
    PropertyWrite{0x100A2,
                  "/controls/flight/flaps",
                  scaled,
                  {},
                  1 / c172p_flap_handle_full,
                  0,
                  0,
                  1,
                  number,
                  always,
                  {},
                  "flap handle, 409.6 a degree, to 0..1 over the c172p's 30 deg (the 40 deg detent is full)"},
    PropertyWrite{0x1011C,
                  "/controls/engines/current-engine/throttle",
                  scaled,
                  {},
                  1 / full,
                  0,
                  0,
                  1,
                  number,
                  always,
                  {},
                  "throttle lever 0..16384 to 0..1 (reverse range reads idle)"},
    PropertyWrite{0x1011D,
                  "/controls/engines/current-engine/throttle",
                  scaled,
                  {},
                  1 / full,
                  0,
                  0,
                  1,
                  number,
                  always,
                  {},
                  "the second lever drives the one engine too: the last lever moved wins"},
    PropertyWrite{0x100D8,
                  "/sim/model/c172p/brake-parking",
                  toggle,
                  "pbrake_c172p",
                  0,
                  0,
                  0,
                  0,
                  number,
                  always,
                  {},
                  "parking brake set/released"},
    PropertyWrite{0x10047,
                  "/controls/flight/elevator-trim",
                  step,
                  "elev_trim",
                  -0.025,
                  0,
                  -1,
                  1,
                  number,
                  always,
                  {},
                  "a quarter degree nose down"},
    PropertyWrite{0x1004F,
                  "/controls/flight/elevator-trim",
                  step,
                  "elev_trim",
                  0.025,
                  0,
                  -1,
                  1,
                  number,
                  always,
                  {},
                  "a quarter degree nose up"},
    PropertyWrite{0x102E4,
                  "/controls/flight/aileron-trim",
                  step,
                  "ail_trim",
                  -0.02,
                  0,
                  -1,
                  1,
                  number,
                  always,
                  {},
                  "0.2 degree left"},
    PropertyWrite{0x102E5,
                  "/controls/flight/aileron-trim",
                  step,
                  "ail_trim",
                  0.02,
                  0,
                  -1,
                  1,
                  number,
                  always,
                  {},
                  "0.2 degree right"},
    PropertyWrite{0x102E6,
                  "/controls/flight/rudder-trim",
                  step,
                  "rud_trim",
                  -0.02,
                  0,
                  -1,
                  1,
                  number,
                  always,
                  {},
                  "0.2 degree left"},
    PropertyWrite{0x102E7,
                  "/controls/flight/rudder-trim",
                  step,
                  "rud_trim",
                  0.02,
                  0,
                  -1,
                  1,
                  number,
                  always,
                  {},
                  "0.2 degree right"},
    PropertyWrite{0x10157,
                  "/autopilot/settings/heading-bug-deg",
                  step_angle,
                  "ap_hdg_bug_deg",
                  1,
                  0,
                  0,
                  0,
                  number,
                  always,
                  {},
                  "heading bug 1 degree right"},
    PropertyWrite{0x10158,
                  "/autopilot/settings/heading-bug-deg",
                  step_angle,
                  "ap_hdg_bug_deg",
                  -1,
                  0,
                  0,
                  0,
                  number,
                  always,
                  {},
                  "heading bug 1 degree left"},
    PropertyWrite{0x1007F,
                  "/instrumentation/nav[0]/radials/selected-deg",
                  step_angle,
                  "nav1_obs_deg",
                  1,
                  0,
                  0,
                  0,
                  number,
                  always,
                  {},
                  "NAV 1 course up 1 degree"},
    PropertyWrite{0x1007E,
                  "/instrumentation/nav[0]/radials/selected-deg",
                  step_angle,
                  "nav1_obs_deg",
                  -1,
                  0,
                  0,
                  0,
                  number,
                  always,
                  {},
                  "NAV 1 course down 1 degree"},
    PropertyWrite{0x10164,
                  "/autopilot/settings/target-altitude-ft",
                  step,
                  "ap_tgt_alt_ft",
                  100,
                  0,
                  0,
                  20000,
                  number,
                  always,
                  {},
                  "selected altitude up 100 ft"},
    PropertyWrite{0x10165,
                  "/autopilot/settings/target-altitude-ft",
                  step,
                  "ap_tgt_alt_ft",
                  -100,
                  0,
                  0,
                  20000,
                  number,
                  always,
                  {},
                  "selected altitude down 100 ft"},
    // AP: both axes on (off: everything off).
    PropertyWrite{0x10100,
                  "/autopilot/KAP140/locks/roll-axis",
                  constant,
                  {},
                  1,
                  0,
                  0,
                  0,
                  boolean,
                  always,
                  {},
                  "autopilot on: roll axis"},
    PropertyWrite{0x10100,
                  "/autopilot/KAP140/locks/pitch-axis",
                  constant,
                  {},
                  1,
                  0,
                  0,
                  0,
                  boolean,
                  always,
                  {},
                  "autopilot on: pitch axis"},
    PropertyWrite{0x100FF,
                  "/autopilot/KAP140/locks/hdg-hold",
                  constant,
                  {},
                  0,
                  0,
                  0,
                  0,
                  boolean,
                  always,
                  {},
                  "autopilot off: heading hold off"},
    PropertyWrite{0x100FF,
                  "/autopilot/KAP140/locks/alt-hold",
                  constant,
                  {},
                  0,
                  0,
                  0,
                  0,
                  boolean,
                  always,
                  {},
                  "autopilot off: altitude hold off"},
    PropertyWrite{0x100FF,
                  "/autopilot/KAP140/locks/roll-axis",
                  constant,
                  {},
                  0,
                  0,
                  0,
                  0,
                  boolean,
                  always,
                  {},
                  "autopilot off: roll axis off"},
    PropertyWrite{0x100FF,
                  "/autopilot/KAP140/locks/pitch-axis",
                  constant,
                  {},
                  0,
                  0,
                  0,
                  0,
                  boolean,
                  always,
                  {},
                  "autopilot off: pitch axis off"},
    // HDG: on flies the heading bug (and engages the roll axis), off releases it.
    PropertyWrite{0x10106,
                  "/autopilot/KAP140/settings/target-intercept-angle",
                  constant,
                  {},
                  0,
                  0,
                  0,
                  0,
                  number,
                  column_off,
                  "kap_hdg_hold",
                  "HDG on: no intercept angle"},
    PropertyWrite{0x10106,
                  "/autopilot/KAP140/locks/roll-axis",
                  constant,
                  {},
                  1,
                  0,
                  0,
                  0,
                  boolean,
                  column_off,
                  "kap_hdg_hold",
                  "HDG on: roll axis"},
    PropertyWrite{0x10106,
                  "/autopilot/KAP140/locks/roll-mode",
                  constant,
                  {},
                  2,
                  0,
                  0,
                  0,
                  integer,
                  column_off,
                  "kap_hdg_hold",
                  "HDG on: roll mode 2"},
    PropertyWrite{0x10106,
                  "/autopilot/KAP140/locks/hdg-hold",
                  constant,
                  {},
                  1,
                  0,
                  0,
                  0,
                  boolean,
                  column_off,
                  "kap_hdg_hold",
                  "HDG on: heading hold"},
    PropertyWrite{0x10106,
                  "/autopilot/KAP140/locks/hdg-hold",
                  constant,
                  {},
                  0,
                  0,
                  0,
                  0,
                  boolean,
                  column_on,
                  "kap_hdg_hold",
                  "HDG off"},
    PropertyWrite{
        0x10116, "/autopilot/KAP140/locks/hdg-hold", constant, {}, 0, 0, 0, 0, boolean, always, {}, "HDG off"},
    // ALT: on holds the pressure of the moment, off releases it.
    PropertyWrite{0x10107, "/autopilot/KAP140/settings/target-alt-pressure", copy, "pressure_inhg", 0, 0, 0, 0, number,
                  column_off, "kap_alt_hold", "ALT on: hold the static pressure of the moment"},
    PropertyWrite{0x10107,
                  "/autopilot/KAP140/locks/pitch-axis",
                  constant,
                  {},
                  1,
                  0,
                  0,
                  0,
                  boolean,
                  column_off,
                  "kap_alt_hold",
                  "ALT on: pitch axis"},
    PropertyWrite{0x10107,
                  "/autopilot/KAP140/locks/pitch-mode",
                  constant,
                  {},
                  2,
                  0,
                  0,
                  0,
                  integer,
                  column_off,
                  "kap_alt_hold",
                  "ALT on: pitch mode 2"},
    PropertyWrite{0x10107,
                  "/autopilot/KAP140/locks/alt-hold",
                  constant,
                  {},
                  1,
                  0,
                  0,
                  0,
                  boolean,
                  column_off,
                  "kap_alt_hold",
                  "ALT on: altitude hold"},
    PropertyWrite{0x10107,
                  "/autopilot/KAP140/locks/alt-hold",
                  constant,
                  {},
                  0,
                  0,
                  0,
                  0,
                  boolean,
                  column_on,
                  "kap_alt_hold",
                  "ALT off"},
    PropertyWrite{
        0x10117, "/autopilot/KAP140/locks/alt-hold", constant, {}, 0, 0, 0, 0, boolean, always, {}, "ALT off"},
};
// Kept equal to the row count. For 0x10106 and 0x10107, the when field chooses rows by the
// streamed lock column. The rows marked column_off carry the "on" writes, and the single column_on
// row clears the hold, so one button either engages or releases. 0x10116 and 0x10117 only release.
// ALT on copies pressure_inhg into target-alt-pressure, so the hold follows that pressure, not
// ap_tgt_alt_ft.
static_assert(c172p_writes.size() == 34);

// The amphibian's one extra write toggles the gear command against the streamed gear_down_ctl
// column. That same column becomes token 331 through amphibious_tokens.
constexpr std::array amphibious_writes{
    PropertyWrite{0x10022,
                  "/controls/gear/gear-down-command",
                  toggle,
                  "gear_down_ctl",
                  0,
                  0,
                  0,
                  0,
                  boolean,
                  always,
                  {},
                  "gear lever up/down (5 s each way)"},
};
// Kept equal to the row count. The plain c172p profile never lists this table.
static_assert(amphibious_writes.size() == 1);

// ---- Held tokens ------------------------------------------------------------------

// A single piston with fixed gear, no spoilers and no second engine: these
// read what such an aircraft honestly has. Before the first datagram the
// panel is unpowered (769, 773 at 0) so no gauge shows made-up zeros.
constexpr std::array c172p_held{
    HeldToken{769, 0, "panel power", "0 until the first datagram, then from the bus volts"},
    HeldToken{773, 0, "avionics power", "0 until the first datagram, then from the bus volts"},
    HeldToken{645, 0, "engine 2 N1, %", "no second engine"},
    HeldToken{650, 491.7, "engine 2 ITT, deg R (0 deg C)", "no second engine"},
    HeldToken{657, 0, "engine 2 fuel flow, lb/h", "no second engine"},
    HeldToken{163, 0, "engine 2 throttle lever", "no second engine"},
    HeldToken{576, 0, "generator 2 online", "no second engine"},
    HeldToken{763, 0, "generator 2 voltage, V", "no second engine"},
    HeldToken{325, 0, "spoiler handle", "no spoilers"},
    HeldToken{326, 0, "left spoiler", "no spoilers"},
    HeldToken{327, 0, "right spoiler", "no spoilers"},
    HeldToken{305, 0, "centre tank, gal", "two wing tanks only"},
    HeldToken{848, 0, "navigation source, 0 NAV", "no GPS flight plan in the stream"},
    HeldToken{104, 0, "wing leveller", "not sent (the KAP140's ROL mode is not streamed)"},
    HeldToken{105, 0, "NAV mode", "not sent"},
    HeldToken{112, 0, "approach mode", "not sent"},
    HeldToken{63, c172p_vne_kt * 128, "maximum allowed airspeed, kt x 128",
              "the c172p's VNE, 163 kt; its flap limits (110 kt at 10 deg, 85 kt beyond) are not shown"},
    HeldToken{732, 0, "hydraulic pressure, engine 1 pump", "no hydraulic system (HYD lights)"},
    HeldToken{734, 0, "hydraulic pressure, engine 2 pump", "no hydraulic system (HYD lights)"},
    HeldToken{824, 1, "hydraulic quantity", "nothing to leak: no fault"},
    HeldToken{571, 491.7, "engine 2 oil temperature, deg R (0 deg C)", "no second engine"},
    HeldToken{572, 0, "engine 2 oil pressure", "no second engine"},
    HeldToken{577, 491.7, "engine 2 EGT, deg R (0 deg C)", "no second engine"},
    HeldToken{646, 0, "engine 2 N2", "no second engine"},
    HeldToken{563, 0, "engine 1 starter", "not sent (in flight it is off)"},
    HeldToken{751, 0, "battery load, A", "not sent"},
    HeldToken{762, 0, "generator 1 current, A", "not sent"},
    HeldToken{764, 0, "generator 2 current, A", "no second engine"},
    HeldToken{69, 0, "sideslip ball", "not mapped: FlightGear's ball reading has another scale"},
    HeldToken{31, 0, "NAV 1 DME distance", "no DME on the ILS flown (FlightGear's DME stays empty)"},
    HeldToken{67, 0, "stall warning", "not sent"},
    HeldToken{68, 0, "overspeed warning", "not sent"},
};
// Kept equal to the row count. Held values are in the panel's units. Tokens 769 and 773 are both
// held here and streamed from bus_volts: the held 0 stands only until the first datagram brings
// the volts.
static_assert(c172p_held.size() == 32);

// Listed only by the plain c172p, whose gear lever token therefore reads 16384, down, at all
// times.
constexpr std::array fixed_gear_held{
    HeldToken{331, full, "gear lever, 16384 down", "fixed gear (the amphibian reads its lever)"},
};
// Kept equal to the row count.
static_assert(fixed_gear_held.size() == 1);

// ---- Pilot inputs ---------------------------------------------------------------------

// The page's flying keys hold an input at ±1 while pressed and 0 when let go.
// The panel's inputs are rates (pitch +1 nose up); FlightGear's are control
// positions (elevator +1 nose down, aileron +1 right wing down), so a held
// key deflects a surface by a third and letting go centres it.
constexpr std::array c172p_controls{
    ControlWrite{"pitch", "/controls/flight/elevator", -0.3, -1, 1, "elevator, a third up per unit (nose up)"},
    ControlWrite{"roll", "/controls/flight/aileron", 0.3, -1, 1, "aileron, a third right per unit"},
    ControlWrite{"yaw", "/controls/flight/rudder", 0.3, -1, 1, "rudder, a third right per unit"},
    ControlWrite{"throttle", "/controls/engines/current-engine/throttle", 1, 0, 1, "throttle; reverse reads idle"},
    ControlWrite{"throttle1", "/controls/engines/current-engine/throttle", 1, 0, 1, "throttle; reverse reads idle"},
    ControlWrite{"throttle2", "/controls/engines/current-engine/throttle", 1, 0, 1, "the one engine too"},
    ControlWrite{"brake", "/controls/gear/brake-left", 1, 0, 1, "left wheel brake"},
    ControlWrite{"brake", "/controls/gear/brake-right", 1, 0, 1, "right wheel brake"},
};
// Kept equal to the row count. The scale carries the sign change: a pitch key held at +1 writes
// elevator −0.3 (nose up), and a roll key at −1 writes aileron −0.3. brake has two rows, so one
// input sets both wheel brakes. The three throttle inputs share one path, so the value written
// last stands.
static_assert(c172p_controls.size() == 8);

// ---- The profiles ------------------------------------------------------------------

const std::array<Profile, 2>& profile_table() {
    // Built on the first call and kept in static storage, so the span from profiles() and the
    // pointers from find_profile stay valid. Both entries share the columns, base tokens, base
    // writes and controls. The amphibian adds its own token and write tables, leaves out
    // fixed_gear_held, and prefixes engine columns with engine[1] instead of engine[0]. Tokens,
    // writes and held rows are lists of tables, so a variant combines the shared rows with its own
    // without copying them.
    static const std::array<Profile, 2> table{
        Profile{"c172p",
                "c172p",
                "corvane",
                "/engines/engine[0]/",
                "t_elapsed_s",
                c172p_columns,
                {c172p_tokens},
                {c172p_writes},
                {c172p_held, fixed_gear_held},
                c172p_controls},
        Profile{"c172p-amphibious",
                "c172p-amphibious",
                "corvane-amphibious",
                "/engines/engine[1]/",
                "t_elapsed_s",
                c172p_columns,
                {c172p_tokens, amphibious_tokens},
                {c172p_writes, amphibious_writes},
                {c172p_held},
                c172p_controls},
    };
    return table;
}

}  // namespace

// A linear search by exact name over the profile's columns. The first match wins, and a name that
// is not present gives nullopt. For "t_elapsed_s" it gives 0 in both profiles, which is also that
// value's field position in each line.
std::optional<std::size_t> Profile::column_index(std::string_view column) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == column) return i;
    // Also reached when the column list is empty.
    return std::nullopt;
}

std::string Profile::node(const Column& column) const {
    // Engine columns hold a relative node that gets the profile's engine prefix. rpm becomes
    // /engines/engine[0]/rpm for the plain c172p and /engines/engine[1]/rpm for the amphibian. All
    // other columns already hold absolute paths and pass through unchanged.
    return column.engine ? std::string(engine_node) + std::string(column.node) : std::string(column.node);
}

// Both profiles, in table order, with the plain c172p first.
std::span<const Profile> profiles() { return profile_table(); }

// An exact match on the profile name. It returns a pointer into the static table, or nullptr when
// no profile has that name, so callers have to test the result.
const Profile* find_profile(std::string_view name) {
    for (const Profile& profile : profiles())
        if (profile.name == name) return &profile;
    return nullptr;
}

// ---- Protocol file -------------------------------------------------------------

std::string protocol_xml(const Profile& profile) {
    // Builds a FlightGear generic-protocol output description in text mode: one line per sample,
    // with the values separated by commas. The profile name is placed inside an XML comment.
    std::string out =
        "<?xml version=\"1.0\"?>\n"
        "<!-- Corvane panel: what FlightGear sends the panel for the " +
        std::string(profile.name) +
        " profile.\n     Generated from the profile by corvane-fg; one datagram a sample. -->\n"
        "<PropertyList>\n"
        "  <generic>\n"
        "    <output>\n"
        "      <binary_mode>false</binary_mode>\n"
        "      <line_separator>newline</line_separator>\n"
        "      <var_separator>,</var_separator>\n";
    // One chunk per column, in the columns' order. The generic protocol writes chunk values in
    // chunk order, so field i of each line is columns[i].
    for (const Column& column : profile.columns) {
        out += "      <chunk>\n";
        out += "        <name>" + std::string(column.name) + "</name>\n";
        // The type tells FlightGear how to read the node. In this profile it is float, int, bool
        // or string.
        out += "        <type>" + std::string(column.type) + "</type>\n";
        // The column's printf-style format: %.2f prints 61.234 as 61.23, and %d prints booleans as
        // 0 or 1.
        out += "        <format>" + std::string(column.format) + "</format>\n";
        // Goes through node() rather than column.node, so that engine columns get their full path.
        out += "        <node>" + profile.node(column) + "</node>\n";
        out += "      </chunk>\n";
    }
    // Closes the elements opened in the header, in reverse order.
    out += "    </output>\n  </generic>\n</PropertyList>\n";
    return out;
}

// ---- Mapping report ------------------------------------------------------------

std::string mapping_report(const Profile& profile) {
    // The header line gives the profile's name, then its aircraft and protocol strings, set out as
    // FlightGear's command-line aircraft option.
    std::string out = "profile " + std::string(profile.name) +
                      " (FlightGear --aircraft=" + std::string(profile.aircraft) + ", protocol " +
                      std::string(profile.protocol) + ")\n";
    std::set<int> done;
    // 64 bytes is room for each fixed-width prefix printed below. snprintf cuts a longer one short
    // rather than running past the buffer.
    char head[64];
    // Streamed rows come first, table by table in the profile's order, so the amphibian's gear row
    // follows the shared rows.
    for (auto table : profile.tokens)
        for (const TokenMapping& row : table) {
            // The row's name is resolved to its column so that the line shows the full property
            // path, engine prefix included. Each row's column must therefore be one of
            // profile.columns.
            const Column& column = profile.columns[*profile.column_index(row.column)];
            // %4d right-aligns the token in four places, so 61 prints as "  61" and the notes line
            // up.
            std::snprintf(head, sizeof head, "%4d  stream   ", row.token);
            out += std::string(head) + std::string(row.column) + " (" + profile.node(column) +
                   "): " + std::string(row.note) + "\n";
            done.insert(row.token);
        }
    // The time-base token is printed between the streamed and held rows. No profile table lists
    // it.
    std::snprintf(head, sizeof head, "%4d  clock    ", time_base_token);
    out += std::string(head) + "time base, ticks of 1/18 s of the panel's frame time\n";
    // Held rows come next, in table order. The plain profile's fixed gear lever is printed last
    // among them.
    for (auto table : profile.held)
        for (const HeldToken& row : table) {
            // %g prints the held value compactly: 20864 for the VNE token, 491.7 for the absent
            // engine's temperatures and 16384 for the fixed gear lever.
            std::snprintf(head, sizeof head, "%4d  held     %g ", row.token, row.value);
            out += std::string(head) + "(" + std::string(row.role) + "): " + std::string(row.reason) + "\n";
        }
    // This line stands for every token number not printed above, since no table lists those
    // tokens.
    out +=
        "   *  none     any other token reads 0: no such thing on this aircraft (failures, fires, the door, "
        "the GPS, the flight director, the speed modes)\n";
    // Writes are printed in table order, so an event with several rows shows each of them on its
    // own line.
    for (auto table : profile.writes)
        for (const PropertyWrite& row : table) {
            // %05X pads the event code to five hex digits, and the cast gives %X the unsigned
            // argument it expects.
            std::snprintf(head, sizeof head, "0x%05X  writes ", static_cast<unsigned>(row.event));
            out += std::string(head) + std::string(row.path) + ": " + std::string(row.note) + "\n";
        }
    // Controls are a single span rather than a list of tables. brake prints twice, once per wheel,
    // and the throttle inputs each show the same path.
    for (const ControlWrite& row : profile.controls)
        out += "input " + std::string(row.control) + "  writes " + std::string(row.path) + ": " +
               std::string(row.note) + "\n";
    return out;
}

}  // namespace corvane::flightgear

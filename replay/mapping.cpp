// The mapping tables of the two log formats, the derived tokens, the defaults
// for tokens a log lacks, and the mapping report.
//
// Token units on this panel: altitude ft, airspeed kt, vertical speed ft/s,
// pitch degrees positive nose up, bank degrees positive left wing down (the
// attitude indicator turns its horizon clockwise for a positive bank),
// heading degrees, ground speed m/s, temperatures of the engines in degrees
// Rankine (°F + 459.7), pressures in lb/ft² (psi × 144), fuel flow lb/h,
// tank quantities in gallons, gear 0 up to 16384 down, flap handle 0..16384
// shown as value / 409.6 degrees, g-load × 624.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>
#include <tuple>
#include <utility>

#include "replay/corvane_log.hpp"
#include "replay/replay.hpp"
#include "sim/model.hpp"
#include "sim/scenario.hpp"

namespace corvane::replay {
namespace {

// Knots to metres per second, as a scale: 1 m/s is 1.943844 kt, so a GndSpd reading of 100 kt
// becomes about 51.44 m/s.
constexpr double kt_to_mps = 1.0 / 1.943844;
// Feet per minute to feet per second, as a scale: a VSpd reading of 600 fpm becomes 10 ft/s.
constexpr double fpm_to_fps = 1.0 / 60.0;
// Pounds per square inch to pounds per square foot, there being 12 × 12 square inches to the
// square foot: 30 psi of oil pressure becomes 4320 lb/ft².
constexpr double psi_to_psf = 144.0;
// Used as an offset, not a scale: 180 °F of oil becomes 639.7 °R. The ITT rows add 32 to it, so
// with their scale of 1.8 a reading of 700 °C becomes 700 × 1.8 + 491.7 = 1751.7 °R.
constexpr double fahrenheit_to_rankine = 459.7;  // offset, with scale 1
// Inches of mercury to millibars, so the one BaroA column feeds both setting tokens, 76 unchanged
// and 75 scaled: 29.92 inHg becomes about 1013.2 mb.
constexpr double inhg_to_mb = 33.8639;
// Serves as both the scale and the offset of NormAc, whose note reads (x + 1) × 624. A reading of
// 0.5 G beyond 1 G becomes 936, and a reading of 0 becomes 624, the same value the 1 G default row
// holds.
constexpr double g_to_token = 624.0;
// Flap degrees to handle units: 16384 / 409.6 = 40, so 10° of flap becomes 4096 and 40° becomes
// the full 16384.
constexpr double flap_degrees_to_handle = 409.6;
// The full travel of a gear leg, spoiler or lever. The simulator's 0..1 positions are scaled by
// it, and the gear rows of the defaults hold it so that the legs show down.
constexpr double gear_full = 16384.0;

using enum Blend;

// Garmin G1000 data log: Garmin signs (roll positive right wing down).
// Turbine columns (NG, ITT, torque) and the second engine's are mapped too:
// a piston single leaves them empty, and their tokens then come from the
// aircraft model. The autopilot's mode columns are texts; a mode reads 1
// while the column shows one of the texts of its row.
constexpr std::array g1000_table{
    ColumnMapping{"IAS", 61, 1, 0, linear, {}, "kt"},
    ColumnMapping{"AltInd", 74, 1, 0, linear, {}, "ft"},
    ColumnMapping{"BaroA", 76, 1, 0, linear, {}, "inHg"},
    ColumnMapping{"BaroA", 75, inhg_to_mb, 0, linear, {}, "inHg x 33.8639 = mb"},
    ColumnMapping{"VSpd", 556, fpm_to_fps, 0, linear, {}, "fpm / 60 = ft/s"},
    ColumnMapping{"Pitch", 78, 1, 0, linear, {}, "deg, nose up positive"},
    ColumnMapping{"Roll", 80, -1, 0, linear, {}, "deg, sign changed (log: right wing down positive)"},
    ColumnMapping{"HDG", 84, 1, 0, angle, {}, "deg magnetic"},
    ColumnMapping{"GndSpd", 832, kt_to_mps, 0, linear, {}, "kt / 1.943844 = m/s"},
    ColumnMapping{"OAT", 800, 1, 0, linear, {}, "deg C"},
    ColumnMapping{"NormAc", 351, g_to_token, g_to_token, linear, {}, "G beyond 1 G: (x + 1) x 624"},
    ColumnMapping{"WndSpd", 343, 1, 0, linear, {}, "kt"},
    ColumnMapping{"WndDr", 344, 1, 0, angle, {}, "deg"},
    ColumnMapping{
        "CRS", 854, 1, 0, angle, {}, "deg: the selected course, the leg's desired track while the GPS drives"},
    ColumnMapping{"HSIS", 848, 1, 0, step, "GPS", "1 when GPS, else 0"},
    ColumnMapping{"AfcsOn", 103, 1, 0, step, nonzero_is_on, "0 off, else 1"},
    ColumnMapping{"RollM", 792, 1, 0, step, "!NONE", "flight director: 1 with any mode, 0 at NONE"},
    ColumnMapping{"RollM", 104, 1, 0, step, "LVL", "wing leveller: 1 when LVL"},
    ColumnMapping{"RollM", 105, 1, 0, step, "GPS|VOR|LOC", "NAV: 1 when GPS, VOR or LOC"},
    ColumnMapping{"RollM", 106, 1, 0, step, "HDG", "1 when HDG, else 0"},
    ColumnMapping{"RollM", 112, 1, 0, step, "GPSa|VAPP", "APR: 1 when GPSa or VAPP (an approach)"},
    ColumnMapping{"RollM", 113, 1, 0, step, "BC", "B/C: 1 when BC"},
    ColumnMapping{"PitchM", 108, 1, 0, step, "ALT|ALTS", "1 when ALT or ALTS (capturing it), else 0"},
    ColumnMapping{"PitchM", 115, 1, 0, step, "FLC|FLCIAS", "IAS: 1 when FLC holds an airspeed"},
    ColumnMapping{"PitchM", input::vertical_speed_mode, 1, 0, step, "VS", "1 when VS holds a vertical speed"},
    ColumnMapping{"RollC", input::bank_command, 1, 0, linear, {}, "deg, right wing down positive"},
    ColumnMapping{"PichC", input::pitch_command, 1, 0, linear, {}, "deg, nose up positive"},
    ColumnMapping{"volt1", 752, 1, 0, linear, {}, "V: the main bus, which the battery feeds and charges from"},
    ColumnMapping{"amp1", 751, 1, 0, linear, {}, "A: the battery's current, + charging"},
    ColumnMapping{"FQtyL", 304, 1, 0, linear, {}, "gal"},
    ColumnMapping{"FQtyR", 303, 1, 0, linear, {}, "gal"},
    ColumnMapping{"E1 FFlow", 638, avgas_pounds_per_gallon, 0, linear, {}, "gph x 6 = lb/h"},
    ColumnMapping{"E2 FFlow", 657, avgas_pounds_per_gallon, 0, linear, {}, "gph x 6 = lb/h"},
    ColumnMapping{"E1 OilT", 561, 1, fahrenheit_to_rankine, linear, {}, "deg F + 459.7 = deg R"},
    ColumnMapping{"E1 OilP", 562, psi_to_psf, 0, linear, {}, "psi x 144 = lb/ft2"},
    ColumnMapping{"E1 EGT1", 567, 1, fahrenheit_to_rankine, linear, {}, "deg F + 459.7 = deg R"},
    ColumnMapping{"E1 NG", 626, 1, 0, linear, {}, "%"},
    ColumnMapping{"E2 NG", 645, 1, 0, linear, {}, "%"},
    ColumnMapping{"E1 ITT", 631, 1.8, 32 + fahrenheit_to_rankine, linear, {}, "deg C x 1.8 + 491.7 = deg R"},
    ColumnMapping{"E2 ITT", 650, 1.8, 32 + fahrenheit_to_rankine, linear, {}, "deg C x 1.8 + 491.7 = deg R"},
    ColumnMapping{"E1 %Pwr", input::engine1_power, 1, 0, linear, {}, "fraction of rated power"},
    ColumnMapping{"E1 RPM", input::engine1_rpm, 1, 0, linear, {}, "rpm"},
    ColumnMapping{"E2 RPM", input::engine2_rpm, 1, 0, linear, {}, "rpm"},
    ColumnMapping{"TAS", input::true_airspeed, 1, 0, linear, {}, "kt"},
    ColumnMapping{"TRK", input::ground_track, 1, 0, angle, {}, "deg magnetic"},
    ColumnMapping{"AltMSL", input::altitude_msl, 1, 0, linear, {}, "ft"},
    ColumnMapping{"WptDst", input::waypoint_distance, 1, 0, linear, {}, "nm"},
    ColumnMapping{"WptBrg", input::waypoint_bearing, 1, 0, angle, {}, "deg"},
    ColumnMapping{"HCDI", input::course_deviation, 1, 0, linear, {}, "full-scale deflections"},
};
// Fails the build when a row is added or removed and this count is not changed with it.
// mapping_report walks this table three times, so every row shows in the report.
static_assert(g1000_table.size() == 49);

// Flight simulator log: its own signs (pitch positive nose DOWN, bank positive
// left wing down), gear and spoilers 0..1, flaps in degrees.
constexpr std::array simulator_table{
    ColumnMapping{"Airspeed_Indicated", 61, 1, 0, linear, {}, "kt"},
    ColumnMapping{"Indicated_Altitude", 74, 1, 0, linear, {}, "ft"},
    ColumnMapping{"Plane_Pitch_Degrees", 78, -1, 0, linear, {}, "deg, sign changed (log: nose down positive)"},
    ColumnMapping{"Plane_Bank_Degrees", 80, 1, 0, linear, {}, "deg, left wing down positive"},
    ColumnMapping{"Plane_Heading_Degrees_Magnetic", 84, 1, 0, angle, {}, "deg magnetic"},
    ColumnMapping{"Trailing_Edge_Flaps_Left_Angle", 907, 1, 0, linear, {}, "deg"},
    ColumnMapping{"Trailing_Edge_Flaps_Left_Angle", 328, flap_degrees_to_handle, 0, linear, {}, "deg x 409.6 = handle"},
    ColumnMapping{"Spoilers_Left_Position", 326, gear_full, 0, linear, {}, "0..1 x 16384"},
    ColumnMapping{"Spoilers_Right_Position", 327, gear_full, 0, linear, {}, "0..1 x 16384"},
    ColumnMapping{"Gear_Center_Position", 332, gear_full, 0, step, {}, "0..1 x 16384, 1 down"},
    ColumnMapping{"Gear_Left_Position", 333, gear_full, 0, step, {}, "0..1 x 16384, 1 down"},
    ColumnMapping{"Gear_Right_Position", 334, gear_full, 0, step, {}, "0..1 x 16384, 1 down"},
    ColumnMapping{"General_Eng_RPM_1", input::engine1_rpm, 1, 0, linear, {}, "rpm"},
    ColumnMapping{"General_Eng_RPM_2", input::engine2_rpm, 1, 0, linear, {}, "rpm"},
    ColumnMapping{"Airspeed_True", input::true_airspeed, 1, 0, linear, {}, "kt"},
    ColumnMapping{"Plane_Altitude", input::altitude_msl, 1, 0, linear, {}, "ft"},
    ColumnMapping{"Plane_Latitude", input::latitude, 1, 0, linear, {}, "deg"},
    ColumnMapping{"Plane_Longitude", input::longitude, 1, 0, linear, {}, "deg"},
    ColumnMapping{"Plane_Heading_Degrees_True", input::heading_true, 1, 0, angle, {}, "deg"},
    ColumnMapping{"Incidence_Alpha", input::angle_of_attack, 1, 0, linear, {}, "deg"},
};
// The same count check for the simulator's 20 rows.
static_assert(simulator_table.size() == 20);

// What both formats derive alike (derive.cpp), listed after each format's own.
constexpr std::array both_derived{
    DerivedToken{1, "the recording's time", "the time base, ticks of 1/18 s"},
    DerivedToken{64, "the indicated airspeed and altitude, the altimeter setting",
                 "Mach from the pitot and static pressures of the standard atmosphere at the pressure altitude, x "
                 "20480"},
    DerivedToken{350, "the outside air temperature, Mach",
                 "total air temperature (OAT + 273.15) x (1 + 0.2 M^2) - 273.15, deg C / 256"},
    DerivedToken{349,
                 "the pitch, the flight path (climb rate over true airspeed) or the log's angle of attack, the "
                 "flaps",
                 "angle of attack as a share of the wing's stall angle (the aircraft model's), 32767 x (1 - share), "
                 "at rest below 30 kt"},
};

// Joins two arrays of derived rows at compile time. A format's own rows come first and the shared
// rows after them, and derived_tokens hands out the joined array in that order.
template <std::size_t own, std::size_t shared>
constexpr std::array<DerivedToken, own + shared> with_shared(const std::array<DerivedToken, own>& first,
                                                             const std::array<DerivedToken, shared>& second) {
    // The array is value-initialised first because a constexpr function needs every element set.
    // The two loops then overwrite all own + shared slots, and the shared rows start at index own.
    std::array<DerivedToken, own + shared> rows{};
    for (std::size_t i = 0; i < own; ++i) rows[i] = first[i];
    for (std::size_t i = 0; i < shared; ++i) rows[own + i] = second[i];
    return rows;
}

// Tokens the G1000 reader computes from its columns instead of copying a single one. Each row
// names the columns it reads and how the value follows from them. None of these ids repeats one of
// both_derived.
constexpr std::array g1000_own_derived{
    DerivedToken{848, "HSIS, WptDst",
                 "1 while the HSI takes GPS and the GPS has an active waypoint; else 0, so that the HSI shows its "
                 "no-signal dashes"},
    DerivedToken{791, "FQtyL, FQtyR", "total fuel, (left + right) gal x 6 = lb"},
    DerivedToken{3, "Lcl Time", "local hours"},
    DerivedToken{4, "Lcl Time", "local minutes"},
    DerivedToken{5, "Lcl Time", "seconds"},
    DerivedToken{6, "Lcl Time, UTCOfst", "UTC hours"},
    DerivedToken{7, "Lcl Time, UTCOfst", "UTC minutes"},
    DerivedToken{745, "Lcl Date", "day"},
    DerivedToken{746, "Lcl Date", "month"},
    DerivedToken{747, "Lcl Date", "year"},
    DerivedToken{835, "WptDst", "GPS distance, nm x 1852 = m"},
    DerivedToken{836, "TRK", "GPS ground track, deg to rad, unwrapped so that the pointer turns the short way"},
    DerivedToken{837, "HCDI, WptDst, WptBrg, CRS",
                 "GPS cross-track, the CDI's deflection x its full scale (0.3, 1, 2 or 5 nm: the one the distance "
                 "and bearing to the waypoint show), m, + course to the right"},
    DerivedToken{107, "RollM, HDG",
                 "selected heading: while HDG is on, the heading the aircraft steadies on (where its turn ends), to "
                 "1 deg; kept after, and before the first HDG"},
    DerivedToken{109, "PitchM, AltInd",
                 "selected altitude: while ALT is on, the altitude it steadies on, to 10 ft (the hundred within 30 "
                 "ft); kept after, and before the first ALT"},
    DerivedToken{116, "PitchM, IAS", "selected airspeed: while FLC is on, the airspeed it steadies on, to 1 kt"},
    DerivedToken{120, "PitchM, VSpd",
                 "selected vertical speed: while VS is on, the rate it steadies on, to 100 fpm; else 0, as the panel "
                 "holds an altitude"},
    DerivedToken{793, "PichC, Pitch", "flight director pitch: (command - pitch) x 5.2 / 1.111 while it is on"},
    DerivedToken{794, "RollC, Roll", "flight director bank: -(command - bank), + left, while it is on"},
    DerivedToken{614, "AltMSL, IAS, VSpd",
                 "radio height: the altitude above the ground where the log stood or rolled (IAS below 40 kt) "
                 "within 180 s of it, m; else 2500 ft, which the altimeter shows as SBY"},
    DerivedToken{63, "the flaps and gear (neither is in this log)",
                 "the airspeed limit of the aircraft model: VMO 200 kt, x 128"},
};
// Here the count is 21 own rows; with the 4 shared rows, g1000_derived below has 25.
static_assert(g1000_own_derived.size() == 21);
// The join is evaluated at compile time into a namespace-scope array, so the span derived_tokens
// returns over it stays valid for the whole run.
constexpr auto g1000_derived = with_shared(g1000_own_derived, both_derived);

// The simulator's own derivations. They cover its clock, its climb rate, its ground speed and
// track from successive positions, and its wind. Token 800 stands in for the temperature column
// the log lacks.
constexpr std::array simulator_own_derived{
    DerivedToken{556, "Indicated_Altitude, Time", "climb rate over 1 s, ft/s"},
    DerivedToken{3, "ABSOLUTE_TIME, Time", "hours of the simulator's clock"},
    DerivedToken{4, "ABSOLUTE_TIME, Time", "minutes"},
    DerivedToken{5, "ABSOLUTE_TIME, Time", "seconds"},
    DerivedToken{6, "ABSOLUTE_TIME, Time", "hours (the log has no UTC offset)"},
    DerivedToken{7, "ABSOLUTE_TIME, Time", "minutes"},
    DerivedToken{745, "ABSOLUTE_TIME", "day"},
    DerivedToken{746, "ABSOLUTE_TIME", "month"},
    DerivedToken{747, "ABSOLUTE_TIME", "year"},
    DerivedToken{800, "Indicated_Altitude",
                 "outside air temperature of the standard atmosphere at the pressure altitude (the log records no "
                 "temperature), deg C"},
    DerivedToken{832, "Plane_Latitude, Plane_Longitude, Time", "ground speed over about 1 s, m/s"},
    DerivedToken{836, "Plane_Latitude, Plane_Longitude, Time",
                 "ground track, rad (as the heading: magnetic), unwrapped"},
    DerivedToken{343, "Airspeed_True, Plane_Heading_Degrees_True, the ground speed and track, the climb rate",
                 "wind speed: the ground velocity less the air velocity, averaged over 40 s of steady flight, kt"},
    DerivedToken{344, "the same and Plane_Heading_Degrees_Magnetic",
                 "wind direction, from, magnetic as the heading, deg"},
    DerivedToken{614, "Plane_Altitude, Airspeed_Indicated, the climb rate",
                 "radio height: the altitude above the ground where the log stood or rolled (IAS below 40 kt) "
                 "within 180 s of it, m; else 2500 ft, which the altimeter shows as SBY"},
    DerivedToken{63, "Trailing_Edge_Flaps_Left_Angle, Gear_Left_Position",
                 "the airspeed limit of the aircraft model for the flaps and gear (VMO 200, VFE 140 and 120, VLE "
                 "150 kt), x 128"},
    DerivedToken{331, "Gear_Left_Position", "gear lever: down while the legs go down or are down, else up"},
};
// Here the count is 17 own rows; simulator_derived below holds 21 with the four shared rows.
static_assert(simulator_own_derived.size() == 17);
constexpr auto simulator_derived = with_shared(simulator_own_derived, both_derived);

// Held while neither the log nor a derivation gives a value: each at a value
// that shows a normal, quiet, unavailable or dashed state. A value of NaN
// here is the aircraft model's (its idle engines, its full tanks, its VMO), filled
// in by token_defaults().
constexpr double model_value = NAN;
// One row per token: the value held, what it stands for, and what the panel then shows. Token 614
// holds 2500 ft as 762 m, and token 350 holds 15 / 256 ≈ 0.0586 to agree with the 15 °C of token
// 800. Rows set to model_value stay NaN here until with_model_values fills them in.
constexpr std::array defaults_table{
    TokenDefault{769, 1, "display power", "the panel on"},
    TokenDefault{773, 1, "avionics power", "the HSI's data and the deviation scales may show"},
    TokenDefault{61, 0, "indicated airspeed, kt", "000, at rest"},
    TokenDefault{74, 0, "indicated altitude, ft", "00000"},
    TokenDefault{76, 29.92, "barometric setting, inHg", "standard"},
    TokenDefault{75, 1013.25, "barometric setting, mb", "standard"},
    TokenDefault{556, 0, "vertical speed, ft/s", "level"},
    TokenDefault{78, 0, "pitch, deg nose up", "level"},
    TokenDefault{80, 0, "bank, deg left wing down", "wings level"},
    TokenDefault{84, 0, "heading, deg", "north"},
    TokenDefault{832, 0, "ground speed, m/s", "000, at rest"},
    TokenDefault{351, 624, "vertical acceleration (1 G x 624)", "1 G, the needle at rest"},
    TokenDefault{800, 15, "outside air temperature, deg C", "the standard atmosphere's at sea level"},
    TokenDefault{350, 15.0 / 256, "total air temperature / 256", "as the outside air at rest"},
    TokenDefault{64, 0, "Mach x 20480", "0.00, as the airspeed at rest"},
    TokenDefault{63, model_value, "airspeed limit, kt x 128", "the aircraft model's VMO: no barber pole below it"},
    TokenDefault{67, 0, "stall warning", "no STALL: no log records it"},
    TokenDefault{68, 0, "overspeed warning", "no OVERSPEED: no log records it"},
    TokenDefault{69, 0, "sideslip ball", "centred (no log here records the slip)"},
    TokenDefault{349, 32767, "angle of attack, 32767 x (1 - share of stall)", "the needle at rest at 0"},
    TokenDefault{614, 2500 * 0.3048, "radio height, m", "SBY: above the radio altimeter's range"},
    TokenDefault{343, 0, "wind speed, kt", "calm"},
    TokenDefault{344, 0, "wind direction, deg", "calm"},
    TokenDefault{31, 0, "NAV 1 DME distance, nm", "dashes: NAV 1 not received (49)"},
    TokenDefault{32, 0, "NAV 1 DME speed, kt", "dashes: NAV 1 not received (49)"},
    TokenDefault{35, 0, "NAV 2 DME distance, nm", "dashes: NAV 2 not received (58)"},
    TokenDefault{36, 0, "NAV 2 DME speed, kt", "dashes: NAV 2 not received (58)"},
    TokenDefault{40, 0, "NAV 1 deviation", "hidden: NAV 1 not received"},
    TokenDefault{41, 0, "glideslope deviation", "hidden: no glideslope received"},
    TokenDefault{44, 0, "glideslope received", "no glideslope pointer"},
    TokenDefault{49, 0, "NAV 1 received", "the HSI's NAV 1 dashes: no log records a radio"},
    TokenDefault{58, 0, "NAV 2 received", "the HSI's NAV 2 dashes and no NAV 2 pointer"},
    TokenDefault{59, 0, "NAV 2 relative bearing, deg", "hidden: NAV 2 not received"},
    TokenDefault{354, 0, "marker beacon", "no marker lit"},
    TokenDefault{848, 0, "navigation source, 1 GPS", "NAV, with NAV 1 not received: the no-signal dashes"},
    TokenDefault{854, 0, "selected course, deg", "CRS 000: nothing selected"},
    TokenDefault{835, 0, "GPS distance, m", "shown only while the GPS drives (848), which needs a waypoint"},
    TokenDefault{836, 0, "GPS ground track, rad", "shown only while the GPS drives"},
    TokenDefault{837, 0, "GPS cross-track, m", "centred, shown only while the GPS drives"},
    TokenDefault{60, 0, "on the ground or water", "read by no gauge"},
    TokenDefault{1, 0, "time base, ticks of 1/18 s", "the trim switches spring back on it"},
    TokenDefault{3, 0, "local hours", "00: a log without a clock"},
    TokenDefault{4, 0, "local minutes", "00"},
    TokenDefault{5, 0, "seconds", "00"},
    TokenDefault{6, 0, "UTC hours", "00"},
    TokenDefault{7, 0, "UTC minutes", "00"},
    TokenDefault{745, 0, "day", "00: no date"},
    TokenDefault{746, 0, "month", "00"},
    TokenDefault{747, 0, "year", "0000"},
    TokenDefault{907, 0, "flap angle, deg", "flaps up (no flap column)"},
    TokenDefault{328, 0, "flap handle, 0..16384", "flaps up"},
    TokenDefault{325, 0, "spoiler handle, 0..16384", "retracted"},
    TokenDefault{326, 0, "left spoiler, 0..16384", "retracted"},
    TokenDefault{327, 0, "right spoiler, 0..16384", "retracted"},
    TokenDefault{331, gear_full, "gear lever, 16384 down",
                 "down, as the legs (a fixed-gear aircraft's log has no gear)"},
    TokenDefault{332, gear_full, "nose gear, 16384 down", "DOWN"},
    TokenDefault{333, gear_full, "left gear, 16384 down", "DOWN"},
    TokenDefault{334, gear_full, "right gear, 16384 down", "DOWN"},
    TokenDefault{783, 0, "elevator trim, rad", "neutral"},
    TokenDefault{785, 0, "aileron trim, rad", "neutral"},
    TokenDefault{787, 0, "rudder trim, rad", "neutral"},
    TokenDefault{322, 0, "brakes", "released: no BRAKES"},
    TokenDefault{323, 0, "parking brake", "released: no PARK.BRAKE"},
    TokenDefault{903, 0, "water rudder", "UP: no WATER RUDDER"},
    TokenDefault{868, 0, "cabin door", "closed: no DOOR OPEN"},
    TokenDefault{563, 0, "engine 1 starter", "off: no START ENG 1"},
    TokenDefault{573, 0, "engine 2 starter", "off: no START ENG 2"},
    TokenDefault{641, 0, "engine 1 reverser", "stowed: no REVERSER 1"},
    TokenDefault{660, 0, "engine 2 reverser", "stowed: no REVERSER 2"},
    TokenDefault{103, 0, "autopilot master", "off"},
    TokenDefault{104, 0, "wing leveller", "off"},
    TokenDefault{105, 0, "NAV mode", "off"},
    TokenDefault{106, 0, "heading hold", "off: HDG OFF"},
    TokenDefault{108, 0, "altitude hold", "off: OFF on the altimeter"},
    TokenDefault{112, 0, "approach mode", "off"},
    TokenDefault{113, 0, "back-course mode", "off"},
    TokenDefault{114, 0, "yaw damper", "off"},
    TokenDefault{115, 0, "airspeed hold", "off: OFF above the airspeed tape"},
    TokenDefault{117, 0, "Mach hold", "off"},
    TokenDefault{792, 0, "flight director", "off: no command bars"},
    TokenDefault{793, 0, "flight director pitch command", "hidden with the flight director off"},
    TokenDefault{794, 0, "flight director bank command", "hidden with the flight director off"},
    TokenDefault{107, 0, "selected heading, deg", "000 on the autopilot: nothing selected (no heading hold recorded)"},
    TokenDefault{109, 0, "selected altitude, ft",
                 "00000 on the autopilot: nothing selected (no altitude hold recorded)"},
    TokenDefault{116, 0, "selected airspeed, kt", "000 on the autopilot: nothing selected"},
    TokenDefault{118, 0, "selected Mach", "hidden with the Mach hold off"},
    TokenDefault{120, 0, "selected vertical speed, fpm", "+0000: nothing selected"},
    // The engines idle and the tanks are full, as the aircraft model has them:
    // no engine, generator, oil, hydraulic or fuel caption.
    TokenDefault{128, model_value, "engine 1 throttle lever", "idle"},
    TokenDefault{163, model_value, "engine 2 throttle lever", "idle"},
    TokenDefault{626, model_value, "engine 1 N1, %", "the model's idle"},
    TokenDefault{645, model_value, "engine 2 N1, %", "the model's idle"},
    TokenDefault{627, model_value, "engine 1 N2, %", "the model's idle"},
    TokenDefault{646, model_value, "engine 2 N2, %", "the model's idle"},
    TokenDefault{631, model_value, "engine 1 ITT, deg R", "the model's idle"},
    TokenDefault{650, model_value, "engine 2 ITT, deg R", "the model's idle"},
    TokenDefault{567, model_value, "engine 1 EGT, deg R", "the model's idle"},
    TokenDefault{577, model_value, "engine 2 EGT, deg R", "the model's idle"},
    TokenDefault{561, model_value, "engine 1 oil temperature, deg R", "the model's idle, within its band"},
    TokenDefault{571, model_value, "engine 2 oil temperature, deg R", "the model's idle, within its band"},
    TokenDefault{562, model_value, "engine 1 oil pressure, lb/ft2", "the model's idle, within its band"},
    TokenDefault{572, model_value, "engine 2 oil pressure, lb/ft2", "the model's idle, within its band"},
    TokenDefault{638, model_value, "engine 1 fuel flow, lb/h", "the model's idle"},
    TokenDefault{657, model_value, "engine 2 fuel flow, lb/h", "the model's idle"},
    TokenDefault{566, model_value, "generator 1 online", "online: no GEN 1 OFF"},
    TokenDefault{576, model_value, "generator 2 online", "online: no GEN 2 OFF"},
    TokenDefault{761, model_value, "generator 1 voltage, V", "the model's"},
    TokenDefault{762, model_value, "generator 1 current, A", "the model's"},
    TokenDefault{763, model_value, "generator 2 voltage, V", "the model's"},
    TokenDefault{764, model_value, "generator 2 current, A", "the model's"},
    TokenDefault{751, model_value, "battery load, A", "the model's: no AMPS"},
    TokenDefault{752, model_value, "battery voltage, V", "the model's: no VOLTS"},
    TokenDefault{732, model_value, "hydraulic pressure 1, lb/ft2", "the model's: no HYDRAULICS"},
    TokenDefault{734, model_value, "hydraulic pressure 2, lb/ft2", "the model's: no HYDRAULICS"},
    TokenDefault{304, model_value, "left tank, gal", "the model's full tank: no FUEL LOW"},
    TokenDefault{305, model_value, "centre tank, gal", "the model's full tank: no FUEL LOW"},
    TokenDefault{303, model_value, "right tank, gal", "the model's full tank: no FUEL LOW"},
    TokenDefault{791, model_value, "total fuel, lb", "the model's full tanks"},
};
// The count check for the 117 default rows.
static_assert(defaults_table.size() == 117);

// The model's values of the NaN rows above: its engines settled at idle at
// sea level, its scenario's tanks, its clean airspeed limit.
std::vector<TokenDefault> with_model_values() {
    // The rows are copied into a vector because the constexpr array can't take the model's values.
    // The copy keeps the table's order, and so the report's order among defaults.
    std::vector<TokenDefault> rows(defaults_table.begin(), defaults_table.end());
    // The model's engine tokens as it settles them. Each entry is matched by token id against the
    // NaN rows below.
    const std::vector<host::TokenValue> idle = sim::Model::settled_engines({0.0, 0.0}, 0, NAN);
    // A default-constructed scenario's three tank quantities. Below they are read in order as left
    // (304), centre (305) and right (303).
    const std::array<double, 3> tanks = sim::Initial{}.fuel_gal;
    // Only NaN rows change. A row that holds a number keeps it, even where an engine token or a
    // tank shares its id.
    for (TokenDefault& row : rows) {
        if (!std::isnan(row.value)) continue;
        for (const host::TokenValue& engine : idle)
            if (engine.id == row.token) row.value = engine.value;
        if (row.token == 304) row.value = tanks[0];
        if (row.token == 305) row.value = tanks[1];
        if (row.token == 303) row.value = tanks[2];
        // Total fuel in pounds is the three tanks' gallons times the model's own pounds per
        // gallon, so it agrees with the tank rows. Tanks of 20, 0 and 20 gal give 40 gal times
        // that factor.
        if (row.token == 791) row.value = (tanks[0] + tanks[1] + tanks[2]) * sim::Model::fuel_pounds_per_gallon;
        // The limit in knots is scaled by 128, as token 63 carries it: a limit of 200 kt gives
        // 25600. A NaN row that neither the engine list nor these ids match stays NaN.
        if (row.token == 63) row.value = sim::Model::airspeed_limit_kt(0, false) * 128;
    }
    return rows;
}

}  // namespace

namespace {
// The formats by their names on the command line and in a report; "sim" is
// the simulator's short name.
constexpr std::pair<Format, std::string_view> format_names[] = {
    {Format::g1000, "g1000"},
    {Format::simulator, "simulator"},
    {Format::corvane, "corvane"},
};
// Keeps the table at three rows. format_name and format_from_name search it in order.
static_assert(std::size(format_names) == 3, "one row for each Format");
}  // namespace

// A linear search of format_names. A Format value with no row falls back to the name "g1000"
// instead of failing.
std::string_view format_name(Format format) {
    for (const auto& [each, name] : format_names)
        if (each == format) return name;
    return "g1000";
}

// Names match exactly, case included. "simulator" and "sim" both give Format::simulator, while
// "G1000" or an empty name gives nullopt.
std::optional<Format> format_from_name(std::string_view name) {
    // The short name is checked before the table because the table holds only the full names.
    if (name == "sim") return Format::simulator;
    for (const auto& [format, each] : format_names)
        if (each == name) return format;
    return std::nullopt;
}

// A recording of this panel maps nothing: its columns are the tokens.
std::span<const ColumnMapping> mapping_table(Format format) {
    // These are spans over namespace-scope constexpr arrays, so they stay valid after the call
    // returns.
    if (format == Format::g1000) return g1000_table;
    if (format == Format::simulator) return simulator_table;
    // The corvane format, and any other, maps no column. It gets an empty span, which every loop
    // over mapping_table then skips.
    return {};
}

// Same pattern: the joined tables for the two mapped formats, and an empty span for any other.
std::span<const DerivedToken> derived_tokens(Format format) {
    if (format == Format::g1000) return g1000_derived;
    if (format == Format::simulator) return simulator_derived;
    return {};
}

// The rows are built on the first call only, as a function-local static whose initialisation C++
// runs once, even across threads. The model is consulted at that point, and the returned span
// stays valid for the rest of the run.
std::span<const TokenDefault> token_defaults() {
    static const std::vector<TokenDefault> rows = with_model_values();
    return rows;
}

// Matches a column's text against a row's match text. Alternatives are split by '|', and a leading
// '!' negates the whole text. "GPSa|VAPP" takes "VAPP" but not "VAP" or "GPS", since each
// alternative must equal the whole field.
bool field_matches(std::string_view field, std::string_view match) {
    const bool negated = match.starts_with('!');
    if (negated) match.remove_prefix(1);
    bool found = false;
    // Walks the alternatives until one equals the field or the last has been tried. An empty match
    // text is one empty alternative, which only an empty field equals.
    for (std::size_t start = 0; !found;) {
        const std::size_t bar = match.find('|', start);
        found = field == match.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    // A negation never takes an empty field: "!NONE" is false for "" and for "NONE", and true for
    // "HDG". A blank mode column therefore reads as off.
    return negated ? !field.empty() && !found : found;
}

// Each token once, by precedence: the aircraft model's engines, another
// type's translated readings, derived values, the log's columns, the held
// values, the model's constants; then mapped columns this log leaves empty
// for tokens nothing else gives.
std::vector<MappingLine> mapping_report(Format format, const Recording* recording) {
    // A corvane recording carries tokens as its columns, so its report is built by the corvane
    // reader.
    if (format == Format::corvane) return corvane_mapping_report(recording);
    std::vector<MappingLine> lines;
    // The tokens already reported. add keeps the first origin seen for a token, so the order of
    // the loops below sets the precedence.
    std::set<int> done;
    // Appends one line per token, moving the detail text into it.
    auto add = [&](int token, MappingLine::Origin origin, std::string detail) {
        // insert's second member is false for a token already present, and the later line is then
        // dropped.
        if (!done.insert(token).second) return;
        lines.push_back({token, origin, std::move(detail)});
    };
    // With a recording, what it holds: a channel with samples, or a value
    // computed from its clock.
    auto given = [&](int token) {
        // Without a recording the report is a plan, and every derived and mapped token counts as
        // given.
        if (recording == nullptr) return true;
        const Recording::Channel* channel = recording->channel(token);
        // A channel counts only when it has at least one sample. A token without a channel counts
        // when the recording yields a value for it at time 0, as tokens computed from its clock
        // do.
        return channel != nullptr ? !channel->times.empty() : recording->value_at(token, 0).has_value();
    };
    // A mapped column the log leaves empty reads as present once the model
    // has filled its channel, so the model's tokens come first.
    const std::vector<Recording::ModelToken> modelled =
        recording != nullptr ? recording->model_tokens : planned_model_tokens(format, nullptr);
    // Without a recording, the tokens the model is planned to supply for this format are listed in
    // place of the recording's own list.
    for (const Recording::ModelToken& row : modelled) add(row.token, MappingLine::Origin::model, row.detail);
    // Only a recording carries translated readings, so the planned report has none.
    if (recording != nullptr)
        for (const Recording::ModelToken& row : recording->translated_tokens)
            add(row.token, MappingLine::Origin::translated, row.detail);
    // Derived rows come before the log's own columns. A token both derived and mapped therefore
    // reports as derived, as 848 does on the G1000 over its HSIS column.
    for (const DerivedToken& row : derived_tokens(format))
        if (given(row.token))
            add(row.token, MappingLine::Origin::derived,
                "from " + std::string(row.from) + ": " + std::string(row.note));
    // The log's columns, for tokens not yet claimed. When several rows feed one token, only the
    // first in table order is reported.
    for (const ColumnMapping& row : mapping_table(format))
        if (row.token >= 0 && given(row.token))  // below 0: an input, not a token
            add(row.token, MappingLine::Origin::log, std::string(row.column) + ", " + std::string(row.note));
    // The held values come next, for tokens no source above claimed. With a G1000 recording whose
    // IAS column is empty, token 61 reads "0 (indicated airspeed, kt): 000, at rest; column IAS is
    // empty or absent in this log".
    for (const TokenDefault& row : token_defaults()) {
        char value[32];
        std::snprintf(value, sizeof value, "%g", row.value);
        std::string detail = std::string(value) + " (" + std::string(row.role) + "): " + std::string(row.shows);
        for (const ColumnMapping& mapped : mapping_table(format))
            if (mapped.token == row.token) {
                // Only the first table row that maps this token is named, because the loop stops
                // there.
                detail += "; column " + std::string(mapped.column) + " is empty or absent in this log";
                break;
            }
        add(row.token, MappingLine::Origin::default_value, std::move(detail));
    }
    // The model's constant tokens, for any token that neither the sources above nor the defaults
    // have claimed.
    for (const sim::ConstantToken& held : sim::Model::constant_tokens()) {
        // An id of 0 never reaches the report.
        if (held.id == 0) continue;
        char value[32];
        std::snprintf(value, sizeof value, "%g", held.value);
        add(held.id, MappingLine::Origin::model,
            std::string(value) + ", held as the aircraft model holds it: " + std::string(held.reason));
    }
    // Last come the mapped tokens with no source and no default. They are still listed, as 0 with
    // their column named.
    for (const ColumnMapping& row : mapping_table(format))
        if (row.token >= 0)
            add(row.token, MappingLine::Origin::default_value,
                "0 (column " + std::string(row.column) + " is empty or absent in this log)");
    // Groups the lines by origin, in the order MappingLine::Origin declares its values, and by
    // token within each origin. Each token appears once, so no two lines share a key.
    std::ranges::stable_sort(lines, [](const MappingLine& a, const MappingLine& b) {
        return std::tie(a.origin, a.token) < std::tie(b.origin, b.token);
    });
    return lines;
}

// The report as text: a first line naming the format, then one line per token in mapping_report's
// order.
std::string format_mapping_report(Format format, const Recording* recording) {
    std::string out = "format " + std::string(format_name(format)) + "\n";
    for (const MappingLine& line : mapping_report(format, recording)) {
        // Indexed by the origin's numeric value, so these five names must follow the order of
        // MappingLine::Origin's values.
        constexpr const char* origins[] = {"log", "derived", "translated", "model", "held"};
        char head[32];
        // The token is right-aligned in four columns and the origin left-aligned in ten: token 61
        // from the log gives "  61  log        " before its detail.
        std::snprintf(head, sizeof head, "%4d  %-10s ", line.token, origins[static_cast<int>(line.origin)]);
        out += head + line.detail + "\n";
    }
    // Only a corvane report with a recording gets extra notes. A planned corvane report lists its
    // lines alone.
    if (format == Format::corvane && recording != nullptr) out += corvane_mapping_notes(*recording);
    return out;
}

}  // namespace corvane::replay

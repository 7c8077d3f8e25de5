// The physical range of every token a source writes, in the token's units:
// what a reading of that quantity can be on any aircraft this panel shows,
// with room for a real log's noise (an airspeed of -1 kt at rest, a flap of
// 42 degrees, a pitch of 85 degrees in a simulator's crash). A reader
// refuses a number from outside that is beyond it once scaled (a log cell, a
// datagram field), and the aircraft model never writes one; within it every
// gauge's arithmetic stays finite. An angle may lie a turn either side of
// 0..360 (sources wrap it).
//
// Standard library only, like the source interface: the model, the replay
// readers and the FlightGear link all include it.
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

namespace host {

struct TokenRange {
    int token;
    double low, high;
    std::string_view quantity;  // what it is, in which units
};

namespace token_range_detail {
constexpr double full = 16384;            // levers, gear, spoilers: 0 to 16384
constexpr double handle_per_deg = 409.6;  // the flap handle
constexpr double psf_per_psi = 144;
constexpr double angle_low = -360, angle_high = 720;

inline constexpr TokenRange rows[] = {
    {0, 0, 1, "no token (an empty table row)"},
    {1, 0, 1e12, "time base, ticks of 1/18 s"},
    {3, 0, 23, "local hours"},
    {4, 0, 59, "local minutes"},
    {5, 0, 60, "seconds (60: a leap second)"},
    {6, 0, 23, "UTC hours"},
    {7, 0, 59, "UTC minutes"},
    {20, 0, 1, "ADF received, 0/1"},
    {22, 0, 1, "read by no rule"},
    {31, 0, 500, "NAV 1 DME distance, nm"},
    {32, 0, 2000, "NAV 1 DME speed, kt"},
    {35, 0, 500, "NAV 2 DME distance, nm"},
    {36, 0, 2000, "NAV 2 DME speed, kt"},
    {39, angle_low, angle_high, "ADF bearing, deg"},
    {40, -127, 127, "course deviation, +-127 full scale"},
    {41, -127, 127, "glideslope deviation, +-127 full scale"},
    {44, 0, 1, "glideslope received, 0/1"},
    {49, 0, 1, "NAV 1 received, 0/1"},
    {50, 0, 1, "read by no rule"},
    {58, 0, 1, "NAV 2 received, 0/1"},
    {59, angle_low, angle_high, "NAV 2 bearing, deg"},
    {60, 0, 1, "on the ground or water, 0/1"},
    {61, -100, 1000, "indicated airspeed, kt"},
    {63, 0, 1000 * 128, "maximum allowed airspeed, kt x 128"},
    {64, -0.1 * 20480, 5 * 20480, "Mach x 20480"},
    {67, 0, 1, "stall warning, 0/1"},
    {68, 0, 1, "overspeed warning, 0/1"},
    {69, -127, 127, "sideslip ball, +-127 full scale"},
    {74, -10000, 100000, "indicated altitude, ft"},
    {75, 800, 1100, "altimeter setting, mb"},
    {76, 23.6, 32.5, "altimeter setting, inHg"},
    {78, -90, 90, "pitch, deg"},
    {80, -180, 180, "bank, deg"},
    {84, angle_low, angle_high, "heading, deg"},
    {86, 0, 1, "read by no rule"},
    {103, 0, 1, "autopilot master, 0/1"},
    {104, 0, 1, "wing leveller, 0/1"},
    {105, 0, 1, "NAV mode, 0/1"},
    {106, 0, 1, "heading mode, 0/1"},
    {107, angle_low, angle_high, "selected heading, deg"},
    {108, 0, 1, "altitude mode, 0/1"},
    {109, -10000, 100000, "selected altitude, ft"},
    {112, 0, 1, "approach mode, 0/1"},
    {113, 0, 1, "back-course mode, 0/1"},
    {114, 0, 1, "yaw damper, 0/1"},
    {115, 0, 1, "airspeed hold, 0/1"},
    {116, 0, 1000, "selected airspeed, kt"},
    {117, 0, 1, "Mach hold, 0/1"},
    {118, 0, 5, "selected Mach"},
    {119, 0, 1, "read by no rule"},
    {120, -20000, 20000, "selected vertical speed, ft/min"},
    {123, 0, 1, "read by no rule"},
    {128, -full / 4, full, "engine 1 throttle lever, -4096 to 16384"},
    {163, -full / 4, full, "engine 2 throttle lever, -4096 to 16384"},
    {275, 0, 1, "read by no rule"},
    {303, -10, 10000, "right tank, gal"},
    {304, -10, 10000, "left tank, gal"},
    {305, -10, 10000, "centre tank, gal"},
    {322, 0, 32767, "brakes, 0 to 32767"},
    {323, 0, 32767, "parking brake, 0 or 32767"},
    {325, 0, full, "spoiler handle, 0 to 16384"},
    {326, 0, full, "left spoiler, 0 to 16384"},
    {327, 0, full, "right spoiler, 0 to 16384"},
    {328, 0, 90 * handle_per_deg, "flap handle, 409.6 a degree"},
    {329, 0, 1, "read by no rule"},
    {331, 0, full, "gear lever, 0 up to 16384 down"},
    {332, 0, full, "nose gear, 0 up to 16384 down"},
    {333, 0, full, "left gear, 0 up to 16384 down"},
    {334, 0, full, "right gear, 0 up to 16384 down"},
    {343, 0, 400, "wind speed, kt"},
    {344, angle_low, angle_high, "wind direction, deg"},
    {349, -32767, 32767, "angle of attack, 32767 x (1 - fraction of the stall angle)"},
    {350, -1, 1, "total air temperature / 256, deg C"},
    {351, -20 * 624, 20 * 624, "vertical acceleration, g x 624"},
    {354, 0, 3, "marker beacon, 0 to 3"},
    {378, 0, 1, "vacuum failure, 0/1"},
    {382, 0, 1, "low-voltage flag, 0/1"},
    {556, -1000, 1000, "vertical speed, ft/s"},
    {561, 0, 2000, "engine 1 oil temperature, deg R"},
    {562, -15 * psf_per_psi, 500 * psf_per_psi, "engine 1 oil pressure, lb/ft2"},
    {563, 0, 1, "engine 1 starter, 0/1"},
    {564, 0, 1, "engine 1 failure, 0/1"},
    {566, 0, 1, "generator 1 online, 0/1"},
    {567, 0, 4000, "engine 1 EGT, deg R"},
    {571, 0, 2000, "engine 2 oil temperature, deg R"},
    {572, -15 * psf_per_psi, 500 * psf_per_psi, "engine 2 oil pressure, lb/ft2"},
    {573, 0, 1, "engine 2 starter, 0/1"},
    {574, 0, 1, "engine 2 failure, 0/1"},
    {576, 0, 1, "generator 2 online, 0/1"},
    {577, 0, 4000, "engine 2 EGT, deg R"},
    {614, -1000, 40000, "radio height, m"},
    {626, 0, 200, "engine 1 N1, %"},
    {627, 0, 200, "engine 1 N2, %"},
    {631, 0, 4000, "engine 1 ITT, deg R"},
    {638, 0, 20000, "engine 1 fuel flow, lb/h"},
    {641, 0, 1, "engine 1 reverser deployed, 0 to 1"},
    {645, 0, 200, "engine 2 N1, %"},
    {646, 0, 200, "engine 2 N2, %"},
    {650, 0, 4000, "engine 2 ITT, deg R"},
    {657, 0, 20000, "engine 2 fuel flow, lb/h"},
    {660, 0, 1, "engine 2 reverser deployed, 0 to 1"},
    {732, 0, 5000 * psf_per_psi, "hydraulic pressure, engine 1 pump, lb/ft2"},
    {734, 0, 5000 * psf_per_psi, "hydraulic pressure, engine 2 pump, lb/ft2"},
    {745, 0, 31, "day of the month (0: no date)"},
    {746, 0, 12, "month (0: no date)"},
    {747, 0, 9999, "year (0: no date)"},
    {751, -1000, 1000, "battery current, A"},
    {752, 0, 100, "battery voltage, V"},
    {761, 0, 100, "generator 1 voltage, V"},
    {762, -1000, 1000, "generator 1 current, A"},
    {763, 0, 100, "generator 2 voltage, V"},
    {764, -1000, 1000, "generator 2 current, A"},
    {769, 0, 1, "panel power, 0/1"},
    {773, 0, 1, "avionics power, 0/1"},
    {783, -1.5708, 1.5708, "elevator trim, rad"},
    {785, -1.5708, 1.5708, "aileron trim, rad"},
    {787, -1.5708, 1.5708, "rudder trim, rad"},
    {791, -1000, 200000, "total fuel, lb"},
    {792, 0, 1, "flight director, 0/1"},
    {793, -1000, 1000, "flight-director pitch command, ladder units"},
    {794, -360, 360, "flight-director bank command, deg"},
    {800, -100, 100, "outside air temperature, deg C"},
    {824, 0, 1, "hydraulic system sound, 0/1"},
    {832, 0, 1000, "ground speed, m/s"},
    {834, 0, 1, "read by no rule"},
    {835, 0, 2e7, "GPS distance to the active waypoint, m"},
    {836, 0, 6.2832, "GPS ground track, rad"},
    {837, -2e7, 2e7, "GPS cross-track deviation, m"},
    {848, 0, 1, "GPS drives navigation, 0/1"},
    {854, angle_low, angle_high, "selected course, deg"},
    {868, 0, 1, "cabin door open, 0/1"},
    {887, 0, 1, "engine 1 fire, 0/1"},
    {888, 0, 1, "engine 2 fire, 0/1"},
    {903, 0, 1, "water rudder, 0/1"},
    {907, -10, 90, "flap angle, deg"},
};
}  // namespace token_range_detail

inline constexpr auto& token_ranges = token_range_detail::rows;
static_assert(std::size(token_ranges) == 135);
static_assert(std::ranges::is_sorted(token_ranges, {}, &TokenRange::token), "one row per token, in token order");
static_assert(std::ranges::adjacent_find(token_ranges, {}, &TokenRange::token) == std::end(token_ranges));

// Whether a token has its range (in constant expressions too, where a
// sanitizing compiler will not compare the pointer below with null).
constexpr bool has_token_range(int token) {
    for (const TokenRange& row : token_ranges)
        if (row.token == token) return true;
    return false;
}

// The range of a token; nullptr for one no source writes.
constexpr const TokenRange* token_range(int token) {
    auto row = std::ranges::lower_bound(token_ranges, token, {}, &TokenRange::token);
    return row != std::end(token_ranges) && row->token == token ? &*row : nullptr;
}

// A value a source may write for the token: finite and within its range.
// (NaN fails every comparison, infinities the range.)
constexpr bool within_range(const TokenRange& range, double value) { return value >= range.low && value <= range.high; }

}  // namespace host

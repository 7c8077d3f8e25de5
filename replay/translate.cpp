// Readings of another aircraft type in this panel's limits.
//
// A G1000 log of a piston single records its oil in the piston's ranges and
// its fuel in two wing tanks; this panel is a twin turbine with three tanks
// and its own limits: the annunciator lights OIL TEMP outside 20..60 deg C,
// OIL PRESS outside 20..66 psi and FUEL LOW below 50 gal in any tank. Each
// reading goes through a piecewise-linear map whose knots pair the piston's
// limits and normal range with the turbine's, so the piston's normal flight
// shows a normal panel and a caption lights only where the piston passed
// its own limit.
#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "replay/replay.hpp"

namespace corvane::replay {
namespace {

constexpr int oil_temperature = 561, oil_pressure = 562, left_tank = 304, centre_tank = 305, right_tank = 303,
              airspeed_limit = 63;

// One point of a map: a piston reading and what the panel shows for it.
struct Knot {
    double piston, panel;
};

// A map from the piston's units (deg F, psi, gal) to the panel's (deg C,
// psi, gal), by rising piston value. Below the first knot the panel holds
// the first knot's value when the piston has no limit there (cold oil,
// an empty tank); else the first stretch goes on. Above the last knot, the
// same with a full tank and a red line.
struct PistonMap {
    std::span<const Knot> knots;
    bool held_below, held_above;

    double operator()(double value) const {
        if (value <= knots.front().piston && (held_below || knots.size() < 2)) return knots.front().panel;
        if (value >= knots.back().piston && (held_above || knots.size() < 2)) return knots.back().panel;
        std::size_t i = 1;
        while (i + 1 < knots.size() && value > knots[i].piston) ++i;
        const Knot& a = knots[i - 1];
        const Knot& b = knots[i];
        return a.panel + (value - a.piston) * (b.panel - a.panel) / (b.piston - a.piston);
    }
};

// The piston's limits, as the Cirrus SR22T's G1000 shows them (a
// Continental TSIO-550): oil temperature green 100..240 deg F with its red
// line at 240 and no lower limit; oil pressure green 30..60 psi, red lines
// at 10 and 100; two tanks of 46 gal usable, low fuel at 14 gal in all.
// The turbine's bands are the annunciator's, with the limits half a unit
// inside so that the piston at its limit stays quiet; its normal oil
// pressure is the aircraft model's, 45 at idle to 62 psi at full power.
constexpr std::array oil_temperature_knots{Knot{100, 20.5}, Knot{240, 59.5}};
constexpr std::array oil_pressure_knots{Knot{0, 0}, Knot{10, 20.5}, Knot{30, 45}, Knot{60, 62}, Knot{100, 65.5}};
constexpr double piston_tank_gal = 46, piston_low_fuel_gal = 7, panel_low_fuel_gal = 50;
constexpr double panel_wing_tank_gal = 150, panel_centre_tank_gal = 100;
constexpr std::array wing_tank_knots{Knot{0, 0}, Knot{piston_low_fuel_gal, panel_low_fuel_gal},
                                     Knot{piston_tank_gal, panel_wing_tank_gal}};
constexpr std::array centre_tank_knots{Knot{0, 0}, Knot{piston_low_fuel_gal, panel_low_fuel_gal},
                                       Knot{piston_tank_gal, panel_centre_tank_gal}};
constexpr double piston_never_exceed_kt = 205;

// The panel's own conversions (what its gauges compute back): degrees
// Celsius = (token - 459.7 - 32) x 0.5556, psi = token x 0.00694.
double rankine_from_celsius(double celsius) { return celsius / 0.5556 + 32 + 459.7; }
double fahrenheit_from_rankine(double rankine) { return rankine - 459.7; }
constexpr double psi_per_psf = 0.00694, psf_per_psi_logged = 144;

// One translated reading: its token, the map, and the token's units on both sides.
struct Translation {
    int token;
    PistonMap map;
    double (*to_piston)(double token);  // the log's token value to the piston's units
    double (*to_panel)(double shown);   // the panel's shown value to its token
    std::string_view how;               // for the mapping report
};

double same(double value) { return value; }
double psi_from_logged_psf(double psf) { return psf / psf_per_psi_logged; }
double psf_from_psi(double psi) { return psi / psi_per_psf; }

const std::array translations{
    Translation{oil_temperature,
                {oil_temperature_knots, true, false},
                fahrenheit_from_rankine,
                rankine_from_celsius,
                "E1 OilT: the piston's normal 100..240 deg F onto the turbine's band, 20.5..59.5 deg C; colder "
                "held at 20.5 (a piston has no low limit), hotter on the same slope, so OIL TEMP lights only past "
                "the piston's red line"},
    Translation{oil_pressure,
                {oil_pressure_knots, false, false},
                psi_from_logged_psf,
                psf_from_psi,
                "E1 OilP: the piston's red lines 10 and 100 psi onto 20.5 and 65.5, its normal 30..60 onto the "
                "turbine's 45..62, 0 onto 0, so OIL PRESS lights only past the piston's limits"},
    Translation{left_tank,
                {wing_tank_knots, true, true},
                same,
                same,
                "FQtyL: the piston's 46 gal tank onto the panel's 150 gal wing tank, its low fuel (7 gal a side, 14 "
                "in all) onto 50 gal, so FUEL LOW lights only when the recorded fuel is low"},
    Translation{right_tank, {wing_tank_knots, true, true}, same, same, "FQtyR: as the left tank"},
};

// A G1000 log of a piston: an engine speed, and no gas generator speed or
// turbine temperature.
bool is_piston_single(const Recording& recording) {
    return recording.format == Format::g1000 && recording.gives(input::engine1_rpm) && !recording.gives(626) &&
           !recording.gives(631) && !recording.gives(input::engine2_rpm);
}

}  // namespace

void translate_other_type(Recording& recording) {
    if (!is_piston_single(recording)) return;
    // The centre tank, which the piston does not have, at the share of the
    // wing tanks' mean, so that all three read alike and FUEL LOW means the
    // same for each; taken from the logged gallons before they are moved.
    if (recording.gives(left_tank) && recording.gives(right_tank) && !recording.gives(centre_tank)) {
        recording.put_channel(recording.combined(centre_tank, left_tank, right_tank, [](double left, double right) {
            return PistonMap{centre_tank_knots, true, true}((left + right) / 2);
        }));
        recording.translated_tokens.push_back(
            {centre_tank,
             "FQtyL, FQtyR: the panel's 100 gal centre tank, which the piston lacks, at the share of the two "
             "tanks' mean (7 gal a side onto 50 gal)"});
    }
    for (const Translation& translation : translations) {
        if (!recording.gives(translation.token)) continue;
        Recording::Channel moved = *recording.channel(translation.token);
        for (double& value : moved.values) value = translation.to_panel(translation.map(translation.to_piston(value)));
        recording.put_channel(std::move(moved));
        recording.translated_tokens.push_back({translation.token, std::string(translation.how)});
    }
    // The piston's own airspeed limit: the panel's VLE would stand for a
    // fixed gear that has none.
    char how[160];
    std::snprintf(how, sizeof how,
                  "the piston's never-exceed speed, %g kt x 128 (its fixed gear has no gear-down limit)",
                  piston_never_exceed_kt);
    recording.put_channel({airspeed_limit,
                           Blend::step,
                           {0, recording.duration()},
                           {piston_never_exceed_kt * 128, piston_never_exceed_kt * 128}});
    recording.translated_tokens.push_back({airspeed_limit, how});
    std::ranges::sort(recording.translated_tokens, {}, &Recording::ModelToken::token);
}

}  // namespace corvane::replay

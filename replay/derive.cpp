// Values a log does not record but physics or the aircraft's own logic gives
// from what it records (derived_tokens lists them with how).
//
// Sections: channels and their physical ranges; air data; ground velocity
// and wind; navigation; the autopilot's selections and the flight director;
// radio height; angle of attack, airspeed limit and gear lever; the entry
// point.
//
// Each derivation runs only where the log does not record the token itself,
// samples at the rows of the column that drives it, and reads the other
// columns there as the recording blends them.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "replay/replay.hpp"
#include "sim/model.hpp"

namespace corvane::replay {
namespace {

constexpr double knot_ms = 1852.0 / 3600;
constexpr double foot_m = 0.3048;
constexpr double nm_m = 1852;
constexpr double earth_radius_m = 6371000;
constexpr double deg = std::numbers::pi / 180;
constexpr double gear_down = 16384;

// ---- Channels and their physical ranges --------------------------------------

// The range a derived token can physically take; a derived value outside it,
// or not finite, is left out (its neighbours bridge it) and counted.
struct PhysicalRange {
    int token;
    double low, high;
    std::string_view what;
};
constexpr std::array physical_ranges{
    PhysicalRange{64, 0, 20480, "Mach 0 to 1"},
    PhysicalRange{350, -100.0 / 256, 100.0 / 256, "total air temperature -100 to 100 deg C"},
    PhysicalRange{800, -90, 60, "outside air temperature -90 to 60 deg C"},
    PhysicalRange{input::true_airspeed, 0, 600, "true airspeed 0 to 600 kt"},
    PhysicalRange{832, 0, 300, "ground speed 0 to 300 m/s"},
    PhysicalRange{input::ground_track, 0, 360, "track 0 to 360 deg"},
    PhysicalRange{836, -1e4, 1e4, "track within 10000 rad unwrapped"},
    PhysicalRange{343, 0, 250, "wind 0 to 250 kt"},
    PhysicalRange{344, 0, 360, "wind direction 0 to 360 deg"},
    PhysicalRange{835, 0, 2.1e7, "GPS distance 0 to 21000 km"},
    PhysicalRange{837, -2.1e7, 2.1e7, "cross-track within 21000 km"},
    PhysicalRange{848, 0, 1, "navigation source 0 or 1"},
    PhysicalRange{107, 0, 360, "selected heading 0 to 360 deg"},
    PhysicalRange{109, -2000, 60000, "selected altitude -2000 to 60000 ft"},
    PhysicalRange{116, 0, 500, "selected airspeed 0 to 500 kt"},
    PhysicalRange{120, -10000, 10000, "selected vertical speed within 10000 fpm"},
    PhysicalRange{793, -500, 500, "flight director pitch within 500 units"},
    PhysicalRange{794, -180, 180, "flight director bank within 180 deg"},
    PhysicalRange{614, 0, 20000, "radio height 0 to 20 km"},
    PhysicalRange{349, 32767 * (1 - 1.2), 32767, "angle of attack 0 to 1.2 of the stall angle"},
    PhysicalRange{63, 0, 1000 * 128, "airspeed limit 0 to 1000 kt"},
    PhysicalRange{331, 0, gear_down, "gear lever 0 to 16384"},
};

const PhysicalRange* range_of(int token) {
    for (const PhysicalRange& range : physical_ranges)
        if (range.token == token) return &range;
    return nullptr;
}

// Samples of one derived token, checked as they are taken.
struct Samples {
    std::vector<double> times, values;
    void push(double t, double value) {
        times.push_back(t);
        values.push_back(value);
    }
};

class Deriver {
public:
    explicit Deriver(Recording& recording) : recording_(recording) {}

    bool has(int token) const { return recording_.gives(token); }
    std::optional<double> at(int token, double t) const { return recording_.value_at(token, t); }
    // The rows of a column (a copy: adding channels moves them).
    std::vector<double> rows(int token) const {
        const Recording::Channel* channel = recording_.channel(token);
        return channel != nullptr ? channel->times : std::vector<double>{};
    }
    double duration() const { return recording_.duration(); }

    // Adds (or replaces) a token's channel: each sample that is not finite or
    // lies outside the token's physical range is left out and counted.
    void put(int token, Blend blend, const Samples& samples) {
        Recording::Channel channel{token, blend, {}, {}};
        const PhysicalRange* range = range_of(token);
        for (std::size_t i = 0; i < samples.times.size(); ++i) {
            const double value = samples.values[i];
            if (!std::isfinite(value) || (range != nullptr && (value < range->low || value > range->high))) {
                ++dropped_[token];
                continue;
            }
            channel.times.push_back(samples.times[i]);
            channel.values.push_back(value);
        }
        if (!channel.times.empty()) recording_.put_channel(std::move(channel));
    }

    void report() {
        for (const auto& [token, count] : dropped_) {
            const PhysicalRange* range = range_of(token);
            recording_.warnings.push_back(recording_.source + ": " + std::to_string(count) +
                                          " derived values of token " + std::to_string(token) + " were not physical (" +
                                          std::string(range != nullptr ? range->what : "not finite") +
                                          ") and are left out");
        }
    }

private:
    Recording& recording_;
    std::map<int, std::size_t> dropped_;
};

double wrap360(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

// ---- Air data ------------------------------------------------------------------

// The standard atmosphere: pressure altitude from the indicated altitude and
// its setting, the pressure ratio at a pressure altitude (troposphere, then
// isothermal), its temperature, and the speed of sound.
constexpr double standard_setting_inhg = 29.9213;
constexpr double sea_level_sound_kt = 661.4786;
constexpr double tropopause_ft = 36089;

double pressure_altitude_ft(double indicated_ft, std::optional<double> setting_inhg) {
    if (!setting_inhg || !(*setting_inhg > 0)) return indicated_ft;
    return indicated_ft + 145442.16 * (1 - std::pow(*setting_inhg / standard_setting_inhg, 0.190263));
}
double pressure_ratio(double pressure_altitude) {
    if (pressure_altitude <= tropopause_ft) return std::pow(1 - 6.8755856e-6 * pressure_altitude, 5.2558797);
    return 0.2233609 * std::exp(-4.806346e-5 * (pressure_altitude - tropopause_ft));
}
double standard_temperature_c(double pressure_altitude) {
    return 15 - 0.0019812 * std::min(pressure_altitude, tropopause_ft);
}
double sound_speed_kt(double temperature_c) { return 38.967854 * std::sqrt(temperature_c + 273.15); }

// Mach from the calibrated airspeed (the indicated one) and the pressure
// altitude: the pitot's impact pressure at that airspeed at sea level, over
// the static pressure there (subsonic).
double mach_number(double airspeed_kt, double pressure_altitude) {
    const double ratio = airspeed_kt / sea_level_sound_kt;
    const double impact_over_sea_level = std::pow(1 + 0.2 * ratio * ratio, 3.5) - 1;
    const double impact_over_static = impact_over_sea_level / pressure_ratio(pressure_altitude);
    return std::sqrt(5 * (std::pow(impact_over_static + 1, 2.0 / 7.0) - 1));
}

// Mach, total air temperature, and, where the log lacks them, the outside air
// temperature (the standard atmosphere's) and the true airspeed.
void air_data(Deriver& d) {
    if (!d.has(61) || !d.has(74)) return;
    const bool oat_logged = d.has(800), tas_logged = d.has(input::true_airspeed);
    Samples mach, tat, oat, tas;
    for (double t : d.rows(61)) {
        const std::optional<double> airspeed = d.at(61, t), altitude = d.at(74, t), logged_oat = d.at(800, t);
        if (!airspeed || !altitude || (oat_logged && !logged_oat)) continue;
        const double pressure_altitude = pressure_altitude_ft(*altitude, d.at(76, t));
        const double outside = oat_logged ? *logged_oat : standard_temperature_c(pressure_altitude);
        const double m = mach_number(std::max(*airspeed, 0.0), pressure_altitude);
        mach.push(t, m * 20480);
        tat.push(t, ((outside + 273.15) * (1 + 0.2 * m * m) - 273.15) / 256);
        oat.push(t, outside);
        tas.push(t, m * sound_speed_kt(outside));
    }
    if (!d.has(64)) d.put(64, Blend::linear, mach);
    if (!d.has(350)) d.put(350, Blend::linear, tat);
    if (!oat_logged) d.put(800, Blend::linear, oat);
    if (!tas_logged) d.put(input::true_airspeed, Blend::linear, tas);
}

// ---- Ground velocity and wind ----------------------------------------------------

// Ground speed and track from the positions, over about a second around each
// row; the track as the heading is (magnetic, by the log's two headings).
void ground_velocity(Deriver& d) {
    if (d.has(832) || !d.has(input::latitude) || !d.has(input::longitude)) return;
    const std::vector<double> t = d.rows(input::latitude);
    Samples speed, track;
    std::size_t low = 0, high = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        while (t[low] < t[i] - 0.5) ++low;
        while (high + 1 < t.size() && t[high + 1] <= t[i] + 0.5) ++high;
        if (t[high] <= t[low]) continue;
        const std::optional<double> lat0 = d.at(input::latitude, t[low]), lat1 = d.at(input::latitude, t[high]),
                                    lon0 = d.at(input::longitude, t[low]), lon1 = d.at(input::longitude, t[high]);
        if (!lat0 || !lat1 || !lon0 || !lon1) continue;
        const double north = (*lat1 - *lat0) * deg * earth_radius_m;
        const double east =
            std::remainder(*lon1 - *lon0, 360.0) * deg * earth_radius_m * std::cos((*lat0 + *lat1) / 2 * deg);
        const double seconds = t[high] - t[low];
        const double ground_speed = std::hypot(north, east) / seconds;
        speed.push(t[i], ground_speed);
        if (ground_speed < 1) continue;  // standing: no track
        double variation = 0;            // true less magnetic
        if (const std::optional<double> heading_true = d.at(input::heading_true, t[i]))
            if (const std::optional<double> heading = d.at(84, t[i]))
                variation = std::remainder(*heading_true - *heading, 360.0);
        track.push(t[i], wrap360(std::atan2(east, north) / deg - variation));
    }
    d.put(832, Blend::linear, speed);
    if (!d.has(input::ground_track)) d.put(input::ground_track, Blend::angle, track);
}

// The GPS ground track in radians, unwrapped so that blending between rows
// turns the pointer the short way.
void track_radians(Deriver& d) {
    if (d.has(836) || !d.has(input::ground_track)) return;
    Samples track;
    double previous = NAN;
    for (double t : d.rows(input::ground_track)) {
        const std::optional<double> degrees = d.at(input::ground_track, t);
        if (!degrees) continue;
        previous = std::isnan(previous) ? *degrees : previous + std::remainder(*degrees - previous, 360.0);
        track.push(t, previous * deg);
    }
    d.put(836, Blend::linear, track);
}

// The wind: the ground velocity less the air velocity (the true airspeed
// along the flight path's horizontal, on the heading), both in the heading's
// reference, taken in steady flight (bank within 15 deg, flight path within
// 10 deg, above 30 kt) and averaged over 40 s around each row.
constexpr double wind_half_window_s = 20;

void wind(Deriver& d) {
    if (d.has(343) || d.has(344) || !d.has(input::true_airspeed) || !d.has(832) || !d.has(input::ground_track) ||
        !d.has(84))
        return;
    struct Vector {
        double t, east, north;
    };
    std::vector<Vector> steady;
    const std::vector<double> rows = d.rows(input::ground_track);
    for (double t : rows) {
        const std::optional<double> tas = d.at(input::true_airspeed, t), heading = d.at(84, t), ground = d.at(832, t),
                                    track = d.at(input::ground_track, t);
        if (!tas || !heading || !ground || !track || *tas < 30) continue;
        const double air_ms = *tas * knot_ms;
        const double climb = std::asin(std::clamp(d.at(556, t).value_or(0) * foot_m / air_ms, -1.0, 1.0));
        if (std::abs(d.at(80, t).value_or(0)) > 15 || std::abs(climb) > 10 * deg) continue;
        const double horizontal = air_ms * std::cos(climb);
        steady.push_back({t, *ground * std::sin(*track * deg) - horizontal * std::sin(*heading * deg),
                          *ground * std::cos(*track * deg) - horizontal * std::cos(*heading * deg)});
    }
    Samples speed, from;
    std::size_t low = 0, high = 0;
    double east = 0, north = 0;
    for (double t : rows) {
        while (high < steady.size() && steady[high].t <= t + wind_half_window_s) {
            east += steady[high].east, north += steady[high].north;
            ++high;
        }
        while (low < high && steady[low].t < t - wind_half_window_s) {
            east -= steady[low].east, north -= steady[low].north;
            ++low;
        }
        const std::size_t count = high - low;
        if (count < 3) continue;
        const double mean_east = east / static_cast<double>(count), mean_north = north / static_cast<double>(count);
        speed.push(t, std::hypot(mean_east, mean_north) / knot_ms);
        from.push(t, wrap360(std::atan2(-mean_east, -mean_north) / deg));
    }
    d.put(343, Blend::linear, speed);
    d.put(344, Blend::angle, from);
}

// ---- Navigation ------------------------------------------------------------------

// The G1000's CDI full scales (approach, terminal, en route, oceanic), nm.
constexpr std::array cdi_scales_nm{0.3, 1.0, 2.0, 5.0};

// Cross-track, nm, + course to the right, from the distance and bearing to
// the waypoint and the course through it.
std::optional<double> geometric_cross_track(const Deriver& d, double t) {
    const std::optional<double> distance = d.at(input::waypoint_distance, t),
                                bearing = d.at(input::waypoint_bearing, t), course = d.at(854, t);
    if (!distance || !bearing || !course) return std::nullopt;
    return *distance * std::sin((*bearing - *course) * deg);
}

// The GPS distance; the cross-track as the CDI shows it times the full scale
// that the geometry shows where the deflection is large enough to tell it
// (the nearest such row's), else the geometry's own; and the navigation
// source GPS only while the GPS has a waypoint.
void navigation(Deriver& d) {
    if (!d.has(input::waypoint_distance)) {
        if (d.has(848)) {  // a GPS without a waypoint gives no navigation
            Samples none;
            for (double t : d.rows(848)) none.push(t, 0);
            d.put(848, Blend::step, none);
        }
        return;
    }
    if (!d.has(835)) {
        // A jump no aircraft flies between two rows is a new waypoint: its
        // distance starts at its row instead of blending from the last one.
        Samples distance;
        for (double t : d.rows(input::waypoint_distance)) {
            const std::optional<double> nm = d.at(input::waypoint_distance, t);
            if (!nm) continue;
            if (!distance.times.empty()) {
                const double last_t = distance.times.back(), last_m = distance.values.back();
                if (std::abs(*nm * nm_m - last_m) > (0.5 + 0.2 * (t - last_t)) * nm_m && t - last_t > 2e-3)
                    distance.push(t - 1e-3, last_m);
            }
            distance.push(t, *nm * nm_m);
        }
        d.put(835, Blend::linear, distance);
    }
    if (!d.has(837)) {
        Samples cross;
        if (d.has(input::course_deviation)) {
            std::vector<std::pair<double, double>> scales;  // time, full scale in nm
            const std::vector<double> rows = d.rows(input::course_deviation);
            for (double t : rows) {
                const std::optional<double> deflection = d.at(input::course_deviation, t);
                const std::optional<double> offset = geometric_cross_track(d, t);
                if (!deflection || !offset || std::abs(*deflection) < 0.2 || std::abs(*offset) < 0.1) continue;
                const double ratio = *offset / *deflection;
                for (double scale : cdi_scales_nm)
                    if (std::abs(ratio / scale - 1) < 0.25) scales.emplace_back(t, scale);
            }
            std::size_t next = 0;
            for (double t : rows) {
                const std::optional<double> deflection = d.at(input::course_deviation, t);
                if (!deflection) continue;
                while (next + 1 < scales.size() && scales[next + 1].first <= t) ++next;
                std::optional<double> nm;
                if (!scales.empty()) {
                    const auto& nearest =
                        next + 1 < scales.size() && scales[next + 1].first - t < t - scales[next].first
                            ? scales[next + 1]
                            : scales[next];
                    nm = *deflection * nearest.second;
                } else {
                    nm = geometric_cross_track(d, t);
                }
                if (nm) cross.push(t, *nm * nm_m);
            }
        } else {
            for (double t : d.rows(input::waypoint_distance))
                if (const std::optional<double> nm = geometric_cross_track(d, t)) cross.push(t, *nm * nm_m);
        }
        d.put(837, Blend::linear, cross);
    }
    if (d.has(848)) {
        Samples source;
        for (double t : d.rows(848))
            source.push(t, d.at(848, t) == 1.0 && d.at(input::waypoint_distance, t).has_value() ? 1 : 0);
        d.put(848, Blend::step, source);
    }
}

// ---- The autopilot's selections and the flight director ---------------------

// A value the autopilot holds while a recorded mode is on: the selected value
// is what the aircraft steadies on while the mode holds it (where a turn or
// a climb ends), since the mode flies to the selection and keeps it.
struct HeldSelection {
    int mode;                  // 1 while the mode holds the value
    int value;                 // the held token
    double to_selected;        // token value x this = the selection's units
    int selected;              // the selection's token
    double steadiness;         // steady: it stays within this of where it is over the window
    double step;               // the selection moves in these steps
    double snap, snap_within;  // and sits on a multiple of `snap` when within this of it
    bool angle;
    bool kept;  // outside the mode the selection stays where it was (else it reads 0: nothing selected)
};
constexpr double steady_window_s = 8;
constexpr std::array held_selections{
    HeldSelection{106, 84, 1, 107, 2, 1, 0, 0, true, true},
    HeldSelection{108, 74, 1, 109, 40, 10, 100, 30, false, true},
    HeldSelection{115, 61, 1, 116, 3, 1, 0, 0, false, true},
    // The panel holds an altitude with a vertical speed of 0: a selected
    // rate shows only while a recorded VS mode flies it.
    HeldSelection{input::vertical_speed_mode, 556, 60, 120, 150, 100, 0, 0, false, false},
};

double as_selected(const HeldSelection& held, double value) {
    double rounded = std::round(value / held.step) * held.step;
    if (held.snap > 0) {
        const double nearest = std::round(value / held.snap) * held.snap;
        if (std::abs(value - nearest) <= held.snap_within) rounded = nearest;
    }
    return held.angle ? wrap360(rounded) : rounded;
}

void held_selection(Deriver& d, const HeldSelection& held) {
    if (d.has(held.selected) || !d.has(held.mode) || !d.has(held.value)) return;
    struct Row {
        double t;
        bool on;
        std::optional<double> value;
    };
    std::vector<Row> rows;
    for (double t : d.rows(held.mode)) {
        std::optional<double> value = d.at(held.value, t);
        if (value) *value *= held.to_selected;
        rows.push_back({t, d.at(held.mode, t) == 1.0, value});
    }
    auto difference = [&](double a, double b) { return held.angle ? std::remainder(a - b, 360.0) : a - b; };
    // Steady rows: the value stays near over the window, within the mode's stretch.
    std::vector<std::optional<double>> steady(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].on || !rows[i].value) continue;
        double sum = 0, count = 0;
        bool held_on = true;
        std::size_t j = i;
        for (; j < rows.size() && rows[j].t <= rows[i].t + steady_window_s; ++j) {
            if (!rows[j].on || !rows[j].value ||
                std::abs(difference(*rows[j].value, *rows[i].value)) > held.steadiness) {
                held_on = false;
                break;
            }
            sum += difference(*rows[j].value, *rows[i].value), ++count;
        }
        if (held_on && j > i && rows[j - 1].t - rows[i].t >= steady_window_s * 0.75)
            steady[i] = *rows[i].value + sum / count;
    }
    // A run of steady rows holds one value: where it began.
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (steady[i] && steady[i - 1]) steady[i] = steady[i - 1];
    // Each row of a stretch takes the value where the aircraft next steadies
    // in it, or, if it never does, the value at the stretch's end.
    std::vector<std::optional<double>> selection(rows.size());
    double ahead = NAN;  // NaN: none yet in this stretch
    for (std::size_t i = rows.size(); i-- > 0;) {
        if (!rows[i].on) {
            ahead = NAN;
            continue;
        }
        if (steady[i]) {
            ahead = *steady[i];
        } else if (std::isnan(ahead) && rows[i].value) {
            ahead = *rows[i].value;
        }
        if (!std::isnan(ahead)) selection[i] = as_selected(held, ahead);
    }
    // Outside the stretches the selection stays where it was set last (before
    // the first, where it is first seen), or reads 0 where it is not kept.
    std::optional<double> kept;
    for (const std::optional<double>& value : selection)
        if (value && !kept) kept = value;
    if (!kept) return;
    Samples out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (selection[i]) kept = selection[i];
        out.push(rows[i].t, selection[i] || held.kept ? *kept : 0);
    }
    d.put(held.selected, Blend::step, out);
}

// The flight director's commands as the attitude indicator takes them: the
// commanded pitch less the pitch in ladder units, and the commanded bank less
// the bank, left positive; 0 while it is off.
void flight_director(Deriver& d) {
    if (!d.has(792)) return;
    Samples pitch, bank;
    for (double t : d.rows(792)) {
        const bool on = d.at(792, t) == 1.0;
        const std::optional<double> pitch_command = d.at(input::pitch_command, t), pitch_now = d.at(78, t);
        const std::optional<double> bank_command = d.at(input::bank_command, t), bank_now = d.at(80, t);
        pitch.push(t, on && pitch_command && pitch_now ? (*pitch_command - *pitch_now) * 5.2 / 1.11111111111111 : 0);
        bank.push(t, on && bank_command && bank_now ? -*bank_command - *bank_now : 0);
    }
    if (!d.has(793) && d.has(input::pitch_command)) d.put(793, Blend::linear, pitch);
    if (!d.has(794) && d.has(input::bank_command)) d.put(794, Blend::linear, bank);
}

// ---- Radio height ----------------------------------------------------------------

// The radio altimeter reads the height above the ground below; a log without
// terrain gives it only near the ground it stood or rolled on (below 40 kt
// and no faster than 300 ft/min up or down): the altitude above that ground
// within 180 s of it. Elsewhere the height is unknown and the altimeter shows
// its above-range state, SBY.
constexpr double ground_airspeed_kt = 40, ground_climb_fps = 5, ground_window_s = 180;
constexpr double above_range_ft = 2500;

void radio_height(Deriver& d) {
    const int altitude = d.has(input::altitude_msl) ? input::altitude_msl : 74;
    if (d.has(614) || !d.has(altitude) || !d.has(61)) return;
    struct Ground {
        double t, altitude;
    };
    std::vector<Ground> ground;
    const std::vector<double> rows = d.rows(altitude);
    for (double t : rows) {
        const std::optional<double> airspeed = d.at(61, t), here = d.at(altitude, t);
        if (airspeed && here && *airspeed < ground_airspeed_kt &&
            std::abs(d.at(556, t).value_or(0)) <= ground_climb_fps)
            ground.push_back({t, *here});
    }
    Samples height;
    std::size_t next = 0;
    for (double t : rows) {
        const std::optional<double> here = d.at(altitude, t);
        if (!here) continue;
        while (next < ground.size() && ground[next].t < t) ++next;
        const Ground* nearest = nullptr;
        if (next < ground.size()) nearest = &ground[next];
        if (next > 0 && (nearest == nullptr || t - ground[next - 1].t < nearest->t - t)) nearest = &ground[next - 1];
        double feet = above_range_ft;
        if (nearest != nullptr && std::abs(nearest->t - t) <= ground_window_s)
            feet = std::clamp(*here - nearest->altitude, 0.0, above_range_ft);
        height.push(t, feet * foot_m);
    }
    d.put(614, Blend::linear, height);
}

// ---- Angle of attack, airspeed limit and gear lever ------------------------------

// As the aircraft model gives it: the angle of attack's share of the wing's
// stall angle at the flaps, 0 to 1.2, as 32767 x (1 - share); the log's own
// angle where it has one, else the pitch less the flight path angle; at rest
// below 30 kt, where the vane has no air.
void angle_of_attack(Deriver& d) {
    const bool logged = d.has(input::angle_of_attack);
    const int base = logged ? input::angle_of_attack : 78;
    if (d.has(349) || !d.has(base) || (!logged && !d.has(556))) return;
    const int airspeed = d.has(input::true_airspeed) ? input::true_airspeed : 61;
    Samples share;
    for (double t : d.rows(base)) {
        const std::optional<double> speed = d.at(airspeed, t);
        if (!speed) continue;
        double alpha = 0;
        if (*speed >= 30) {
            if (logged) {
                alpha = d.at(input::angle_of_attack, t).value_or(0);
            } else {
                const double climb =
                    std::asin(std::clamp(d.at(556, t).value_or(0) * foot_m / (*speed * knot_ms), -1.0, 1.0));
                alpha = d.at(78, t).value_or(0) - climb / deg;
            }
        }
        const double stall = sim::Model::stall_angle_deg(d.at(907, t).value_or(0));
        share.push(t, 32767 * (1 - std::clamp(alpha / stall, 0.0, 1.2)));
    }
    d.put(349, Blend::linear, share);
}

// The gear lever stands where the legs go: down while they go down or are
// down, up while they go up or are up.
void gear_lever(Deriver& d) {
    const int leg = d.has(333) ? 333 : 332;
    if (d.has(331) || !d.has(leg)) return;
    Samples lever;
    std::optional<double> before;
    double down = 0;
    for (double t : d.rows(leg)) {
        const std::optional<double> position = d.at(leg, t);
        if (!position) continue;
        if (!before) {
            down = *position > gear_down / 2 ? gear_down : 0;
        } else if (*position > *before || *position >= gear_down) {
            down = gear_down;
        } else if (*position < *before || *position <= 0) {
            down = 0;
        }
        before = position;
        lever.push(t, down);
    }
    d.put(331, Blend::step, lever);
}

// The aircraft model's airspeed limit for the recorded flaps and gear; a log
// without gear columns is of a fixed gear (or says nothing of it), so no
// gear-down limit applies.
void airspeed_limit(Deriver& d) {
    if (d.has(63)) return;
    std::vector<double> rows = d.rows(907);
    for (double t : d.rows(331)) rows.push_back(t);
    if (rows.empty()) rows = {0, d.duration()};
    std::ranges::sort(rows);
    const bool gear_recorded = d.has(331);
    Samples limit;
    for (double t : rows) {
        const bool down = gear_recorded && d.at(331, t).value_or(0) > 0;
        limit.push(t, sim::Model::airspeed_limit_kt(d.at(907, t).value_or(0), down) * 128);
    }
    d.put(63, Blend::step, limit);
}

}  // namespace

void derive_from_log(Recording& recording) {
    Deriver d(recording);
    air_data(d);
    ground_velocity(d);
    track_radians(d);
    wind(d);
    navigation(d);
    for (const HeldSelection& held : held_selections) held_selection(d, held);
    flight_director(d);
    radio_height(d);
    angle_of_attack(d);
    gear_lever(d);
    airspeed_limit(d);
    d.report();
}

}  // namespace corvane::replay

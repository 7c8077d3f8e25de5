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
#include <cstdio>
#include <set>
#include <tuple>

#include "replay/corvane_log.hpp"
#include "replay/replay.hpp"
#include "sim/model.hpp"

namespace corvane::replay {
namespace {

constexpr double kt_to_mps = 1.0 / 1.943844;
constexpr double fpm_to_fps = 1.0 / 60.0;
constexpr double psi_to_psf = 144.0;
constexpr double fahrenheit_to_rankine = 459.7;  // offset, with scale 1
constexpr double inhg_to_mb = 33.8639;
constexpr double g_to_token = 624.0;
constexpr double flap_degrees_to_handle = 409.6;
constexpr double gear_full = 16384.0;

using enum Blend;

// Garmin G1000 data log: Garmin signs (roll positive right wing down).
// Turbine columns (NG, ITT, torque) and the second engine's are mapped too:
// a piston single leaves them empty, and their tokens then stay at defaults.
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
    ColumnMapping{"CRS", 854, 1, 0, angle, {}, "deg"},
    ColumnMapping{"HSIS", 848, 1, 0, step, "GPS", "1 when GPS, else 0"},
    ColumnMapping{"AfcsOn", 103, 1, 0, step, nonzero_is_on, "0 off, else 1"},
    ColumnMapping{"RollM", 106, 1, 0, step, "HDG", "1 when HDG, else 0"},
    ColumnMapping{"PitchM", 108, 1, 0, step, "ALT", "1 when ALT, else 0"},
    ColumnMapping{"volt1", 761, 1, 0, linear, {}, "V"},
    ColumnMapping{"amp1", 762, 1, 0, linear, {}, "A"},
    ColumnMapping{"volt2", 763, 1, 0, linear, {}, "V"},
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
    ColumnMapping{"E1 %Pwr", model_input::engine1_power, 1, 0, linear, {}, "fraction of rated power"},
    ColumnMapping{"E1 RPM", model_input::engine1_rpm, 1, 0, linear, {}, "rpm"},
    ColumnMapping{"E2 RPM", model_input::engine2_rpm, 1, 0, linear, {}, "rpm"},
};
static_assert(g1000_table.size() == 35);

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
    ColumnMapping{"General_Eng_RPM_1", model_input::engine1_rpm, 1, 0, linear, {}, "rpm"},
    ColumnMapping{"General_Eng_RPM_2", model_input::engine2_rpm, 1, 0, linear, {}, "rpm"},
};
static_assert(simulator_table.size() == 14);

constexpr std::array g1000_derived{
    DerivedToken{791, "FQtyL, FQtyR", "total fuel, (left + right) gal x 6 = lb"},
    DerivedToken{3, "Lcl Time", "local hours"},
    DerivedToken{4, "Lcl Time", "local minutes"},
    DerivedToken{5, "Lcl Time", "seconds"},
    DerivedToken{6, "Lcl Time, UTCOfst", "UTC hours"},
    DerivedToken{7, "Lcl Time, UTCOfst", "UTC minutes"},
    DerivedToken{745, "Lcl Date", "day"},
    DerivedToken{746, "Lcl Date", "month"},
    DerivedToken{747, "Lcl Date", "year"},
};
static_assert(g1000_derived.size() == 9);

constexpr std::array simulator_derived{
    DerivedToken{556, "Indicated_Altitude, Time", "climb rate over 1 s, ft/s"},
    DerivedToken{3, "ABSOLUTE_TIME, Time", "hours of the simulator's clock"},
    DerivedToken{4, "ABSOLUTE_TIME, Time", "minutes"},
    DerivedToken{5, "ABSOLUTE_TIME, Time", "seconds"},
    DerivedToken{6, "ABSOLUTE_TIME, Time", "hours (the log has no UTC offset)"},
    DerivedToken{7, "ABSOLUTE_TIME, Time", "minutes"},
    DerivedToken{745, "ABSOLUTE_TIME", "day"},
    DerivedToken{746, "ABSOLUTE_TIME", "month"},
    DerivedToken{747, "ABSOLUTE_TIME", "year"},
};
static_assert(simulator_derived.size() == 9);

// Held while the log gives no value: a powered panel at standard pressure,
// gear down (the logged aircraft may have fixed gear), flaps and spoilers up,
// engines and systems at rest unless a model computes them.
constexpr std::array defaults_table{
    TokenDefault{769, 1, "display power", {}},
    TokenDefault{773, 1, "second power source (HSI)", {}},
    TokenDefault{61, 0, "indicated airspeed, kt", {}},
    TokenDefault{74, 0, "indicated altitude, ft", {}},
    TokenDefault{76, 29.92, "barometric setting, inHg", {}},
    TokenDefault{75, 1013.25, "barometric setting, mb", {}},
    TokenDefault{556, 0, "vertical speed, ft/s", "rate of the recorded altitude"},
    TokenDefault{78, 0, "pitch, deg nose up", {}},
    TokenDefault{80, 0, "bank, deg left wing down", {}},
    TokenDefault{84, 0, "heading, deg", {}},
    TokenDefault{832, 0, "ground speed, m/s", "airspeed and wind"},
    TokenDefault{351, 624, "vertical acceleration (1 G x 624)", "pitch and bank rates"},
    TokenDefault{800, 15, "outside air temperature, deg C", "standard atmosphere at the recorded altitude"},
    TokenDefault{626, 0, "engine 1 N1, %", "recorded power or engine speed"},
    TokenDefault{645, 0, "engine 2 N1, %", "recorded power or engine speed"},
    TokenDefault{631, 491.7, "engine 1 ITT, deg R (0 deg C)", "recorded power"},
    TokenDefault{650, 491.7, "engine 2 ITT, deg R (0 deg C)", "recorded power"},
    TokenDefault{638, 0, "engine 1 fuel flow, lb/h", "recorded power"},
    TokenDefault{657, 0, "engine 2 fuel flow, lb/h", "recorded power"},
    TokenDefault{561, 491.7, "engine 1 oil temperature, deg R", "recorded power and time"},
    TokenDefault{567, 491.7, "engine 1 EGT, deg R", "recorded power"},
    TokenDefault{562, 0, "engine 1 oil pressure, lb/ft2", "recorded engine speed"},
    TokenDefault{791, 0, "total fuel, lb", "fuel flow over time"},
    TokenDefault{304, 0, "left tank, gal", "fuel flow over time"},
    TokenDefault{303, 0, "right tank, gal", "fuel flow over time"},
    TokenDefault{907, 0, "flap angle, deg", {}},
    TokenDefault{328, 0, "flap handle, 0..16384", {}},
    TokenDefault{325, 0, "spoiler handle, 0..16384", {}},
    TokenDefault{326, 0, "left spoiler, 0..16384", {}},
    TokenDefault{327, 0, "right spoiler, 0..16384", {}},
    TokenDefault{332, gear_full, "nose gear, 16384 down", {}},
    TokenDefault{333, gear_full, "left gear, 16384 down", {}},
    TokenDefault{334, gear_full, "right gear, 16384 down", {}},
    TokenDefault{343, 0, "wind speed, kt", "airspeed, heading and ground track"},
    TokenDefault{344, 0, "wind direction, deg", "airspeed, heading and ground track"},
    TokenDefault{854, 0, "selected course, deg", {}},
    TokenDefault{761, 28, "generator 1 voltage, V", "engine speed"},
    TokenDefault{762, 0, "generator 1 current, A", "electrical load"},
    TokenDefault{763, 28, "generator 2 voltage, V", "engine speed"},
    TokenDefault{848, 0, "navigation source, 1 GPS", {}},
    TokenDefault{103, 0, "autopilot master", {}},
    TokenDefault{106, 0, "heading hold", {}},
    TokenDefault{108, 0, "altitude hold", {}},
    // Neither log records the autopilot's selections: while a recorded mode
    // is on, the heading and altitude readouts show these zeros.
    TokenDefault{107, 0, "selected heading, deg (not recorded)", "the heading held while heading hold is on"},
    TokenDefault{109, 0, "selected altitude, ft (not recorded)", "the altitude held while altitude hold is on"},
};
static_assert(defaults_table.size() == 45);

}  // namespace

std::string_view format_name(Format format) {
    switch (format) {
    case Format::g1000:
        return "g1000";
    case Format::simulator:
        return "simulator";
    case Format::corvane:
        return "corvane";
    }
    return "g1000";
}

std::optional<Format> format_from_name(std::string_view name) {
    if (name == "g1000") return Format::g1000;
    if (name == "simulator" || name == "sim") return Format::simulator;
    if (name == "corvane") return Format::corvane;
    return std::nullopt;
}

// A recording of this panel maps nothing: its columns are the tokens.
std::span<const ColumnMapping> mapping_table(Format format) {
    if (format == Format::g1000) return g1000_table;
    if (format == Format::simulator) return simulator_table;
    return {};
}

std::span<const DerivedToken> derived_tokens(Format format) {
    if (format == Format::g1000) return g1000_derived;
    if (format == Format::simulator) return simulator_derived;
    return {};
}

std::span<const TokenDefault> token_defaults() { return defaults_table; }

std::vector<MappingLine> mapping_report(Format format, const Recording* recording) {
    if (format == Format::corvane) return corvane_mapping_report(recording);
    std::vector<MappingLine> lines;
    std::set<int> done;
    // First the model's tokens: a mapped column the log leaves empty reads
    // as present once the model has filled its channel.
    const std::vector<Recording::ModelToken> modelled =
        recording != nullptr ? recording->model_tokens : planned_model_tokens(format, nullptr);
    for (const Recording::ModelToken& row : modelled) {
        lines.push_back({row.token, MappingLine::Origin::model, row.detail});
        done.insert(row.token);
    }
    for (const ColumnMapping& row : mapping_table(format)) {
        if (row.token < 0 || done.contains(row.token)) continue;  // below 0: drives the model
        bool has_values = recording == nullptr;
        if (recording != nullptr) {
            const Recording::Channel* channel = recording->channel(row.token);
            has_values = channel != nullptr && !channel->times.empty();
        }
        if (!has_values) continue;  // listed below as not from the log
        lines.push_back({row.token, MappingLine::Origin::log, std::string(row.column) + ", " + std::string(row.note)});
        done.insert(row.token);
    }
    for (const DerivedToken& row : derived_tokens(format)) {
        if (done.contains(row.token)) continue;
        if (recording != nullptr) {
            // A computed channel (total fuel) may start after the log's first
            // rows; the clock tokens have no channel but a clock.
            const Recording::Channel* channel = recording->channel(row.token);
            if (channel != nullptr ? channel->times.empty() : !recording->value_at(row.token, 0)) continue;
        }
        lines.push_back(
            {row.token, MappingLine::Origin::derived, "from " + std::string(row.from) + ": " + std::string(row.note)});
        done.insert(row.token);
    }
    for (const TokenDefault& row : token_defaults()) {
        if (done.contains(row.token)) continue;
        char value[32];
        std::snprintf(value, sizeof value, "%g", row.value);
        std::string detail = std::string(value) + " (" + std::string(row.role) + ")";
        for (const ColumnMapping& mapped : mapping_table(format))
            if (mapped.token == row.token) {
                detail += "; column " + std::string(mapped.column) + " is empty or absent in this log";
                break;
            }
        if (!row.model.empty()) detail += "; a model could give it from " + std::string(row.model);
        lines.push_back({row.token, MappingLine::Origin::default_value, std::move(detail)});
        done.insert(row.token);
    }
    for (const sim::ConstantToken& held : sim::Model::constant_tokens()) {
        if (held.id == 0 || done.contains(held.id)) continue;
        char value[32];
        std::snprintf(value, sizeof value, "%g", held.value);
        lines.push_back({held.id, MappingLine::Origin::model,
                         std::string(value) + ", held as the aircraft model holds it: " + std::string(held.reason)});
        done.insert(held.id);
    }
    // Mapped columns that this log leaves empty or lacks, for tokens with no
    // entry in the defaults: they read 0 and the panel shows so.
    for (const ColumnMapping& row : mapping_table(format)) {
        if (row.token < 0 || done.contains(row.token)) continue;
        lines.push_back({row.token, MappingLine::Origin::default_value,
                         "0 (column " + std::string(row.column) + " is empty or absent in this log)"});
        done.insert(row.token);
    }
    std::ranges::stable_sort(lines, [](const MappingLine& a, const MappingLine& b) {
        return std::tie(a.origin, a.token) < std::tie(b.origin, b.token);
    });
    return lines;
}

std::string format_mapping_report(Format format, const Recording* recording) {
    std::string out = "format " + std::string(format_name(format)) + "\n";
    for (const MappingLine& line : mapping_report(format, recording)) {
        const char* origin = line.origin == MappingLine::Origin::log       ? "log"
                             : line.origin == MappingLine::Origin::derived ? "derived"
                             : line.origin == MappingLine::Origin::model   ? "model"
                                                                           : "default";
        char head[32];
        std::snprintf(head, sizeof head, "%4d  %-8s ", line.token, origin);
        out += head + line.detail + "\n";
    }
    if (format == Format::corvane && recording != nullptr) out += corvane_mapping_notes(*recording);
    return out;
}

}  // namespace corvane::replay

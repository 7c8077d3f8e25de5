// Aircraft profiles of the FlightGear link, as data.
//
// A profile says, for one FlightGear aircraft:
//   - the columns of its output protocol (what FlightGear sends, in order);
//   - which column gives which token, with units and sign;
//   - which key event becomes which property write;
//   - the tokens the aircraft does not have, held at documented values.
// Standard library only.
//
// Sections: columns; token mappings; property writes; held tokens; pilot
// inputs; profiles;
// the protocol file and the mapping report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::flightgear {

// ---- Columns -------------------------------------------------------------------

// One chunk of the generic protocol: a column name (ours), the property path,
// its type ("float", "int", "bool", "string") and printf format. A chunk with
// `engine` set names a path under the aircraft's engine node ("rpm" reads
// /engines/engine[N]/rpm), since variants of one aircraft number it differently.
struct Column {
    std::string_view name;
    std::string_view node;
    std::string_view type;
    std::string_view format;
    bool engine = false;
};

// ---- Token mappings ----------------------------------------------------------

// How a column's number becomes a token's value.
enum class Reading {
    linear,          // value × scale + offset
    angle,           // value × scale + offset, wrapped into 0..360
    at_least,        // 1 when value >= scale, else 0 (a bus is live, a switch is on)
    hour_of_day,     // seconds of the day to whole hours
    minute_of_hour,  // seconds of the day to whole minutes past the hour
    clamped,         // value × scale + offset, held within lo..hi
};

struct TokenMapping {
    std::string_view column;
    int token;
    double scale;
    double offset;
    Reading reading;
    std::string_view note;  // units and sign, as shown to users
    double lo = 0, hi = 0;  // bounds of a clamped reading
};

// ---- Property writes -----------------------------------------------------------

// How a key event's write value is found.
enum class WriteRule {
    scaled,      // the event's value × a + b, clamped to lo..hi
    constant,    // a
    toggle,      // 0 when the column reads on (>= 0.5), else 1
    step,        // the column's value + a, clamped to lo..hi
    step_angle,  // the column's value + a, wrapped into 0..360
    copy,        // the column's value
};

// Which state of a column a write waits for (a button that turns a mode on
// or off writes different properties each way).
enum class When { always, column_off, column_on };

enum class JsonKind { number, boolean, integer };

struct PropertyWrite {
    std::uint32_t event;
    std::string_view path;
    WriteRule rule;
    std::string_view column;  // read by toggle, step, step_angle and copy
    double a = 0, b = 0, lo = 0, hi = 0;
    JsonKind kind = JsonKind::number;
    When when = When::always;
    std::string_view when_column = {};
    std::string_view note = {};
};

// ---- Held tokens ------------------------------------------------------------------

// A token the aircraft does not have: the value the panel shows, and why.
struct HeldToken {
    int token;
    double value;
    std::string_view role;
    std::string_view reason;
};

// ---- Pilot inputs -------------------------------------------------------------------

// A pilot input by name (the page's flying keys: "pitch", "roll", "yaw",
// "throttle", "throttle1", "throttle2", "brake") as a property write: the
// input's value × scale, clamped to lo..hi.
struct ControlWrite {
    std::string_view control;
    std::string_view path;
    double scale, lo, hi;
    std::string_view note;
};

// ---- Profiles ---------------------------------------------------------------------

struct Profile {
    std::string_view name;             // "c172p"
    std::string_view aircraft;         // FlightGear's --aircraft
    std::string_view protocol;         // the protocol file's name without ".xml"
    std::string_view engine_node;      // "/engines/engine[0]/"
    std::string_view sequence_column;  // rises with every datagram (simulator seconds)
    std::span<const Column> columns;
    std::vector<std::span<const TokenMapping>> tokens;
    std::vector<std::span<const PropertyWrite>> writes;
    std::vector<std::span<const HeldToken>> held;
    std::span<const ControlWrite> controls = {};

    // Index of a column by name; nullopt when the profile has none.
    std::optional<std::size_t> column_index(std::string_view column) const;
    // The full property path of a column.
    std::string node(const Column& column) const;
};

// The time base (token 1, ticks of 1/18 s) comes from neither the stream nor
// the profile: the link counts the panel's own frame time, so it ticks on
// while the stream is stale (the pedestal's trim switches spring back by it).
constexpr int time_base_token = 1;
constexpr double time_base_ticks_per_second = 18.0;

std::span<const Profile> profiles();
const Profile* find_profile(std::string_view name);

// ---- Protocol file and mapping report -------------------------------------------

// The generic protocol file FlightGear reads for this profile: the output
// section with one chunk per column, comma separated, one line a datagram.
std::string protocol_xml(const Profile& profile);

// For --list-mapping: every token and where its value comes from, one line
// each: "stream" (a column of FlightGear's output, with its units and sign),
// "clock" (the panel's frame time) or "held" (a documented default), then
// every key event and its writes.
std::string mapping_report(const Profile& profile);

}  // namespace corvane::flightgear

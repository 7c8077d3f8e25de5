// Recorded flights as token values over time.
//
// A flight log (a Garmin G1000 data log, a flight simulator's CSV log, or a
// recording of this panel, replay/corvane_log.hpp) is read into a Recording:
// per token, the samples the log holds, on one time axis of seconds from the
// first row. value_at() and tokens_at() give the tokens at any time,
// interpolated between rows (a recording of this panel holds each row's
// values until the next). The library knows nothing
// of modules, the host or pixels; standard C++ and the aircraft model only.
//
// Sections: formats and mapping tables; tokens from the aircraft model;
// values derived from the log; held values for tokens a log does not give;
// reading options and errors; the Recording; the mapping report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::replay {

// ---- Formats and mapping tables --------------------------------------------

// corvane: a recording of this panel (replay/corvane_log.hpp): its tokens as
// they were, held from row to row, with no mapping or defaults.
enum class Format { g1000, simulator, corvane };

std::string_view format_name(Format format);                    // "g1000", "simulator", "corvane"
std::optional<Format> format_from_name(std::string_view name);  // the inverse; nullopt if unknown

// How a token moves between two rows.
enum class Blend {
    linear,  // straight line between the rows
    angle,   // degrees 0..360, the short way round (across north)
    step,    // holds the earlier row's value until the next row (modes, switches, gear)
};

// One row of a format's mapping: token = field × scale + offset, where an
// empty `match` reads the field as a number; with `match`, the field reads 1
// when its text equals `match` and 0 for any other non-empty text, and the
// match `nonzero_is_on` reads a number as a switch (0 off, any other 1). A
// sign change is a negative scale. Several rows may read the same column.
struct ColumnMapping {
    std::string_view column;  // the log's column name, as in its header (trimmed)
    int token;
    double scale;
    double offset;
    Blend blend;
    std::string_view match;  // for text columns (modes); empty for numbers
    std::string_view note;   // unit conversion, as shown to users
};

inline constexpr std::string_view nonzero_is_on = "<non-zero>";

// Columns read as inputs rather than as a token of their own: the power and
// speed of the engines drive the aircraft model, and the rest feed the
// values derived from the log (derive_from_log). Mapping rows read them into
// channels with these ids (below 0), which are never published as tokens.
namespace input {
inline constexpr int engine1_power = -1;  // fraction of rated power, 0..1
inline constexpr int engine2_power = -2;
inline constexpr int engine1_rpm = -3;  // engine speed, rpm; above 0: running
inline constexpr int engine2_rpm = -4;
inline constexpr int true_airspeed = -5;         // kt
inline constexpr int ground_track = -6;          // deg, as the heading (magnetic)
inline constexpr int waypoint_distance = -7;     // nm to the active waypoint
inline constexpr int waypoint_bearing = -8;      // deg to the active waypoint
inline constexpr int course_deviation = -9;      // the CDI, full-scale deflections, + course to the right
inline constexpr int altitude_msl = -10;         // ft above sea level
inline constexpr int latitude = -11;             // deg north
inline constexpr int longitude = -12;            // deg east
inline constexpr int heading_true = -13;         // deg
inline constexpr int angle_of_attack = -14;      // deg
inline constexpr int bank_command = -15;         // the flight director's bank, deg right wing down
inline constexpr int pitch_command = -16;        // the flight director's pitch, deg nose up
inline constexpr int vertical_speed_mode = -17;  // 1 while the autopilot holds a vertical speed
}  // namespace input

// Whether a text field reads as on for a mapping row's `match`: the text
// itself, several texts separated by '|' ("GPS|VOR|LOC"), or, after a
// leading '!', any non-empty text but those ("!NONE").
bool field_matches(std::string_view field, std::string_view match);

// The G1000 logs fuel in gallons of avgas; the panel's flows and total are pounds.
inline constexpr double avgas_pounds_per_gallon = 6.0;

std::span<const ColumnMapping> mapping_table(Format format);

// Tokens computed from other columns rather than read from one (by the
// readers and by derive_from_log); listed so that the mapping report can
// name them and say how.
struct DerivedToken {
    int token;
    std::string_view from;  // the columns it is computed from
    std::string_view note;
};
std::span<const DerivedToken> derived_tokens(Format format);

// ---- Tokens from the aircraft model -----------------------------------------

// The engine values a log lacks, filled from the embedded aircraft model
// driven by the log's engines (sim::Model::settled_engines): each engine at
// the recorded power (a G1000's "E1 %Pwr"), or, where the log has only the
// engine speed, at its speed as a share of the highest it records (a third
// of it or less reads idle, all of it full power); an engine is running
// while its recorded speed is above 0 (with power but no speed: always). An
// engine the log does not record (the second of a single) runs as the first
// does: it shows the first's logged readings where the log has them. When
// the log has no tank quantities, the tanks start at the model's scenario
// fuel and the model's engines burn them at the flows shown. What the log
// records always wins; the tokens filled are listed in
// Recording::model_tokens. When the second engine shows the first's logged
// fuel flow, the logged total fuel counts twice, so that endurance and range
// stay the recorded aircraft's. A log without engine columns is left to the
// held values (the model's engines at idle).
class Recording;
void fill_from_model(Recording& recording);

// ---- Values derived from the log ------------------------------------------------

// Fills, from what the log records, the tokens physics or the aircraft's own
// logic gives (derived_tokens lists them with how): air data (Mach, total
// air temperature, outside air temperature, true airspeed, wind), ground
// speed and track, the GPS distance, track and cross-track, the autopilot's
// selected heading, altitude, airspeed and vertical speed while a recorded
// mode holds them, the flight director's commands, the radio height near
// the recorded ground, the angle of attack, the airspeed limit and the gear
// lever. What the log records itself is kept. Every derived value is
// checked: one that is not finite or lies outside its physical bounds is
// left out (its neighbours bridge it) and counted in a warning.
void derive_from_log(Recording& recording);

// Readings of another aircraft type in this panel's limits: a G1000 log of a
// piston single (E1 RPM recorded, no E1 NG) has its oil temperature and
// pressure moved into the turbine's normal bands by where they sit in the
// piston's own ranges, and its two tanks spread over the panel's three, so
// that its normal flight shows a normal panel and a caption lights only where
// the piston's own limit was passed. Recording::translated_tokens says how.
void translate_other_type(Recording& recording);

// ---- Held values for tokens a log does not give ---------------------------------

// The value a token holds while neither the log nor a derivation gives one:
// always one at which every gauge shows a normal, quiet, unavailable or
// dashed state, never a warning. `shows` says what the panel shows then.
// The engine and tank tokens hold the aircraft model's idle engines and its
// full tanks (a log without engine columns shows no engine failure).
struct TokenDefault {
    int token;
    double value;
    std::string_view role;
    std::string_view shows;
};
std::span<const TokenDefault> token_defaults();

// ---- Reading ----------------------------------------------------------------

struct ReadOptions {
    std::optional<Format> format{};  // force a format; by default it is told from the content
    bool skip_bad_rows = false;      // skip malformed rows (and count them) instead of stopping
};

// A file that cannot be read: the message names the file, and for a bad row
// its line and column ("log.csv:12: column 11 (IAS): not a number: \"1x5\"").
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TokenValue {
    int token;
    double value;
    bool operator==(const TokenValue&) const = default;
};

// What a recording of this panel holds besides tokens (empty for other
// logs): the key events sent, the presses on the modules' hot spots (gauge
// pixels, as the host's mouse rules take them; `count` times in a row) and
// the modules' named variables, each at the time of its row.
struct RecordedEvent {
    double time;
    std::uint32_t id;
    std::int32_t value;
    bool operator==(const RecordedEvent&) const = default;
};
enum class PressKind { press, repeat, drag };
struct RecordedPress {
    double time;
    PressKind kind;
    std::string module;
    std::int32_t x, y;
    std::uint32_t count;
    bool operator==(const RecordedPress&) const = default;
};

class Recording {
public:
    // One token's samples, in time order (only rows where the log has a value).
    struct Channel {
        int token = 0;
        Blend blend = Blend::linear;
        std::vector<double> times;
        std::vector<double> values;
    };
    // A stretch of rows over which the log's clock runs with the time axis:
    // clock = seconds of day of the log's clock at `start` (local time).
    struct ClockSegment {
        double start = 0;  // seconds from the start of the recording
        double end = 0;
        double clock = 0;  // the log's local clock at `start`, seconds since midnight of the first day
    };

    Format format = Format::g1000;
    std::string source;                 // the file name, for messages
    std::vector<Channel> channels;      // sorted by token
    std::vector<ClockSegment> clock;    // empty when the log has no clock
    double utc_offset_hours = 0;        // local clock minus UTC
    int year = 0, month = 0, day = 0;   // date of the first row, 0 when unknown
    std::size_t rows = 0;               // rows read
    std::size_t skipped_rows = 0;       // malformed rows skipped (skip_bad_rows)
    std::vector<std::string> warnings;  // what was dropped or mended, one line each
    struct ModelToken {
        int token;
        std::string detail;  // what drives it, for the mapping report
    };
    std::vector<ModelToken> model_tokens;       // filled from the aircraft model, by token
    std::vector<ModelToken> translated_tokens;  // another type's readings in this panel's limits

    // A recording of this panel only: its header, and what it holds besides
    // tokens (see RecordedEvent).
    struct Variable {
        std::string name;
        std::vector<double> times;  // rows where the value changed
        std::vector<std::int32_t> values;
    };
    std::string panel, recorded_source;  // as its header names them
    std::vector<Variable> variables;     // in the header's order
    std::vector<RecordedEvent> events;   // in time order
    std::vector<RecordedPress> presses;  // in time order

    double duration() const;  // seconds from the first row to the last

    // The token's value at time t (seconds from the start, clamped to the
    // recording), or nullopt when the log holds no value for it around t.
    std::optional<double> value_at(int token, double t) const;
    // Every token the log gives at t, sorted by token, including the clock.
    std::vector<TokenValue> tokens_at(double t) const;
    // tokens_at(t) over the defaults: the whole state a panel needs at t (a
    // recording of this panel: its own tokens, no defaults).
    std::vector<TokenValue> state_at(double t) const;

    // "75.5" (seconds from the start) or "HH:MM:SS" (a time of day on the
    // log's clock) to seconds from the start; throws Error when the text is
    // neither or the time lies outside the recording.
    double time_from_text(std::string_view text) const;

    // The log's local clock at t: seconds since midnight of the first day
    // (whole seconds, past 86400 on the next day); nullopt when the log has
    // no clock.
    std::optional<double> clock_at(double t) const;

    const Channel* channel(int token) const;
    // Whether the recording has samples of the token (a channel that is not
    // empty).
    bool gives(int token) const;
    // Adds the channel in its place by token, or replaces the token's channel.
    void put_channel(Channel channel);
    // A linear channel of `token` from two others: how(first, second) at the
    // first's rows where the second has a value (a total of two tanks).
    Channel combined(int token, int first, int second, double (*how)(double, double)) const;
    // A named variable's value at t (held from its last change), nullopt
    // before its first.
    std::optional<std::int32_t> variable_at(const Variable& variable, double t) const;
};

// Which format the text is, by its header; nullopt when neither.
std::optional<Format> detect_format(std::string_view text);

// Reads a log from text (`source` names it in messages) or from a file.
// Every number read is finite and within its token's physical range once
// scaled, a recording spans at most 7 days, and a file holds at most
// max_log_bytes (checked before it is read).
inline constexpr std::uint64_t max_log_bytes = std::uint64_t{512} << 20;
// A recording spans at most this long, in every format: a row whose time
// lies further from the first row's (a date thousands of years on, a time of
// 1e308 s), or that would take the time axis further, is malformed, not a
// flight.
inline constexpr double max_recording_seconds = 7 * 86400;
Recording read_recording(std::string_view text, std::string_view source, const ReadOptions& options = {});
Recording read_recording_file(const std::string& path, const ReadOptions& options = {});

// ---- Mapping report -----------------------------------------------------------

// One line per token a replay sets: where its value comes from.
struct MappingLine {
    int token;
    enum class Origin { log, derived, translated, model, default_value } origin;
    std::string detail;  // "IAS, kt" / "from Indicated_Altitude" / "engine model at ..." / "1 (display power)"
};

// Per format, which tokens come from the log, which are computed from it,
// which translated from another aircraft type, which from the aircraft model
// and which are held (every token the aircraft model drives or holds has a line). With a recording, a
// mapped column that the file lacks or leaves empty counts as not from the
// log; without one, every mapped column counts as present.
std::vector<MappingLine> mapping_report(Format format, const Recording* recording = nullptr);
// The tokens fill_from_model gives a recording (or, without one, would give a
// log of the format with every mapped column present), with what drives each.
std::vector<Recording::ModelToken> planned_model_tokens(Format format, const Recording* recording);
std::string format_mapping_report(Format format, const Recording* recording = nullptr);

}  // namespace corvane::replay

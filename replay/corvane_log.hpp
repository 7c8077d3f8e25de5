// A recording of this panel: our own CSV, written while the panel is flown
// (host/recorder.hpp) and read back as a Recording that replays it as it was.
//
//   # Corvane panel recording, format 1
//   # panel: /home/pilot/corvane/panels/default.cfg
//   # source: model, scenario tour
//   # started: 2024-05-01T12:34:56Z
//   # (comment lines: what the columns are, then one line per token column: its role)
//   time,t1,t3,...,t1025,var:callout,var:ra_mode_r,var:testbutton,events,presses
//   0,1234,10,...,0,0,0,0,,
//   0.055555555555555552,1235,,...,,,,,0x10100=0,press:Corvane_Autopilot:40:70
//
// - The first line names the format and its version; the `# key: value` lines
//   after it the panel, the source of simulator state (the aircraft model and
//   its scenario, FlightGear and its aircraft, or a replay and its log) and
//   the wall-clock start in UTC. Any other line starting with '#' is a
//   comment, before or between rows (a restart of the source is noted so).
// - One row per frame of the panel: `time` in seconds of simulated time from
//   the start of the recording (a row at 0 holds the state when it started;
//   rows at the same time were written while the panel was paused), then
//   `tNNN`, token NNN as the modules read it that frame, then `var:NAME`, the
//   modules' named variable NAME (a whole number), then `events`, the key
//   events sent since the row before (`ID=VALUE`, the id in hex, separated by
//   spaces), and `presses`, the presses on hot spots since the row before
//   (`press|repeat|drag:MODULE:X:Y`, gauge pixels, `*N` for N alike in a row;
//   bytes of MODULE outside letters, digits and `_.-` as %XX).
// - An empty token or variable cell holds the row before's value (the first
//   row has them all). Values are written with the fewest digits that read
//   back to the same double, so a replay writes them bit for bit; a value
//   that is not a finite number, or lies outside its token's physical range
//   (host/token_ranges.hpp), is not written (it holds; a comment line says
//   so the first time for each column).
// - A file stops growing at max_log_bytes (the readers' bound): the writer
//   refuses the row that would pass it, and the recording stops.
// - A paused frame that changes nothing writes no row. The file is written
//   row by row (each row goes to the operating system as it comes, and to
//   the disk at least once a second), so a killed recorder loses no row; a
//   last line without its line end was cut while it was written and is
//   dropped with a warning.
//
// Sections: the format's words; writing; reading; the mapping report.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "replay/replay.hpp"

namespace corvane::replay {

// ---- The format's words --------------------------------------------------------

inline constexpr std::string_view corvane_log_signature = "# Corvane panel recording, format ";
inline constexpr int corvane_log_version = 1;

// Whether a log's first line (after a byte-order mark) says it is a recording
// of this panel.
bool is_corvane_log(std::string_view first_line);

// Bounds on what a recording holds, checked when it is read.
inline constexpr std::size_t max_corvane_columns = 4096;              // token columns, and variable columns
inline constexpr double max_corvane_seconds = max_recording_seconds;  // a week of flight, as the other logs
inline constexpr std::uint32_t max_corvane_press_count = 100000;      // alike presses in a row

// What a token is, for the column comments and the mapping report: its role
// and units as the aircraft model has them; empty for a token it lacks.
std::string token_role(int token);

// ---- Writing ----------------------------------------------------------------------

struct LogHeader {
    std::string panel;                   // the layout file, or the modules loaded
    std::string source;                  // "model, scenario tour", "FlightGear, aircraft c172p", "replay, log x.csv"
    std::string started_utc;             // "2024-05-01T12:34:56Z"
    std::vector<int> tokens;             // the token columns, in order
    std::vector<std::string> variables;  // the named-variable columns, in order
};

// "2024-05-01T12:34:56Z" for a moment of the system clock.
std::string utc_text(std::chrono::system_clock::time_point when);

// Whether two presses are alike (the same kind, module and point): alike
// presses in a row are one entry with their counts summed, up to
// max_corvane_press_count.
bool alike(const RecordedPress& a, const RecordedPress& b);

class LogWriter {
public:
    // Creates the file (replacing one of that name, or with `exclusive`
    // refusing to) and writes the header; throws Error naming the file and
    // the reason when it cannot.
    LogWriter(const std::string& path, LogHeader header, bool exclusive = false);
    ~LogWriter();  // to the disk, and closed
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // One row: the time, every token column's value and every variable
    // column's value (nullopt: the variable is not published now, the cell
    // holds), the events and presses since the row before (their times are
    // not read). Returns false for a row that says nothing new (the same time
    // and nothing changed), which is not written. Throws Error when the file
    // cannot be written.
    bool write_row(double time, std::span<const double> tokens, std::span<const std::optional<std::int32_t>> variables,
                   std::span<const RecordedEvent> events, std::span<const RecordedPress> presses);
    // A comment line ("# at 12.5 s: ...").
    void note(double time, std::string_view text);

    const std::string& path() const { return path_; }
    std::size_t rows() const { return rows_; }

private:
    void put(const std::string& text);  // to the file at once; to the disk once a second

    std::string path_;
    int fd_ = -1;
    LogHeader header_;
    std::size_t rows_ = 0;
    std::uint64_t bytes_ = 0;  // written so far; at most max_log_bytes
    double last_time_ = 0;
    std::vector<double> last_tokens_;
    std::vector<std::optional<std::int32_t>> last_variables_;
    std::vector<bool> unwritten_said_;  // per token column: a value left unwritten was noted
    std::chrono::steady_clock::time_point last_sync_;
    std::string line_;  // kept between rows, so a row allocates nothing once it has grown
};

// ---- Reading ------------------------------------------------------------------------

// Reads a recording of this panel (the reader.cpp entry points come here for
// Format::corvane). Every field is checked: the time finite, from 0 to a
// week, not going back; token values finite and within their token's
// physical range (host/token_ranges.hpp); variables, event ids and values, and
// press points whole numbers in range; a bad one stops the reading with
// "FILE:LINE: column N (NAME): what" unless bad rows are skipped.
Recording read_corvane_log(std::string_view text, std::string_view source, const ReadOptions& options);

// ---- The mapping report --------------------------------------------------------------

// Every token of the recording comes from the log; with no recording, none.
std::vector<MappingLine> corvane_mapping_report(const Recording* recording);
// What else the recording replays: its variables, presses and events.
std::string corvane_mapping_notes(const Recording& recording);

}  // namespace corvane::replay

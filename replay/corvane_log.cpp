// Sections: the format's words (names, numbers, escapes); writing; reading
// (the header, the columns, one row, the recording); the mapping report.
#include "replay/corvane_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <set>

#include "host/token_ranges.hpp"
#include "replay/log_text.hpp"
#include "sim/model.hpp"

namespace corvane::replay {

// ---- The format's words --------------------------------------------------------

namespace {

using log_text::Line;
using log_text::number_text;
using log_text::parse_number;
using log_text::split;
using log_text::split_lines;

// The reader matches these column names exactly: "time" must be the first column, and at most one
// events column and one presses column may follow.
constexpr std::string_view time_column = "time", events_column = "events", presses_column = "presses";
constexpr std::string_view token_prefix = "t", variable_prefix = "var:";

// One word per press kind. The writer looks a word up by kind and the reader looks a kind up by
// word, so both sides share this single table.
struct PressName {
    PressKind kind;
    std::string_view name;
};
constexpr PressName press_names[] = {
    {PressKind::press, "press"}, {PressKind::repeat, "repeat"}, {PressKind::drag, "drag"}};
static_assert(std::size(press_names) == 3);

// Finds the word for a kind by a linear scan of press_names. A kind missing from the table is
// written as "press".
std::string_view press_name(PressKind kind) {
    for (const PressName& row : press_names)
        if (row.kind == kind) return row.name;
    return "press";
}

// Letters, digits and "_.-" as they are; every other byte as %XX, so a name
// never holds a separator (',', ':', ' ', '*') or a line end.
std::string escaped(std::string_view name) {
    // Example: "a b" becomes "a%20b". The reader splits rows on ',', ' ', ':' and '*', so escaping
    // them here keeps a module or variable name from breaking a field apart.
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) != 0 || c == '_' || c == '.' || c == '-') {
            out += static_cast<char>(c);
        } else {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        }
    }
    return out;
}

// Reverses escaped(). Each '%' must be followed by two hex digits. A text ending in "%" or "%4",
// or holding "%zz", gives nullopt rather than a partial name. Example: "%2C" yields ','.
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Needs both digits inside the text before from_chars reads them.
        if (i + 3 > text.size()) return std::nullopt;
        auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc{} || end != text.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        // Skips the two hex digits just consumed; the loop's own ++i then moves past them.
        i += 2;
    }
    return out;
}

// A header value on one line: control bytes become '?'.
std::string one_line(std::string_view text) {
    // Control bytes and DEL are replaced, tab and line ends included. This keeps each "# key:
    // value" header on one line, and a header line holding a line end would otherwise break the
    // reader's line split.
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// If to_chars fails, nothing is appended and the cell is left empty.
void append_number(std::string& out, double value) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);  // the fewest digits that read back the same
    out.append(text, error == std::errc{} ? end : text);
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
    // Room for any 64-bit integer with its sign. On failure nothing is appended.
    char text[24];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    out.append(text, error == std::errc{} ? end : text);
}

// A whole field as an integer of the type (base 10, or 16 without "0x"), or nullopt.
template <typename Integer>
std::optional<Integer> whole_number(std::string_view field, int base = 10) {
    // The whole field must be consumed. "12a", an empty field and a value that overflows Integer
    // all give nullopt. Base 16 takes digits only, so the caller strips any "0x" first.
    Integer value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
    if (field.empty() || error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return value;
}

}  // namespace

// Checks only the signature prefix. The version after it is parsed and bounded by read_header.
bool is_corvane_log(std::string_view first_line) { return first_line.starts_with(corvane_log_signature); }

// Driven tokens are searched first, then the model's constant tokens. A token in neither list
// gives an empty string, which callers treat as having no role.
std::string token_role(int token) {
    for (const sim::TokenRow& row : sim::Model::driven_tokens())
        if (row.id == token) return std::string(row.role) + " (" + std::string(row.units) + ")";
    for (const sim::ConstantToken& row : sim::Model::constant_tokens())
        if (row.id == token) return "held by the aircraft model: " + std::string(row.reason);
    return {};
}

// Time and count are left out of the comparison, so successive presses at the same spot merge into
// one entry with a summed count.
bool alike(const RecordedPress& a, const RecordedPress& b) {
    return a.kind == b.kind && a.module == b.module && a.x == b.x && a.y == b.y;
}

// Formats as YYYY-MM-DDTHH:MM:SSZ in UTC. This is the shape the reader's "started" header error
// names.
std::string utc_text(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// ---- Writing ------------------------------------------------------------------------

LogWriter::LogWriter(const std::string& path, LogHeader header, bool exclusive)
    : path_(path), header_(std::move(header)) {
    // When exclusive is set, O_EXCL makes the open fail if the file already exists. Otherwise an
    // existing file is truncated.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0644);
    if (fd_ < 0) throw Error(path + ": cannot create: " + std::strerror(errno));
    // NaN is never written, so every first finite value differs from it.
    last_tokens_.assign(header_.tokens.size(), std::numeric_limits<double>::quiet_NaN());
    // One flag per token column, so an out-of-range or non-finite value is reported in a note only
    // once per column for the life of the writer.
    unwritten_said_.assign(header_.tokens.size(), false);
    last_variables_.assign(header_.variables.size(), std::nullopt);
    std::string text = std::string(corvane_log_signature) + std::to_string(corvane_log_version) + "\n";
    text += "# panel: " + one_line(header_.panel) + "\n";
    text += "# source: " + one_line(header_.source) + "\n";
    text += "# started: " + one_line(header_.started_utc) + "\n";
    text +=
        "# time: seconds of simulated time from the start; tNNN: token NNN as the modules read it that frame; "
        "var:NAME: the modules' named variable NAME\n"
        "# an empty cell holds the row before's value; events: key events since the row before (ID=VALUE, the id "
        "in hex); presses: presses on hot spots since the row before (press|repeat|drag:MODULE:X:Y in gauge "
        "pixels, *N for N alike)\n";
    // These "# tNNN:" lines match none of the keys read_header_line looks for, so they are read as
    // plain comments.
    for (int token : header_.tokens) {
        const std::string role = token_role(token);
        text += "# t" + std::to_string(token) + ": " + (role.empty() ? "token " + std::to_string(token) : role) + "\n";
    }
    // The column line has the order time, tokens, variables, events, presses. write_row builds its
    // cells in that same order, one per column.
    text += time_column;
    for (int token : header_.tokens) text += "," + std::string(token_prefix) + std::to_string(token);
    for (const std::string& name : header_.variables) text += "," + std::string(variable_prefix) + escaped(name);
    text += "," + std::string(events_column) + "," + std::string(presses_column) + "\n";
    // A constructor that throws never runs its destructor, so the descriptor is closed here before
    // the error is passed on.
    try {
        put(text);
    } catch (...) {
        ::close(fd_);
        throw;
    }
    last_sync_ = std::chrono::steady_clock::now();
}

// Flushes the data to disk before closing. Errors from both calls are ignored, since a destructor
// has no way to report them.
LogWriter::~LogWriter() {
    ::fdatasync(fd_);
    ::close(fd_);
}

// The size bound is checked before any byte is written. A text that would cross max_log_bytes is
// refused whole, so the file never ends in a partial line. max_log_bytes >> 20 expresses the bound
// in MiB for the message.
void LogWriter::put(const std::string& text) {
    // Never a file the readers refuse: the recording stops at their bound.
    if (bytes_ + text.size() > max_log_bytes)
        throw Error(path_ + ": reached " + std::to_string(max_log_bytes >> 20) +
                    " MiB, the largest log the readers take; the recording stops here");
    bytes_ += text.size();
    // write may take only part of the text, so the loop resumes from done. It retries on EINTR and
    // reports a zero-byte write as ENOSPC.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw Error(path_ + ": cannot write: " + std::strerror(wrote < 0 ? errno : ENOSPC));
        done += static_cast<std::size_t>(wrote);
    }
    const auto now = std::chrono::steady_clock::now();
    // Syncs at most once a second to bound both the cost and the data lost in a crash. EINVAL,
    // returned for a descriptor that cannot be synced, is not treated as an error.
    if (now - last_sync_ >= std::chrono::seconds(1)) {
        last_sync_ = now;
        if (::fdatasync(fd_) != 0 && errno != EINVAL)
            throw Error(path_ + ": cannot write to the disk: " + std::strerror(errno));
    }
}

bool LogWriter::write_row(double time, std::span<const double> tokens,
                          std::span<const std::optional<std::int32_t>> variables, std::span<const RecordedEvent> events,
                          std::span<const RecordedPress> presses) {
    // line_ is a member, so its buffer is reused from row to row.
    line_.clear();
    append_number(line_, time);
    bool changed = false;
    std::string unwritten;  // values outside their token's range, said once per column
    for (std::size_t i = 0; i < last_tokens_.size(); ++i) {
        line_ += ',';
        // A tokens span shorter than the header leaves its extra columns as NaN. They then take
        // the unwritten path below and the cell holds.
        const double value = i < tokens.size() ? tokens[i] : NAN;
        // What a reader would refuse is not written: the cell holds (a source
        // before its first data, as FlightGear's link, may give 0 mb).
        const host::TokenRange* range = host::token_range(header_.tokens[i]);
        // Uses the same range test as read_row. Every value this writer puts in a cell passes the
        // reader's check.
        if (!std::isfinite(value) || (range && !host::within_range(*range, value))) {
            if (!unwritten_said_[i]) {
                unwritten_said_[i] = true;
                unwritten += (unwritten.empty() ? "" : "; ") + std::string(token_prefix) +
                             std::to_string(header_.tokens[i]) + " = " + number_text(value);
            }
            continue;
        }
        // Bits are compared, not values. The starting NaN matches no finite value, so each
        // column's first finite value is written. 0.0 after -0.0 also counts as a change.
        if (std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(last_tokens_[i])) continue;
        append_number(line_, value);
        last_tokens_[i] = value;
        changed = true;
    }
    for (std::size_t i = 0; i < last_variables_.size(); ++i) {
        line_ += ',';
        const std::optional<std::int32_t> value = i < variables.size() ? variables[i] : std::nullopt;
        // A nullopt value, or one equal to the last written value, leaves the cell empty. Compared
        // with a starting nullopt, the first value always differs.
        if (!value || value == last_variables_[i]) continue;
        append_integer(line_, *value);
        last_variables_[i] = value;
        changed = true;
    }
    line_ += ',';
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i) line_ += ' ';
        line_ += "0x";
        char hex[16];
        // Ids are written in hex without leading zeros after "0x", for example 0x1a=5. read_row
        // parses exactly this form.
        auto [end, error] = std::to_chars(hex, hex + sizeof hex, events[i].id, 16);
        line_.append(hex, error == std::errc{} ? end : hex);
        line_ += '=';
        append_integer(line_, events[i].value);
    }
    line_ += ',';
    for (std::size_t i = 0; i < presses.size();) {
        // Alike presses in a row (a held knob's repeats) as one entry with a count.
        std::uint64_t count = presses[i].count;
        std::size_t next = i + 1;
        for (; next < presses.size(); ++next) {
            const RecordedPress& a = presses[i];
            const RecordedPress& b = presses[next];
            // Merging stops before the count would pass max_corvane_press_count, the reader's
            // limit. Example: with a limit of 100 and 150 alike presses of count 1, the result is
            // "...*100" followed by "...*50".
            if (!alike(a, b) || count + b.count > max_corvane_press_count) break;
            count += b.count;
        }
        if (i) line_ += ' ';
        line_ += press_name(presses[i].kind);
        line_ += ':' + escaped(presses[i].module) + ':';
        append_integer(line_, presses[i].x);
        line_ += ':';
        append_integer(line_, presses[i].y);
        // A count of 1 is written with no "*N"; read_press then defaults the count to 1.
        if (count != 1) {
            line_ += '*';
            append_integer(line_, count);
        }
        i = next;
    }
    line_ += '\n';
    // The note is written ahead of its row line. It is written even when the row below is then
    // dropped.
    if (!unwritten.empty())
        note(time, "not written, outside the token's range or not a number (the cell holds): " + unwritten);
    // The first row is always written. After that, a row is dropped only if it has the same time
    // as the last written row, no changed cell, no events and no presses. An example is a second
    // frame at 12.5 s while paused. The return value tells the caller which happened.
    if (rows_ != 0 && time == last_time_ && !changed && events.empty() && presses.empty()) return false;
    put(line_);
    last_time_ = time;
    ++rows_;
    return true;
}

// The note starts with "#", so the reader's row loop skips it as a comment.
void LogWriter::note(double time, std::string_view text) {
    std::string line = "# at ";
    append_number(line, time);
    put(line + " s: " + one_line(text) + "\n");
}

// ---- Reading ------------------------------------------------------------------------

namespace {

// A field that cannot be read: where, and what.
struct Fault {
    // describe() subtracts one from this to index columns_.
    std::size_t column;  // 1-based; 0 for the row as a whole
    std::string what;
};

enum class ColumnKind { time, token, variable, events, presses };
struct Column {
    ColumnKind kind;
    std::string name;   // as the header writes it
    // Used only for token and variable columns. It is left at 0 for time, events and presses.
    std::size_t index;  // into the tokens or the variables
};

// One row as read, before it joins the recording (a bad row joins nothing).
struct Row {
    double time = 0;
    // nullopt marks an empty cell: that row gives the channel no new sample.
    std::vector<std::optional<double>> tokens;
    std::vector<std::optional<std::int32_t>> variables;
    std::vector<RecordedEvent> events;
    std::vector<RecordedPress> presses;
};

// Reads one recording. The header fixes the columns, each row is checked whole, and only a good
// row is added to the channels. finish() closes the result, so read is meant to be called once per
// reader.
class CorvaneReader {
public:
    CorvaneReader(std::string_view source, const ReadOptions& options) : source_(source), options_(options) {
        recording_.format = Format::corvane;
        recording_.source = std::string(source);
    }

    Recording read(std::string_view text) {
        bool terminated = false;
        const std::vector<Line> lines = split_lines(text, terminated);
        std::size_t at = read_header(lines);
        const std::size_t last = lines.size();
        for (; at < last; ++at) {
            const Line& line = lines[at];
            // Empty lines and comments are skipped before the check for an unterminated line. An
            // unterminated comment at the end is therefore dropped without a warning.
            if (line.text.empty() || line.text.starts_with('#')) continue;
            // A last line with no line end is dropped with a warning rather than read as a row.
            if (at + 1 == last && !terminated) {
                recording_.warnings.push_back(place(line.number) +
                                              "the last line has no line end (cut while it was written); dropped");
                break;
            }
            Row row;
            if (std::optional<Fault> fault = read_row(line.text, row)) {
                bad(line.number, *fault);
                continue;
            }
            add(row);
        }
        return finish();
    }

private:
    std::string place(std::size_t line) const { return std::string(source_) + ":" + std::to_string(line) + ": "; }

    // Always throws, whatever skip_bad_rows says. Faults in the header or the column line are
    // never skipped.
    [[noreturn]] void fail(std::size_t line, const std::string& what) const { throw Error(place(line) + what); }

    std::string describe(std::size_t line, const Fault& fault) const {
        std::string message = place(line);
        if (fault.column != 0)
            message += "column " + std::to_string(fault.column) + " (" + columns_[fault.column - 1].name + "): ";
        return message + fault.what;
    }

    // Without skip_bad_rows the first bad row stops the read. With it, the row is counted, and
    // only the first message is kept for finish()'s warning.
    void bad(std::size_t line, const Fault& fault) {
        const std::string message = describe(line, fault);
        if (!options_.skip_bad_rows) throw Error(message);
        if (first_bad_.empty()) first_bad_ = message;
        ++recording_.skipped_rows;
    }

    // ---- The header ----
    // The signature line, the `# key: value` lines, the column line; returns
    // the index of the line after the columns.
    std::size_t read_header(const std::vector<Line>& lines) {
        // An empty text fails here as well, since there is no first line.
        if (lines.empty() || !is_corvane_log(lines[0].text))
            throw Error(std::string(source_) + ":1: not a Corvane panel recording (its first line is not \"" +
                        std::string(corvane_log_signature) + "N\")");
        const std::string_view version_text = lines[0].text.substr(corvane_log_signature.size());
        const std::optional<int> version = whole_number<int>(version_text);
        // Version 0, a negative number or any non-number fails. A version newer than
        // corvane_log_version is refused just below.
        if (!version || *version < 1) fail(1, "not a format version: \"" + std::string(version_text) + "\"");
        if (*version > corvane_log_version)
            fail(1, "format " + std::to_string(*version) + " is newer than this corvane reads (" +
                        std::to_string(corvane_log_version) + ")");
        // Every non-empty line that follows is either a "#" header line or the column line, and
        // the column line ends the header.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.text.empty()) continue;
            if (line.text.starts_with('#')) {
                read_header_line(line);
                continue;
            }
            read_columns(line);
            return i + 1;
        }
        throw Error(std::string(source_) + ": no column line (time,t1,...) after the header");
    }

    void read_header_line(const Line& line) {
        // Matches the exact prefix "# KEY: ". A header line with another key is ignored. A
        // repeated key overwrites the earlier value.
        auto value = [&](std::string_view key) -> std::optional<std::string_view> {
            const std::string prefix = "# " + std::string(key) + ": ";
            if (!line.text.starts_with(prefix)) return std::nullopt;
            return line.text.substr(prefix.size());
        };
        if (auto panel = value("panel")) recording_.panel = std::string(*panel);
        if (auto source = value("source")) recording_.recorded_source = std::string(*source);
        if (auto started = value("started")) {
            // Only the UTC seconds of the day are kept. finish() turns them into the recording's
            // clock entry.
            const std::optional<double> clock = log_text::parse_utc_time_of_day(*started);
            if (!clock)
                fail(line.number, "started: not a UTC time YYYY-MM-DDTHH:MM:SSZ: \"" + std::string(*started) + "\"");
            started_clock_ = *clock;
        }
    }

    void read_columns(const Line& line) {
        // Duplicate checks use these sets. Variable names are compared after unescaping, so two
        // spellings of the same name count as one.
        std::set<int> tokens;
        std::set<std::string> variables;
        const std::vector<std::string_view> names = split(line.text, ',');
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string_view name = names[i];
            const std::string where = "column " + std::to_string(i + 1) + " (" + std::string(name) + "): ";
            // Starts as a time column. Column 1 keeps that kind, and the other branches overwrite
            // it.
            Column column{ColumnKind::time, std::string(name), 0};
            if (i == 0) {
                if (name != time_column) fail(line.number, "column 1 is \"" + std::string(name) + "\", not \"time\"");
            } else if (name == events_column || name == presses_column) {
                column.kind = name == events_column ? ColumnKind::events : ColumnKind::presses;
                if (std::ranges::any_of(columns_, [&](const Column& c) { return c.kind == column.kind; }))
                    fail(line.number, where + "a second " + std::string(name) + " column");
            } else if (name.starts_with(variable_prefix)) {
                std::optional<std::string> variable = unescaped(name.substr(variable_prefix.size()));
                if (!variable || variable->empty()) fail(line.number, where + "not a variable name");
                if (!variables.insert(*variable).second) fail(line.number, where + "a second column of that variable");
                if (variables.size() > max_corvane_columns)
                    fail(line.number, where + "more than " + std::to_string(max_corvane_columns) + " variables");
                column = {ColumnKind::variable, std::string(name), recording_.variables.size()};
                recording_.variables.push_back({std::move(*variable), {}, {}});
            } else if (name.starts_with(token_prefix) && name.size() > 1 && std::isdigit(name[1]) != 0) {
                const std::optional<int> token = whole_number<int>(name.substr(token_prefix.size()));
                // "t0" is refused, and so is an id too large for an int.
                if (!token || *token < 1) fail(line.number, where + "not a token id from 1 to 2147483647");
                if (!tokens.insert(*token).second) fail(line.number, where + "a second column of that token");
                if (tokens.size() > max_corvane_columns)
                    fail(line.number, where + "more than " + std::to_string(max_corvane_columns) + " tokens");
                column = {ColumnKind::token, std::string(name), token_ids_.size()};
                token_ids_.push_back(*token);
            } else {
                fail(line.number,
                     where + "not a column of a Corvane recording (time, tNNN, var:NAME, events, presses)");
            }
            columns_.push_back(std::move(column));
        }
        // One channel per token column, in column order, with step blending. finish() sorts them
        // by token.
        channels_.resize(token_ids_.size());
        for (std::size_t i = 0; i < token_ids_.size(); ++i) channels_[i] = {token_ids_[i], Blend::step, {}, {}};
    }

    // ---- One row ----

    std::optional<Fault> read_row(std::string_view text, Row& row) const {
        const std::vector<std::string_view> fields = split(text, ',');
        // Every row must have exactly as many fields as the column line. Names are escaped, so no
        // name adds a field.
        if (fields.size() != columns_.size())
            return Fault{0, "the row has " + std::to_string(fields.size()) + " fields, the header " +
                                std::to_string(columns_.size())};
        // Resets the Row for reuse. Every token and variable starts as an empty cell.
        row.tokens.assign(token_ids_.size(), std::nullopt);
        row.variables.assign(recording_.variables.size(), std::nullopt);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string_view field = fields[i];
            const Column& column = columns_[i];
            auto fault = [&](const std::string& what) {
                return Fault{i + 1, what + ": \"" + std::string(field) + "\""};
            };
            switch (column.kind) {
            case ColumnKind::time: {
                const std::optional<double> time = parse_number(field);
                if (!time || *time < 0 || *time > max_corvane_seconds)
                    return fault("not a time from 0 to " + std::to_string(static_cast<long long>(max_corvane_seconds)) +
                                 " s (7 days)");
                // Compares with the last row added. Equal times are accepted, and rows rejected as
                // bad do not move last_time_.
                if (*time < last_time_) {
                    char before[40];
                    std::snprintf(before, sizeof before, "%.17g", last_time_);
                    return fault(std::string("the time goes back (the row before is at ") + before + " s)");
                }
                row.time = *time;
                break;
            }
            case ColumnKind::token: {
                // An empty cell holds the value from the row before, so no sample is taken.
                if (field.empty()) break;
                const std::optional<double> value = parse_number(field);
                if (!value) return fault("not a finite number");
                // Physical, as every source writes it (host/token_ranges.hpp).
                const host::TokenRange* range = host::token_range(token_ids_[column.index]);
                // The same bound the writer applies. A token with no row in token_ranges is not
                // range-checked.
                if (range && !host::within_range(*range, *value))
                    return fault("out of range: beyond " + number_text(range->low) + " to " + number_text(range->high) +
                                 " (" + std::string(range->quantity) + ")");
                row.tokens[column.index] = value;
                break;
            }
            case ColumnKind::variable:
                if (field.empty()) break;
                // Stores the parsed value, or nullopt, and rejects the row on nullopt.
                if (!(row.variables[column.index] = whole_number<std::int32_t>(field)))
                    return fault("not a whole number from -2147483648 to 2147483647");
                break;
            case ColumnKind::events:
                // Empty entries, as from doubled spaces, are skipped. Example: "0x10=-3" gives id
                // 16 and value -3, while "0x=5" or "16=3" is rejected.
                for (std::string_view entry : split(field, ' ')) {
                    if (entry.empty()) continue;
                    const std::size_t equals = entry.find('=');
                    const std::optional<std::uint32_t> id =
                        entry.starts_with("0x") && equals != std::string_view::npos
                            ? whole_number<std::uint32_t>(entry.substr(2, equals - 2), 16)
                            : std::nullopt;
                    const std::optional<std::int32_t> value =
                        id ? whole_number<std::int32_t>(entry.substr(equals + 1)) : std::nullopt;
                    if (!value)
                        return Fault{i + 1, "not a key event 0xID=VALUE (a 32-bit id in hex, a 32-bit value): \"" +
                                                std::string(entry) + "\""};
                    // Time 0 is a placeholder; add() sets the row's time.
                    row.events.push_back({0, *id, *value});
                }
                break;
            case ColumnKind::presses:
                for (std::string_view entry : split(field, ' ')) {
                    if (entry.empty()) continue;
                    std::optional<RecordedPress> press = read_press(entry);
                    if (!press)
                        return Fault{i + 1,
                                     "not a press ACTION:MODULE:X:Y[*N] (press, repeat or drag; whole "
                                     "numbers; N from 1 to " +
                                         std::to_string(max_corvane_press_count) + "): \"" + std::string(entry) + "\""};
                    row.presses.push_back(std::move(*press));
                }
                break;
            }
        }
        return std::nullopt;
    }

    static std::optional<RecordedPress> read_press(std::string_view entry) {
        std::uint32_t count = 1;
        // The count follows the last '*'. Example: "repeat:knob:12:40*3" gives kind repeat, module
        // "knob", x 12, y 40 and count 3.
        if (const std::size_t star = entry.rfind('*'); star != std::string_view::npos) {
            const std::optional<std::uint32_t> n = whole_number<std::uint32_t>(entry.substr(star + 1));
            if (!n || *n < 1 || *n > max_corvane_press_count) return std::nullopt;
            count = *n;
            entry = entry.substr(0, star);
        }
        const std::vector<std::string_view> parts = split(entry, ':');
        // Escaping keeps ':' out of module names, so anything other than four parts is malformed.
        if (parts.size() != 4) return std::nullopt;
        const auto kind = std::ranges::find(press_names, parts[0], &PressName::name);
        std::optional<std::string> module = unescaped(parts[1]);
        const std::optional<std::int32_t> x = whole_number<std::int32_t>(parts[2]);
        const std::optional<std::int32_t> y = whole_number<std::int32_t>(parts[3]);
        if (kind == std::end(press_names) || !module || module->empty() || !x || !y) return std::nullopt;
        return RecordedPress{0, kind->kind, std::move(*module), *x, *y, count};
    }

    // ---- The recording ----
    // Each channel keeps the rows where its value changed; a later row at the
    // same time (written while paused) replaces that time's value.

    template <typename Value>
    static void sample(std::vector<double>& times, std::vector<Value>& values, double time, Value value) {
        // A second row at the same time replaces that time's value. Otherwise a sample is added
        // only when the bytes differ from the last value, so unchanged runs keep just their first
        // row.
        if (!times.empty() && times.back() == time) {
            values.back() = value;
        } else if (values.empty() || std::bit_cast<std::array<char, sizeof(Value)>>(values.back()) !=
                                         std::bit_cast<std::array<char, sizeof(Value)>>(value)) {
            times.push_back(time);
            values.push_back(value);
        }
    }

    // Called only for rows read_row accepted. It moves the presses out of the row.
    void add(Row& row) {
        for (std::size_t i = 0; i < row.tokens.size(); ++i)
            if (row.tokens[i]) sample(channels_[i].times, channels_[i].values, row.time, *row.tokens[i]);
        for (std::size_t i = 0; i < row.variables.size(); ++i) {
            Recording::Variable& variable = recording_.variables[i];
            if (row.variables[i]) sample(variable.times, variable.values, row.time, *row.variables[i]);
        }
        for (RecordedEvent& event : row.events) {
            event.time = row.time;
            recording_.events.push_back(event);
        }
        for (RecordedPress& press : row.presses) {
            press.time = row.time;
            recording_.presses.push_back(std::move(press));
        }
        last_time_ = row.time;
        ++recording_.rows;
    }

    Recording finish() {
        // A file with a header but no accepted rows is an error.
        if (recording_.rows == 0) throw Error(std::string(source_) + ": no data rows");
        // Every value holds to the end of the recording.
        auto hold_to_end = [&](auto& times, auto& values) {
            // Example: times {0, 5} with a last row at 9 s become {0, 5, 9}, with the final value
            // repeated. This keeps a value that was set once from ending before the recording
            // does.
            if (!times.empty() && times.back() < last_time_) {
                times.push_back(last_time_);
                values.push_back(values.back());
            }
        };
        for (Recording::Channel& channel : channels_) hold_to_end(channel.times, channel.values);
        for (Recording::Variable& variable : recording_.variables) hold_to_end(variable.times, variable.values);
        // Columns can appear in any token order, so the channels are sorted by token before they
        // are handed over.
        std::ranges::sort(channels_, {}, &Recording::Channel::token);
        recording_.channels = std::move(channels_);
        // A single clock span runs from 0 to the last row's time and starts at the header's UTC
        // time of day.
        if (started_clock_) recording_.clock.push_back({0, last_time_, *started_clock_});
        if (recording_.skipped_rows != 0)
            recording_.warnings.push_back(std::string(source_) + ": skipped " +
                                          std::to_string(recording_.skipped_rows) +
                                          " bad rows; the first: " + first_bad_);
        return std::move(recording_);
    }

    // Refers to the caller's text and options. read_corvane_log keeps both alive for the reader's
    // whole life.
    std::string_view source_;
    const ReadOptions& options_;
    Recording recording_;
    std::vector<Column> columns_;
    std::vector<int> token_ids_;
    std::vector<Recording::Channel> channels_;  // by column, sorted at the end
    // Unset when the header has no "started" line, in which case finish() adds no clock entry.
    std::optional<double> started_clock_;       // UTC seconds of day of the start
    double last_time_ = 0;
    std::string first_bad_;
};

}  // namespace

// A new reader for each call, so no state carries over from one file to the next.
Recording read_corvane_log(std::string_view text, std::string_view source, const ReadOptions& options) {
    return CorvaneReader(source, options).read(text);
}

// ---- The mapping report --------------------------------------------------------------

std::vector<MappingLine> corvane_mapping_report(const Recording* recording) {
    std::vector<MappingLine> lines;
    // A null recording gives an empty report.
    if (recording == nullptr) return lines;
    for (const Recording::Channel& channel : recording->channels) {
        const std::string role = token_role(channel.token);
        lines.push_back({channel.token, MappingLine::Origin::log,
                         "column t" + std::to_string(channel.token) + (role.empty() ? "" : ", " + role) +
                             (channel.times.empty() ? "; never given, so never written" : "")});
    }
    return lines;
}

std::string corvane_mapping_notes(const Recording& recording) {
    std::string names;
    for (const Recording::Variable& variable : recording.variables)
        names += (names.empty() ? "" : ", ") + variable.name;
    // Events are counted here but not replayed; presses and named variables are.
    return "named variables from the log, written to the modules each frame: " + (names.empty() ? "none" : names) +
           "\npresses replayed on the modules' hot spots: " + std::to_string(recording.presses.size()) +
           "\nkey events recorded: " + std::to_string(recording.events.size()) +
           " (not sent again: their effects are in the tokens)\nsource recorded: " + recording.recorded_source +
           "\npanel recorded: " + recording.panel + "\n";
}

}  // namespace corvane::replay

// Readers of the two log formats into a Recording.
//
// Sections: text helpers; calendar; format detection; the shared row reader
// (fields, mapped columns, bad rows, the truncated last line); the time axis
// (clock steps backwards); the G1000 and simulator specifics; entry points.
//
// Both formats are CSV with one header row naming the columns; fields may be
// padded with spaces and lines may end in CRLF. The G1000 log opens with
// '#' lines (metadata, units) before its header and starts with blank rows
// written at power-up; the file may be cut off in its last line.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "replay/calendar.hpp"
#include "replay/replay.hpp"

namespace corvane::replay {
namespace {

using calendar::Civil;
using calendar::civil_from_days;
using calendar::clock_text;
using calendar::days_from_civil;

// ---- Text helpers -----------------------------------------------------------

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = line.find(',', start);
        fields.push_back(
            trim(line.substr(start, comma == std::string_view::npos ? line.size() - start : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

struct Line {
    std::size_t number;  // 1-based
    std::string_view text;
};

// Lines without their CR; `terminated` tells whether the text ends in a newline.
std::vector<Line> split_lines(std::string_view text, bool& terminated) {
    std::vector<Line> lines;
    std::size_t start = 0, number = 1;
    terminated = text.empty() || text.back() == '\n';
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t stop = end == std::string_view::npos ? text.size() : end;
        std::string_view line = text.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back({number++, line});
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// A whole field as a finite number, or nullopt.
std::optional<double> parse_number(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc{} || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Digits only, as an integer; nullopt for anything else.
std::optional<int> parse_digits(std::string_view field) {
    if (field.empty() || field.size() > 9) return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc{} || end != field.data() + field.size() || value < 0) return std::nullopt;
    return value;
}

// "HH:MM:SS" or "HH:MM" to seconds of day; nullopt when malformed.
std::optional<double> parse_clock(std::string_view text, bool seconds_required) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() != 3 && (seconds_required || parts.size() != 2)) return std::nullopt;
    std::optional<int> hours = parse_digits(parts[0]), minutes = parse_digits(parts[1]);
    std::optional<int> seconds = parts.size() == 3 ? parse_digits(parts[2]) : std::optional<int>{0};
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 60) return std::nullopt;
    return *hours * 3600.0 + *minutes * 60.0 + *seconds;
}

// "2022-04-17"; nullopt when malformed.
std::optional<Civil> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    std::optional<int> year = parse_digits(text.substr(0, 4)), month = parse_digits(text.substr(5, 2)),
                       day = parse_digits(text.substr(8, 2));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    return Civil{*year, *month, *day};
}

// ---- Format detection ------------------------------------------------------------

bool has_column(std::string_view header, std::string_view name) {
    for (std::string_view field : split_fields(header))
        if (field == name) return true;
    return false;
}

// ---- The shared row reader -----------------------------------------------------------

// A malformed row: its line and column, and what is wrong.
struct BadRow {
    std::size_t line;
    std::size_t column;  // 1-based; 0 when the row as a whole is wrong
    std::string column_name;
    std::string what;
};

std::string describe(std::string_view source, const BadRow& bad) {
    std::string message = std::string(source) + ":" + std::to_string(bad.line) + ": ";
    if (bad.column != 0) message += "column " + std::to_string(bad.column) + " (" + bad.column_name + "): ";
    return message + bad.what;
}

// The columns a reader needs, by index into the row, and the mapping rows.
struct ColumnIndex {
    std::vector<std::string> names;
    std::map<std::string, std::size_t, std::less<>> index;

    explicit ColumnIndex(std::string_view header) {
        for (std::string_view field : split_fields(header)) {
            index.emplace(std::string(field), names.size());
            names.emplace_back(field);
        }
    }
    std::optional<std::size_t> find(std::string_view name) const {
        auto it = index.find(name);
        if (it == index.end()) return std::nullopt;
        return it->second;
    }
};

// One row of a log, on the log's own clock (absolute seconds, any epoch).
struct Row {
    std::size_t line;
    double clock;                                         // seconds
    std::vector<std::pair<std::size_t, double>> samples;  // mapping row index, token value
};

// What a format reader adds: where a row's time comes from.
struct TimeReader {
    // Fills row.clock from the fields or returns the fault; returns false
    // (without a fault) for a row that has no time at all.
    virtual bool read_time(const std::vector<std::string_view>& fields, Row& row, std::optional<BadRow>& fault) = 0;
    virtual ~TimeReader() = default;
};

struct Reader {
    std::string_view source;
    ReadOptions options;
    Recording recording;
    std::vector<Row> rows;
    std::size_t timeless_rows = 0;
    std::optional<std::string> first_bad;

    void read_rows(const std::vector<Line>& lines, std::size_t header_at, bool terminated, TimeReader& time) {
        const ColumnIndex columns(lines[header_at].text);
        std::span<const ColumnMapping> table = mapping_table(recording.format);
        std::vector<std::optional<std::size_t>> mapped(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) mapped[i] = columns.find(table[i].column);

        std::size_t last_data = header_at;
        for (std::size_t i = header_at + 1; i < lines.size(); ++i)
            if (!trim(lines[i].text).empty()) last_data = i;

        for (std::size_t i = header_at + 1; i <= last_data; ++i) {
            const Line& line = lines[i];
            if (trim(line.text).empty()) continue;
            std::vector<std::string_view> fields = split_fields(line.text);
            if (fields.size() != columns.names.size()) {
                if (i == last_data && fields.size() < columns.names.size()) {
                    recording.warnings.push_back(std::string(source) + ":" + std::to_string(line.number) +
                                                 ": the last line is truncated (" + std::to_string(fields.size()) +
                                                 " of " + std::to_string(columns.names.size()) + " fields" +
                                                 (terminated ? "" : ", no line end") + "); dropped");
                    continue;
                }
                std::size_t column = std::min(fields.size(), columns.names.size()) + 1;
                bad({line.number, column > columns.names.size() ? 0 : column,
                     column > columns.names.size() ? std::string() : columns.names[column - 1],
                     "the row has " + std::to_string(fields.size()) + " fields, the header " +
                         std::to_string(columns.names.size())});
                continue;
            }
            Row row{line.number, 0, {}};
            std::optional<BadRow> fault;
            if (!time.read_time(fields, row, fault)) {
                if (fault) {
                    bad(*fault);
                } else {
                    ++timeless_rows;
                }
                continue;
            }
            for (std::size_t m = 0; m < table.size() && !fault; ++m) {
                if (!mapped[m]) continue;
                std::string_view field = fields[*mapped[m]];
                if (field.empty()) continue;
                const ColumnMapping& map = table[m];
                double raw = 0;
                std::optional<double> number;
                if (!map.match.empty() && map.match != nonzero_is_on) {
                    raw = field_matches(field, map.match) ? 1 : 0;
                } else if ((number = parse_number(field))) {
                    raw = map.match == nonzero_is_on ? (*number != 0 ? 1 : 0) : *number;
                } else {
                    fault = BadRow{line.number, *mapped[m] + 1, std::string(map.column),
                                   "not a number: \"" + std::string(field) + "\""};
                    break;
                }
                row.samples.emplace_back(m, raw * map.scale + map.offset);
            }
            if (fault) {
                bad(*fault);
                continue;
            }
            rows.push_back(std::move(row));
        }
        if (timeless_rows != 0)
            recording.warnings.push_back(std::string(source) + ": " + std::to_string(timeless_rows) +
                                         " rows without a date or time (written at power-up); skipped");
        if (recording.skipped_rows != 0)
            recording.warnings.push_back(std::string(source) + ": skipped " + std::to_string(recording.skipped_rows) +
                                         " bad rows; the first: " + *first_bad);
    }

    void bad(const BadRow& fault) {
        std::string message = describe(source, fault);
        if (!options.skip_bad_rows) throw Error(message);
        if (!first_bad) first_bad = message;
        ++recording.skipped_rows;
    }

    // ---- The time axis ----
    // Seconds from the first row. Where the clock steps back (or stands
    // still), the rows keep their order: the row after the step comes one
    // row interval after the one before it, and the clock's new reading
    // starts a new clock segment (a time of day then finds the later rows).
    void build_time_axis(double nominal_step) {
        if (rows.empty()) throw Error(std::string(source) + ": no data rows");
        std::span<const ColumnMapping> table = mapping_table(recording.format);
        std::map<int, Recording::Channel> channels;
        double elapsed = 0, step = nominal_step;
        const double first_clock = rows.front().clock;
        const double day_start = std::floor(first_clock / 86400) * 86400;
        recording.clock.push_back({0, 0, first_clock - day_start});
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) {
                double dt = rows[i].clock - rows[i - 1].clock;
                if (dt > 0) {
                    elapsed += dt;
                    step = dt;
                } else {
                    elapsed += step;
                    recording.warnings.push_back(
                        std::string(source) + ":" + std::to_string(rows[i].line) + ": the clock steps back " +
                        (dt == 0 ? std::string("0") : std::to_string(static_cast<long long>(std::llround(-dt)))) +
                        " s (" + clock_text(rows[i - 1].clock) + " to " + clock_text(rows[i].clock) +
                        "); the rows run on in file order");
                    recording.clock.back().end = elapsed - step;
                    recording.clock.push_back({elapsed, elapsed, rows[i].clock - day_start});
                }
            }
            for (auto [m, value] : rows[i].samples) {
                Recording::Channel& channel = channels[table[m].token];
                channel.token = table[m].token;
                channel.blend = table[m].blend;
                channel.times.push_back(elapsed);
                channel.values.push_back(value);
            }
        }
        recording.clock.back().end = elapsed;
        recording.rows = rows.size();
        for (auto& [token, channel] : channels) recording.channels.push_back(std::move(channel));
    }

    void add_channel(Recording::Channel channel) {
        auto at = std::ranges::lower_bound(recording.channels, channel.token, {}, &Recording::Channel::token);
        recording.channels.insert(at, std::move(channel));
    }
};

// ---- G1000 -----------------------------------------------------------------------------

struct G1000Time : TimeReader {
    std::size_t date, time;
    std::optional<std::size_t> offset;
    const ColumnIndex& columns;
    std::optional<double> utc_offset_hours;

    G1000Time(const ColumnIndex& c, std::size_t d, std::size_t t, std::optional<std::size_t> o)
        : date(d), time(t), offset(o), columns(c) {}

    bool read_time(const std::vector<std::string_view>& fields, Row& row, std::optional<BadRow>& fault) override {
        if (fields[date].empty() && fields[time].empty()) return false;
        std::optional<Civil> day = parse_date(fields[date]);
        if (!day) {
            fault =
                BadRow{row.line, date + 1, columns.names[date], "not a date: \"" + std::string(fields[date]) + "\""};
            return false;
        }
        std::optional<double> seconds = parse_clock(fields[time], true);
        if (!seconds) {
            fault =
                BadRow{row.line, time + 1, columns.names[time], "not a time: \"" + std::string(fields[time]) + "\""};
            return false;
        }
        if (offset && !utc_offset_hours && !fields[*offset].empty()) {
            std::string_view text = fields[*offset];
            double sign = text.front() == '-' ? -1 : 1;
            if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
            if (std::optional<double> hm = parse_clock(text, false)) {
                utc_offset_hours = sign * *hm / 3600;
            } else {
                fault = BadRow{row.line, *offset + 1, columns.names[*offset],
                               "not a UTC offset: \"" + std::string(fields[*offset]) + "\""};
                return false;
            }
        }
        row.clock = static_cast<double>(days_from_civil(day->year, day->month, day->day)) * 86400 + *seconds;
        return true;
    }
};

Recording read_g1000(const std::vector<Line>& lines, bool terminated, Reader& reader) {
    std::size_t header_at = 0;
    while (header_at < lines.size() &&
           (trim(lines[header_at].text).empty() || trim(lines[header_at].text).starts_with('#')))
        ++header_at;
    if (header_at == lines.size()) throw Error(std::string(reader.source) + ": no header row");
    const ColumnIndex columns(lines[header_at].text);
    std::optional<std::size_t> date = columns.find("Lcl Date"), time = columns.find("Lcl Time");
    if (!date || !time)
        throw Error(std::string(reader.source) + ":" + std::to_string(lines[header_at].number) +
                    ": no \"Lcl Date\" and \"Lcl Time\" columns in the header");
    G1000Time clock(columns, *date, *time, columns.find("UTCOfst"));
    reader.read_rows(lines, header_at, terminated, clock);
    reader.build_time_axis(1.0);
    reader.recording.utc_offset_hours = clock.utc_offset_hours.value_or(0);
    // Total fuel on board from the two tanks, at the left tank's rows.
    const Recording::Channel* left = reader.recording.channel(304);
    if (left != nullptr && reader.recording.channel(303) != nullptr) {
        Recording::Channel total{791, Blend::linear, {}, {}};
        for (std::size_t i = 0; i < left->times.size(); ++i) {
            if (std::optional<double> right = reader.recording.value_at(303, left->times[i])) {
                total.times.push_back(left->times[i]);
                total.values.push_back((left->values[i] + *right) * avgas_pounds_per_gallon);
            }
        }
        reader.add_channel(std::move(total));
    }
    Civil first = civil_from_days(static_cast<std::int64_t>(std::floor(reader.rows.front().clock / 86400)));
    reader.recording.year = first.year;
    reader.recording.month = first.month;
    reader.recording.day = first.day;
    return std::move(reader.recording);
}

// ---- Simulator log -------------------------------------------------------------------

struct SimulatorTime : TimeReader {
    std::size_t time;
    std::optional<std::size_t> absolute;
    const ColumnIndex& columns;
    std::optional<double> clock_base;  // ABSOLUTE_TIME − Time at the first row

    SimulatorTime(const ColumnIndex& c, std::size_t t, std::optional<std::size_t> a)
        : time(t), absolute(a), columns(c) {}

    bool read_time(const std::vector<std::string_view>& fields, Row& row, std::optional<BadRow>& fault) override {
        if (fields[time].empty()) return false;
        std::optional<double> seconds = parse_number(fields[time]);
        if (!seconds) {
            fault =
                BadRow{row.line, time + 1, columns.names[time], "not a number: \"" + std::string(fields[time]) + "\""};
            return false;
        }
        if (absolute && !clock_base && !fields[*absolute].empty()) {
            std::optional<double> since_year_one = parse_number(fields[*absolute]);
            if (!since_year_one) {
                fault = BadRow{row.line, *absolute + 1, columns.names[*absolute],
                               "not a number: \"" + std::string(fields[*absolute]) + "\""};
                return false;
            }
            clock_base = *since_year_one - *seconds;
        }
        row.clock = *seconds;
        return true;
    }
};

// Climb rate from the altitude: the slope over about one second around each
// sample, so that the simulator's uneven steps do not make it jitter.
Recording::Channel climb_rate(const Recording::Channel& altitude) {
    Recording::Channel rate{556, Blend::linear, {}, {}};
    const std::vector<double>& t = altitude.times;
    std::size_t low = 0, high = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        while (t[low] < t[i] - 0.5) ++low;
        while (high + 1 < t.size() && t[high + 1] <= t[i] + 0.5) ++high;
        if (t[high] <= t[low]) continue;
        rate.times.push_back(t[i]);
        rate.values.push_back((altitude.values[high] - altitude.values[low]) / (t[high] - t[low]));
    }
    return rate;
}

Recording read_simulator(const std::vector<Line>& lines, bool terminated, Reader& reader) {
    std::size_t header_at = 0;
    while (header_at < lines.size() && trim(lines[header_at].text).empty()) ++header_at;
    if (header_at == lines.size()) throw Error(std::string(reader.source) + ": no header row");
    const ColumnIndex columns(lines[header_at].text);
    std::optional<std::size_t> time = columns.find("Time");
    if (!time)
        throw Error(std::string(reader.source) + ":" + std::to_string(lines[header_at].number) +
                    ": no \"Time\" column in the header");
    SimulatorTime clock(columns, *time, columns.find("ABSOLUTE_TIME"));
    reader.read_rows(lines, header_at, terminated, clock);
    reader.build_time_axis(0.1);
    Recording& recording = reader.recording;
    if (clock.clock_base) {
        // ABSOLUTE_TIME counts seconds from 0001-01-01 on the simulator's clock.
        const double start = *clock.clock_base + reader.rows.front().clock;
        const std::int64_t days = static_cast<std::int64_t>(std::floor(start / 86400)) + days_from_civil(1, 1, 1);
        Civil first = civil_from_days(days);
        recording.year = first.year;
        recording.month = first.month;
        recording.day = first.day;
        const double shift = start - std::floor(start / 86400) * 86400 - recording.clock.front().clock;
        for (Recording::ClockSegment& segment : recording.clock) segment.clock += shift;
    } else {
        recording.clock.clear();  // "Time" alone is no time of day
    }
    if (const Recording::Channel* altitude = recording.channel(74); altitude && !recording.channel(556))
        reader.add_channel(climb_rate(*altitude));
    return std::move(recording);
}

}  // namespace

std::optional<Format> detect_format(std::string_view text) {
    bool terminated = false;
    for (const Line& line : split_lines(text.substr(0, std::min<std::size_t>(text.size(), 1 << 16)), terminated)) {
        std::string_view content = trim(line.text);
        if (content.empty()) continue;
        if (content.starts_with("#airframe_info")) return Format::g1000;
        if (content.starts_with('#')) continue;
        if (has_column(content, "Lcl Time")) return Format::g1000;
        if (has_column(content, "Time") &&
            (has_column(content, "ABSOLUTE_TIME") || has_column(content, "Plane_Altitude")))
            return Format::simulator;
        return std::nullopt;
    }
    return std::nullopt;
}

Recording read_recording(std::string_view text, std::string_view source, const ReadOptions& options) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte-order mark
    std::optional<Format> format = options.format ? options.format : detect_format(text);
    if (!format)
        throw Error(std::string(source) +
                    ": neither a G1000 data log nor a simulator log by its header (force a format to read it as one)");
    bool terminated = false;
    std::vector<Line> lines = split_lines(text, terminated);
    Reader reader{source, options, {}, {}, 0, {}};
    reader.recording.format = *format;
    reader.recording.source = std::string(source);
    Recording recording =
        *format == Format::g1000 ? read_g1000(lines, terminated, reader) : read_simulator(lines, terminated, reader);
    translate_other_type(recording);
    derive_from_log(recording);
    fill_from_model(recording);
    return recording;
}

Recording read_recording_file(const std::string& path, const ReadOptions& options) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Error(path + ": cannot open");
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) throw Error(path + ": cannot read");
    return read_recording(text.str(), path, options);
}

}  // namespace corvane::replay

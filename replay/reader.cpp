// Readers of the two log formats into a Recording.
//
// Sections: calendar; format detection; the shared row reader
// (fields, mapped columns, bad rows, the truncated last line); the time axis
// (clock steps backwards); the G1000 and simulator specifics; entry points.
//
// Both formats are CSV with one header row naming the columns; fields may be
// padded with spaces and lines may end in LF, CRLF or CR alone. The G1000 log
// opens with '#' lines (metadata, units) before its header and starts with
// blank rows written at power-up; the file may be cut off in its last line.
//
// Every number is checked once scaled: finite and within its token's
// physical range (host/token_ranges.hpp); dates exist, times lie within the
// calendar's years 1 to 9999, and a recording spans at most
// max_recording_seconds. A row that breaks any of these is malformed.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "host/token_ranges.hpp"
#include "replay/calendar.hpp"
#include "replay/corvane_log.hpp"
#include "replay/log_text.hpp"
#include "replay/replay.hpp"

namespace corvane::replay {
namespace {

using calendar::Civil;
using calendar::civil_from_days;
using calendar::clock_text;
using calendar::days_from_civil;
using calendar::whole_part;
using namespace log_text;

// Seconds from 0001-01-01 to 10000-01-01: the simulator's ABSOLUTE_TIME
// (and its Time) lie within.
const double calendar_seconds = static_cast<double>(days_from_civil(10000, 1, 1) - days_from_civil(1, 1, 1)) * 86400;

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
    if (bad.column != 0) message += "column " + std::to_string(bad.column) + " (" + shown(bad.column_name, "") + "): ";
    return message + bad.what;
}

// The range a mapped value must lie in: its token's, or for the inputs of
// the aircraft model and of the derived values (below 0) their own; angles
// may lie a turn either side of 0 to 360 as tokens' do.
constexpr host::TokenRange input_ranges[] = {
    {input::engine1_power, 0, 2, "engine 1 power, fraction of rated"},
    {input::engine2_power, 0, 2, "engine 2 power, fraction of rated"},
    {input::engine1_rpm, 0, 100000, "engine 1 speed, rpm"},
    {input::engine2_rpm, 0, 100000, "engine 2 speed, rpm"},
    {input::true_airspeed, -100, 1500, "true airspeed, kt"},
    {input::ground_track, -360, 720, "ground track, deg"},
    {input::waypoint_distance, 0, 25000, "distance to the waypoint, nm"},
    {input::waypoint_bearing, -360, 720, "bearing to the waypoint, deg"},
    {input::course_deviation, -100, 100, "course deviation, full-scale deflections"},
    {input::altitude_msl, -10000, 100000, "altitude above sea level, ft"},
    {input::latitude, -90, 90, "latitude, deg"},
    {input::longitude, -360, 360, "longitude, deg"},
    {input::heading_true, -360, 720, "true heading, deg"},
    {input::angle_of_attack, -180, 180, "angle of attack, deg"},
    {input::bank_command, -180, 180, "flight director bank, deg"},
    {input::pitch_command, -90, 90, "flight director pitch, deg"},
    {input::vertical_speed_mode, 0, 1, "vertical speed mode, on or off"},
};
static_assert(std::size(input_ranges) == 17, "one range for each input of replay.hpp");
const host::TokenRange* value_range(int token) {
    for (const host::TokenRange& range : input_ranges)
        if (range.token == token) return &range;
    return host::token_range(token);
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

// One row of a log, on the log's own clock (absolute seconds, any epoch),
// and its place on the recording's time axis. Its values go straight into
// the channels, so a row keeps no more than this.
struct Row {
    std::size_t line;
    double clock;    // seconds
    double elapsed;  // seconds from the first row
};

// What a format reader adds: where a row's time comes from.
struct TimeReader {
    // Fills row.clock from the fields or returns the fault; returns false
    // (without a fault) for a row that has no time at all.
    virtual bool read_time(const std::vector<std::string_view>& fields, Row& row, std::optional<BadRow>& fault) = 0;
    virtual ~TimeReader() = default;
    // The row interval until the log shows its own, and the column that
    // moves a row's time furthest (named when a row lies too far on).
    double nominal_step = 1;
    std::size_t clock_column = 0;
};

struct Reader {
    std::string_view source;
    ReadOptions options;
    Recording recording;
    std::vector<Row> rows;
    std::size_t timeless_rows = 0;
    std::optional<std::string> first_bad;
    std::map<int, Recording::Channel> channels;

    void read_rows(const std::vector<Line>& lines, std::size_t header_at, bool terminated, TimeReader& time) {
        const ColumnIndex columns(lines[header_at].text);
        std::span<const ColumnMapping> table = mapping_table(recording.format);
        std::vector<std::optional<std::size_t>> mapped(table.size());
        for (std::size_t i = 0; i < table.size(); ++i) mapped[i] = columns.find(table[i].column);

        std::size_t last_data = header_at;
        for (std::size_t i = header_at + 1; i < lines.size(); ++i)
            if (!trim(lines[i].text).empty()) last_data = i;

        double step = time.nominal_step;                      // the last interval between rows whose clock moved on
        std::vector<std::pair<std::size_t, double>> samples;  // of one row: mapping row index, token value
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
            Row row{line.number, 0, 0};
            std::optional<BadRow> fault;
            if (!time.read_time(fields, row, fault)) {
                if (fault) {
                    bad(*fault);
                } else {
                    ++timeless_rows;
                }
                continue;
            }
            // Its place on the time axis: the clock's step on, or where the
            // clock steps back (or stands still), one row interval on.
            const bool moved_on = !rows.empty() && row.clock > rows.back().clock;
            const double from_first = rows.empty() ? 0 : std::abs(row.clock - rows.front().clock);
            if (!rows.empty()) row.elapsed = rows.back().elapsed + (moved_on ? row.clock - rows.back().clock : step);
            if (!(from_first <= max_recording_seconds && row.elapsed <= max_recording_seconds)) {
                bad({line.number, time.clock_column + 1, columns.names[time.clock_column],
                     "the row lies " + number_text(std::max(from_first, row.elapsed)) + " s from the first (line " +
                         std::to_string(rows.front().line) + "); a recording spans at most " +
                         number_text(max_recording_seconds) + " s (7 days)"});
                continue;
            }
            samples.clear();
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
                    fault =
                        BadRow{line.number, *mapped[m] + 1, std::string(map.column), "not a number: " + shown(field)};
                    break;
                }
                // Finite and physical once scaled: 1e308 psi is a number, not a pressure.
                const double value = raw * map.scale + map.offset;
                const host::TokenRange* range = value_range(map.token);
                if (!std::isfinite(value) || (range && !host::within_range(*range, value))) {
                    fault = BadRow{line.number, *mapped[m] + 1, std::string(map.column),
                                   "out of range: " + shown(field) + " gives " + number_text(value) + " (" +
                                       std::string(map.note) + "), beyond " + number_text(range ? range->low : 0) +
                                       " to " + number_text(range ? range->high : 0)};
                    break;
                }
                samples.emplace_back(m, value);
            }
            if (fault) {
                bad(*fault);
                continue;
            }
            if (moved_on) step = row.clock - rows.back().clock;
            for (auto [m, value] : samples) {
                Recording::Channel& channel = channels[table[m].token];
                channel.token = table[m].token;
                channel.blend = table[m].blend;
                channel.times.push_back(row.elapsed);
                channel.values.push_back(value);
            }
            rows.push_back(row);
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
    // Seconds from the first row (read_rows placed each row). Where the
    // clock steps back (or stands still), the rows keep their order: the row
    // after the step comes one row interval after the one before it, and
    // the clock's new reading starts a new clock segment (a time of day then
    // finds the later rows).
    void build_time_axis() {
        if (rows.empty()) throw Error(std::string(source) + ": no data rows");
        const double first_clock = rows.front().clock;
        const double day_start = std::floor(first_clock / 86400) * 86400;
        recording.clock.push_back({0, 0, first_clock - day_start});
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const double dt = rows[i].clock - rows[i - 1].clock;
            if (dt > 0) continue;
            const std::int64_t back = whole_part(std::round(-dt)).value_or(0);
            recording.warnings.push_back(std::string(source) + ":" + std::to_string(rows[i].line) +
                                         ": the clock steps back " + std::to_string(back) + " s (" +
                                         clock_text(rows[i - 1].clock) + " to " + clock_text(rows[i].clock) +
                                         "); the rows run on in file order");
            recording.clock.back().end = rows[i - 1].elapsed;
            recording.clock.push_back({rows[i].elapsed, rows[i].elapsed, rows[i].clock - day_start});
        }
        recording.clock.back().end = rows.back().elapsed;
        recording.rows = rows.size();
        for (auto& [token, channel] : channels) recording.channels.push_back(std::move(channel));
        channels.clear();
    }
};

// ---- G1000 -----------------------------------------------------------------------------

struct G1000Time : TimeReader {
    std::size_t date, time;
    std::optional<std::size_t> offset;
    const ColumnIndex& columns;
    std::optional<double> utc_offset_hours;

    G1000Time(const ColumnIndex& c, std::size_t d, std::size_t t, std::optional<std::size_t> o)
        : date(d), time(t), offset(o), columns(c) {
        nominal_step = 1;
        clock_column = date;  // only a date moves a row days on
    }

    bool read_time(const std::vector<std::string_view>& fields, Row& row, std::optional<BadRow>& fault) override {
        if (fields[date].empty() && fields[time].empty()) return false;
        std::optional<Civil> day = parse_date(fields[date]);
        if (!day) {
            fault = BadRow{row.line, date + 1, columns.names[date], "not a date: " + shown(fields[date])};
            return false;
        }
        std::optional<double> seconds = parse_clock(fields[time], true);
        if (!seconds) {
            fault = BadRow{row.line, time + 1, columns.names[time], "not a time: " + shown(fields[time])};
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
                               "not a UTC offset: " + shown(fields[*offset])};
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
    reader.build_time_axis();
    reader.recording.utc_offset_hours = clock.utc_offset_hours.value_or(0);
    // Total fuel on board from the two tanks, at the left tank's rows.
    if (reader.recording.channel(304) != nullptr && reader.recording.channel(303) != nullptr)
        reader.recording.put_channel(reader.recording.combined(
            791, 304, 303, [](double left, double right) { return (left + right) * avgas_pounds_per_gallon; }));
    // A date of years 1 to 9999: its day count is small.
    Civil first = civil_from_days(whole_part(std::floor(reader.rows.front().clock / 86400)).value_or(0));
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
        : time(t), absolute(a), columns(c) {
        nominal_step = 0.1;
        clock_column = time;
    }

    // Seconds of the calendar's years 1 to 9999, either way for Time (the
    // simulator's seconds since its start), from 0001-01-01 for ABSOLUTE_TIME.
    std::optional<double> read_seconds(std::string_view field, std::size_t column, Row& row, double low,
                                       std::optional<BadRow>& fault) {
        std::optional<double> seconds = parse_number(field);
        if (!seconds) {
            fault = BadRow{row.line, column + 1, columns.names[column], "not a number: " + shown(field)};
        } else if (!(*seconds >= low && *seconds <= calendar_seconds)) {
            fault = BadRow{row.line, column + 1, columns.names[column],
                           "out of range: " + shown(field) + " s, beyond " + number_text(low) + " to " +
                               number_text(calendar_seconds) + " (years 1 to 9999)"};
            seconds.reset();
        }
        return seconds;
    }

    bool read_time(const std::vector<std::string_view>& fields, Row& row, std::optional<BadRow>& fault) override {
        if (fields[time].empty()) return false;
        std::optional<double> seconds = read_seconds(fields[time], time, row, -calendar_seconds, fault);
        if (!seconds) return false;
        if (absolute && !clock_base && !fields[*absolute].empty()) {
            std::optional<double> since_year_one = read_seconds(fields[*absolute], *absolute, row, 0, fault);
            if (!since_year_one) return false;
            clock_base = *since_year_one - *seconds;
        }
        row.clock = *seconds;
        return true;
    }
};

// Climb rate from the altitude: the slope over about one second around each
// sample, so that the simulator's uneven steps do not make it jitter. Rows a
// hair apart give no slope (a window shorter than a quarter second), and a
// slope beyond the vertical speed's physical range is no climb.
Recording::Channel climb_rate(const Recording::Channel& altitude) {
    constexpr int vertical_speed = 556;
    Recording::Channel rate{vertical_speed, Blend::linear, {}, {}};
    const host::TokenRange& range = *host::token_range(vertical_speed);
    const std::vector<double>& t = altitude.times;
    std::size_t low = 0, high = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        while (t[low] < t[i] - 0.5) ++low;
        while (high + 1 < t.size() && t[high + 1] <= t[i] + 0.5) ++high;
        if (t[high] - t[low] < 0.25) continue;
        const double slope = (altitude.values[high] - altitude.values[low]) / (t[high] - t[low]);
        if (!host::within_range(range, slope)) continue;
        rate.times.push_back(t[i]);
        rate.values.push_back(slope);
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
    reader.build_time_axis();
    Recording& recording = reader.recording;
    // ABSOLUTE_TIME counts seconds from 0001-01-01 on the simulator's clock.
    // Every row lies within a recording's span of the first, so a start a
    // span inside years 1 to 9999 keeps every date there.
    const double start = clock.clock_base ? *clock.clock_base + reader.rows.front().clock : 0;
    if (clock.clock_base &&
        !(start >= max_recording_seconds && start <= calendar_seconds - 2 * max_recording_seconds)) {
        recording.warnings.push_back(std::string(reader.source) +
                                     ": ABSOLUTE_TIME less Time puts the first row outside years 1 to 9999; the "
                                     "recording has no clock");
        clock.clock_base.reset();
    }
    if (clock.clock_base) {
        const std::int64_t days = whole_part(std::floor(start / 86400)).value_or(0) + days_from_civil(1, 1, 1);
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
        reader.recording.put_channel(climb_rate(*altitude));
    return std::move(recording);
}

}  // namespace

std::optional<Format> detect_format(std::string_view text) {
    bool terminated = false;
    for (const Line& line : split_lines(text.substr(0, std::min<std::size_t>(text.size(), 1 << 16)), terminated)) {
        std::string_view content = trim(line.text);
        if (content.empty()) continue;
        if (content.starts_with("#airframe_info")) return Format::g1000;
        if (is_corvane_log(content)) return Format::corvane;
        if (content.starts_with('#')) continue;
        if (has_column(content, "Lcl Time")) return Format::g1000;
        if (has_column(content, "Time") &&
            (has_column(content, "ABSOLUTE_TIME") || has_column(content, "Plane_Altitude")))
            return Format::simulator;
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {
// The log's rows, before the aircraft model fills what it lacks.
Recording read_rows_of(std::string_view text, std::string_view source, const ReadOptions& options) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte-order mark
    std::optional<Format> format = options.format ? options.format : detect_format(text);
    if (!format)
        throw Error(std::string(source) +
                    ": neither a G1000 data log, a simulator log nor a Corvane recording by its header (force a "
                    "format to read it as one)");
    if (*format == Format::corvane) return read_corvane_log(text, source, options);
    bool terminated = false;
    std::vector<Line> lines = split_lines(text, terminated);
    Reader reader{source, options, {}, {}, 0, {}, {}};
    reader.recording.format = *format;
    reader.recording.source = std::string(source);
    Recording recording =
        *format == Format::g1000 ? read_g1000(lines, terminated, reader) : read_simulator(lines, terminated, reader);
    translate_other_type(recording);
    derive_from_log(recording);
    return recording;
}
}  // namespace

Recording read_recording(std::string_view text, std::string_view source, const ReadOptions& options) {
    Recording recording = read_rows_of(text, source, options);
    fill_from_model(recording);
    return recording;
}

// The file's size is checked before it is read, and the text is read into
// one buffer of that size. A pipe is read up to the limit; a device (such as
// /dev/zero) or a folder is no log.
Recording read_recording_file(const std::string& path, const ReadOptions& options) {
    const std::string limit = std::to_string(max_log_bytes >> 20) + " MiB";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw Error(path + ": cannot open");
    if (S_ISDIR(status.st_mode)) throw Error(path + ": is a folder, not a log");
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))
        throw Error(path + ": is a device or socket, not a log file");
    if (S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) > max_log_bytes)
        throw Error(path + ": " + std::to_string(status.st_size) + " bytes is larger than a log may be (" + limit +
                    ")");
    std::ifstream file(path, std::ios::binary);
    if (!file) throw Error(path + ": cannot open");
    std::string text;
    const std::size_t chunk = std::size_t{1} << 20;
    text.reserve(S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) + 1 : chunk);
    // Up to one byte past the limit, whatever the file turns out to hold.
    while (file && text.size() <= max_log_bytes) {
        const std::size_t before = text.size();
        text.resize(before + std::min(chunk, max_log_bytes + 1 - before));
        file.read(text.data() + before, static_cast<std::streamsize>(text.size() - before));
        text.resize(before + static_cast<std::size_t>(file.gcount()));
    }
    if (file.bad()) throw Error(path + ": cannot read");
    if (text.size() > max_log_bytes) throw Error(path + ": larger than a log may be (" + limit + ")");
    Recording recording = read_rows_of(text, path, options);
    std::string().swap(text);  // the text is read: its memory goes before the model's channels come
    fill_from_model(recording);
    return recording;
}

}  // namespace corvane::replay

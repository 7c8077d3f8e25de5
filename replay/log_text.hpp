// The words of a log's text, as every reader takes them (internal): lines,
// fields, numbers, dates and clock times, and text from the file as a
// message quotes it. The G1000 and simulator readers (reader.cpp) and the
// reader of this panel's recordings (corvane_log.cpp) share them, so a
// number or a time is checked alike whatever the format.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "replay/calendar.hpp"

namespace corvane::replay::log_text {

// ---- Lines and fields ----------------------------------------------------------

struct Line {
    std::size_t number;  // 1-based
    std::string_view text;
};

// Lines without their ends: LF, CRLF, or a CR alone (an old Macintosh's
// files); `terminated` tells whether the text ends in a line end.
inline std::vector<Line> split_lines(std::string_view text, bool& terminated) {
    std::vector<Line> lines;
    std::size_t start = 0, number = 1;
    terminated = text.empty() || text.back() == '\n' || text.back() == '\r';
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({number, text.substr(start)});
            break;
        }
        lines.push_back({number++, text.substr(start, end - start)});
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// The parts of a text between separators, as they are (an empty text is one
// empty part).
inline std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

inline std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// A CSV line's fields, padding spaces trimmed.
inline std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields = split(line, ',');
    for (std::string_view& field : fields) field = trim(field);
    return fields;
}

// Text from the file as a message shows it: between the quotes, cut to a
// readable length with its size when it is long.
inline std::string shown(std::string_view text, std::string_view quote = "\"") {
    constexpr std::size_t readable = 40;
    if (text.size() <= readable) return std::string(quote) + std::string(text) + std::string(quote);
    return std::string(quote) + std::string(text.substr(0, readable)) + "..." + std::string(quote) + " (" +
           std::to_string(text.size()) + " bytes)";
}

// ---- Numbers ----------------------------------------------------------------------

// A whole field as a finite number (a leading '+' allowed), or nullopt.
inline std::optional<double> parse_number(std::string_view field) {
    if (!field.empty() && field.front() == '+') field.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc{} || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Digits only, as an integer; nullopt for anything else.
inline std::optional<int> parse_digits(std::string_view field) {
    if (field.empty() || field.size() > 9) return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc{} || end != field.data() + field.size() || value < 0) return std::nullopt;
    return value;
}

// A number as a message writes it ("%g").
inline std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// ---- Dates and clock times -----------------------------------------------------------

// "HH:MM:SS" or "HH:MM" to seconds of day; nullopt when malformed.
inline std::optional<double> parse_clock(std::string_view text, bool seconds_required) {
    const std::vector<std::string_view> parts = split(text, ':');
    if (parts.size() != 3 && (seconds_required || parts.size() != 2)) return std::nullopt;
    std::optional<int> hours = parse_digits(parts[0]), minutes = parse_digits(parts[1]);
    std::optional<int> seconds = parts.size() == 3 ? parse_digits(parts[2]) : std::optional<int>{0};
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 60) return std::nullopt;
    return *hours * 3600.0 + *minutes * 60.0 + *seconds;
}

// "2022-04-17"; nullopt when malformed or not a day of the calendar.
inline std::optional<calendar::Civil> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    std::optional<int> year = parse_digits(text.substr(0, 4)), month = parse_digits(text.substr(5, 2)),
                       day = parse_digits(text.substr(8, 2));
    if (!year || !month || !day || !calendar::valid_date(*year, *month, *day)) return std::nullopt;
    return calendar::Civil{*year, *month, *day};
}

// "2024-05-01T12:34:56Z" (a moment in UTC) to its time of day in seconds;
// nullopt when malformed or not a day of the calendar.
inline std::optional<double> parse_utc_time_of_day(std::string_view text) {
    if (text.size() != 20 || text[10] != 'T' || text[19] != 'Z' || !parse_date(text.substr(0, 10))) return std::nullopt;
    return parse_clock(text.substr(11, 8), true);
}

}  // namespace corvane::replay::log_text

// Civil dates and clock text for the readers and the recording (internal).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace corvane::replay::calendar {

struct Civil {
    int year, month, day;
};

// The whole part of a number as an integer, when it lies where a double
// still counts whole numbers (within 2^53): no conversion of NaN, of an
// infinity or of a huge value, which would be undefined.
inline std::optional<std::int64_t> whole_part(double value) {
    constexpr double exact = 9007199254740992.0;  // 2^53
    if (!(value > -exact && value < exact)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// A day the calendar has: years 1 to 9999, 29 February in leap years only.
inline bool valid_date(int year, int month, int day) {
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= month_days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
inline std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

inline Civil civil_from_days(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned mp = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2);
    return {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
}

// Seconds of day (any day) as "HH:MM:SS"; "--:--:--" for a time no clock shows.
inline std::string clock_text(double seconds) {
    std::optional<std::int64_t> counted = whole_part(std::floor(seconds));
    if (!counted) return "--:--:--";
    const std::int64_t whole = ((*counted % 86400) + 86400) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(whole / 3600),
                  static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60));
    return text;
}

}  // namespace corvane::replay::calendar

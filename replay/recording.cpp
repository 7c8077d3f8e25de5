// A Recording's tokens at any time: interpolation between rows, the log's
// clock as clock tokens, and times given as text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "replay/calendar.hpp"
#include "replay/replay.hpp"
#include "sim/model.hpp"

namespace corvane::replay {
namespace {

// std::fmod keeps the sign of its argument, so a negative remainder is moved up by a turn: -30
// becomes 330 and 725 becomes 5.
double wrap_degrees(double value) {
    value = std::fmod(value, 360.0);
    return value < 0 ? value + 360.0 : value;
}

// For an angle from 350 to 10 at fraction 0.5, std::remainder(-340, 360) is 20, so the result is
// 350 + 10 = 360, which wraps to 0. The final return covers values outside the enumerators.
double blend(Blend kind, double a, double b, double fraction) {
    switch (kind) {
    case Blend::linear:
        return a + (b - a) * fraction;
    case Blend::angle:
        // std::remainder gives the difference in −180 … 180: the short way.
        return wrap_degrees(a + std::remainder(b - a, 360.0) * fraction);
    case Blend::step:
        return a;
    }
    return a;
}

using calendar::clock_text;

}  // namespace

// The latest last sample of any channel or end of any clock segment; 0 for a recording with
// neither.
double Recording::duration() const {
    double end = 0;
    for (const Channel& channel : channels)
        if (!channel.times.empty()) end = std::max(end, channel.times.back());
    if (!clock.empty()) end = std::max(end, clock.back().end);
    return end;
}

// A binary search that relies on channels staying sorted by token; nullptr when the token has no
// channel.
const Recording::Channel* Recording::channel(int token) const {
    auto it = std::ranges::lower_bound(channels, token, {}, &Channel::token);
    return it != channels.end() && it->token == token ? &*it : nullptr;
}

// A channel can exist with no samples, so having one is not enough.
bool Recording::gives(int token) const {
    const Channel* samples = channel(token);
    return samples != nullptr && !samples->times.empty();
}

// The output takes only the first channel's row times. The second is read through value_at, so its
// own blend applies there, and rows where it has no value are left out. The output is empty when
// the first channel is absent.
Recording::Channel Recording::combined(int token, int first, int second, double (*how)(double, double)) const {
    Channel out{token, Blend::linear, {}, {}};
    const Channel* along = channel(first);
    if (along == nullptr) return out;
    for (std::size_t i = 0; i < along->times.size(); ++i)
        if (const std::optional<double> other = value_at(second, along->times[i])) {
            out.times.push_back(along->times[i]);
            out.values.push_back(how(along->values[i], *other));
        }
    return out;
}

void Recording::put_channel(Channel samples) {
    // The sorted position keeps channel()'s binary search valid.
    auto at = std::ranges::lower_bound(channels, samples.token, {}, &Channel::token);
    if (at != channels.end() && at->token == samples.token) {
        *at = std::move(samples);
    } else {
        channels.insert(at, std::move(samples));
    }
}

// For times {0, 10}, values {100, 200} and t = 2.5, upper_bound finds 10, so i = 0 and fraction =
// 0.25, and a linear channel gives 125. A t equal to the last time has no later sample and returns
// the last value.
std::optional<double> Recording::value_at(int token, double t) const {
    if (std::isnan(t)) return std::nullopt;
    t = std::clamp(t, 0.0, duration());
    if (const Channel* samples = channel(token)) {
        const std::vector<double>& times = samples->times;
        // Outside the first and last sample the log says nothing of the token.
        if (times.empty() || t < times.front() || t > times.back()) return std::nullopt;
        auto after = std::ranges::upper_bound(times, t);
        if (after == times.end()) return samples->values.back();
        const auto i = static_cast<std::size_t>(after - times.begin()) - 1;
        const double fraction = (t - times[i]) / (times[i + 1] - times[i]);
        return blend(samples->blend, samples->values[i], samples->values[i + 1], fraction);
    }
    // The time base, whole ticks of 1/18 s from the start, on which the
    // throttle panel's trim switches spring back.
    if (token == 1) return std::floor(t * 18);
    // The clock: the log's local time, UTC by its offset, and the date.
    if (year == 0) return std::nullopt;
    const std::optional<double> clock_now = clock_at(t);
    if (!clock_now) return std::nullopt;
    const double local = *clock_now;
    // With an offset of 2 h, a local 36000 s (10:00) gives a UTC of 28800 s (08:00).
    const double utc = local - utc_offset_hours * 3600;
    // The floor keeps a negative time inside the day: -3600 becomes 82800.
    auto of_day = [](double seconds) { return seconds - std::floor(seconds / 86400) * 86400; };
    // Whole days past the first row's date, since the clock runs past 86400 on the next day;
    // nullopt leaves every clock token unset.
    const std::optional<std::int64_t> days_on = calendar::whole_part(std::floor(local / 86400));
    if (!days_on) return std::nullopt;
    // The first row's date moved on by those days through a day count, so month and year ends roll
    // over.
    const calendar::Civil date = calendar::civil_from_days(
        calendar::days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + *days_on);
    // With local = 45296 s, hours are 12, minutes are floor(2096 / 60) = 34 and seconds are 56,
    // that is 12:34:56.
    switch (token) {
    case 3:
        return std::floor(of_day(local) / 3600);
    case 4:
        return std::floor(std::fmod(of_day(local), 3600) / 60);
    case 5:
        return std::fmod(of_day(local), 60);
    case 6:
        return std::floor(of_day(utc) / 3600);
    case 7:
        return std::floor(std::fmod(of_day(utc), 3600) / 60);
    case 745:  // day first, as the aircraft model writes the date
        return date.day;
    case 746:
        return date.month;
    case 747:
        return date.year;
    default:
        return std::nullopt;
    }
}

// The value of the last change at or before t, clamped to the recording; nullopt when t precedes
// every change.
std::optional<std::int32_t> Recording::variable_at(const Variable& variable, double t) const {
    if (std::isnan(t)) return std::nullopt;
    auto after = std::ranges::upper_bound(variable.times, std::clamp(t, 0.0, duration()));
    if (after == variable.times.begin()) return std::nullopt;
    return variable.values[static_cast<std::size_t>(after - variable.times.begin()) - 1];
}

std::optional<double> Recording::clock_at(double t) const {
    if (clock.empty() || std::isnan(t)) return std::nullopt;
    t = std::clamp(t, 0.0, duration());
    // The segment found is the last one starting at or before t; its clock runs on from its start.
    // Segment start 100 and clock 36000 at t = 130.7 give floor(36130.7) = 36130.
    auto segment = std::ranges::upper_bound(clock, t, {}, &ClockSegment::start);
    if (segment != clock.begin()) --segment;
    return std::floor(segment->clock + (t - segment->start));
}

// Channel tokens come first, then the time base and clock tokens that no channel gives. These are
// appended out of order, hence the final sort.
std::vector<TokenValue> Recording::tokens_at(double t) const {
    std::vector<TokenValue> tokens;
    for (const Channel& samples : channels) {
        if (samples.token < 0) continue;  // drives the model, not a token
        if (std::optional<double> value = value_at(samples.token, t)) tokens.push_back({samples.token, *value});
    }
    for (int token : {1, 3, 4, 5, 6, 7, 745, 746, 747}) {
        if (channel(token) || format == Format::corvane) continue;  // a recording of this panel has its own
        if (std::optional<double> value = value_at(token, t)) tokens.push_back({token, *value});
    }
    std::ranges::sort(tokens, {}, &TokenValue::token);
    return tokens;
}

// hold() only inserts where no token is present, so log values win over everything. A
// token_defaults entry also wins over a model constant for the same token, since it is held first.
std::vector<TokenValue> Recording::state_at(double t) const {
    std::vector<TokenValue> state = tokens_at(t);
    if (format == Format::corvane) return state;  // the panel's own tokens, as they were
    auto hold = [&](int token, double value) {
        // The sorted insert keeps the later lower_bound searches valid.
        auto at = std::ranges::lower_bound(state, token, {}, &TokenValue::token);
        if (at == state.end() || at->token != token) state.insert(at, {token, value});
    };
    for (const TokenDefault& fallback : token_defaults()) hold(fallback.token, fallback.value);
    // Then what the aircraft model holds constant: no failures, a sound
    // hydraulic system, no ADF. Id 0 is no token.
    for (const sim::ConstantToken& held : sim::Model::constant_tokens())
        if (held.id != 0) hold(held.id, held.value);
    return state;
}

double Recording::time_from_text(std::string_view text) const {
    const std::string quoted = "\"" + std::string(text) + "\"";
    if (text.find(':') != std::string_view::npos) {
        // A time of day on the log's clock: the latest stretch of the clock
        // that shows it (after a clock step, the corrected reading), on the
        // first day or the next.
        int hours = 0, minutes = 0, seconds = 0;
        char end = 0;
        // Exactly three fields must convert, so trailing text fills `end` and makes four, which is
        // refused. %2d reads at most two digits per field.
        if (std::sscanf(std::string(text).c_str(), "%2d:%2d:%2d%c", &hours, &minutes, &seconds, &end) != 3 ||
            hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
            throw Error(quoted + " is not a time of day HH:MM:SS");
        if (clock.empty()) throw Error(source + " has no clock: give seconds from the start instead of " + quoted);
        const double wanted = hours * 3600.0 + minutes * 60.0 + seconds;
        // Searching from the last segment returns the latest stretch that shows the time. With a
        // segment over 0 to 3600 s whose clock starts at 85000 (23:36:40), "00:10:00" misses on
        // the first day and is found on the next, at 600 + 86400 - 85000 = 2000 s.
        for (auto segment = clock.rbegin(); segment != clock.rend(); ++segment) {
            for (double day_shift : {0.0, 86400.0}) {
                const double offset = wanted + day_shift - segment->clock;
                if (offset >= 0 && offset <= segment->end - segment->start) return segment->start + offset;
            }
        }
        throw Error(quoted + " is outside the recording (" + clock_text(clock.front().clock) + " to " +
                    clock_text(clock.back().clock + (clock.back().end - clock.back().start)) + ")");
    }
    double seconds = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // The whole text must be one number; "inf" and "nan" parse but fail the finiteness check.
    auto [stop, error] = std::from_chars(first, last, seconds);
    if (error != std::errc{} || stop != last || !std::isfinite(seconds))
        throw Error(quoted + " is neither seconds from the start nor a time of day HH:MM:SS");
    if (seconds < 0 || seconds > duration()) {
        char range[64];
        std::snprintf(range, sizeof range, " is outside the recording (0 to %.2f s)", duration());
        throw Error(quoted + range);
    }
    return seconds;
}

}  // namespace corvane::replay

/*
 * Plays a Recording as the host's source, moving through it by a playback time. advance() moves
 * that time by the seconds given times the speed, but only while playing. seek() and move_to()
 * clamp the time to the recording and republish the state at it: the tokens with their held
 * values, and the named variables. take_presses() hands out recorded presses up to the current
 * time, once each, in order. next_press_ is its cursor, and seek() sets it again. command()
 * handles play, pause, speed and seek by name, and status_json() reports where playback stands.
 */
#include "replay/source.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "replay/calendar.hpp"

namespace corvane::replay {

namespace {

struct PressKinds {
    PressKind recorded;
    host::PanelPress::Kind host;
};
// Each recorded kind pairs with the host's kind. The lookups below read this table in either
// direction and fall back to press for a kind not listed.
constexpr PressKinds press_kinds[] = {{PressKind::press, host::PanelPress::Kind::press},
                                      {PressKind::repeat, host::PanelPress::Kind::repeat},
                                      {PressKind::drag, host::PanelPress::Kind::drag}};
// Holds the table at the three kinds both enums name.
static_assert(std::size(press_kinds) == 3);

}  // namespace

host::PanelPress::Kind host_press_kind(PressKind kind) {
    const auto row = std::ranges::find(press_kinds, kind, &PressKinds::recorded);
    return row != std::end(press_kinds) ? row->host : host::PanelPress::Kind::press;
}

PressKind recorded_press_kind(host::PanelPress::Kind kind) {
    const auto row = std::ranges::find(press_kinds, kind, &PressKinds::host);
    return row != std::end(press_kinds) ? row->recorded : PressKind::press;
}
namespace {

// A number as JSON, to the millisecond, the same in every locale (0 for one
// that is not finite, which a recording's times never are).
std::string json_number(double value) {
    // Rounds to the millisecond: 1.23456 becomes 1.235.
    value = std::isfinite(value) ? std::round(value * 1000) / 1000 : 0;
    // -0 compares equal to 0, so the assignment turns it into +0.
    if (value == 0) value = 0;  // no "-0"
    char text[32];
    // std::to_chars writes the shortest form that reads back and ignores the locale.
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc{} ? std::string(text, end) : "0";
}

}  // namespace

// Publishing here makes the state at time 0 available before the first advance.
ReplaySource::ReplaySource(Recording recording) : recording_(std::move(recording)) { publish(); }

void ReplaySource::advance(double seconds) {
    // The negated comparison also turns away NaN, zero and negative steps.
    if (!playing_ || !(seconds > 0) || !std::isfinite(seconds)) return;
    move_to(time_ + seconds * speed_);
}

void ReplaySource::key_event(std::uint32_t, std::int32_t) { ++unknown_events_; }

// lower_bound leaves presses at exactly the new time still pending. advance() does not move the
// cursor back, so each press is handed out once.
void ReplaySource::seek(double t) {
    if (std::isnan(t)) return;
    move_to(t);
    const auto& presses = recording_.presses;
    next_press_ =
        static_cast<std::size_t>(std::ranges::lower_bound(presses, time_, {}, &RecordedPress::time) - presses.begin());
}

void ReplaySource::move_to(double t) {
    time_ = std::clamp(t, 0.0, recording_.duration());
    publish();
}

std::vector<host::PanelPress> ReplaySource::take_presses() {
    std::vector<host::PanelPress> taken;
    const auto& presses = recording_.presses;
    // Presses are in time order, so the loop stops at the first one still ahead of the playback
    // time.
    for (; next_press_ < presses.size() && presses[next_press_].time <= time_; ++next_press_) {
        const RecordedPress& press = presses[next_press_];
        taken.push_back({host_press_kind(press.kind), press.module, press.x, press.y, press.count});
    }
    return taken;
}

std::string ReplaySource::status_json() const {
    const std::optional<double> clock = recording_.clock_at(time_);
    return R"({"kind":"replay","time":)" + json_number(time_) + R"(,"duration":)" + json_number(recording_.duration()) +
           R"(,"clock":)" + (clock ? "\"" + calendar::clock_text(*clock) + "\"" : std::string("null")) +
           R"(,"speed":)" + json_number(speed_) + R"(,"playing":)" + (playing() ? "true" : "false") + clock_segments() +
           "}";
}

std::string ReplaySource::clock_segments() const {
    // Beyond max_status_segments the field is left out entirely. It starts with a comma because it
    // follows the "playing" field.
    if (recording_.clock.size() > max_status_segments) return {};
    std::string text = R"(,"clock_segments":[)";
    for (const Recording::ClockSegment& segment : recording_.clock) {
        // A comma only after a segment already written, which ends in ']'.
        if (text.back() == ']') text += ',';
        text +=
            "[" + json_number(segment.start) + "," + json_number(segment.end) + "," + json_number(segment.clock) + "]";
    }
    return text + "]";
}

std::string ReplaySource::refusal() const {
    return "A recording cannot answer the panel's controls: it plays what was flown.";
}

bool ReplaySource::command(std::string_view name, double value) {
    if (name == "play") {
        // Play at the end restarts from the start rather than staying stopped at the end.
        if (time_ >= recording_.duration()) seek(0);
        playing_ = true;
        return true;
    }
    if (name == "pause") {
        playing_ = false;
        return true;
    }
    if (name == "speed") {
        // Written negated so that a NaN speed is refused too.
        if (!(value >= min_speed && value <= max_speed)) return false;
        speed_ = value;
        return true;
    }
    if (name == "seek") {
        if (!std::isfinite(value)) return false;
        seek(value);
        return true;
    }
    return false;
}

void ReplaySource::publish() {
    // Both lists are rebuilt from scratch, so tokens and variables that have no value at the new
    // time disappear.
    published_.clear();
    for (const TokenValue& value : recording_.state_at(time_)) published_.push_back({value.token, value.value});
    variables_.clear();
    for (const Recording::Variable& variable : recording_.variables)
        if (std::optional<std::int32_t> value = recording_.variable_at(variable, time_))
            variables_.push_back({variable.name, *value});
}

}  // namespace corvane::replay

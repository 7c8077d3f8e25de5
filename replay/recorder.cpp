/*
 * LogRecorder writes a flight to a log through LogWriter, one row per frame. The constructor fixes
 * the sorted, duplicate-free columns: token ids and variable names. It then writes a first row
 * from the values it was given. Each frame, begin_frame advances the clock and takes values,
 * key_event and press gather input until end_frame writes the row and clears that input. The first
 * write error is stored in failure_, and every later write or note is then skipped.
 */
#include "replay/recorder.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "replay/source.hpp"

namespace corvane::replay {

namespace {

// Presses and events between two rows are kept up to this many each (a
// script's click with a hundred thousand repeats is one press entry with a
// count); the rest are counted in a note.
constexpr std::size_t max_kept_per_row = 1 << 16;

}  // namespace

LogRecorder::LogRecorder(const std::string& path, const host::RecordingInfo& info,
                         std::span<const host::TokenValue> tokens, std::span<const host::NamedValue> variables,
                         bool exclusive) {
    // Id 0 gets no column.
    for (const host::TokenValue& token : tokens)
        if (token.id != 0) token_ids_.push_back(token.id);
    // Sorted, unique ids let take find each column by binary search.
    std::ranges::sort(token_ids_);
    token_ids_.erase(std::unique(token_ids_.begin(), token_ids_.end()), token_ids_.end());
    for (const host::NamedValue& variable : variables) variable_names_.push_back(variable.name);
    std::ranges::sort(variable_names_);
    variable_names_.erase(std::unique(variable_names_.begin(), variable_names_.end()), variable_names_.end());
    tokens_.assign(token_ids_.size(), NAN);  // NaN is never written: a column not given yet stays empty
    LogHeader header{info.panel, info.source, utc_text(std::chrono::system_clock::now()), token_ids_, variable_names_};
    try {
        // A failure to create the writer reaches the caller as std::runtime_error, not as Error.
        writer_ = std::make_unique<LogWriter>(path, std::move(header), exclusive);
    } catch (const Error& error) {
        throw std::runtime_error(error.what());
    }
    // The first row goes out at construction time, and a failed write throws here rather than
    // being silently stored.
    take(tokens, variables);
    write_row();
    if (!failure_.empty()) throw std::runtime_error(failure_);
}

// Tokens keep their last value from frame to frame, and ids without a column are ignored.
void LogRecorder::take(std::span<const host::TokenValue> tokens, std::span<const host::NamedValue> variables) {
    for (const host::TokenValue& token : tokens) {
        const auto at = std::ranges::lower_bound(token_ids_, token.id);
        if (at != token_ids_.end() && *at == token.id)
            tokens_[static_cast<std::size_t>(at - token_ids_.begin())] = token.value;
    }
    // Variables are reset on every call, so a variable not given in this frame stays empty in its
    // row.
    variables_.assign(variable_names_.size(), std::nullopt);
    for (const host::NamedValue& variable : variables) {
        const auto at = std::ranges::lower_bound(variable_names_, variable.name);
        if (at != variable_names_.end() && *at == variable.name)
            variables_[static_cast<std::size_t>(at - variable_names_.begin())] = variable.value;
    }
}

void LogRecorder::begin_frame(double seconds, std::span<const host::TokenValue> tokens,
                              std::span<const host::NamedValue> variables) {
    // A zero or negative step leaves the clock where it is, so row times never go back.
    if (seconds > 0) time_ += seconds;
    take(tokens, variables);
}

void LogRecorder::end_frame() { write_row(); }

void LogRecorder::key_event(std::uint32_t id, std::int32_t value) {
    // Events past the limit are only counted, and the count goes into a note after the row.
    if (events_.size() < max_kept_per_row)
        events_.push_back({time_, id, value});
    else
        ++dropped_;
}

void LogRecorder::press(const host::PanelPress& press) {
    RecordedPress pressed{time_, recorded_press_kind(press.kind), press.module, press.x, press.y, press.count};
    // A held knob repeats at one point: one entry, counted.
    if (!presses_.empty() && alike(presses_.back(), pressed) &&
        presses_.back().count + pressed.count <= max_corvane_press_count) {
        presses_.back().count += pressed.count;
    } else if (presses_.size() < max_kept_per_row) {
        presses_.push_back(std::move(pressed));
    } else {
        ++dropped_;
    }
}

void LogRecorder::note(const std::string& text) {
    if (!failure_.empty()) return;
    try {
        writer_->note(time_, text);
    } catch (const Error& error) {
        failure_ = error.what();
    }
}

// Events and presses are cleared even after a failure, so they cannot pile up across frames.
void LogRecorder::write_row() {
    if (!failure_.empty()) return;
    try {
        writer_->write_row(time_, tokens_, variables_, events_, presses_);
        if (dropped_ != 0)
            writer_->note(time_, std::to_string(dropped_) + " more key events or presses in this row were not kept");
        dropped_ = 0;
    } catch (const Error& error) {
        failure_ = error.what();
    }
    events_.clear();
    presses_.clear();
}

std::unique_ptr<host::FlightRecorder> make_log_recorder(const std::string& path, const host::RecordingInfo& info,
                                                        std::span<const host::TokenValue> tokens,
                                                        std::span<const host::NamedValue> variables, bool exclusive) {
    return std::make_unique<LogRecorder>(path, info, tokens, variables, exclusive);
}

}  // namespace corvane::replay

/*
 * Records a panel session one row per frame through a replay LogWriter. The constructor fixes the
 * columns (sorted, distinct non-zero token ids and the named variables' names) and writes a first
 * row; begin_frame advances the time and snapshots values, key_event and press buffer input, and
 * end_frame writes the row. After the first failed write every later write and note is skipped and
 * failed() keeps the reason.
 */
#include "host/recorder.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "host/panel_host.hpp"

namespace host {

namespace rp = corvane::replay;

// Presses and events between two rows are kept up to this many each (a
// script's click with a hundred thousand repeats is one press entry with a
// count); the rest are counted in a note.
constexpr std::size_t max_kept_per_row = 1 << 16;

Recorder::Recorder(const std::string& path, const RecordingInfo& info, const PanelHost& host, bool exclusive) {
    if (!host.source()) throw std::runtime_error("recording needs a source of simulator state");
    for (const TokenValue& token : host.source()->tokens())
        if (token.id != 0) token_ids_.push_back(token.id);
    // Sorting and then std::unique leave each id once, in rising order: tokens 5, 3, 5 give the
    // columns 3, 5.
    std::ranges::sort(token_ids_);
    token_ids_.erase(std::unique(token_ids_.begin(), token_ids_.end()), token_ids_.end());
    for (const auto& [name, value] : host.named_variables()) variable_names_.push_back(name);
    rp::LogHeader header{info.panel, info.source, rp::utc_text(std::chrono::system_clock::now()), token_ids_,
                         variable_names_};
    try {
        writer_ = std::make_unique<rp::LogWriter>(path, std::move(header), exclusive);
    } catch (const rp::Error& error) {
        // Callers see std::runtime_error only, with the writer's message kept.
        throw std::runtime_error(error.what());
    }
    snapshot(host);
    write_row();
    // A failure in the first row is thrown here rather than left in failed().
    if (!failure_.empty()) throw std::runtime_error(failure_);
}

void Recorder::key_event(std::uint32_t id, std::int32_t value) {
    if (events_.size() < max_kept_per_row)
        events_.push_back({time_, id, value});
    else
        ++dropped_;
}

void Recorder::press(const std::string& module, rp::PressKind kind, std::int32_t x, std::int32_t y) {
    // A held knob repeats at one point: one entry, counted.
    if (!presses_.empty()) {
        rp::RecordedPress& last = presses_.back();
        // Merges only with the latest entry, and only below the count limit; a press at another
        // point or another kind starts a new entry with count 1.
        if (last.kind == kind && last.module == module && last.x == x && last.y == y &&
            last.count < rp::max_corvane_press_count) {
            ++last.count;
            return;
        }
    }
    if (presses_.size() < max_kept_per_row)
        presses_.push_back({time_, kind, module, x, y, 1});
    else
        ++dropped_;
}

void Recorder::begin_frame(const PanelHost& host, double seconds) {
    // Zero, negative or NaN seconds leave the time as it was, so row times never go back.
    if (seconds > 0) time_ += seconds;
    snapshot(host);
}

void Recorder::end_frame() { write_row(); }

void Recorder::note(const std::string& text) {
    if (!failure_.empty()) return;
    try {
        writer_->note(time_, text);
    } catch (const rp::Error& error) {
        failure_ = error.what();
    }
}

void Recorder::snapshot(const PanelHost& host) {
    tokens_.resize(token_ids_.size());
    for (std::size_t i = 0; i < token_ids_.size(); ++i) tokens_[i] = host.token(token_ids_[i]);
    // Reset to empty before filling, so the vector matches the columns in size and order.
    variables_.assign(variable_names_.size(), std::nullopt);
    for (std::size_t i = 0; i < variable_names_.size(); ++i) variables_[i] = host.named_variable(variable_names_[i]);
}

void Recorder::write_row() {
    if (!failure_.empty()) return;
    try {
        writer_->write_row(time_, tokens_, variables_, events_, presses_);
        if (dropped_ != 0)
            writer_->note(time_, std::to_string(dropped_) + " more key events or presses in this row were not kept");
        dropped_ = 0;
    } catch (const rp::Error& error) {
        failure_ = error.what();
    }
    // Cleared even after a failure, so the buffers never grow past one row.
    events_.clear();
    presses_.clear();
}

}  // namespace host

// The recorder of this panel's flights (host/flight_recorder.hpp) into a
// recording of this panel (replay/corvane_log.hpp), at the host's boundary
// with its source, whatever the source is:
//
//   at the start      the columns: every token the source gives then (in id
//                     order) and every named variable the modules publish
//                     then; a first row at time 0 with the state as it stands;
//   each frame        the frame's time (the seconds the source advanced,
//                     summed), the tokens and named variables the frame's
//                     modules read; the row is written at the frame's end with
//                     the key events and presses since the row before (the
//                     clicks before the frame and the events its modules
//                     sent). A token or variable a frame does not give holds
//                     its value, as the host's store does.
//
// A write that fails stops the recording: failed() says why.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/flight_recorder.hpp"
#include "replay/corvane_log.hpp"

namespace corvane::replay {

class LogRecorder final : public host::FlightRecorder {
public:
    // Throws std::runtime_error naming the file and the reason.
    LogRecorder(const std::string& path, const host::RecordingInfo& info, std::span<const host::TokenValue> tokens,
                std::span<const host::NamedValue> variables, bool exclusive);

    void begin_frame(double seconds, std::span<const host::TokenValue> tokens,
                     std::span<const host::NamedValue> variables) override;
    void end_frame() override;
    void key_event(std::uint32_t id, std::int32_t value) override;
    void press(const host::PanelPress& press) override;
    void note(const std::string& text) override;

    const std::string& path() const override { return writer_->path(); }
    double seconds() const override { return time_; }
    std::size_t rows() const override { return writer_->rows(); }
    const std::string& failed() const override { return failure_; }

private:
    void take(std::span<const host::TokenValue> tokens, std::span<const host::NamedValue> variables);
    void write_row();

    std::unique_ptr<LogWriter> writer_;
    std::vector<int> token_ids_;  // sorted
    std::vector<std::string> variable_names_;
    double time_ = 0;
    std::vector<double> tokens_;                          // by column, as last given
    std::vector<std::optional<std::int32_t>> variables_;  // by column; nullopt: not published this frame
    std::vector<RecordedEvent> events_;
    std::vector<RecordedPress> presses_;
    std::size_t dropped_ = 0;  // events and presses beyond what a row keeps
    std::string failure_;
};

// The factory the programs hand to the host (host::RecorderFactory).
std::unique_ptr<host::FlightRecorder> make_log_recorder(const std::string& path, const host::RecordingInfo& info,
                                                        std::span<const host::TokenValue> tokens,
                                                        std::span<const host::NamedValue> variables, bool exclusive);

}  // namespace corvane::replay

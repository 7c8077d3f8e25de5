// Records what the panel is flown with, at the host's boundary with its
// source of simulator state, into a recording of this panel
// (replay/corvane_log.hpp) that a replay plays back as it was. It does not
// care what the source is (the aircraft model, FlightGear, a replay):
//
//   at the start      the columns: every token the source gives then and
//                     every named variable the modules publish then; a
//                     first row at time 0 with the state as it stands;
//   each frame        after the source has advanced and its tokens are
//                     written (what the modules read that frame): the
//                     frame's time, those tokens and the named variables;
//                     the row is written at the frame's end, with the key
//                     events and presses since the row before (the clicks
//                     before the frame and the events its modules sent).
//
// A write that fails stops the recording: failed() says why, and the host
// goes on without it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "replay/corvane_log.hpp"

namespace host {

class PanelHost;

// What the recording's header names.
struct RecordingInfo {
    std::string panel;   // the layout file, or the modules loaded
    std::string source;  // "model, scenario tour", "FlightGear, aircraft c172p", "replay, log x.csv"
};

class Recorder {
public:
    // Creates the file (replacing one of that name, or with `exclusive`
    // refusing to), writes the header and the first row; throws
    // std::runtime_error naming the file and the reason.
    Recorder(const std::string& path, const RecordingInfo& info, const PanelHost& host, bool exclusive = false);

    // The host's hooks.
    void key_event(std::uint32_t id, std::int32_t value);
    void press(const std::string& module, corvane::replay::PressKind kind, std::int32_t x, std::int32_t y);
    void begin_frame(const PanelHost& host, double seconds);  // the tokens and variables the frame reads
    void end_frame();                                         // the row
    // A comment in the log at the time of the last row (a source restarted).
    void note(const std::string& text);

    const std::string& path() const { return writer_->path(); }
    double seconds() const { return time_; }
    std::size_t rows() const { return writer_->rows(); }
    // Why the recording stopped writing; empty while it writes.
    const std::string& failed() const { return failure_; }

private:
    void snapshot(const PanelHost& host);
    void write_row();

    std::unique_ptr<corvane::replay::LogWriter> writer_;
    std::vector<int> token_ids_;
    std::vector<std::string> variable_names_;
    double time_ = 0;
    std::vector<double> tokens_;
    std::vector<std::optional<std::int32_t>> variables_;
    std::vector<corvane::replay::RecordedEvent> events_;
    std::vector<corvane::replay::RecordedPress> presses_;
    std::size_t dropped_ = 0;  // events and presses beyond what a row keeps
    std::string failure_;
};

}  // namespace host

// A recorder of the flight, where the host meets its source of simulator
// state: it sees what a source gives and what the panel sends back, whatever
// the source is. The host drives an attached recorder from its frame loop:
//
//   each frame      begin_frame(the seconds the source advanced, its tokens
//                   as the frame's modules read them, the modules' named
//                   variables), then the modules run, then end_frame();
//   key events      key_event(id, value) for every event sent, by a module or
//                   from outside the modules (the page's flying keys);
//   presses         press(...) for every press, repeat or drag a hot spot
//                   takes, in the gauge's own pixels.
//
// The recording of this panel (replay/recorder.hpp) implements it; the
// program that runs the host hands over a factory for it, as it does for
// sources. This header needs nothing but the standard library and the source
// interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "host/source.hpp"

namespace host {

// What a recording's header names.
struct RecordingInfo {
    std::string panel;   // the layout file, or the modules loaded
    std::string source;  // "model, scenario tour", "FlightGear, aircraft c172p", "replay, log x.csv"
};

class FlightRecorder {
public:
    virtual ~FlightRecorder() = default;

    virtual void begin_frame(double seconds, std::span<const TokenValue> tokens,
                             std::span<const NamedValue> variables) = 0;
    virtual void end_frame() = 0;
    virtual void key_event(std::uint32_t id, std::int32_t value) = 0;
    virtual void press(const PanelPress& press) = 0;
    // A comment in the recording at its time (a source restarted).
    virtual void note(const std::string& text) = 0;

    // For the status: where it writes, the time recorded, the rows written,
    // and why it stopped writing (empty while it writes). A recorder that
    // failed records nothing more; the host goes on without it.
    virtual const std::string& path() const = 0;
    virtual double seconds() const = 0;
    virtual std::size_t rows() const = 0;
    virtual const std::string& failed() const = 0;
};

// Makes a recorder writing `path` (replacing a file of that name, or with
// `exclusive` refusing to), its columns and first row from the state as it
// stands: the source's tokens and the modules' named variables. Throws
// std::runtime_error naming the file and the reason when it cannot.
using RecorderFactory = std::function<std::unique_ptr<FlightRecorder>(
    const std::string& path, const RecordingInfo& info, std::span<const TokenValue> tokens,
    std::span<const NamedValue> variables, bool exclusive)>;

}  // namespace host

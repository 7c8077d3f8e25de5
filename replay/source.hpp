// A recorded flight played back as a source of simulator state: the panel
// host advances it with its frames and reads the recording's state (the
// logged tokens over the defaults) at the playback time.
//
// A recording cannot answer the pilot: every key event a module sends is
// counted as unknown (so the host's dump shows it) and changes nothing; the
// pilot inputs are refused.
//
// A recording of this panel (Format::corvane) also gives the modules' named
// variables at the playback time and, while it plays forward, the presses
// recorded on the modules' hot spots, each once, as their rows are passed; a
// seek skips the presses it jumps over (a seek to t leaves those at t and
// after to come).
//
// Playback for a viewer: it starts playing at 1x; `speed` multiplies the
// frame time (1/4x to 16x), `pause` holds the state where it is. At the
// recording's end it holds the last state and reads as not playing; `play`
// there starts again from the beginning, as a video player does, and a seek
// back plays on from there unless paused.
#pragma once

#include <string>
#include <vector>

#include "host/source.hpp"
#include "replay/replay.hpp"

namespace corvane::replay {

// A recorded press's kind as the host's hot spots take it, and back: the
// kinds pair one to one.
host::PanelPress::Kind host_press_kind(PressKind kind);
PressKind recorded_press_kind(host::PanelPress::Kind kind);

class ReplaySource final : public host::Source {
public:
    static constexpr double min_speed = 0.25;
    static constexpr double max_speed = 16;

    explicit ReplaySource(Recording recording);

    void advance(double seconds) override;
    void key_event(std::uint32_t id, std::int32_t value) override;
    std::span<const host::TokenValue> tokens() const override { return published_; }
    std::uint64_t unknown_events() const override { return unknown_events_; }

    // {"kind":"replay","time":s,"duration":s,"clock":"HH:MM:SS","speed":x,
    // "playing":bool,"clock_segments":[[start,end,clock],...]}; the clock is
    // the log's own (after a clock step, the corrected reading), null for a
    // log without one. The segments (seconds from the start, and the clock at
    // `start` in seconds since midnight of the first day) let a page tell the
    // clock at any point of the timeline; empty for a log without a clock,
    // left out for one whose clock steps more than max_status_segments times.
    std::string status_json() const override;
    static constexpr std::size_t max_status_segments = 64;
    std::string refusal() const override;
    // "play", "pause" (the value is not read), "speed" (1/4 to 16; any other
    // factor is refused and the speed stays), "seek" (seconds from the start,
    // clamped to the recording; not a number is refused).
    bool command(std::string_view name, double value) override;
    std::span<const host::NamedValue> named_values() const override { return variables_; }
    std::vector<host::PanelPress> take_presses() override;

    // Jumps to t seconds from the start, clamped to the recording; a time
    // that is not a number is ignored.
    void seek(double t);
    double time() const { return time_; }
    double speed() const { return speed_; }
    bool playing() const { return playing_ && time_ < recording_.duration(); }
    const Recording& recording() const { return recording_; }

private:
    void move_to(double t);  // the playback time, clamped; the state there published
    void publish();
    std::string clock_segments() const;  // the status's ",\"clock_segments\":[...]", or ""

    Recording recording_;
    double time_ = 0;
    double speed_ = 1;
    bool playing_ = true;
    std::uint64_t unknown_events_ = 0;
    std::vector<host::TokenValue> published_;
    std::vector<host::NamedValue> variables_;
    std::size_t next_press_ = 0;  // the first recorded press not yet taken
};

}  // namespace corvane::replay

// A recorded flight played back as a source of simulator state: the panel
// host advances it with its frames and reads the recording's state (the
// logged tokens over the defaults) at the playback time.
//
// A recording cannot answer the pilot: every key event a module sends is
// counted as unknown (so the host's dump shows it) and changes nothing; the
// pilot inputs are refused. Playback stops at the recording's end and holds
// its last state.
#pragma once

#include <vector>

#include "host/source.hpp"
#include "replay/replay.hpp"

namespace corvane::replay {

class ReplaySource final : public host::Source {
public:
    explicit ReplaySource(Recording recording);

    void advance(double seconds) override;
    void key_event(std::uint32_t id, std::int32_t value) override;
    std::span<const host::TokenValue> tokens() const override { return published_; }
    std::uint64_t unknown_events() const override { return unknown_events_; }

    // Jumps to t seconds from the start, clamped to the recording; a time
    // that is not a number is ignored.
    void seek(double t);
    double time() const { return time_; }
    const Recording& recording() const { return recording_; }

private:
    void publish();

    Recording recording_;
    double time_ = 0;
    std::uint64_t unknown_events_ = 0;
    std::vector<host::TokenValue> published_;
};

}  // namespace corvane::replay

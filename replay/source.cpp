#include "replay/source.hpp"

#include <algorithm>
#include <cmath>

namespace corvane::replay {

ReplaySource::ReplaySource(Recording recording) : recording_(std::move(recording)) { publish(); }

void ReplaySource::advance(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    seek(time_ + seconds);
}

void ReplaySource::key_event(std::uint32_t, std::int32_t) { ++unknown_events_; }

void ReplaySource::seek(double t) {
    if (std::isnan(t)) return;
    time_ = std::clamp(t, 0.0, recording_.duration());
    publish();
}

void ReplaySource::publish() {
    published_.clear();
    for (const TokenValue& value : recording_.state_at(time_)) published_.push_back({value.token, value.value});
}

}  // namespace corvane::replay

// Recorded flights: any bytes end in a recording or a refusal (replay::Error).
// The first byte chooses how to read the rest: the format told from the
// content or forced (G1000, simulator), and whether bad rows are skipped. A
// recording read holds to the reader's bounds: every value finite and within
// its token's physical range, times within the span a recording may have,
// and every state a panel is shown made of finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/token_ranges.hpp"
#include "replay/replay.hpp"
#include "replay/source.hpp"

namespace rp = corvane::replay;

namespace {
constexpr double week = 7 * 86400;

void check(const rp::Recording& recording) {
    const double duration = recording.duration();
    if (!(duration >= 0 && duration <= week)) std::abort();
    for (const rp::Recording::Channel& channel : recording.channels) {
        if (channel.times.size() != channel.values.size()) std::abort();
        const host::TokenRange* range = host::token_range(channel.token);
        for (std::size_t i = 0; i < channel.times.size(); ++i) {
            if (!(channel.times[i] >= 0 && channel.times[i] <= week)) std::abort();
            if (i > 0 && channel.times[i] < channel.times[i - 1]) std::abort();
            if (!std::isfinite(channel.values[i])) std::abort();
            if (range && !host::within_range(*range, channel.values[i])) std::abort();
        }
    }
    for (double t : {0.0, duration / 3, duration})
        for (const rp::TokenValue& value : recording.state_at(t)) {
            const host::TokenRange* range = host::token_range(value.token);
            if (!std::isfinite(value.value) || (range && !host::within_range(*range, value.value))) std::abort();
        }
    rp::ReplaySource source(recording);
    source.advance(duration / 2);
    if (source.status_json().find("inf") != std::string::npos || source.status_json().find("nan") != std::string::npos)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    rp::ReadOptions options;
    const unsigned how = data[0];
    if (how % 3 == 1) options.format = rp::Format::g1000;
    if (how % 3 == 2) options.format = rp::Format::simulator;
    options.skip_bad_rows = (how & 4) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        check(rp::read_recording(text, "fuzz.csv", options));
    } catch (const rp::Error&) {
    }
    return 0;
}

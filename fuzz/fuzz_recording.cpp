// Recordings of this panel: any bytes end in a Recording or a replay::Error;
// every recording read holds ordered samples within a week, each value within
// its token's physical range, and its replay plays to the end giving finite
// tokens. (The G1000 and simulator readers are not
// fuzzed here.)
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/token_ranges.hpp"
#include "replay/corvane_log.hpp"
#include "replay/replay.hpp"
#include "replay/source.hpp"

namespace {

void check(const corvane::replay::Recording& recording) {
    using corvane::replay::Recording;
    const double duration = recording.duration();
    if (!std::isfinite(duration) || duration < 0) std::abort();
    for (const Recording::Channel& channel : recording.channels) {
        if (channel.times.size() != channel.values.size()) std::abort();
        const host::TokenRange* range = host::token_range(channel.token);
        for (std::size_t i = 0; i < channel.times.size(); ++i)
            if (!(channel.times[i] >= 0 && channel.times[i] <= corvane::replay::max_corvane_seconds) ||
                !std::isfinite(channel.values[i]) || (range && !host::within_range(*range, channel.values[i])) ||
                (i > 0 && channel.times[i] < channel.times[i - 1]))
                std::abort();
    }
    for (const Recording::Variable& variable : recording.variables)
        if (variable.times.size() != variable.values.size()) std::abort();
    corvane::replay::ReplaySource source(recording);
    for (int frame = 0; frame < 8; ++frame) {
        source.advance(duration / 4 + 0.01);
        for (const host::TokenValue& token : source.tokens())
            if (!std::isfinite(token.value)) std::abort();
        source.take_presses();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    corvane::replay::detect_format(text);
    for (bool skip : {false, true}) {
        corvane::replay::ReadOptions options;
        options.skip_bad_rows = skip;
        try {
            check(corvane::replay::read_corvane_log(text, "fuzz.csv", options));
        } catch (const corvane::replay::Error&) {
        }
    }
    return 0;
}

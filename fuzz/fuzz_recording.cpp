// Recordings of this panel: any bytes end in a Recording or a replay::Error;
// every recording read holds finite, ordered samples, and its replay plays to
// the end giving finite tokens. (The G1000 and simulator readers are not
// fuzzed here.)
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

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
        for (std::size_t i = 0; i < channel.times.size(); ++i)
            if (!std::isfinite(channel.times[i]) || !std::isfinite(channel.values[i]) ||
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

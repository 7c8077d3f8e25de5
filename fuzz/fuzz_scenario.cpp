// Scenarios: any bytes end in a scenario or a refusal (sim::ScenarioError)
// that names the source and line. A scenario read starts the aircraft model
// where it can fly and flies it for two seconds without a token leaving its
// physical range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/model.hpp"
#include "sim/scenario.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::Scenario scenario;
    try {
        scenario = sim::parse_scenario(text, "fuzz.scn");
    } catch (const sim::ScenarioError& error) {
        if (std::string_view(error.what()).rfind("fuzz.scn", 0) != 0) std::abort();
        return 0;
    }
    sim::Model model(std::move(scenario));
    for (int frame = 0; frame < 36; ++frame) model.advance(1.0 / 18);
    if (model.range_faults() != 0) std::abort();
    for (const host::TokenValue& value : model.tokens())
        if (!std::isfinite(value.value)) std::abort();
    if (std::abs(model.token(78)) > 90) std::abort();  // the pitch is an attitude
    return 0;
}

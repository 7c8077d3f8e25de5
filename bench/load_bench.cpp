// What the load check in a child process costs: loading a module into a
// fresh host with the check and without it.
#include <benchmark/benchmark.h>

#include "host/panel_host.hpp"

namespace {
void load(benchmark::State& state, const char* module, bool probe) {
    for (auto _ : state) {
        host::PanelHost host(CORVANE_GAUGES_DIR);
        host.set_probe_modules(probe);
        benchmark::DoNotOptimize(host.load({module}));
    }
}
BENCHMARK_CAPTURE(load, eicas_checked_in_a_child, "Corvane_EICAS", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, eicas_unchecked, "Corvane_EICAS", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, dummy_checked_in_a_child, "Corvane_DummyS", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, dummy_unchecked, "Corvane_DummyS", false)->Unit(benchmark::kMillisecond);
}  // namespace

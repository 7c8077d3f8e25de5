// What a frame of the default panel costs, against the physical floor of
// its framebuffer. One program, one run: the figures are read as ratios to
// BM_Floor/memset, so the machine's speed cancels out.
//
// Sections: allocations counted, the panel under test, the floor, module
// work, frames, PNG, the aircraft model.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "host/fonts.hpp"
#include "host/panel_host.hpp"
#include "host/panel_layout.hpp"
#include "host/render.hpp"
#include "sim/model.hpp"
#include "sim/scenario.hpp"

// ---- Allocations counted -------------------------------------------------------
// Every C++ heap allocation of the program goes through this operator new,
// so a frame can show that it allocates nothing (the "allocations" counter
// of the frame benchmarks: C++ allocations per frame, Cairo's own aside).

namespace {
std::atomic<long> allocations{0};
}  // namespace

// GCC sees free() meet the pointer of an inlined operator new here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

// ---- The panel under test ----------------------------------------------------

// The default panel with all its modules loaded, powered and in cruise: the
// cruise scenario's tokens written once, then the flight tokens moved per
// frame by flight_step().
struct Panel {
    host::FontMap fonts;
    host::PanelHost host{CORVANE_GAUGES_DIR};
    host::PanelLayout layout = host::read_panel_layout(CORVANE_SOURCE_DIR "/panels/default.cfg");
    host::Renderer renderer{fonts};
    long frame_number = 0;

    Panel() {
        host.set_probe_modules(false);
        host.load(layout.modules());
        sim::Model model(sim::load_scenario(CORVANE_SOURCE_DIR "/scenarios/cruise.scn"));
        model.advance(1.0);
        for (const host::TokenValue& token : model.tokens()) host.set_token(token.id, token.value);
        host.frame();
    }

    // Every needle, tape and sprite moves each frame, as in flight:
    // airspeed, altitude, pitch, bank, heading, N1 and vertical speed.
    void flight_step() {
        double t = static_cast<double>(++frame_number) / 18.0;
        host.set_token(61, 180 + 20 * std::sin(t * 0.7));    // knots
        host.set_token(74, 8000 + 400 * std::sin(t * 0.3));  // feet
        host.set_token(78, 3 + 4 * std::sin(t * 0.9));       // degrees
        host.set_token(80, 20 * std::sin(t * 0.5));          // degrees
        host.set_token(84, std::fmod(90 + t * 3, 360));      // degrees
        host.set_token(626, 85 + 5 * std::sin(t * 1.1));     // percent
        host.set_token(645, 85 + 5 * std::sin(t * 1.2));     // percent
        host.set_token(556, 15 * std::sin(t * 0.3));         // feet per second
    }

    size_t framebuffer_bytes() const { return static_cast<size_t>(layout.width) * layout.height * 4; }
};

Panel& panel() {
    static Panel instance;
    return instance;
}

// ---- The floor -----------------------------------------------------------------

void BM_Floor_memset(benchmark::State& state) {
    std::vector<unsigned char> frame(panel().framebuffer_bytes());
    int value = 0;
    for (auto _ : state) {
        std::memset(frame.data(), ++value & 0xff, frame.size());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_Floor_memset)->Name("BM_Floor/memset");

void BM_Floor_memcpy(benchmark::State& state) {
    std::vector<unsigned char> from(panel().framebuffer_bytes(), 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * to.size()));
}
BENCHMARK(BM_Floor_memcpy)->Name("BM_Floor/memcpy");

// ---- Module work -----------------------------------------------------------------

// Services 6 and 10 and every element callback of every module, nothing drawn.
void BM_ModuleWork(benchmark::State& state) {
    Panel& p = panel();
    for (auto _ : state) {
        p.flight_step();
        p.host.frame();
    }
}
BENCHMARK(BM_ModuleWork);

// ---- Frames ------------------------------------------------------------------------

// The panel kept between frames: each frame redraws what changed.
void panel_frame(benchmark::State& state, bool moving, host::Lighting lighting, double scale) {
    Panel& p = panel();
    host::RenderOptions options;
    options.lighting = lighting;
    options.scale = scale;
    host::PanelCanvas canvas(p.host, p.layout, p.renderer, options);
    canvas.update();
    // A few frames first, so the buffers have grown to what a frame needs.
    for (int frame = 0; frame < 4; ++frame) {
        if (moving) p.flight_step();
        p.host.frame();
        canvas.update();
    }
    long before = allocations.load();
    for (auto _ : state) {
        if (moving) p.flight_step();
        p.host.frame();
        benchmark::DoNotOptimize(canvas.update().data());
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(panel_frame, changing, true, host::Lighting::Day, 1.0)->Name("BM_PanelFrame/changing");
BENCHMARK_CAPTURE(panel_frame, unchanged, false, host::Lighting::Day, 1.0)->Name("BM_PanelFrame/unchanged");
BENCHMARK_CAPTURE(panel_frame, night, true, host::Lighting::Night, 1.0)->Name("BM_PanelFrame/night");
BENCHMARK_CAPTURE(panel_frame, scale2, true, host::Lighting::Day, 2.0)->Name("BM_PanelRender/scale2");

// ---- PNG ---------------------------------------------------------------------------

void BM_WritePng(benchmark::State& state) {
    Panel& p = panel();
    p.host.frame();
    host::Surface surface = host::render_panel(p.host, p.layout, p.renderer, {});
    std::string path = (std::filesystem::temp_directory_path() / "corvane_bench_panel.png").string();
    for (auto _ : state) host::write_png(surface.get(), path);
    std::filesystem::remove(path);
}
BENCHMARK(BM_WritePng);

// ---- The aircraft model -------------------------------------------------------------

// One step of the model (1/72 s of simulated time), tokens published.
void BM_ModelStep(benchmark::State& state) {
    sim::Model model(sim::load_scenario(CORVANE_SOURCE_DIR "/scenarios/cruise.scn"));
    for (auto _ : state) {
        model.advance(sim::Model::step_s);
        benchmark::DoNotOptimize(model.tokens().data());
    }
}
BENCHMARK(BM_ModelStep);

}  // namespace

// Scripts: any bytes run to the end or stop at a line with a message; never
// a crash or an escaped exception. Modules come from CORVANE_FUZZ_MODULES
// (the build's gauges folder in scripts/fuzz.sh) and load without the check
// in a child process, which has tests of its own and would only slow each
// run; pictures stay in memory and recordings go to /dev/null.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <utility>

#include "cli/script_sources.hpp"
#include "host/script.hpp"

namespace {
cairo_status_t discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* modules = std::getenv("CORVANE_FUZZ_MODULES");
    host::PanelHost host(modules ? modules : "/nonexistent");
    host.set_probe_modules(false);
    std::ostringstream out, err;
    host::ScriptSources sources = corvane_cli::flight_sources();
    // A recording goes nowhere, whatever file the script names.
    sources.recorder = [make = sources.recorder](const std::string&, const host::RecordingInfo& info,
                                                 std::span<const host::TokenValue> tokens,
                                                 std::span<const host::NamedValue> variables,
                                                 bool) { return make("/dev/null", info, tokens, variables, false); };
    host::ScriptRunner runner(host, std::move(sources), out, err);
    runner.set_png_writer([](cairo_surface_t* surface, const std::string&) {
        cairo_surface_write_to_png_stream(surface, discard, nullptr);
    });
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    int status = runner.run(in, "fuzz");
    if (status != 0 && status != 2) std::abort();
    if (status == 2 && err.str().rfind("fuzz:", 0) != 0) std::abort();
    return 0;
}

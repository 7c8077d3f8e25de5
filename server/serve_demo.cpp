// Serves the fake panel: a page to open in a browser while the real panel host
// is not wired to the server yet.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "server/fake_panel.hpp"
#include "server/server.hpp"

namespace {
// Set from the SIGINT and SIGTERM handler and read by the frame loop below; it is atomic so the
// write made in the handler is seen by the loop.
std::atomic<bool> stopping{false};
void on_signal(int) { stopping = true; }
}  // namespace

int main(int argc, char** argv) {
    using namespace corvane::server;
    CLI::App app{"Serves a fake panel of changing tiles to browsers"};
    ServerOptions options;
    double fps = 30;
    app.add_option("--bind", options.address, "address to listen on");
    app.add_option("--port", options.port, "port (0: any free port)");
    app.add_option("--fps", fps, "frames per second")->check(CLI::Range(1.0, 120.0));
    app.add_option("--max-viewers", options.max_viewers, "WebSocket viewers at once");
    app.add_option("--idle", options.idle_seconds, "seconds before a silent connection is closed");
    CLI11_PARSE(app, argc, argv);

    FakePanel::Options panel_options;
    PanelLink link(FakePanel::windows(panel_options));
    FakePanel panel(link, panel_options);
    panel.set_fps(fps);
    panel.step();
    Server server(link, options);
    try {
        server.start();
    } catch (const std::exception& e) {
        std::cerr << "corvane-serve-demo: cannot listen on " << options.address << ":" << options.port << ": "
                  << e.what() << "\n";
        return 1;
    }
    // The handlers go in only once listening has worked, so a failed start exits with the default
    // signal behaviour.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    const bool v6 = options.address.find(':') != std::string::npos;
    std::cout << "Serving the panel at http://" << (v6 ? "[" : "") << options.address << (v6 ? "]" : "") << ":"
              << server.port() << "/" << std::endl;

    // The panel thread: this one.
    const auto period = std::chrono::duration<double>(1.0 / fps);
    auto next = std::chrono::steady_clock::now();
    while (!stopping) {
        panel.step();
        // Each deadline is the last one plus the period, not now plus the period, so a slow step
        // does not shift later frames. At 30 fps that is about 33.3 ms a frame, and a missed
        // deadline makes sleep_until return at once.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
        std::this_thread::sleep_until(next);
    }
    // This stops the encoder and network threads before "Stopped." is printed. The destructor's
    // own stop() then returns at once.
    server.stop();
    std::cout << "Stopped." << std::endl;
    return 0;
}

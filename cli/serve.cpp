// corvane serve: loads the panel, attaches its source of simulator state, starts
// the web server on its own thread and runs the panel thread here until Ctrl-C
// or SIGTERM.
//
// Sections: where the state comes from; serving.
#include "cli/serve.hpp"

#include <atomic>
#include <csignal>
#include <iostream>

#include "host/panel_layout.hpp"
#include "host/script.hpp"
#include "server/host_panel.hpp"
#include "sim/model.hpp"
#include "sim/scenario.hpp"

namespace corvane_cli {

namespace {

constexpr int input_error = 2;

// ---- where the state comes from ------------------------------------------------
// One branch per kind of source; the page's scenario chooser and restart go
// through `make`, so each kind says what a scenario name means to it.

struct SourceChoice {
    corvane::server::SourceFactory make;
    std::vector<std::string> scenarios;  // offered on the page; empty: no chooser entries
    std::string scenario;                // the one to start with
};

SourceChoice choose_source(const ServeRequest& request) {
    // The embedded aircraft model, flying a scenario of the scenarios folder.
    const std::string folder =
        request.scenarios_dir.empty() ? host::ScriptRunner::default_scenarios_dir() : request.scenarios_dir;
    SourceChoice choice;
    choice.scenarios = corvane::server::scenario_names(folder);
    choice.scenario = request.scenario.empty() ? "cruise" : request.scenario;
    choice.make = [folder](const std::string& name) -> std::unique_ptr<host::Source> {
        return std::make_unique<sim::Model>(sim::load_scenario(sim::scenario_path(name, folder)));
    };
    return choice;
}

// ---- serving ----------------------------------------------------------------------------

std::atomic<bool> stopping{false};
extern "C" void on_stop_signal(int) { stopping = true; }

std::string url_of(const std::string& address, std::uint16_t port) {
    std::string host = address;
    if (host == "0.0.0.0") host = "127.0.0.1";
    if (host == "::") host = "::1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port) + "/";
}

}  // namespace

int serve(const std::string& modules_dir, const host::FontMap& fonts, const ServeRequest& request) {
    using namespace corvane::server;
    HostPanelOptions options;
    options.modules_dir = modules_dir;
    options.fps = request.fps;
    options.scale = request.scale;
    std::unique_ptr<PanelLink> link;
    std::unique_ptr<HostPanel> panel;
    try {
        options.lighting = host::parse_lighting(request.light);
        // Every window of the layout, each its own page.
        options.windows =
            host::read_panel_windows(request.panel.empty() ? host::ScriptRunner::default_panel() : request.panel);
        SourceChoice source = choose_source(request);
        options.make_source = std::move(source.make);
        options.scenarios = std::move(source.scenarios);
        options.scenario = std::move(source.scenario);
        // The first source is made here, so a bad scenario stops the command
        // instead of leaving a panel without state.
        options.make_source(options.scenario);
        link = std::make_unique<PanelLink>(HostPanel::windows(options));
        panel = std::make_unique<HostPanel>(*link, std::move(options), fonts);
    } catch (const std::exception& error) {
        std::cerr << "corvane serve: " << error.what() << '\n';
        return input_error;
    }

    Server server(*link, request.server);
    try {
        server.start();
    } catch (const std::exception& error) {
        std::cerr << "corvane serve: cannot listen on " << request.server.address << " port " << request.server.port
                  << ": " << error.what() << '\n';
        return input_error;
    }
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
    std::cout << "Serving the panel at " << url_of(request.server.address, server.port()) << std::endl;
    for (std::size_t w = 1; w < link->windows().size(); ++w)
        std::cout << "  window " << w << " (" << link->windows()[w].title << ") at "
                  << url_of(request.server.address, server.port()) << "window/" << w << std::endl;

    panel->run(stopping);  // this thread is the panel thread

    server.stop();
    std::cout << "Stopped." << std::endl;
    return 0;
}

}  // namespace corvane_cli

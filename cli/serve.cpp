// corvane serve: loads the panel, attaches its source of simulator state, starts
// the web server on its own thread and runs the panel thread here until Ctrl-C
// or SIGTERM.
//
// Sections: where the state comes from; serving.
#include "cli/serve.hpp"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>

#include "cli/qr_terminal.hpp"
#include "flightgear/link.hpp"
#include "host/panel_layout.hpp"
#include "host/script.hpp"
#include "replay/recorder.hpp"
#include "replay/source.hpp"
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
    std::function<std::string(const std::string& scenario)> describe;  // for a recording's header
    std::vector<std::string> scenarios;                                // offered on the page; empty: no chooser entries
    std::string scenario;                                              // the one to start with
    std::map<std::string, std::string> descriptions;                   // one line each, shown with the chooser
};

const corvane::flightgear::Profile& flightgear_profile(const std::string& aircraft) {
    const corvane::flightgear::Profile* profile = corvane::flightgear::find_profile(aircraft);
    if (profile == nullptr) {
        std::string known;
        for (const auto& each : corvane::flightgear::profiles()) known += " " + std::string(each.name);
        throw std::invalid_argument("no FlightGear profile for aircraft \"" + aircraft + "\" (known:" + known + ")");
    }
    return *profile;
}

// FlightGear, live: no scenarios to choose. The page's restart cannot restart
// FlightGear, and the running link keeps the port, so a second link is
// refused with a word on what to do; the running one goes on (and follows a
// FlightGear restarted by hand once its data comes).
SourceChoice flightgear_source(const ServeRequest& request) {
    namespace fg = corvane::flightgear;
    const fg::Profile& profile = flightgear_profile(request.aircraft);
    fg::LinkOptions options;
    fg::parse_endpoint(request.flightgear_endpoint, options);
    SourceChoice choice;
    choice.scenario = "FlightGear " + std::string(profile.name);
    const std::string endpoint =
        request.flightgear_endpoint.empty() ? "127.0.0.1:5500:5501" : request.flightgear_endpoint;
    choice.describe = [&profile, endpoint](const std::string&) {
        return "FlightGear, aircraft " + std::string(profile.name) + " (" + endpoint + ")";
    };
    choice.make = [&profile, options](const std::string&) -> std::unique_ptr<host::Source> {
        try {
            return std::make_unique<fg::Link>(profile, options);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(std::string(error.what()) +
                                     "; to restart FlightGear, restart it: the panel follows its data when it comes");
        }
    };
    return choice;
}

// A recorded flight, read once: the chooser offers its file name, and
// restart plays it again from the start. Its warnings go to standard error.
SourceChoice replay_source(const ServeRequest& request) {
    namespace rp = corvane::replay;
    rp::ReadOptions read;
    read.skip_bad_rows = request.skip_bad_rows;
    if (!request.replay_format.empty()) {
        read.format = rp::format_from_name(request.replay_format);
        if (!read.format)
            throw std::invalid_argument("--format takes g1000, simulator or corvane, not '" + request.replay_format +
                                        "'");
    }
    auto recording = std::make_shared<const rp::Recording>(rp::read_recording_file(request.replay, read));
    for (const std::string& warning : recording->warnings) std::cerr << "corvane serve: " << warning << '\n';
    SourceChoice choice;
    choice.scenario = std::filesystem::path(request.replay).filename().string();
    choice.scenarios = {choice.scenario};
    choice.describe = [log = request.replay](const std::string&) { return "replay, log " + log; };
    choice.make = [recording](const std::string&) -> std::unique_ptr<host::Source> {
        return std::make_unique<rp::ReplaySource>(*recording);
    };
    return choice;
}

SourceChoice choose_source(const ServeRequest& request) {
    if (request.flightgear) return flightgear_source(request);
    if (!request.replay.empty()) return replay_source(request);
    // The embedded aircraft model, flying a scenario of the scenarios folder.
    const std::string folder =
        request.scenarios_dir.empty() ? host::ScriptRunner::default_scenarios_dir() : request.scenarios_dir;
    SourceChoice choice;
    choice.scenarios = corvane::server::scenario_names(folder);
    for (const sim::ScenarioListing& listed : sim::list_scenarios(folder))
        if (listed.error.empty()) choice.descriptions[listed.name] = listed.description;
    choice.scenario = request.scenario.empty() ? "cruise" : request.scenario;
    choice.describe = [](const std::string& name) { return "model, scenario " + name; };
    choice.make = [folder](const std::string& name) -> std::unique_ptr<host::Source> {
        auto model = std::make_unique<sim::Model>(sim::load_scenario(sim::scenario_path(name, folder)));
        for (const std::string& warning : model->warnings()) std::cerr << "corvane serve: warning: " << warning << '\n';
        return model;
    };
    return choice;
}

// ---- serving ----------------------------------------------------------------------------

std::atomic<bool> stopping{false};
extern "C" void on_stop_signal(int) { stopping = true; }

// The address as a URL writes it; every address is reached here through loopback.
std::string url_host(const std::string& address) {
    std::string host = address;
    if (host == "0.0.0.0") host = "127.0.0.1";
    if (host == "::") host = "::1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return host;
}

std::string url_of(const std::string& address, std::uint16_t port) {
    return "http://" + url_host(address) + ":" + std::to_string(port) + "/";
}

// Where other machines open the panel: each address of this machine (or
// the one bound) with the pairing code, and the first as a QR code.
void print_pairing(const corvane::server::ServerOptions& options, std::uint16_t port) {
    std::vector<std::string> addresses;
    const bool every_address = options.address == "0.0.0.0" || options.address == "::";
    if (every_address)
        addresses = corvane::server::machine_addresses();
    else
        addresses = {url_host(options.address)};
    std::cout << "Other machines open the panel with the pairing code " << options.code
              << (options.read_only ? " (read-only: they watch, they cannot act)" : "") << " at:" << std::endl;
    for (const auto& address : addresses)
        std::cout << "  http://" << address << ":" << port << "/?code=" << options.code << std::endl;
    if (addresses.empty()) {
        std::cout << "  (this machine has no address beyond loopback)" << std::endl;
        return;
    }
    std::cout << qr_lines("http://" + addresses.front() + ":" + std::to_string(port) + "/?code=" + options.code)
              << std::flush;
}

}  // namespace

int serve(const std::string& modules_dir, const host::FontMap& fonts, const ServeRequest& request) {
    using namespace corvane::server;
    if (request.list_mapping) {
        if (!request.flightgear) {
            std::cerr << "corvane serve: --list-mapping lists a FlightGear profile's mapping: add --flightgear\n";
            return input_error;
        }
        try {
            std::cout << corvane::flightgear::mapping_report(flightgear_profile(request.aircraft));
        } catch (const std::exception& error) {
            std::cerr << "corvane serve: " << error.what() << '\n';
            return input_error;
        }
        return 0;
    }
    HostPanelOptions options;
    options.modules_dir = modules_dir;
    options.fps = request.fps;
    options.still_at = request.still_at;
    std::unique_ptr<PanelLink> link;
    std::unique_ptr<HostPanel> panel;
    try {
        options.lighting = host::parse_lighting(request.light);
        // Every window of the layout, each its own page.
        options.windows =
            host::read_panel_windows(request.panel.empty() ? host::ScriptRunner::default_panel() : request.panel);
        SourceChoice source = choose_source(request);
        options.make_source = std::move(source.make);
        options.describe_source = std::move(source.describe);
        // A panel that stands still flies nothing to record: no Rec button then.
        if (!request.still_at) options.make_recorder = corvane::replay::make_log_recorder;
        options.record_file = request.record;
        options.recordings_dir = !request.recordings.empty() ? request.recordings
                                 : !request.record.empty()
                                     ? std::filesystem::path(request.record).parent_path().string()
                                     : std::string(".");
        if (options.recordings_dir.empty()) options.recordings_dir = ".";
        if (!request.recordings.empty() && !std::filesystem::is_directory(request.recordings))
            throw std::invalid_argument("--recordings: " + request.recordings + " is not a folder");
        options.scenarios = std::move(source.scenarios);
        options.scenario = std::move(source.scenario);
        options.scenario_descriptions = std::move(source.descriptions);
        options.displays = request.displays;
        options.panel_lighting = request.panel_lighting;
        // The first source is made here, so a bad scenario stops the command
        // instead of leaving a panel without state.
        options.make_source(options.scenario);
        link = std::make_unique<PanelLink>(HostPanel::windows(options));
        panel = std::make_unique<HostPanel>(*link, std::move(options), fonts);
    } catch (const std::exception& error) {
        std::cerr << "corvane serve: " << error.what() << '\n';
        return input_error;
    }

    // Beyond loopback, only viewers with the pairing code are served.
    ServerOptions server_options = request.server;
    // The sounds the page plays: a folder given must hold them all; the
    // build's may lack some (not built yet), and the page goes without them.
    std::vector<std::string> missing_sounds;
    server_options.sounds = corvane::server::read_cockpit_sounds(request.sounds_dir, missing_sounds);
    if (!missing_sounds.empty()) {
        std::string list;
        for (const std::string& each : missing_sounds) list += (list.empty() ? "" : "; ") + each;
        if (request.sounds_given) {
            std::cerr << "corvane serve: --sounds " << request.sounds_dir << ": " << list << '\n';
            return input_error;
        }
        std::cerr << "corvane serve: the page plays without these sounds, missing from " << request.sounds_dir
                  << " (scripts/build.sh makes them): " << list << '\n';
    }
    const bool beyond = reaches_beyond_loopback(server_options);
    if (beyond && server_options.code.empty()) server_options.code = random_code();
    Server server(*link, server_options);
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
    if (const host::FlightRecorder* recorder = panel->host().recorder())
        std::cout << "Recording the flight to " << recorder->path() << std::endl;
    if (beyond) print_pairing(server_options, server.port());

    panel->run(stopping);  // this thread is the panel thread

    server.stop();
    if (const host::FlightRecorder* recorder = panel->host().recorder())
        std::cout << "Recorded " << recorder->seconds() << " s (" << recorder->rows() << " rows) to "
                  << recorder->path() << std::endl;
    panel.reset();  // the recording closed, on the disk
    std::cout << "Stopped." << std::endl;
    return 0;
}

}  // namespace corvane_cli

// corvane: describe gauge modules, drive them with line scripts and render
// gauges and panels to PNG.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "cli/replay_video.hpp"
#include "cli/script_sources.hpp"
#include "cli/serve.hpp"
#include "host/json_output.hpp"
#include "host/panel_host.hpp"
#include "host/render.hpp"
#include "host/script.hpp"
#include "host/text.hpp"
#include "server/requests.hpp"
#include "sim/scenario.hpp"

namespace {

// The exit status of every usage and input error: a bad argument, a file that
// cannot be read or parsed, a module refused, a script line that fails.
constexpr int input_error = 2;

// A numeric option's check, on its text before CLI11 converts it (which
// would otherwise refuse a value its type cannot hold with a message naming
// no range, and let NaN through every range): a number, finite, within
// low..high, and written as a whole number where the option counts. Refused:
// "--port: must be a whole number from 0 to 65535, not '70000'".
CLI::Validator number_from(double low, double high, bool whole = false) {
    // The wanted range serves twice: in the error message and as the validator's description in
    // the help.
    std::ostringstream wanted;
    if (whole)
        wanted << "a whole number from " << static_cast<long long>(low) << " to " << static_cast<long long>(high);
    else
        wanted << "a number from " << low << " to " << high;
    // The lambda captures low, high, whole and the text of the range by value, so it outlives this
    // call.
    return CLI::Validator(
        [=, wanted = wanted.str()](std::string& text) -> std::string {
            const char* first = text.data();
            const char* last = text.data() + text.size();
            // from_chars refuses a leading '+', so one is skipped and "+5" reads as 5. A lone "+"
            // leaves nothing to read and fails.
            if (!text.empty() && *first == '+') ++first;
            double value = 0;
            bool read = false;
            // A whole number is read as long long, so "3.0" or "1e3" stop early (end != last) and
            // fail. A value beyond long long's range fails with result_out_of_range.
            if (whole) {
                long long count = 0;
                const auto [end, error] = std::from_chars(first, last, count);
                read = error == std::errc() && end == last;
                value = static_cast<double>(count);
            } else {
                // from_chars accepts "inf" and "nan" for a double, hence the isfinite test.
                // Leading spaces are refused.
                const auto [end, error] = std::from_chars(first, last, value);
                read = error == std::errc() && end == last && std::isfinite(value);
            }
            // The range is inclusive. An empty string tells CLI11 the value is accepted.
            if (read && value >= low && value <= high) return {};
            // A long argument is cut to 40 characters plus "...", so the message stays short.
            std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
            return "must be " + wanted + ", not '" + shown + "'";
        },
        wanted.str());
}

// build/bin/corvane finds the modules in build/gauges, the sounds in
// build/sounds: a folder beside the binary's own.
std::string beside_binary(const std::string& folder) {
    std::error_code error;
    // Linux's link to the running binary. If it cannot be read, the folder name is returned as
    // given, relative to the current folder. /opt/c/bin/corvane gives /opt/c/gauges.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return folder;
    return (self.parent_path().parent_path() / folder).string();
}

int describe(const std::string& modules_dir, const std::vector<std::string>& names) {
    // A failing module sets the status to 2 and the loop goes on to the next name. Only LoadError
    // is caught here; anything else reaches main.
    int status = 0;
    for (const std::string& name : names) {
        // One host per module, so each is described from a fresh load.
        host::PanelHost host(modules_dir);
        try {
            // One name is loaded, so front() is that module.
            host::LoadedModule& module = *host.load({name}).front();
            // The tokens that the module looked up during its pre-update service become part of
            // its description.
            std::vector<int32_t> tokens = host.tokens_looked_up(module, PANEL_SERVICE_PRE_UPDATE);
            // std::endl flushes each JSON line as soon as it is written.
            std::cout << host::json_line(host::describe(*module.module, tokens)) << std::endl;
        } catch (const host::LoadError& error) {
            std::cerr << "corvane describe: " << error.what() << '\n';
            status = input_error;
        }
    }
    return status;
}

int run_script_file(host::ScriptRunner& runner, const std::string& file) {
    // "-" reads standard input, named "<stdin>" in messages.
    if (file == "-") return runner.run(std::cin, "<stdin>");
    std::error_code error;
    // A folder is refused up front with its own message. A path that does not exist leaves the
    // error set, is not a folder, and ends at the read check below.
    if (std::filesystem::is_directory(file, error)) {
        std::cerr << "corvane: " << file << ": is a directory, not a script\n";
        return input_error;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "corvane: cannot read " << file << '\n';
        return input_error;
    }
    runner.set_base_dir(std::filesystem::path(file).parent_path());  // the script's paths are its folder's
    return runner.run(in, file);
}

struct RenderRequest {
    // Every option is kept as text, so render() parses it and reports a bad value with its own
    // message.
    std::string panel, script, output, module, light = "day", scale = "1";
    std::string displays = "1", panel_lighting = "0.25";  // brightness settings, 0 to 1
    std::string scenario, scenarios_dir, at = "0";
    std::string window;             // empty: the first
    std::string compress = "fast";  // PNG: fast (zlib level 1, up filter) or best (level 9, every filter)
};

// Loads the panel, runs the script (or one frame), then renders the panel,
// the named gauge, or the only loaded gauge. A --module that neither the
// panel nor the script loads is loaded here, so `render --module M -o x.png`
// shows M after one frame. With --scenario the aircraft model flies that
// scenario for --at seconds first (the default panel unless --panel or
// --module names what to draw), then the script runs. --window N draws that
// window of the layout (of the default panel when nothing names a layout).
int render(const std::string& modules_dir, const host::FontMap& fonts, const RenderRequest& request) {
    host::PanelHost host(modules_dir);
    host::ScriptRunner runner(host, corvane_cli::flight_sources(), std::cout, std::cerr, fonts);
    // Runs one action and reports any std::exception with the command's prefix. The false it
    // returns lets each phase return the input-error status. Exceptions not derived from
    // std::exception pass on to main.
    auto step = [&](const std::function<void()>& action) {
        try {
            action();
            return true;
        } catch (const std::exception& error) {
            std::cerr << "corvane render: " << error.what() << '\n';
            return false;
        }
    };
    host::RenderOptions options;
    // Every render option is checked before anything loads, so a bad value fails before any work
    // is done.
    if (!step([&] {
            options.lighting = host::parse_lighting(request.light);
            options.scale = host::parse_real(request.scale);
            options.displays = host::parse_real(request.displays);
            options.panel_lighting = host::parse_real(request.panel_lighting);
            host::check_render_options(options);
            if (request.compress != "fast" && request.compress != "best")
                throw std::invalid_argument("--compress must be fast or best, not '" + request.compress + "'");
        }))
        return input_error;
    // The window stays 0, the first, when --window is not given.
    size_t window = 0;
    if (!request.window.empty() && !step([&] {
            window = host::parse_window_number(request.window);
            if (!request.module.empty())
                throw std::invalid_argument("--window renders a window of the panel; not with --module");
        }))
        return input_error;
    // Only "best" replaces the runner's PNG writer. "fast" keeps the runner's own writer.
    if (request.compress == "best")
        runner.set_png_writer([](cairo_surface_t* surface, const std::string& path) {
            host::write_png_compressed(surface, path, host::PngCompression::Best);
        });
    double at = 0;
    // --at is parsed and checked only with a scenario. Without one it is ignored.
    if (!request.scenario.empty()) {
        if (!step([&] {
                at = host::parse_real(request.at);
                // The test is negated as a whole so that NaN, which fails every comparison, is
                // refused too.
                if (!(at >= 0 && at <= host::max_advance_seconds))
                    throw std::invalid_argument(
                        "--at takes 0 to " + std::to_string(static_cast<int>(host::max_advance_seconds)) + " seconds");
            }))
            return input_error;
    }
    // The default panel is used only when a scenario or a window is asked for and no panel, module
    // or script names what to draw.
    std::string panel = request.panel;
    if (panel.empty() && (!request.scenario.empty() || !request.window.empty()) && request.module.empty() &&
        request.script.empty())
        panel = host::ScriptRunner::default_panel();
    if (!panel.empty() && !step([&] { runner.load_panel(panel); })) return input_error;
    if (!request.scenario.empty()) {
        // With a scenario the module is loaded before the flight, unless the panel already loaded
        // it.
        if (!request.module.empty() && !host.find(host::PanelHost::module_name(request.module)) &&
            !step([&] { runner.execute_load(request.module); }))
            return input_error;
        if (!request.scenarios_dir.empty()) runner.set_scenarios_dir(request.scenarios_dir);
        // At least one frame, so every element has been evaluated.
        if (!step([&] {
                runner.attach_scenario(request.scenario);
                runner.advance(at);
                // Advancing by less than half a frame may run no frame at all (--at 0, for one),
                // so one frame is run here.
                if (at < host::PanelHost::frame_seconds / 2) host.frame();
            }))
            return input_error;
    }
    if (!request.script.empty()) {
        // A script that fails returns its own status as it is.
        if (int status = run_script_file(runner, request.script)) return status;
    } else if (request.scenario.empty()) {
        if (!request.module.empty() && !host.find(host::PanelHost::module_name(request.module)) &&
            !step([&] { runner.execute_load(request.module); }))
            return input_error;
        if (!step([&] { host.frame(); })) return input_error;
    }
    std::string target = request.module.empty() ? "" : host::PanelHost::module_name(request.module);
    // Without --module and without a layout, the only loaded gauge becomes the target. With more
    // than one gauge nothing is chosen.
    if (target.empty() && !runner.layout() && host.modules().size() == 1) target = host.modules().front()->name();
    // An empty target with a layout means the whole panel is drawn.
    if (target.empty() && !runner.layout()) {
        std::cerr << "corvane render: nothing to render: give --panel or --module, or a script that loads one module\n";
        return input_error;
    }
    // Checked only now, because the script may have loaded a panel layout.
    if (!request.window.empty() && !runner.layout()) {
        std::cerr << "corvane render: --window needs a panel layout (--panel, or a script with panel FILE)\n";
        return input_error;
    }
    if (!step([&] { runner.render(request.output, target, options, window); })) return input_error;
    // The window is named only when the layout has more than one. Its title has invalid UTF-8
    // escaped before it is printed.
    std::string what = target;
    if (target.empty()) {
        what = "panel " + runner.layout()->path;
        if (runner.windows().size() > 1)
            what += " window " + std::to_string(window) + " (" +
                    host::escape_invalid_utf8(runner.window(window).title) + ")";
    }
    std::cout << "rendered " << what << " to " << request.output << std::endl;
    return 0;
}

// `corvane scenarios`: each scenario's name (what --scenario takes), padded,
// then its description (its title when it has none); a file that cannot be
// read is named on standard error with its fault, and the status is 2.
int list_scenarios(std::string folder, bool json) {
    // An empty folder means the default scenarios folder.
    if (folder.empty()) folder = host::ScriptRunner::default_scenarios_dir();
    const std::vector<sim::ScenarioListing> listed = sim::list_scenarios(folder);
    std::size_t width = 0;
    // Names are padded to the longest name plus two spaces, so the descriptions line up.
    for (const auto& item : listed) width = std::max(width, item.name.size());
    int status = 0;
    for (const auto& item : listed) {
        // A scenario that cannot be read is reported and skipped. The others are still listed and
        // the status becomes 2.
        if (!item.error.empty()) {
            std::cerr << "corvane scenarios: " << item.error << '\n';
            status = input_error;
            continue;
        }
        // One compact line per scenario. The replace handler keeps invalid UTF-8 in a title from
        // stopping the listing.
        if (json)
            std::cout << host::Json{{"name", item.name}, {"title", item.title}, {"description", item.description}}.dump(
                             -1, ' ', false, host::Json::error_handler_t::replace)
                      << '\n';
        else
            std::cout << item.name << std::string(width + 2 - item.name.size(), ' ')
                      << (item.description.empty() ? item.title : item.description) << '\n';
    }
    return status;
}

int run(int argc, char** argv) {
    CLI::App app{"Corvane panel: load, drive, inspect and draw the glass cockpit's gauge modules"};
    // Exactly one subcommand must be given, so after parsing precisely one of the dispatch tests
    // below is true.
    app.require_subcommand(1);
    // The default is the gauges folder beside the binary, shown in the help by
    // capture_default_str.
    std::string modules_dir = beside_binary("gauges");
    app.add_option("--modules", modules_dir, "Folder of the .gau modules")->capture_default_str();
    std::vector<std::string> font_assignments;
    // Repeatable. Each assignment is checked only after parsing.
    app.add_option("--font", font_assignments, "Map a face to a font family, e.g. --font \"Quartz=DSEG7 Classic\"");

    std::vector<std::string> describe_names;
    auto* describe_command = app.add_subcommand("describe", "Print each module's declaration as one JSON line");
    describe_command->add_option("MODULE", describe_names, "Module names (or paths to .gau files)")->required();

    std::string list_folder;
    bool list_json = false;
    auto* scenarios_command =
        app.add_subcommand("scenarios", "List the scenarios a page's chooser offers, one a line with its description");
    scenarios_command->add_option("--scenarios", list_folder, "Folder of the scenarios (default: this tree's)");
    scenarios_command->add_flag("--json", list_json, "One JSON object a line: name, title, description");

    // Standard input by default. The script subcommand is the one left when the dispatch below
    // reaches its end.
    std::string script_file = "-";
    auto* script_command = app.add_subcommand("script", "Run a line script and print JSON lines");
    script_command->add_option("FILE", script_file, "Script file, or - for standard input")->capture_default_str();

    RenderRequest request;
    auto* render_command = app.add_subcommand("render", "Render a panel layout or one gauge to PNG");
    render_command->add_option("--panel", request.panel, "Panel layout (panel.cfg style)");
    render_command->add_option("--script", request.script, "Script to run before rendering (default: one frame)");
    render_command->add_option("--module", request.module, "Render this gauge instead of the panel");
    render_command->add_option("--window", request.window,
                               "Render this window of the panel (0, the first, by default)");
    render_command->add_option("-o,--output", request.output, "PNG to write")->required();
    render_command->add_option("--light", request.light, "day or night");
    render_command->add_option("--scale", request.scale, "Scale factor, 0.01 to 8");
    render_command->add_option("--displays", request.displays,
                               "Brightness of what lights itself (the screens), 0 to 1 (default 1)");
    render_command->add_option("--panel-lighting", request.panel_lighting,
                               "At night, brightness of the panel's labels and bezels, 0 to 1 (default 0.25)");
    render_command->add_option("--scenario", request.scenario,
                               "Fly the aircraft model from this scenario (name or .scn file) first");
    render_command->add_option("--at", request.at, "Seconds of the scenario to fly before rendering (default 0)");
    render_command->add_option("--scenarios", request.scenarios_dir, "Folder of the scenarios named by --scenario");
    render_command->add_option("--compress", request.compress, "PNG compression: fast (default) or best");

    corvane_cli::ReplayRequest replay_request;
    auto* replay_command =
        app.add_subcommand("replay", "Play a recorded flight through the panel into a video or PNGs");
    replay_command->add_option("LOG", replay_request.log, "G1000 log, simulator log or Corvane recording (CSV)")
        ->required();
    replay_command->add_option("--panel", replay_request.panel, "Panel layout (default panels/default.cfg)");
    replay_command->add_option("--from", replay_request.from, "Start: seconds from the log's start or HH:MM:SS");
    replay_command->add_option("--to", replay_request.to, "End: seconds from the log's start or HH:MM:SS");
    // Each check runs on the raw text before CLI11 converts it; the range is inclusive.
    replay_command->add_option("--speed", replay_request.speed, "Recorded seconds per video second (default 1)")
        ->check(number_from(0.01, 1000));
    replay_command->add_option("--fps", replay_request.fps, "Video frames per second (default 30)")
        ->check(number_from(1, 120, true));
    replay_command->add_option("--preset", replay_request.preset,
                               "x264 speed preset of an .mp4 (default ultrafast; veryfast: a smaller file, slower)");
    replay_command->add_option("--format", replay_request.format,
                               "g1000, simulator or corvane (default: from the content)");
    replay_command->add_flag("--skip-bad-rows", replay_request.skip_bad_rows, "Skip malformed rows and count them");
    replay_command->add_flag("--list-mapping", replay_request.list_mapping,
                             "Print where each token comes from: log, derived, translated, model or held");
    replay_command->add_option("-o,--output", replay_request.output, "An .mp4 file, or a folder for numbered PNGs");

    corvane_cli::ServeRequest serve_request;
    auto& limits = serve_request.server;
    auto* serve_command = app.add_subcommand("serve", "Serve the live panel to web browsers");
    serve_command->add_option("--panel", serve_request.panel, "Panel layout (default panels/default.cfg)");
    auto* scenario_option =
        serve_command->add_option("--scenario", serve_request.scenario,
                                  "The aircraft model flies this scenario (name or .scn file; default cruise)");
    auto* scenarios_option =
        serve_command->add_option("--scenarios", serve_request.scenarios_dir, "Folder of the scenarios to choose from");
    // --replay cannot be combined with --scenario or --scenarios. --format and --skip-bad-rows
    // below need it.
    auto* replay_option =
        serve_command
            ->add_option(
                "--replay", serve_request.replay,
                "Play a recorded flight (G1000 log, simulator log or Corvane recording) instead of flying the model")
            ->excludes(scenario_option)
            ->excludes(scenarios_option);
    serve_command
        ->add_option("--format", serve_request.replay_format,
                     "With --replay: g1000, simulator or corvane (default: from the content)")
        ->needs(replay_option);
    serve_command
        ->add_flag("--skip-bad-rows", serve_request.skip_bad_rows, "With --replay: skip malformed rows and count them")
        ->needs(replay_option);
    CLI::Option* record_option =
        serve_command->add_option("--record", serve_request.record,
                                  "Record the flight from the start into this file (a recording of the panel, CSV)");
    CLI::Option* recordings_option =
        serve_command->add_option("--recordings", serve_request.recordings,
                                  "Folder for the recordings the page's Rec button starts (default: the folder of "
                                  "--record, else the current folder)");
    serve_request.sounds_dir = beside_binary("sounds");
    CLI::Option* sounds_option = serve_command->add_option(
        "--sounds", serve_request.sounds_dir,
        "Folder of the cockpit's sounds, NAME.wav for each (default: the build's, beside the modules)");
    // expected(0, 1) lets --flightgear stand alone with the default endpoint, which is why
    // count(), not the value, tells later whether it was given.
    auto* flightgear_option =
        serve_command
            ->add_option("--flightgear", serve_request.flightgear_endpoint,
                         "FlightGear flies the panel: HOST:OUT_PORT[:HTTP_PORT] (default 127.0.0.1:5500:5501)")
            ->expected(0, 1)
            ->excludes(scenario_option)
            ->excludes(replay_option);
    serve_command->add_option("--aircraft", serve_request.aircraft, "FlightGear profile: c172p or c172p-amphibious")
        ->needs(flightgear_option);
    serve_command
        ->add_flag("--list-mapping", serve_request.list_mapping,
                   "Print where each token comes from and each click's writes, and stop")
        ->needs(flightgear_option);
    serve_command->add_option("--bind", limits.address, "Address to listen on (default 127.0.0.1)");
    // 0 asks for any free port.
    serve_command->add_option("--port", limits.port, "Port (default 8180; 0: any free port)")
        ->check(number_from(0, 65535, true));
    serve_command->add_option("--fps", serve_request.fps, "Panel frames per second, 1 to 120 (default 20)")
        ->check(number_from(1, 120));
    serve_command->add_option("--light", serve_request.light, "day or night (default day)");
    serve_command->add_option("--displays", serve_request.displays, "Displays' brightness, 0 to 1 (default 1)")
        ->check(number_from(0, 1));
    serve_command
        ->add_option("--panel-lighting", serve_request.panel_lighting, "Panel lighting at night, 0 to 1 (default 0.25)")
        ->check(number_from(0, 1));
    // Up to 10800 seconds. It cannot be combined with FlightGear or with either kind of recording.
    serve_command
        ->add_option("--still-at", serve_request.still_at,
                     "Stand still: the source flies this many seconds at once, the panel runs two frames and no more "
                     "(to compare the page's pictures with the host's)")
        ->check(number_from(0, 10800))
        ->excludes(flightgear_option)
        ->excludes(record_option)  // a panel that stands still has no flight to record
        ->excludes(recordings_option);
    serve_command->add_option("--max-viewers", limits.max_viewers, "WebSocket viewers at once (default 16)")
        ->check(number_from(1, 4096, true));
    serve_command->add_option("--max-connections", limits.max_connections, "Sockets at once (default 256)")
        ->check(number_from(1, 65536, true));
    serve_command->add_option("--idle", limits.idle_seconds, "Seconds before a silent connection closes (default 60)")
        ->check(number_from(1, 86400, true));
    // 16 << 20 is 16 MiB, and 1 << 20 below is 1 MiB.
    serve_command
        ->add_option("--max-request-bytes", limits.max_request_bytes, "Header and body of one request (default 65536)")
        ->check(number_from(1024, 16 << 20, true));
    serve_command
        ->add_option("--max-header-fields", limits.max_header_fields, "Header fields of one request (default 64)")
        ->check(number_from(4, 1024, true));
    serve_command
        ->add_option("--max-message-bytes", limits.max_message_bytes,
                     "One WebSocket message from a viewer (default 4096)")
        ->check(number_from(256, 1 << 20, true));
    serve_command
        ->add_option("--write-timeout", limits.write_timeout_seconds,
                     "Seconds one message to a viewer may take before the viewer is dropped (default 10)")
        ->check(number_from(1, 3600, true));
    serve_command
        ->add_option("--code", limits.code,
                     "Pairing code that viewers on other machines need (default with --bind beyond loopback: a "
                     "random one)")
        ->check(CLI::Validator(
            [](const std::string& code) {
                // An empty message accepts the code. Any other message is shown as CLI11's
                // refusal.
                return corvane::server::valid_code(code) ? std::string() : "4 to 64 letters, digits, - or _";
            },
            "CODE"));
    serve_command->add_flag("--read-only", limits.read_only,
                            "Viewers on other machines watch the panel but cannot act on it");
    serve_command->add_option("--host-name", limits.host_names,
                              "Another name this server answers to (a DNS name or a proxy's), repeatable");
    // For tests: a loopback address whose connections count as another machine's.
    serve_command->add_option("--treat-as-remote", limits.remote_addresses)->group("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        // app.exit prints the help and returns its success status.
        return app.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        // Every usage error has the one input-error status.
        app.exit(error);
        // app.exit prints the error, but its own exit code is replaced by the input-error status.
        return input_error;
    }
    host::FontMap fonts;
    // A malformed --font stops the program before any command runs.
    for (const std::string& assignment : font_assignments)
        if (!fonts.set(assignment)) {
            std::cerr << "corvane: --font needs FACE=FAMILY, not '" << assignment << "'\n";
            return input_error;
        }
    // Each test is true only for the subcommand that was parsed.
    if (*describe_command) return describe(modules_dir, describe_names);
    if (*scenarios_command) return list_scenarios(list_folder, list_json);
    if (*render_command) return render(modules_dir, fonts, request);
    if (*replay_command) return corvane_cli::replay_video(modules_dir, fonts, replay_request);
    if (*serve_command) {
        // Whether the user gave these options, since the values alone cannot tell a default from a
        // choice.
        serve_request.flightgear = flightgear_option->count() > 0;
        serve_request.sounds_given = sounds_option->count() > 0;
        return corvane_cli::serve(modules_dir, fonts, serve_request);
    }
    // Only the script subcommand reaches this point.
    host::PanelHost host(modules_dir);
    host::ScriptRunner runner(host, corvane_cli::flight_sources(), std::cout, std::cerr, fonts);
    return run_script_file(runner, script_file);
}

}  // namespace

// No exception leaves main: whatever a command throws is reported with the
// input-error status.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        // Standard output is flushed first, so whatever a command printed comes before the error
        // message.
        std::cout.flush();
        std::cerr << "corvane: " << error.what() << '\n';
    } catch (...) {
        // An exception of any other type still ends with the input-error status, with a message
        // that cannot name it.
        std::cerr << "corvane: an unknown error stopped the command\n";
    }
    return input_error;
}

// The line script that drives the host: load modules, set tokens and named
// variables, run services, frames and clicks, and dump what the modules show
// as JSON lines. One command per line; '#' starts a comment.
//
//   load MODULE...          service 2 on each, then 4 on each
//   set TOKEN VALUE         VALUE a decimal real, nan, inf or -inf
//   var NAME VALUE          write a published named variable
//   service MODULE ID       the service callback with any id
//   update [MODULE]         the element callbacks
//   frame [N]               N times, per module: 6, element callbacks, 10
//   click MODULE X Y [REPEATS]
//   drag MODULE X Y
//   wheel MODULE X Y NOTCHES  wheel notches (+ away from the user) over a
//                           knob half or trim switch: one press of the half
//                           that turns it that way per notch
//   kill MODULE             service 12
//   dump [MODULE]
//   panel FILE              load the modules of a panel layout's windows,
//                           in order of first placement
//   render PATH [MODULE] [--light day|night] [--scale S] [--window N]
//          [--displays B] [--panel-lighting B]   brightness settings, 0 to 1
//                           a PNG of one gauge, or of a window of the
//                           layout (the first by default)
//   sim SCENARIO            attach the aircraft model, from a scenario name
//                           (scenarios/NAME.scn) or a file
//   replay LOG              attach a recorded flight (G1000 or simulator
//                           log) as the source, at its start
//   seek T                  the recording's time: seconds from its start or
//                           HH:MM:SS on its clock (the next frame starts
//                           no cockpit sound: PanelHost::source_jumped)
//   advance SECONDS         fly the source and the panel that long: one
//                           frame per 1/18 s, rounded to whole frames,
//                           0 to max_advance_seconds
//   control NAME VALUE      a pilot input to the source (pitch, roll, yaw:
//                           -1 to 1; throttle, throttle1, throttle2: -1
//                           full reverse to 1 full; brake: 0 to 1)
//   tokens [ID...]          one JSON line {"tokens": {"61": 145.9, ...}}
//                           of the tokens named, or of every token set
//   sounds                  one JSON line {"sounds": [{"name": "ten",
//                           "start": 312.5}, ...], "clock": 313} of the
//                           cockpit's sounds started since the last
//                           `sounds` (at most the newest 64)
//   record FILE | off       record every frame (the source's tokens, named
//                           variables, key events, presses) into a recording
//                           of this panel (ScriptSources::recorder) until
//                           `record off` or the end of the script
//
// A relative path in a script file is taken from the file's own folder.
// An error stops the script with "SOURCE:LINE: message" on the error stream
// and status 2; what was printed before stays.
#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/flight_recorder.hpp"
#include "host/fonts.hpp"
#include "host/panel_host.hpp"
#include "host/panel_layout.hpp"
#include "host/render.hpp"
#include "host/source.hpp"

namespace host {

// The sources a script attaches, made by the program that runs it: the host
// knows a source only through host::Source, the program knows which kinds
// there are (cli/script_sources.hpp: the aircraft model and recorded
// flights). A member left empty makes its command refuse.
struct ScriptSources {
    // `sim SCENARIO`: a source flying the scenario, by name (looked up in
    // `scenarios_dir`) or by file.
    std::function<std::unique_ptr<Source>(const std::string& scenario, const std::string& scenarios_dir)> scenario;
    // `replay LOG`: a recorded flight, at its start.
    std::function<std::unique_ptr<Source>(const std::string& log)> recording;
    // `seek T`: moves `source` to T (seconds from its start, or a time of day
    // on its clock) and returns true; false when `source` is no recording.
    // Throws, saying why, when T is not a time of the recording.
    std::function<bool(Source& source, const std::string& time)> seek;
    // The pilot inputs that `control` lists when it refuses a name.
    std::vector<std::string> control_names;
    // `record FILE`: a recorder of the flight (a recording of this panel).
    RecorderFactory recorder;
};

class ScriptRunner {
public:
    // Renders with the default font map unless given one.
    ScriptRunner(PanelHost& host, ScriptSources sources, std::ostream& out, std::ostream& err);
    ScriptRunner(PanelHost& host, ScriptSources sources, std::ostream& out, std::ostream& err, const FontMap& fonts)
        : host_(host), sources_(std::move(sources)), out_(out), err_(err), renderer_(fonts) {}
    // Returns 0 when every line ran, 2 when one failed.
    int run(std::istream& in, const std::string& source_name);
    // Runs one command line; throws ScriptError.
    void execute(const std::string& line);

    // The commands that take paths, with their arguments as data (the
    // command line calls these rather than composing script text).
    // `panel FILE`: reads the layout's windows and loads the modules they
    // place, each once, in order of first placement.
    void load_panel(const std::string& path);
    // `load MODULE`: one module by name or path.
    void execute_load(const std::string& name);
    // `render PATH [MODULE] [--window N]`: one gauge when `gauge` is not
    // empty, else the layout's window `window` (refused, naming the number
    // of windows, when the layout has no such window).
    void render(const std::string& output, const std::string& gauge, const RenderOptions& options, size_t window = 0);

    // The loaded layout's first window, and all its windows in number order
    // (empty before `panel`).
    const std::optional<PanelLayout>& layout() const { return layout_; }
    const std::vector<PanelLayout>& windows() const { return windows_; }
    // windows()[window], or ScriptError naming how many windows there are.
    const PanelLayout& window(size_t window) const;
    // Where `render` puts its PNG; write_png unless replaced (a fuzzer keeps
    // the pictures in memory).
    using PngWriter = std::function<void(cairo_surface_t*, const std::string& path)>;
    void set_png_writer(PngWriter writer) { png_writer_ = std::move(writer); }
    Renderer& renderer() { return renderer_; }

    // The folder of the script file: a relative path in the script (a
    // layout, a PNG, a scenario file, a log, a module file) is taken from
    // there. Empty (standard input, text): from the working directory.
    void set_base_dir(std::filesystem::path dir) { base_dir_ = std::move(dir); }

    // `sim SCENARIO`: a name is looked up in this folder.
    void set_scenarios_dir(std::string dir) { scenarios_dir_ = std::move(dir); }
    void attach_scenario(const std::string& name);
    // `replay LOG`: a recorded flight as the source, at its start.
    void attach_replay(const std::string& log);
    // `advance SECONDS`.
    void advance(double seconds);
    // `record FILE`: needs a source; the header names the layout (or the
    // modules) and the source attached.
    void start_recording(const std::string& path);

private:
    PanelHost& host_;
    ScriptSources sources_;
    std::ostream& out_;
    std::ostream& err_;
    Renderer renderer_;
    std::optional<PanelLayout> layout_;
    std::vector<PanelLayout> windows_;
    PngWriter png_writer_ = write_png;
    std::string scenarios_dir_ = default_scenarios_dir();
    std::string source_name_;  // what `sim` or `replay` attached, for a recording's header
    void source_attached(const std::string& name);
    std::filesystem::path base_dir_;
    std::string from_script(const std::string& path) const;

public:
    // The scenarios folder of the source tree this host was built from.
    static std::string default_scenarios_dir();
    // The default panel layout of that source tree.
    static std::string default_panel();
};

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bounds on one command's work and on a script line.
inline constexpr int32_t max_frames_per_command = 100000;
inline constexpr int32_t max_click_repeats = 100000;
inline constexpr size_t max_script_line_bytes = 1 << 20;
// Three hours of flight: 194400 frames, a few minutes of work.
inline constexpr double max_advance_seconds = 3 * 3600;

// "12.5", "-3", "1e3", "nan", "inf", "-inf"; throws ScriptError otherwise
// (saying whether the text is not a number or out of range).
double parse_real(const std::string& text);
// A decimal integer within int32; throws ScriptError otherwise.
int32_t parse_integer(const std::string& text);
// A window number: a whole number from 0; throws ScriptError otherwise
// (whether it exists is the layout's to say).
size_t parse_window_number(const std::string& text);

}  // namespace host

// The live panel on the panel thread: the real counterpart of FakePanel. It owns
// the panel host with every module of the layout's windows and the attached
// source of simulator state. At the start it publishes what a page gets once
// (the description, server/panel_description.hpp); each frame it takes the
// viewers' queued input, runs the host one frame, and publishes through the
// PanelLink the frame's element state (host/frame_state.hpp: each page draws
// the panel itself, at its own size), the state and the status; and it draws
// the pictures asked for (GET /panel.png) with the host's renderer.
//
// Decisions made here:
//   - a mouse action goes to the hot spot that hover shows at that panel pixel:
//     the topmost placement (later in the layout) whose gauge has a hot spot
//     there; the point is turned into that gauge's own pixels (placements that
//     scale a gauge scale the point back) and handed to the host's mouse rules
//     exactly as the script's click and drag do: press is a click, repeat one
//     more call while held, drag a drag; a release ends the hold and calls
//     nothing (the gauges declare no release);
//   - simulated time follows the wall clock: each frame advances the source by
//     the real time since the frame before, at most max_frame_seconds (a stall
//     does not make the aircraft jump); while paused the modules still run (so
//     clicks answer) and the source does not move;
//   - choosing a scenario starts it; restart starts the chosen one again (a new
//     source from the factory, so a timetable handed over to the user runs
//     again); the modules keep their own state;
//   - a held knob's repeat carries how long it has been held (held_ms, and
//     since_ms at the last one): the panel makes the steps host::held_steps
//     puts between the two, so the speed-up is the host's rule whatever the
//     viewer's timer; a wheel notch is host::PanelHost::wheel's one press;
//   - the systems switches (battery, fuel levers, starters) are key events
//     of the source, reached by keys and by the control "systems";
//   - the modules are numbered in the order they are loaded: window 0's in
//     order of first placement, then those new in window 1, ...; the
//     description and the state stream use these numbers;
//   - a picture asked for is drawn at the next frame, at scale 1, by a canvas
//     kept per window that redraws only what changed since the last picture;
//   - a viewer whose click sent key events the source did not take is told
//     the source's refusal (a recording cannot answer), once a press; clicks
//     through the JSON API are answered by the state's "unknown_events";
//   - a pause control pauses a source that has a playback of its own (a
//     recording) through its own command, so the status's "paused" and the
//     recording's "playing" always agree; other sources the panel holds;
//   - the state's "modules" are the dumps of `corvane script`, so each shows the
//     key events its module sent since the frame before;
//   - the flight is recorded (make_recorder) from the first frame into
//     record_file when one is given, and whenever a viewer starts a recording
//     (control "record"), into a new file corvane-YYYYMMDD-HHMMSS.csv (UTC)
//     in recordings_dir; one recording at a time; a restart of the source is
//     noted in it and it goes on; a recording that cannot write stops, and
//     the status says why;
//   - the cockpit's sounds the host starts in a frame (host/cockpit_sounds.hpp)
//     go to every viewer as one message {"type": "sounds", "sounds": [{"name":
//     "ten", "start": 312.5}, ...]} (the start on the host's clock); a frame
//     nobody watches sends none, and a seek or play of a recording hushes
//     the frame after it (PanelHost::source_jumped), so a scrub plays no
//     burst of stale sounds.
//
// Sections: options and the source; the panel; its parts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/flight_recorder.hpp"
#include "host/fonts.hpp"
#include "host/panel_host.hpp"
#include "host/panel_layout.hpp"
#include "host/render.hpp"
#include "host/source.hpp"
#include "server/panel_link.hpp"

namespace corvane::server {

// ---- options and the source ---------------------------------------------------

// What a page gets once, from the loaded host: the windows, every module's
// chain, bitmaps keyed by the host's rules, the fonts and the text layout.
struct DescribedPanel;
DescribedPanel describe_host_panel(const host::PanelHost& host, const std::vector<host::PanelLayout>& windows,
                                   const host::FontMap& fonts);

// A Cairo surface (ARGB32, or A8 for a mask) as straight RGBA; a mask becomes
// white with the mask as its alpha.
Image image_of(cairo_surface_t* surface);

// Makes the source for a scenario name (the name is what the viewer chose; a
// source that has no scenarios ignores it). Throws to refuse the name.
using SourceFactory = std::function<std::unique_ptr<host::Source>(const std::string& scenario)>;

struct HostPanelOptions {
    std::string modules_dir;
    std::vector<host::PanelLayout> windows;  // one layout per window, with its title; the first is window 0
    SourceFactory make_source;               // none: the panel runs without a source
    std::vector<std::string> scenarios;      // offered on the page's chooser
    std::map<std::string, std::string> scenario_descriptions;  // by name: one line shown with the chooser
    std::string scenario;                                      // the one to start
    double fps = 20;                                           // frames per second run() paces at
    host::Lighting lighting = host::Lighting::Day;
    // The two brightness settings (host/render.hpp), 0 to 1; the page's
    // controls set them, and /panel.png and every page draw with them.
    double displays = 1.0;
    double panel_lighting = host::default_panel_lighting;
    host::RecorderFactory make_recorder;  // none: the panel does not record
    std::string record_file;              // recorded from the first frame; "" none
    std::string recordings_dir = ".";     // where a viewer's recordings go
    // What the source is for a scenario name, as a recording's header names it
    // ("model, scenario tour"); by default the name.
    std::function<std::string(const std::string& scenario)> describe_source;
    // Stand still: the source advances this long at once, the panel runs two
    // frames and then no more; input is dropped. One state to compare the
    // page's pictures with the host's (pictures are still drawn on request).
    std::optional<double> still_at;
};

// The scenarios in a folder (NAME for each NAME.scn), sorted.
std::vector<std::string> scenario_names(const std::string& folder);

// The cockpit's sound files in `folder`, NAME.wav for each sound the host
// names (host/cockpit_sounds.hpp), by NAME, as ServerOptions::sounds serves
// them. A file that cannot be read, is no RIFF WAVE or is over
// max_sound_bytes is left out, and said in `missing` ("ten.wav: not found").
constexpr std::size_t max_sound_bytes = 4 << 20;
std::map<std::string, std::string> read_cockpit_sounds(const std::string& folder, std::vector<std::string>& missing);

// ---- the panel ------------------------------------------------------------------

class HostPanel {
public:
    static constexpr double max_frame_seconds = 0.25;
    static constexpr double min_fps = 1, max_fps = 120;

    // What the link needs to know of the windows.
    static std::vector<WindowInfo> windows(const HostPanelOptions& options);
    // The flying keys, by the browser's KeyboardEvent.code (the page sends these alone).
    static std::vector<std::string> flying_keys();

    // Loads every module the windows place (throws host::LoadError or
    // host::LayoutError), publishes the description and every window's hot
    // spots, attaches the source and publishes the first frame.
    HostPanel(PanelLink& link, HostPanelOptions options, const host::FontMap& fonts);
    ~HostPanel();
    HostPanel(const HostPanel&) = delete;
    HostPanel& operator=(const HostPanel&) = delete;

    // One frame that advances the source by the wall-clock time since the last.
    void step();
    // One frame that advances the source by exactly `seconds` (unless paused).
    void step(double seconds);
    // Paces step() at the frames per second until `stop` turns true.
    void run(const std::atomic<bool>& stop);

    host::PanelHost& host() { return *host_; }
    std::uint64_t frames() const { return frame_; }
    double simulated_time() const { return simulated_; }
    bool paused() const { return paused_; }
    const std::string& scenario() const { return scenario_; }
    // The frame as last published.
    std::shared_ptr<const host::FrameState> frame_state() const { return published_; }
    // A window as the host's renderer draws the last published frame, at
    // scale 1 (straight RGBA).
    std::shared_ptr<const Image> snapshot(int window);

private:
    struct Window;
    struct Placement;

    void apply(const Input& input);
    void mouse(const Input& input);
    void key(const KeyInput& input);
    void control(const ControlInput& input);
    void start_source();
    std::string describe_source() const;
    void start_recording(const std::string& path, bool exclusive);
    void start_viewer_recording();  // a new file in recordings_dir
    void publish_frame();
    void send_sounds();
    void answer_snapshots();
    void publish_state();
    host::RenderOptions render_options() const;
    // The placement and gauge point under a panel pixel with a hot spot there.
    const Placement* hot_placement(int window, int x, int y, int& gauge_x, int& gauge_y) const;

    PanelLink& link_;
    HostPanelOptions options_;
    const host::FontMap& fonts_;
    std::unique_ptr<host::PanelHost> host_;
    std::unique_ptr<host::Renderer> renderer_;
    std::vector<std::unique_ptr<Window>> windows_;
    // The frame as last published, and the one before, whose buffers the next
    // frame reuses once nobody reads it any more.
    std::shared_ptr<host::FrameState> published_, spare_;
    std::string scenario_;
    std::string source_error_;  // why the last scenario could not start
    bool paused_ = false;
    bool still_ = false;
    bool restart_pending_ = false;
    std::uint64_t frame_ = 0;
    double simulated_ = 0;
    std::chrono::steady_clock::time_point last_step_;
    RecentActivity activity_;                  // frames per second and the last mouse actions, for the status and state
    std::set<std::uint64_t> refused_viewers_;  // told since the last press that the source refused
    std::uint64_t inputs_ = 0;
};

}  // namespace corvane::server

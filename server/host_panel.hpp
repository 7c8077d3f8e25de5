// The live panel on the panel thread: the real counterpart of FakePanel. It owns
// the panel host with every module of the layout's windows, the attached source
// of simulator state, and one incrementally drawn canvas per window at the scale
// that window's pages ask for. Each frame it takes the viewers' queued input,
// runs the host one frame, and publishes through the PanelLink each window's
// changed rectangles, the state and the status.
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
//     source from the factory); the modules keep their own state;
//   - a window's scale is the last one its pages asked for, capped at max_scale
//     (a 1920 x 1300 panel at 2 is a 40 MB surface);
//   - a window that no page shows is drawn about once a second (its snapshot
//     stays fresh), every frame while one does;
//   - the state's "modules" are the dumps of `corvane script`, so each shows the
//     key events its module sent since the frame before;
//   - the flight is recorded (make_recorder) from the first frame into
//     record_file when one is given, and whenever a viewer starts a recording
//     (control "record"), into a new file corvane-YYYYMMDD-HHMMSS.csv (UTC)
//     in recordings_dir; one recording at a time; a restart of the source is
//     noted in it and it goes on; a recording that cannot write stops, and
//     the status says why.
//
// Sections: options and the source; the panel; its parts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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

// Makes the source for a scenario name (the name is what the viewer chose; a
// source that has no scenarios ignores it). Throws to refuse the name.
using SourceFactory = std::function<std::unique_ptr<host::Source>(const std::string& scenario)>;

struct HostPanelOptions {
    std::string modules_dir;
    std::vector<host::PanelLayout> windows;  // one layout per window, with its title; the first is window 0
    SourceFactory make_source;               // none: the panel runs without a source
    std::vector<std::string> scenarios;      // offered on the page's chooser
    std::string scenario;                    // the one to start
    double fps = 20;                         // frames per second run() paces at
    double scale = 1;                        // every window's scale until a page asks another
    host::Lighting lighting = host::Lighting::Day;
    host::RecorderFactory make_recorder;  // none: the panel does not record
    std::string record_file;              // recorded from the first frame; "" none
    std::string recordings_dir = ".";     // where a viewer's recordings go
    // What the source is for a scenario name, as a recording's header names it
    // ("model, scenario tour"); by default the name.
    std::function<std::string(const std::string& scenario)> describe_source;
};

// The scenarios in a folder (NAME for each NAME.scn), sorted.
std::vector<std::string> scenario_names(const std::string& folder);

// ---- the panel ------------------------------------------------------------------

class HostPanel {
public:
    static constexpr double max_frame_seconds = 0.25;
    static constexpr double max_scale = 2;
    static constexpr double min_fps = 1, max_fps = 120;

    // What the link needs to know of the windows.
    static std::vector<WindowInfo> windows(const HostPanelOptions& options);

    // Loads every module the windows place (throws host::LoadError or
    // host::LayoutError), attaches the source, draws and publishes the first frame
    // of every window and its hot spots.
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
    double scale(int window) const;
    // A window as last published (frame pixels, straight RGBA).
    std::shared_ptr<const Image> image(int window) const;

private:
    struct Window;
    struct Placement;

    void apply(const Input& input);
    void mouse(const MouseInput& input);
    void key(const KeyInput& input);
    void control(const ControlInput& input);
    void start_source();
    std::string describe_source() const;
    void start_recording(const std::string& path, bool exclusive);
    void start_viewer_recording();  // a new file in recordings_dir
    void rebuild_canvas(Window& window);
    void publish_frames();
    void publish_state();
    // The placement and gauge point under a panel pixel with a hot spot there.
    const Placement* hot_placement(int window, int x, int y, int& gauge_x, int& gauge_y) const;

    PanelLink& link_;
    HostPanelOptions options_;
    const host::FontMap& fonts_;
    std::unique_ptr<host::PanelHost> host_;
    std::unique_ptr<host::Renderer> renderer_;
    std::vector<std::unique_ptr<Window>> windows_;
    std::string scenario_;
    std::string source_error_;  // why the last scenario could not start
    bool paused_ = false;
    bool restart_pending_ = false;
    std::uint64_t frame_ = 0;
    double simulated_ = 0;
    std::chrono::steady_clock::time_point last_step_;
    std::deque<std::chrono::steady_clock::time_point> recent_;  // frames of the last second
    std::deque<MouseInput> recent_mouse_;                       // the last few, for the state
    std::uint64_t inputs_ = 0;
};

}  // namespace corvane::server

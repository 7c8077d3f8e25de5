// The panel link: everything the network thread and the panel thread share.
//
// The panel thread owns the host, the model and the renderer; the network thread
// never calls into them. The panel thread publishes immutable things here (what a
// page gets once, each frame's element state, the hot spots, the state as JSON),
// and the network thread queues viewers' input and snapshot requests here for the
// panel thread to take at its next frame.
//
// Sections: pictures; what a page gets once; windows and hot spots; input; the
// link itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/frame_state.hpp"
#include "server/state_stream.hpp"

namespace corvane::server {

// ---- pictures -----------------------------------------------------------------

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// Straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0) {}
};

// A rectangle of an image as a PNG; zlib level 1, which costs little time and
// still shrinks flat instrument faces many times over.
std::vector<std::uint8_t> encode_png(const Image& image, Rect rect, int zlib_level = 1);

// ---- what a page gets once ----------------------------------------------------

struct StaticFile {
    std::string content_type;
    std::string bytes;
};

// The panel as a page draws it (server/panel_description.hpp builds it): the
// description's JSON and the files it names (bitmaps, fonts), all under
// /panel/HASH/, where HASH changes whenever any of it does.
struct PanelDescription {
    std::string hash;
    std::string json;
    std::map<std::string, StaticFile> files;  // by path: "/panel/HASH/..."
};

// ---- windows and hot spots ----------------------------------------------------

struct WindowInfo {
    std::string title;
    int width = 0, height = 0;  // panel pixels
    ModuleList modules;         // the modules it shows (indices in the frame state), each once
};

// Cursor codes as the gauges declare them: 0 pointer, 1 up arrow, 2 down arrow, 5 hand.
struct HotSpot {
    Rect box;  // panel pixels
    int cursor = 0;
    std::string tooltip;  // the gauge's own
    std::string name;     // the hot spot's, from the host's table ("Heading knob, decrease"); "" for none
};

struct HoverAnswer {
    int cursor = -1;  // -1: no hot spot here
    std::string tooltip;
    std::string name;
};

// ---- input ----------------------------------------------------------------------

enum class MouseAction { press, repeat, release, drag, wheel };
std::optional<MouseAction> mouse_action_from(const std::string& name);
const char* mouse_action_name(MouseAction action);

struct MouseInput {
    int window = 0;
    int x = 0, y = 0;  // panel pixels of that window
    MouseAction action = MouseAction::press;
};

// How much a mouse action does beyond its point (beside MouseInput, whose
// four fields callers list): a repeat with held_ms is a held knob, held this
// long now and since_ms at the viewer's last repeat, and the panel makes the
// steps the host's rule puts between them (host::held_steps); without, one
// repeat call. A wheel turns `notches`, + away from the user.
struct MouseAmount {
    std::optional<double> held_ms;
    double since_ms = 0;
    int notches = 0;
};
inline constexpr double longest_hold_ms = 3600e3;  // a hold is counted up to an hour
inline constexpr int max_wheel_notches = 20;       // a message's most

// A key of the flying keyboard, by the browser's `KeyboardEvent.code` name.
struct KeyInput {
    std::string code;
    bool down = true;
};

// A viewer's command for the panel's source of simulator state (a replay's
// "play", "pause", "speed" or "seek"), passed on as it is.
struct SourceCommand {
    std::string name;
    double value = 0;
};

// One control command; exactly one field is set.
struct ControlInput {
    std::optional<std::string> scenario;
    std::optional<double> displays;        // brightness, 0 to 1 (host/render.hpp)
    std::optional<double> panel_lighting;  // brightness, 0 to 1
    std::optional<std::string> systems;    // a systems switch by name (battery, fuel1, ...): toggled
    std::optional<bool> paused;
    std::optional<std::string> lighting;  // "day" or "night"
    std::optional<bool> restart;
    std::optional<SourceCommand> source;
    std::optional<bool> record;  // start (true) or stop (false) recording the flight
};

struct Input {
    enum class Kind { mouse, key, control } kind = Kind::mouse;
    std::uint64_t viewer = 0;  // the viewer that sent it (0: the JSON API), for an answer to it alone
    MouseInput mouse;
    MouseAmount amount;
    KeyInput key;
    ControlInput control;
};

// What a panel's state tells of its recent activity: the frames of the last
// second (the status's "fps") and the last few mouse actions (the state's
// "mouse", so a test of the page can see where its clicks landed).
class RecentActivity {
public:
    static constexpr std::size_t mice_kept = 16;
    void frame();  // one was made now
    void mouse(const MouseInput& input);
    std::size_t frames_per_second() const { return frames_.size(); }
    // The mouse actions, oldest first, as a JSON array of Json (nlohmann's json or ordered_json).
    template <class Json>
    Json mice() const {
        Json list = Json::array();
        for (const MouseInput& m : mice_)
            list.push_back({{"window", m.window}, {"x", m.x}, {"y", m.y}, {"action", mouse_action_name(m.action)}});
        return list;
    }

private:
    std::deque<std::chrono::steady_clock::time_point> frames_;
    std::deque<MouseInput> mice_;
};

// ---- the link ----------------------------------------------------------------------

// One state message for a viewer: the bytes of the stream's format
// (server/state_stream.hpp); none when the viewer has the newest state.
struct StateMessage {
    std::uint32_t sequence = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

class PanelLink {
public:
    // Input waiting for the panel's next frame: at most `input_share` from
    // one connection (a flood fills its own share only) and
    // `input_capacity` in all.
    static constexpr std::size_t default_input_capacity = 8192;
    static constexpr std::size_t default_input_share = 32;
    static constexpr std::size_t max_snapshot_requests = 64;
    explicit PanelLink(std::vector<WindowInfo> windows, std::size_t input_capacity = default_input_capacity,
                       std::size_t input_share = default_input_share);

    // What does not change while the link lives.
    const std::vector<WindowInfo>& windows() const { return windows_; }

    // Panel thread, once before the server starts: what a page gets once.
    void publish_description(std::shared_ptr<const PanelDescription> description);
    std::shared_ptr<const PanelDescription> description() const;

    // Panel thread: the element state of a frame (every module, in the
    // panel's module order) and the lighting. Each window whose modules or
    // lighting changed gets a new state number and its changes encoded once,
    // for every viewer; a window's full state is encoded when a viewer first
    // needs it. The state must not change once published.
    void publish_frame(std::shared_ptr<const host::FrameState> state, bool night);
    // The full state for `GET /api/state`, and a small status (simulated time,
    // frames per second, pause, lighting, scenario and the scenarios to choose
    // from) that viewers get twice a second; both JSON objects.
    void publish_state(std::string state_json);
    void publish_status(std::string status_json);
    void publish_hot_spots(int window, std::vector<HotSpot> spots);

    // Network thread: what a viewer that holds state `held` of the window
    // (0: none) needs next: the newest state's changes when they follow
    // `held`, else the newest full state; nothing when `held` is the newest.
    StateMessage next_state(int window, std::uint32_t held);
    std::uint32_t latest_sequence(int window) const;  // 0 before the first frame
    std::string state_json() const;
    std::string status_json() const;
    HoverAnswer hover(int window, int x, int y) const;

    // Network thread: a picture of the window as the host's renderer draws the
    // present frame; `done` is called on the panel thread at its next frame
    // with the picture (nullptr when the window has none). False when too
    // many requests wait (the panel is not keeping up).
    using SnapshotDone = std::function<void(std::shared_ptr<const Image>)>;
    bool request_snapshot(int window, SnapshotDone done);
    // Panel thread: the requests waiting, oldest first.
    std::vector<std::pair<int, SnapshotDone>> take_snapshot_requests();

    // Network thread: a viewer of a window came (+1) or went (-1). Panel thread: how
    // many watch it now.
    void add_watcher(int window, int delta);
    int watchers(int window) const;

    // Called on the panel thread after a frame gave a window a new state; keep
    // it short (post to the network thread). Pass an empty function to stop the
    // calls.
    void set_frame_listener(std::function<void(int window)> listener);

    // Panel thread: a JSON message for one viewer (by the number its input
    // carries) or, with viewer 0, for every viewer; the listener is told at
    // once. At most max_messages wait; beyond, the oldest is dropped.
    static constexpr std::size_t max_messages = 256;
    void post_message(std::uint64_t viewer, std::string text);
    void set_message_listener(std::function<void()> listener);
    // Network thread: the messages waiting, oldest first.
    std::vector<std::pair<std::uint64_t, std::string>> take_messages();

    // Network thread: queue input from connection `from`; false when that
    // connection's share or the whole queue is full (the panel thread is not
    // keeping up) and the input was dropped.
    bool push_input(Input input, std::uint64_t from = 0);
    // Panel thread: everything queued so far, oldest first.
    std::vector<Input> take_input();

private:
    struct WindowStates {
        std::uint32_t sequence = 0;  // 0: none yet
        std::uint32_t base = 0;      // the state `changes` apply to (0: none)
        std::shared_ptr<const std::vector<std::uint8_t>> changes;
        std::shared_ptr<const std::vector<std::uint8_t>> full;  // encoded on first demand
    };
    std::vector<WindowInfo> windows_;
    std::size_t input_capacity_, input_share_;
    mutable std::mutex mutex_;
    std::shared_ptr<const PanelDescription> description_;
    std::shared_ptr<const host::FrameState> state_frame_;  // the newest published
    bool night_ = false;
    std::vector<WindowStates> states_;
    std::vector<std::vector<HotSpot>> hot_spots_;
    std::vector<int> watchers_;
    std::string state_ = "{}";
    std::string status_ = "{}";
    std::deque<Input> input_;
    std::map<std::uint64_t, std::size_t> input_from_;  // queued input per connection
    std::deque<std::pair<int, SnapshotDone>> snapshots_;
    std::mutex listener_mutex_;
    std::function<void(int)> listener_;
    std::function<void()> message_listener_;
    std::deque<std::pair<std::uint64_t, std::string>> messages_;
};

}  // namespace corvane::server

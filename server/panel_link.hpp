// The panel link: everything the network thread and the panel thread share.
//
// The panel thread owns the host, the model and the renderer; the network thread
// never calls into them. The panel thread publishes immutable things here (each
// frame's changed rectangles, already encoded, the whole picture, the hot spots,
// the state as JSON), and the network thread queues viewers' input here for the
// panel thread to take at its next frame.
//
// Sections: pictures and frames; windows and hot spots; input; the link itself.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::server {

// ---- pictures and frames ----------------------------------------------------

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

// The binary frame message that goes to viewers, byte for byte (little endian):
//   u8  kind            1 = changed rectangles, 2 = the whole window
//   u8  window
//   u16 scale × 100     the pixels' scale against panel pixels
//   u32 sequence
//   u16 width, height   the whole window in frame pixels
//   u16 rectangle count
//   per rectangle: u16 x, y, width, height (frame pixels), u32 PNG length, PNG bytes
enum class FrameKind : std::uint8_t { changed = 1, whole = 2 };
struct EncodedFrame {
    FrameKind kind = FrameKind::changed;
    std::uint64_t sequence = 0;
    std::vector<Rect> rects;
    std::vector<std::uint8_t> bytes;  // the message above
};
using FramePtr = std::shared_ptr<const EncodedFrame>;

FramePtr encode_frame(FrameKind kind, int window, double scale, std::uint64_t sequence, const Image& image,
                      const std::vector<Rect>& rects);

// ---- windows and hot spots ----------------------------------------------------

struct WindowInfo {
    std::string title;
    int width = 0, height = 0;  // panel pixels
};

// Cursor codes as the gauges declare them: 0 pointer, 1 up arrow, 2 down arrow, 5 hand.
struct HotSpot {
    Rect box;  // panel pixels
    int cursor = 0;
    std::string tooltip;
};

struct HoverAnswer {
    int cursor = -1;  // -1: no hot spot here
    std::string tooltip;
};

// ---- input ----------------------------------------------------------------------

enum class MouseAction { press, repeat, release, drag };
std::optional<MouseAction> mouse_action_from(const std::string& name);
const char* mouse_action_name(MouseAction action);

struct MouseInput {
    int window = 0;
    int x = 0, y = 0;  // panel pixels of that window
    MouseAction action = MouseAction::press;
};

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
    std::optional<bool> paused;
    std::optional<std::string> lighting;  // "day" or "night"
    std::optional<bool> restart;
    std::optional<double> scale;  // the scale a page asks frames to be drawn at
    std::optional<SourceCommand> source;
    std::optional<bool> record;  // start (true) or stop (false) recording the flight
    int window = 0;              // the window whose page sent it (a scale is each window's own)
};

struct Input {
    enum class Kind { mouse, key, control } kind = Kind::mouse;
    MouseInput mouse;
    KeyInput key;
    ControlInput control;
};

// ---- the link ----------------------------------------------------------------------

class PanelLink {
public:
    static constexpr std::size_t default_input_capacity = 1024;
    explicit PanelLink(std::vector<WindowInfo> windows, std::size_t input_capacity = default_input_capacity);

    // What does not change while the link lives.
    const std::vector<WindowInfo>& windows() const { return windows_; }

    // Panel thread: a new frame of one window. `image` is the whole window as drawn
    // now and `changed` the rectangles that differ from the frame before (frame
    // pixels; empty when nothing changed, and the frame is then not sent). The
    // rectangles are encoded once, for every viewer, when the first viewer asks for
    // the frame (on the network thread, so the panel thread only draws, and a frame
    // no viewer asks for costs no encoding).
    void publish_frame(int window, double scale, std::shared_ptr<const Image> image, std::vector<Rect> changed);
    // The full state for `GET /api/state`, and a small status (simulated time,
    // frames per second, pause, lighting, scenario and the scenarios to choose
    // from) that viewers get twice a second; both JSON objects.
    void publish_state(std::string state_json);
    void publish_status(std::string status_json);
    void publish_hot_spots(int window, std::vector<HotSpot> spots);

    // Network thread: the newest frame of a window (nullptr before the first), the
    // whole window at the newest frame (encoded on first demand, then shared).
    FramePtr latest_frame(int window) const;
    std::uint64_t latest_sequence(int window) const;  // 0 before the first frame
    FramePtr whole_frame(int window);
    std::vector<std::uint8_t> snapshot_png(int window);
    std::string state_json() const;
    std::string status_json() const;
    HoverAnswer hover(int window, int x, int y) const;

    // Network thread: a viewer of a window came (+1) or went (-1). Panel thread: how
    // many watch it now (a window nobody watches need not be drawn every frame).
    void add_watcher(int window, int delta);
    int watchers(int window) const;

    // Called on the panel thread after each published frame; keep it short (post
    // to the network thread). Pass an empty function to stop the calls.
    void set_frame_listener(std::function<void(int window)> listener);

    // Network thread: queue input; false when the queue is full (the panel thread
    // is not keeping up) and the input was dropped.
    bool push_input(Input input);
    // Panel thread: everything queued so far, oldest first.
    std::vector<Input> take_input();

private:
    struct WindowFrames {
        // The newest frame: what it is, and its message once a viewer asked for it.
        std::uint64_t sequence = 0;  // 0: none yet
        FrameKind kind = FrameKind::whole;
        std::vector<Rect> rects;  // clipped to the image
        mutable FramePtr latest;  // encoded on first demand
        double scale = 1;
        std::shared_ptr<const Image> image;
        FramePtr whole;  // cache for `image`
    };
    std::vector<WindowInfo> windows_;
    std::size_t input_capacity_;
    mutable std::mutex mutex_;
    mutable std::vector<WindowFrames> frames_;
    std::vector<std::vector<HotSpot>> hot_spots_;
    std::vector<int> watchers_;
    std::string state_ = "{}";
    std::string status_ = "{}";
    std::deque<Input> input_;
    std::mutex listener_mutex_;
    std::function<void(int)> listener_;
};

}  // namespace corvane::server

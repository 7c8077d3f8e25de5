// A stand-in for the panel host on the panel thread: two windows of coloured
// tiles, one tile changing each frame, a few hot spots, and markers where viewers
// press. It serves the server's tests and `corvane-serve-demo` without the host,
// through the same link as the real panel: a description with one module per
// window (an icon per tile, whose state picks its colour, and a slider per
// marker, hidden until a press places it), an element-state frame per step, and
// pictures drawn by its own simple rules when asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/frame_state.hpp"
#include "server/panel_link.hpp"

namespace corvane::server {

class FakePanel {
public:
    struct Options {
        int width = 480, height = 320;  // the first window; the second is half as large
        int tile = 80;
        bool every_tile = false;  // every tile changes each frame, so every message is large
    };

    // Eight colours; a marker is white.
    static constexpr int colours = 8;
    static constexpr int markers = 64;  // per window; the oldest is moved for the next
    static constexpr int marker_side = 5;
    static constexpr std::int32_t first_colour_bitmap = 0x100, marker_bitmap = 0x200;

    static std::vector<WindowInfo> windows(const Options& options);

    FakePanel(PanelLink& link, Options options);

    // One frame: takes the queued input, changes the next tile or every tile
    // (unless paused),
    // publishes the frame, the state and the status, and draws the pictures
    // asked for.
    void step();
    void set_fps(double fps) { fps_ = fps; }

    const std::vector<Input>& received() const { return received_; }
    std::uint64_t frames() const { return frame_; }
    // The frame as last published.
    const host::FrameState& frame_state() const { return *published_; }
    // A window as the frame shows it, in panel pixels.
    std::shared_ptr<const Image> picture(int window) const;
    // The colour (0xRRGGBB) of colour `index`.
    static std::uint32_t colour(int index);

private:
    int tiles(int window) const;
    void apply(const Input& input);

    PanelLink& link_;
    Options options_;
    std::vector<WindowInfo> windows_;
    host::FrameState state_;  // module w is window w's
    std::vector<int> next_marker_;
    std::shared_ptr<const host::FrameState> published_;
    std::vector<Input> received_;
    std::uint64_t frame_ = 0;
    std::uint64_t changes_ = 0;
    double fps_ = 30;          // simulated time runs at one frame per 1/fps_ seconds
    RecentActivity activity_;  // frames per second and the last mouse actions, for the status and state
    bool paused_ = false;
    bool night_ = false;
    std::string scenario_ = "cruise";
};

}  // namespace corvane::server

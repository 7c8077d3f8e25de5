// A stand-in for the panel host on the panel thread: two windows of coloured
// tiles, one tile changing each frame, a few hot spots, and markers where viewers
// press. It serves the server's tests and `corvane-serve-demo` without the host.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "server/panel_link.hpp"

namespace corvane::server {

class FakePanel {
public:
    struct Options {
        int width = 480, height = 320;  // the first window; the second is half as large
        int tile = 80;
        bool noise = false;  // changed tiles filled with noise, which PNG cannot shrink
    };

    static std::vector<WindowInfo> windows(const Options& options);

    FakePanel(PanelLink& link, Options options);

    // One frame: takes the queued input, changes the next tile (unless paused),
    // publishes both windows, the state and the status.
    void step();
    void set_fps(double fps) { fps_ = fps; }

    const std::vector<Input>& received() const { return received_; }
    // A window as last published, in frame pixels.
    std::shared_ptr<const Image> image(int window) const { return published_.at(static_cast<std::size_t>(window)); }
    std::uint64_t frames() const { return frame_; }
    double scale() const { return scale_; }

private:
    void fill(Image& image, Rect rect, std::uint32_t seed, bool noise) const;
    void draw_tile(int window, int index);
    void mark(int window, int x, int y);
    void paint_mark(int window, Rect rect);
    void apply(const Input& input);

    PanelLink& link_;
    Options options_;
    std::vector<WindowInfo> windows_;
    std::vector<Image> panels_;  // panel pixels
    std::vector<std::vector<Rect>> changed_;
    // Press marks stay on top of the tiles redrawn under them (the last 64
    // per window), so a viewer that is slow to look still sees them.
    std::vector<std::vector<Rect>> marks_;
    std::vector<std::shared_ptr<const Image>> published_;
    std::vector<Input> received_;
    std::uint64_t frame_ = 0;
    std::uint64_t changes_ = 0;
    double scale_ = 1;
    double fps_ = 30;                                           // simulated time runs at one frame per 1/fps_ seconds
    std::deque<std::chrono::steady_clock::time_point> recent_;  // frames of the last second
    bool paused_ = false;
    bool night_ = false;
    bool scale_changed_ = true;
    std::string scenario_ = "cruise";
};

}  // namespace corvane::server

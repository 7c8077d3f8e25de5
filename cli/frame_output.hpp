// Frames of a drawn panel on their way into a video or PNG files, for
// `corvane replay`.
//
// The drawing thread hands each frame to a FramePipe and draws the next one
// while a writing thread encodes it. For a video the frame goes as planar
// 4:2:0 YUV, converted from the panel only where it changed (an unchanged
// frame costs no conversion and no copy), and H.264 takes it as it is; for
// PNGs it goes as the panel's pixels.
#pragma once

#include <cairo.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/render.hpp"

namespace corvane_cli {

// One frame's bytes: YUV planes (Y, then U, then V; the sides rounded up to
// even) for a video, or Cairo's ARGB32 rows `stride` apart for PNGs.
struct Picture {
    int width = 0, height = 0, stride = 0;
    std::vector<unsigned char> bytes;
};

// The panel's pixels in planar 4:2:0 YUV as H.264 video takes them (BT.601,
// video range: Y 16..235; the colours of Cairo's premultiplied pixels, so a
// transparent one is black), kept between frames and converted again only
// in the areas given. An odd last row or column is padded with black.
class YuvFrame {
public:
    YuvFrame(int width, int height);
    void convert(cairo_surface_t* surface, const host::PixelRect& area);
    int width() const { return width_; }  // even
    int height() const { return height_; }
    const std::vector<unsigned char>& planes() const { return planes_; }

private:
    int width_, height_;
    std::vector<unsigned char> planes_;
};

// Where the frames go: ffmpeg through a pipe (OUT ends in .mp4) or numbered
// PNG files in the folder OUT. Called on the writing thread only.
class FrameSink {
public:
    // x264's speed presets, fastest first. The default, "ultrafast", at
    // x264's default quality (CRF 23) encodes a panel in about half the time
    // of "veryfast" and spends more bits on it: the picture is closer to the
    // panel (PSNR 56 dB against 45), the file about four times larger.
    static constexpr std::string_view presets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                                   "medium",    "slow",      "slower",   "veryslow"};
    static constexpr std::string_view default_preset = "ultrafast";

    FrameSink(const std::string& output, int fps, std::string_view preset = default_preset);
    ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    bool video() const { return video_; }
    void write(const Picture& picture);
    bool finish();  // closes the pipe; false when ffmpeg failed

private:
    std::string output_;
    int fps_;
    std::string preset_;
    bool video_ = false;
    FILE* pipe_ = nullptr;
    int width_ = 0, height_ = 0;
    long long frames_ = 0;
};

// The frames from the drawing thread to a writing thread. A few pictures go
// round: the drawing thread fills a free one, the writer hands each back
// once a newer one has come; a frame in which nothing changed is sent as
// "the same again", without a copy. At most `depth` frames wait.
class FramePipe {
public:
    FramePipe(FrameSink& sink, size_t depth);
    ~FramePipe();
    FramePipe(const FramePipe&) = delete;
    FramePipe& operator=(const FramePipe&) = delete;

    // The panel's next frame: its surface and the areas that changed since
    // the last frame (the first frame must give the whole panel). Rethrows
    // what stopped the writer.
    void push(cairo_surface_t* surface, const std::vector<host::PixelRect>& changed);
    // Waits until every frame is written; rethrows what stopped the writer.
    void finish();

private:
    void run();
    std::unique_ptr<Picture> free_picture();

    FrameSink& sink_;
    size_t depth_;
    std::unique_ptr<YuvFrame> yuv_;  // a video's frame as converted so far
    bool sent_any_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Picture>> queue_;  // nullptr: the last picture again
    std::vector<std::unique_ptr<Picture>> free_;
    bool closing_ = false, writing_ = false;
    std::exception_ptr failure_;
    std::thread writer_;  // last: starts once the rest is set
};

}  // namespace corvane_cli

// `corvane replay`: a recorded flight played through the panel into an .mp4
// (H.264 by ffmpeg, raw frames piped in) or a folder of numbered PNGs.
#pragma once

#include <string>

#include "host/fonts.hpp"

namespace corvane_cli {

struct ReplayRequest {
    std::string log, panel, output;
    std::string from, to;  // seconds from the start or HH:MM:SS; empty: the whole log
    double speed = 1;      // recorded seconds per video second
    int fps = 30;
    std::string format;                // g1000, simulator, or empty to tell from the content
    std::string preset = "ultrafast";  // x264's speed preset for an .mp4
    bool skip_bad_rows = false;
    bool list_mapping = false;
};

// Returns the exit status: 0, or 2 for every input error.
int replay_video(const std::string& modules_dir, const host::FontMap& fonts, const ReplayRequest& request);

}  // namespace corvane_cli

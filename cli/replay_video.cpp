/*
 * Renders a recorded flight into video. It checks the request's format, speed, fps and preset,
 * then reads the recording and works out the time span and frame count. It loads the panel, seeks
 * a replay source to --from and attaches it to the host. Each loop turn steps the host, draws the
 * canvas and pushes the surface through a pipe to the sink. The pipe is finished before the sink.
 */
#include "cli/replay_video.hpp"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

#include "cli/frame_output.hpp"
#include "cli/script_sources.hpp"
#include "host/panel_host.hpp"
#include "host/render.hpp"
#include "host/script.hpp"
#include "replay/replay.hpp"
#include "replay/source.hpp"

namespace corvane_cli {

namespace {
namespace rp = corvane::replay;

constexpr int input_error = 2;
constexpr int max_fps = 120;
// Speed and fps bounds are checked in replay_video, and its messages quote the same numbers, so a
// change here must change those texts too.
constexpr double min_speed = 0.01, max_speed = 1000;
// Six hours of video at 120 fps: a bound on the frames one command makes.
constexpr long long max_frames = 6LL * 3600 * 120;

}  // namespace

int replay_video(const std::string& modules_dir, const host::FontMap& fonts, const ReplayRequest& request) {
    auto fail = [](const std::string& message) {
        std::cerr << "corvane replay: " << message << '\n';
        return input_error;
    };
    rp::ReadOptions options;
    options.skip_bad_rows = request.skip_bad_rows;
    if (!request.format.empty()) {
        options.format = rp::format_from_name(request.format);
        if (!options.format) return fail("--format takes g1000, simulator or corvane, not '" + request.format + "'");
    }
    // Written as a negated range test so a NaN speed fails too, since every comparison with NaN is
    // false.
    if (!(request.speed >= min_speed && request.speed <= max_speed)) return fail("--speed takes 0.01 to 1000");
    if (request.fps < 1 || request.fps > max_fps) return fail("--fps takes 1 to 120");
    if (std::ranges::find(FrameSink::presets, request.preset) == std::end(FrameSink::presets))
        return fail(
            "--preset takes ultrafast, superfast, veryfast, faster, fast, medium, slow, slower or veryslow, "
            "not '" +
            request.preset + "'");
    try {
        rp::Recording recording = rp::read_recording_file(request.log, options);
        for (const std::string& warning : recording.warnings) std::cerr << "corvane replay: " << warning << '\n';
        // With --list-mapping and no -o the report is the whole result and the exit status is 0;
        // with -o rendering goes on after it.
        if (request.list_mapping) {
            std::cout << rp::format_mapping_report(recording.format, &recording);
            if (request.output.empty()) return 0;
        }
        if (request.output.empty()) return fail("-o OUT is required (an .mp4 file or a folder for PNGs)");
        const double from = request.from.empty() ? 0 : recording.time_from_text(request.from);
        const double to = request.to.empty() ? recording.duration() : recording.time_from_text(request.to);
        // The negated test also rejects a NaN time; equal times pass and make a one-frame video.
        if (!(to >= from)) return fail("--to lies before --from");
        // Example: speed 2 at 30 fps gives a step of 1/15 recorded second, so a 60 s span wants
        // 900 frames.
        const double step = request.speed / request.fps;  // recorded seconds per video frame
        // duration x fps frames, the first at --from; at least one.
        const double wanted = (to - from) / step;
        // Checked while still a double, because llround of a value beyond the range of long long
        // gives no defined result.
        if (wanted > static_cast<double>(max_frames))
            return fail("the video would have more than " + std::to_string(max_frames) + " frames");
        // Rounds to the nearest frame; a zero span still yields one frame.
        const long long frames = std::max(1LL, std::llround(wanted));
        if (frames > max_frames)
            return fail("the video would have more than " + std::to_string(max_frames) + " frames");

        host::PanelHost host(modules_dir);
        host::ScriptRunner runner(host, flight_sources(), std::cout, std::cerr, fonts);
        runner.load_panel(request.panel.empty() ? host::ScriptRunner::default_panel() : request.panel);
        auto source = std::make_unique<rp::ReplaySource>(std::move(recording));
        // The seek comes before the source is attached, so the first frame already shows the state
        // at --from.
        source->seek(from);
        host.attach_source(std::move(source));

        // Each frame draws only what changed since the last (the canvas keeps
        // the panel between frames) while the writer encodes the frame before.
        FrameSink sink(request.output, request.fps, request.preset);
        host::PanelCanvas canvas(host, *runner.layout(), runner.renderer(), host::RenderOptions{});
        FramePipe pipe(sink, 3);
        const auto start = std::chrono::steady_clock::now();
        auto last_report = start;
        for (long long frame = 0; frame < frames; ++frame) {
            // The first frame advances by zero seconds to draw the sought state; each later frame
            // advances by one step of recorded time.
            host.frame(frame == 0 ? 0 : step);
            pipe.push(canvas.surface(), canvas.update());
            const auto now = std::chrono::steady_clock::now();
            // Progress is reported at most every half second and always on the last frame; the
            // leading carriage return overwrites the same terminal line.
            if (now - last_report >= std::chrono::milliseconds(500) || frame + 1 == frames) {
                last_report = now;
                const double elapsed = std::chrono::duration<double>(now - start).count();
                // The floor on elapsed keeps the rate finite when the first frame finishes within
                // the clock's resolution.
                const double rate = static_cast<double>(frame + 1) / std::max(elapsed, 1e-9);
                std::fprintf(stderr, "\rframe %lld/%lld, %.1f fps, %.0f s left   ", frame + 1, frames, rate,
                             static_cast<double>(frames - frame - 1) / rate);
                std::fflush(stderr);
            }
        }
        pipe.finish();
        std::fputc('\n', stderr);
        // A false result from the sink turns into the input-error status, as every other failure
        // here does.
        if (!sink.finish()) return fail("ffmpeg failed writing " + request.output);
        std::cout << "wrote " << frames << " frames to " << request.output << std::endl;
        return 0;
    } catch (const std::exception& error) {
        // Any exception from reading, time parsing, panel loading or writing ends the command with
        // status 2 and its message.
        return fail(error.what());
    }
}

}  // namespace corvane_cli

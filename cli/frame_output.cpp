// Sections: YUV conversion; the sink (ffmpeg or PNG files); the pipe between
// the drawing and the writing thread.
#include "cli/frame_output.hpp"

#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace corvane_cli {

// ---- YUV conversion -------------------------------------------------------------

YuvFrame::YuvFrame(int width, int height)
    : width_(width + width % 2), height_(height + height % 2), planes_(static_cast<size_t>(width_) * height_ * 3 / 2) {
    // Black: Y 16, U and V 128.
    std::memset(planes_.data(), 16, static_cast<size_t>(width_) * height_);
    // The chroma planes follow the Y plane, and U and V each take (width_/2)*(height_/2) bytes,
    // together width_*height_/2 because both sides are even. 128 is zero colour difference. For a
    // 5x3 surface the frame is 6x4: Y is 24 bytes, U and V 6 each, 36 in all, which is 6*4*3/2.
    std::memset(planes_.data() + static_cast<size_t>(width_) * height_, 128, static_cast<size_t>(width_) * height_ / 2);
}

// Each 2 x 2 block of pixels gives four Y and one U and V from the block's
// mean colour, by BT.601's video-range integer formulas (as ffmpeg's own
// conversion): Y = (66 R + 129 G + 25 B + 128) / 256 + 16, U = (-38 R - 74 G
// + 112 B) / 256 + 128, V = (112 R - 94 G - 18 B) / 256 + 128. A block that
// reaches past an odd last row or column takes black there.
namespace {

// Cairo's ARGB32 pixel is read as one native 32-bit word: alpha in the top byte, which nothing
// here reads, then red, green and blue.
inline int red_of(uint32_t p) { return static_cast<int>((p >> 16) & 0xff); }
inline int green_of(uint32_t p) { return static_cast<int>((p >> 8) & 0xff); }
inline int blue_of(uint32_t p) { return static_cast<int>(p & 0xff); }
// White (255,255,255) gives (66+129+25)*255 = 56100, plus 128 is 56228, shifted right by 8 is 219,
// plus 16 is 235. Black gives (128>>8)+16 = 16.
inline unsigned char luma_of(uint32_t p) {
    return static_cast<unsigned char>(((66 * red_of(p) + 129 * green_of(p) + 25 * blue_of(p) + 128) >> 8) + 16);
}

}  // namespace

// Only the blocks that the area touches are converted again. The rest of planes_ keeps what
// earlier calls wrote, so the planes hold the whole frame only if every changed area is passed in
// over time.
void YuvFrame::convert(cairo_surface_t* surface, const host::PixelRect& area) {
    const int surface_width = cairo_image_surface_get_width(surface);
    const int surface_height = cairo_image_surface_get_height(surface);
    // The stride is in bytes and may be more than width*4, so rows are addressed by it and not by
    // the width.
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // The area widened to whole blocks, within the frame.
    const int left = std::max(0, area.x) & ~1, top = std::max(0, area.y) & ~1;
    const int right = std::min(width_, (area.x + area.width + 1) & ~1);
    const int bottom = std::min(height_, (area.y + area.height + 1) & ~1);
    unsigned char* luma = planes_.data();
    // "blue" is the U (Cb) plane and "red" the V (Cr) plane, each a quarter of the Y plane's size.
    unsigned char* blue = luma + static_cast<size_t>(width_) * height_;
    unsigned char* red = blue + static_cast<size_t>(width_ / 2) * (height_ / 2);
    // Scratch space for the block's upper and lower row, one after the other, allocated on each
    // call.
    std::vector<uint32_t> rows(2 * static_cast<size_t>(std::max(0, right - left)));
    for (int y = top; y < bottom; y += 2) {
        // The block's two rows, black past the surface.
        uint32_t* upper = rows.data();
        uint32_t* lower = upper + (right - left);
        // Cleared for each pair of rows, so that columns past the surface and a lower row past an
        // odd height stay zero, which converts to black (Y 16, U and V 128).
        std::fill(rows.begin(), rows.end(), 0u);
        // The columns of the widened area that lie on the surface. width_ is one more than the
        // surface width when that width is odd.
        const int inside = std::max(0, std::min(right, surface_width) - left);
        // A row at or past the surface height is not copied and stays zero.
        if (y < surface_height) std::memcpy(upper, data + y * stride + left * 4u, inside * 4u);
        if (y + 1 < surface_height) std::memcpy(lower, data + (y + 1) * stride + left * 4u, inside * 4u);
        unsigned char* luma_upper = luma + static_cast<size_t>(y) * width_ + left;
        unsigned char* luma_lower = luma_upper + width_;
        // The chroma index is block row y/2 and block column left/2. left is even, so left/2 is
        // exact.
        const size_t chroma_row = static_cast<size_t>(y / 2) * (width_ / 2) + left / 2;
        for (int i = 0; i < right - left; ++i) {
            luma_upper[i] = luma_of(upper[i]);
            luma_lower[i] = luma_of(lower[i]);
        }
        // right - left is even, so i + 1 always falls inside the row.
        for (int i = 0; i < right - left; i += 2) {
            const uint32_t a = upper[i], b = upper[i + 1], c = lower[i], d = lower[i + 1];
            // The four pixels are summed and the sum is shifted by 10 instead of 8, which also
            // divides by 4 for the mean. The 512 rounds. Four white pixels give r = g = bl = 1020,
            // so U = (0*1020 + 512) >> 10 = 0, plus 128 = 128.
            const int r = red_of(a) + red_of(b) + red_of(c) + red_of(d);  // four times the block's mean
            const int g = green_of(a) + green_of(b) + green_of(c) + green_of(d);
            const int bl = blue_of(a) + blue_of(b) + blue_of(c) + blue_of(d);
            // The sum can be negative. Four pure blue pixels give bl = 1020: U = (112*1020 + 512)
            // >> 10 = 112, plus 128 = 240. V = (-18*1020 + 512) >> 10 = -18, plus 128 = 110.
            blue[chroma_row + i / 2] = static_cast<unsigned char>(((-38 * r - 74 * g + 112 * bl + 512) >> 10) + 128);
            red[chroma_row + i / 2] = static_cast<unsigned char>(((112 * r - 94 * g - 18 * bl + 512) >> 10) + 128);
        }
    }
}

// ---- The sink -----------------------------------------------------------------------

namespace {

// Single-quoted for the shell that runs ffmpeg.
std::string shell_quoted(const std::string& text) {
    // Each single quote becomes '\'' (close the quote, an escaped quote, reopen it), so "it's"
    // becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

// An output is a video only if it ends in ".mp4" and is longer than that suffix. Any other output
// is a folder that is created at once, and create_directories throws if it cannot be made.
FrameSink::FrameSink(const std::string& output, int fps, std::string_view preset)
    : output_(output), fps_(fps), preset_(preset) {
    video_ = output.size() > 4 && output.compare(output.size() - 4, 4, ".mp4") == 0;
    if (!video_) std::filesystem::create_directories(output);
}

// A pipe still open here is closed without its status being looked at. finish() is the way to
// learn whether ffmpeg succeeded.
FrameSink::~FrameSink() {
    if (pipe_) pclose(pipe_);
}

// frames_ is raised before use, so the first PNG is frame-000001.png.
void FrameSink::write(const Picture& picture) {
    ++frames_;
    if (!video_) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06lld.png", frames_);
        // The surface wraps the picture's bytes without copying them, so it is only valid while
        // the picture lives. Cairo's call takes a non-const pointer, hence the const_cast.
        host::Surface surface(
            cairo_image_surface_create_for_data(const_cast<unsigned char*>(picture.bytes.data()), CAIRO_FORMAT_ARGB32,
                                                picture.width, picture.height, picture.stride),
            cairo_surface_destroy);
        host::write_png(surface.get(), (std::filesystem::path(output_) / name).string());
        return;
    }
    // The first video frame fixes the size, which ffmpeg is told once with -s.
    if (!pipe_) {
        width_ = picture.width;
        height_ = picture.height;
        // ffmpeg reads raw yuv420p frames from its standard input ("-i -"), the layout YuvFrame
        // produces, and -y overwrites an existing file.
        const std::string command = "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt yuv420p -s " +
                                    std::to_string(width_) + "x" + std::to_string(height_) + " -r " +
                                    std::to_string(fps_) + " -i - -c:v libx264 -preset " + preset_ +
                                    " -crf 23 -movflags +faststart " + shell_quoted(output_);
        // An ffmpeg that stops (a folder that does not exist, a full disk)
        // makes the next write fail with EPIPE, reported below, instead of
        // the signal that would end this program without a word.
        std::signal(SIGPIPE, SIG_IGN);
        // popen runs the command through the shell, which is why the output path is quoted.
        pipe_ = popen(command.c_str(), "w");
        if (!pipe_) throw std::runtime_error("cannot run ffmpeg (install it: scripts/install-deps.sh)");
        // A frame is megabytes: a larger pipe takes it in fewer turns of the
        // two processes (the system may refuse; the default then serves).
        fcntl(fileno(pipe_), F_SETPIPE_SZ, 1 << 20);
    }
    // ffmpeg reads frames of one fixed size, so a frame of another size would shift every frame
    // that follows it.
    if (picture.width != width_ || picture.height != height_)
        throw std::runtime_error("the panel changed size during the video");
    // With SIGPIPE ignored, an ffmpeg that has exited makes fwrite come back short instead of
    // ending the program.
    if (std::fwrite(picture.bytes.data(), 1, picture.bytes.size(), pipe_) != picture.bytes.size())
        throw std::runtime_error("ffmpeg stopped taking frames");
}

// pclose waits for ffmpeg to exit. Only a zero status counts as success. A PNG sink never opens a
// pipe, and a second call finds none, so both return true.
bool FrameSink::finish() {
    if (!pipe_) return true;
    const int status = pclose(pipe_);
    pipe_ = nullptr;
    return status == 0;
}

// ---- The pipe --------------------------------------------------------------------------

FramePipe::FramePipe(FrameSink& sink, size_t depth) : sink_(sink), depth_(depth), writer_([this] { run(); }) {}

// closing_ is set under the lock, so the writer cannot test its condition and then miss the flag
// before it waits. The writer returns only once the queue is empty, so queued frames are written
// before the join.
FramePipe::~FramePipe() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
}

// A picture the writer handed back is reused, and its byte vector keeps its capacity. A new
// picture is made only while too few are going round.
std::unique_ptr<Picture> FramePipe::free_picture() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return std::make_unique<Picture>();
    std::unique_ptr<Picture> picture = std::move(free_.back());
    free_.pop_back();
    return picture;
}

// For an unchanged frame after the first, picture stays null, which means "the last picture
// again", so nothing is converted or copied. The null entry still takes a queue slot and may wait.
void FramePipe::push(cairo_surface_t* surface, const std::vector<host::PixelRect>& changed) {
    std::unique_ptr<Picture> picture;
    if (!changed.empty() || !sent_any_) {
        // The flush makes Cairo's pending drawing reach the pixel data before it is read.
        cairo_surface_flush(surface);
        picture = free_picture();
        // yuv_ is sized from the first frame's surface, and only the changed areas are converted
        // again. The whole set of planes is then copied into the picture.
        if (sink_.video()) {
            if (!yuv_)
                yuv_ = std::make_unique<YuvFrame>(cairo_image_surface_get_width(surface),
                                                  cairo_image_surface_get_height(surface));
            for (const host::PixelRect& area : changed) yuv_->convert(surface, area);
            picture->width = yuv_->width();
            picture->height = yuv_->height();
            picture->bytes = yuv_->planes();
        } else {
            picture->width = cairo_image_surface_get_width(surface);
            picture->height = cairo_image_surface_get_height(surface);
            picture->stride = cairo_image_surface_get_stride(surface);
            const unsigned char* data = cairo_image_surface_get_data(surface);
            // For PNGs the whole surface is copied, stride * height bytes.
            picture->bytes.assign(data, data + static_cast<size_t>(picture->stride) * picture->height);
        }
        sent_any_ = true;
    }
    std::unique_lock lock(mutex_);
    // Blocks while depth_ frames are waiting, and wakes early on a failure.
    changed_.wait(lock, [&] { return queue_.size() < depth_ || failure_; });
    // failure_ is never cleared, so every later push and finish throws the same error.
    if (failure_) std::rethrow_exception(failure_);
    queue_.push_back(std::move(picture));
    changed_.notify_all();
}

void FramePipe::finish() {
    std::unique_lock lock(mutex_);
    // writing_ is checked too: the writer takes a picture off the queue before writing it, so an
    // empty queue alone does not mean the writing is done.
    changed_.wait(lock, [&] { return (queue_.empty() && !writing_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
}

// last is the picture written most recently, and a null entry writes it again. The first entry is
// never null, because push always fills a picture while sent_any_ is false.
void FramePipe::run() {
    std::unique_ptr<Picture> last;
    for (;;) {
        std::unique_ptr<Picture> next;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
            // Returns only when closing and the queue is empty, so every frame queued before the
            // destructor still gets written.
            if (queue_.empty()) return;
            next = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
            // The old picture goes back to free_ only when a newer, non-null one replaces it, so
            // push never refills a picture that may still be written again.
            if (next && last) free_.push_back(std::move(last));
        }
        if (next) last = std::move(next);
        std::exception_ptr failure;
        try {
            // Written outside the lock, so push can prepare the next frame meanwhile.
            sink_.write(*last);
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        writing_ = false;
        failure_ = failure;
        changed_.notify_all();
        // After a failure the writer thread ends. The notify_all above wakes any push or finish
        // that is waiting, and it rethrows.
        if (failure) return;
    }
}

}  // namespace corvane_cli

#include "server/panel_link.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace corvane::server {

namespace {

void put_u16(std::vector<std::uint8_t>& out, int value) {
    const auto v = static_cast<unsigned>(std::clamp(value, 0, 0xffff));
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint64_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xff));
}

// A rectangle cut to the image; empty when it lies outside.
Rect clip(Rect rect, int width, int height) {
    const int x0 = std::clamp(rect.x, 0, width), y0 = std::clamp(rect.y, 0, height);
    const int x1 = std::clamp(rect.x + std::max(rect.width, 0), 0, width);
    const int y1 = std::clamp(rect.y + std::max(rect.height, 0), 0, height);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Image& image, Rect rect, int zlib_level) {
    rect = clip(rect, image.width, image.height);
    if (rect.width <= 0 || rect.height <= 0) throw std::invalid_argument("empty rectangle");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) throw std::runtime_error("png_create_write_struct failed");
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* buffer = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            buffer->insert(buffer->end(), data, data + length);
        },
        nullptr);
    png_set_compression_level(png, zlib_level);
    // Sub filtering alone: nearly as small as adaptive filtering on panel art, much faster.
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rect.width), static_cast<png_uint_32>(rect.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    for (int row = 0; row < rect.height; ++row) {
        auto* line = const_cast<png_bytep>(image.rgba.data() + static_cast<std::size_t>(rect.y + row) * stride +
                                           static_cast<std::size_t>(rect.x) * 4);
        png_write_row(png, line);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

FramePtr encode_frame(FrameKind kind, int window, double scale, std::uint64_t sequence, const Image& image,
                      const std::vector<Rect>& rects) {
    auto frame = std::make_shared<EncodedFrame>();
    frame->kind = kind;
    frame->sequence = sequence;
    for (const Rect& rect : rects) {
        const Rect clipped = clip(rect, image.width, image.height);
        if (clipped.width > 0 && clipped.height > 0) frame->rects.push_back(clipped);
    }
    auto& out = frame->bytes;
    out.push_back(static_cast<std::uint8_t>(kind));
    out.push_back(static_cast<std::uint8_t>(std::clamp(window, 0, 255)));
    put_u16(out, static_cast<int>(std::lround(std::clamp(scale, 0.0, 600.0) * 100)));
    put_u32(out, sequence);
    put_u16(out, image.width);
    put_u16(out, image.height);
    put_u16(out, static_cast<int>(frame->rects.size()));
    for (const Rect& rect : frame->rects) {
        put_u16(out, rect.x);
        put_u16(out, rect.y);
        put_u16(out, rect.width);
        put_u16(out, rect.height);
        const auto png = encode_png(image, rect);
        put_u32(out, png.size());
        out.insert(out.end(), png.begin(), png.end());
    }
    return frame;
}

std::optional<MouseAction> mouse_action_from(const std::string& name) {
    if (name == "press") return MouseAction::press;
    if (name == "repeat") return MouseAction::repeat;
    if (name == "release") return MouseAction::release;
    if (name == "drag") return MouseAction::drag;
    return std::nullopt;
}

const char* mouse_action_name(MouseAction action) {
    switch (action) {
    case MouseAction::press:
        return "press";
    case MouseAction::repeat:
        return "repeat";
    case MouseAction::release:
        return "release";
    case MouseAction::drag:
        return "drag";
    }
    return "press";
}

PanelLink::PanelLink(std::vector<WindowInfo> windows, std::size_t input_capacity)
    : windows_(std::move(windows)),
      input_capacity_(input_capacity),
      frames_(windows_.size()),
      hot_spots_(windows_.size()),
      watchers_(windows_.size(), 0) {
    if (windows_.empty() || windows_.size() > 256) throw std::invalid_argument("a panel has 1 to 256 windows");
}

void PanelLink::publish_frame(int window, double scale, std::shared_ptr<const Image> image, std::vector<Rect> changed) {
    if (window < 0 || static_cast<std::size_t>(window) >= frames_.size() || !image) return;
    {
        std::lock_guard lock(mutex_);
        auto& entry = frames_[static_cast<std::size_t>(window)];
        // The first frame of a window, and a frame at a new scale or size, is the whole window.
        const bool whole = !entry.image || entry.scale != scale || entry.image->width != image->width ||
                           entry.image->height != image->height;
        if (whole) changed = {Rect{0, 0, image->width, image->height}};
        std::vector<Rect> rects;
        for (const Rect& rect : changed) {
            const Rect clipped = clip(rect, image->width, image->height);
            if (clipped.width > 0 && clipped.height > 0) rects.push_back(clipped);
        }
        if (rects.empty()) return;
        ++entry.sequence;
        entry.kind = whole ? FrameKind::whole : FrameKind::changed;
        entry.rects = std::move(rects);
        entry.latest.reset();
        entry.scale = scale;
        entry.image = std::move(image);
        entry.whole.reset();
    }
    std::lock_guard lock(listener_mutex_);
    if (listener_) listener_(window);
}

void PanelLink::publish_state(std::string state_json) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state_json);
}

void PanelLink::publish_hot_spots(int window, std::vector<HotSpot> spots) {
    if (window < 0 || static_cast<std::size_t>(window) >= hot_spots_.size()) return;
    std::lock_guard lock(mutex_);
    hot_spots_[static_cast<std::size_t>(window)] = std::move(spots);
}

FramePtr PanelLink::latest_frame(int window) const {
    if (window < 0 || static_cast<std::size_t>(window) >= frames_.size()) return nullptr;
    FrameKind kind;
    double scale;
    std::uint64_t sequence;
    std::shared_ptr<const Image> image;
    std::vector<Rect> rects;
    {
        std::lock_guard lock(mutex_);
        const auto& entry = frames_[static_cast<std::size_t>(window)];
        if (entry.sequence == 0) return nullptr;
        if (entry.latest) return entry.latest;
        kind = entry.kind;
        scale = entry.scale;
        sequence = entry.sequence;
        image = entry.image;
        rects = entry.rects;
    }
    // Encoded outside the lock: the panel thread goes on publishing meanwhile.
    auto frame = encode_frame(kind, window, scale, sequence, *image, rects);
    std::lock_guard lock(mutex_);
    auto& entry = frames_[static_cast<std::size_t>(window)];
    if (entry.sequence == sequence) entry.latest = frame;
    return frame;
}

std::uint64_t PanelLink::latest_sequence(int window) const {
    if (window < 0 || static_cast<std::size_t>(window) >= frames_.size()) return 0;
    std::lock_guard lock(mutex_);
    return frames_[static_cast<std::size_t>(window)].sequence;
}

FramePtr PanelLink::whole_frame(int window) {
    if (window < 0 || static_cast<std::size_t>(window) >= frames_.size()) return nullptr;
    std::shared_ptr<const Image> image;
    double scale;
    std::uint64_t sequence;
    {
        std::lock_guard lock(mutex_);
        auto& entry = frames_[static_cast<std::size_t>(window)];
        if (entry.sequence == 0) return nullptr;
        if (entry.whole) return entry.whole;
        if (entry.kind == FrameKind::whole && entry.latest) return entry.latest;
        image = entry.image;
        scale = entry.scale;
        sequence = entry.sequence;
    }
    auto frame =
        encode_frame(FrameKind::whole, window, scale, sequence, *image, {Rect{0, 0, image->width, image->height}});
    std::lock_guard lock(mutex_);
    auto& entry = frames_[static_cast<std::size_t>(window)];
    if (entry.sequence == sequence) entry.whole = frame;
    return frame;
}

std::vector<std::uint8_t> PanelLink::snapshot_png(int window) {
    if (window < 0 || static_cast<std::size_t>(window) >= frames_.size()) return {};
    std::shared_ptr<const Image> image;
    {
        std::lock_guard lock(mutex_);
        image = frames_[static_cast<std::size_t>(window)].image;
    }
    if (!image) return {};
    return encode_png(*image, {0, 0, image->width, image->height}, 6);
}

void PanelLink::publish_status(std::string status_json) {
    std::lock_guard lock(mutex_);
    status_ = std::move(status_json);
}

std::string PanelLink::status_json() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::string PanelLink::state_json() const {
    std::lock_guard lock(mutex_);
    return state_;
}

HoverAnswer PanelLink::hover(int window, int x, int y) const {
    if (window < 0 || static_cast<std::size_t>(window) >= hot_spots_.size()) return {};
    std::lock_guard lock(mutex_);
    // The last listed spot is the one drawn on top, so it answers first.
    const auto& spots = hot_spots_[static_cast<std::size_t>(window)];
    for (auto it = spots.rbegin(); it != spots.rend(); ++it) {
        const Rect& b = it->box;
        if (x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height) return {it->cursor, it->tooltip};
    }
    return {};
}

void PanelLink::add_watcher(int window, int delta) {
    if (window < 0 || static_cast<std::size_t>(window) >= watchers_.size()) return;
    std::lock_guard lock(mutex_);
    watchers_[static_cast<std::size_t>(window)] += delta;
}

int PanelLink::watchers(int window) const {
    if (window < 0 || static_cast<std::size_t>(window) >= watchers_.size()) return 0;
    std::lock_guard lock(mutex_);
    return watchers_[static_cast<std::size_t>(window)];
}

void PanelLink::set_frame_listener(std::function<void(int)> listener) {
    std::lock_guard lock(listener_mutex_);
    listener_ = std::move(listener);
}

bool PanelLink::push_input(Input input) {
    std::lock_guard lock(mutex_);
    if (input_.size() >= input_capacity_) return false;
    input_.push_back(std::move(input));
    return true;
}

std::vector<Input> PanelLink::take_input() {
    std::lock_guard lock(mutex_);
    std::vector<Input> out(std::make_move_iterator(input_.begin()), std::make_move_iterator(input_.end()));
    input_.clear();
    return out;
}

}  // namespace corvane::server

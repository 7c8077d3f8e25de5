/*
 * Carries everything between the panel thread and the viewers' threads: the panel thread publishes
 * the description, each frame's element state, the state and status JSON, hot spots and messages,
 * and takes the queued input and snapshot requests; viewers read and push through the same object
 * under one mutex. Each window keeps a sequence number that goes up only when a published frame
 * changes that window. Each publish encodes the changes from the frame before once for all
 * viewers, and next_state hands a viewer either those changes or a full state that is encoded on
 * demand and cached until the next publish. Listeners run under their own mutex after the main one
 * is released, and the file also holds the PNG encoder and the mouse action names.
 */
#include "server/panel_link.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace corvane::server {

namespace {

// A rectangle cut to the image; empty when it lies outside.
Rect clip(Rect rect, int width, int height) {
    // A negative width or height counts as zero; example: {-10, 5, 30, 10} on a 20x12 image gives
    // x0 0, y0 5, x1 20, y1 12, so {0, 5, 20, 7}.
    const int x0 = std::clamp(rect.x, 0, width), y0 = std::clamp(rect.y, 0, height);
    const int x1 = std::clamp(rect.x + std::max(rect.width, 0), 0, width);
    const int y1 = std::clamp(rect.y + std::max(rect.height, 0), 0, height);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Image& image, Rect rect, int zlib_level) {
    rect = clip(rect, image.width, image.height);
    // Throws when the clipped rectangle is empty.
    if (rect.width <= 0 || rect.height <= 0) throw std::invalid_argument("empty rectangle");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) throw std::runtime_error("png_create_write_struct failed");
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> out;
    // libpng reports errors by jumping back here; both structs are destroyed and the failure
    // becomes an exception.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        throw std::runtime_error("PNG encoding failed");
    }
    // The write callback appends each chunk to `out` through the io pointer; no flush function is
    // given.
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
    // 8 bits per channel in RGBA order, the layout of Image::rgba.
    png_set_IHDR(png, info, static_cast<png_uint_32>(rect.width), static_cast<png_uint_32>(rect.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The stride is the whole image's row, so a sub-rectangle's rows are read in place; the cast
    // is needed because png_write_row takes a non-const pointer.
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

namespace {
// The mouse actions by their names in a message.
constexpr std::pair<MouseAction, std::string_view> mouse_actions[] = {
    {MouseAction::press, "press"}, {MouseAction::repeat, "repeat"}, {MouseAction::release, "release"},
    {MouseAction::drag, "drag"},   {MouseAction::wheel, "wheel"},
};
static_assert(std::size(mouse_actions) == 5, "one row for each MouseAction");
}  // namespace

std::optional<MouseAction> mouse_action_from(const std::string& name) {
    for (const auto& [action, text] : mouse_actions)
        if (text == name) return action;
    // An unknown name gives no action.
    return std::nullopt;
}

const char* mouse_action_name(MouseAction action) {
    for (const auto& [each, text] : mouse_actions)
        if (each == action) return text.data();
    // An action missing from the table is named "press".
    return "press";
}

void RecentActivity::frame() {
    // frames_ keeps the times of the frames within the last second, so its size is the frame rate;
    // the loop cannot empty it, since the entry just pushed is zero seconds old.
    const auto now = std::chrono::steady_clock::now();
    frames_.push_back(now);
    while (now - frames_.front() >= std::chrono::seconds(1)) frames_.pop_front();
}

void RecentActivity::mouse(const MouseInput& input) {
    mice_.push_back(input);
    // Only the last mice_kept mouse actions are kept.
    if (mice_.size() > mice_kept) mice_.pop_front();
}

PanelLink::PanelLink(std::vector<WindowInfo> windows, std::size_t input_capacity, std::size_t input_share)
    : windows_(std::move(windows)),
      input_capacity_(input_capacity),
      input_share_(input_share),
      states_(windows_.size()),
      hot_spots_(windows_.size()),
      watchers_(windows_.size(), 0) {
    // input_capacity bounds the whole input queue and input_share bounds what one sender may have
    // queued.
    if (windows_.empty() || windows_.size() > 256) throw std::invalid_argument("a panel has 1 to 256 windows");
}

void PanelLink::publish_description(std::shared_ptr<const PanelDescription> description) {
    std::lock_guard lock(mutex_);
    description_ = std::move(description);
}

std::shared_ptr<const PanelDescription> PanelLink::description() const {
    std::lock_guard lock(mutex_);
    return description_;
}

// The changes are encoded here, on the panel thread, once for every viewer:
// the frame before is this thread's own (only it publishes), so it is read
// without the lock.
void PanelLink::publish_frame(std::shared_ptr<const host::FrameState> state, bool night) {
    // A null state is ignored.
    if (!state) return;
    std::vector<int> advanced;
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> changes(windows_.size());
    const std::shared_ptr<const host::FrameState> before = state_frame_;
    for (std::size_t w = 0; w < windows_.size(); ++w) {
        // On the first frame every window advances with no changes, so viewers get a full state.
        if (!before) {
            advanced.push_back(static_cast<int>(w));
            continue;
        }
        // The header names the new sequence and the one the changes start from.
        StateHeader header{StateKind::changes, night, static_cast<int>(w), states_[w].sequence + 1,
                           states_[w].sequence};
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        // When nothing in the window's modules changed, the window does not advance: its sequence
        // stays, and viewers already holding it are sent nothing.
        if (encode_state_changes(header, night_, *before, *state, windows_[w].modules, *bytes)) {
            changes[w] = std::move(bytes);
            advanced.push_back(static_cast<int>(w));
        }
    }
    {
        std::lock_guard lock(mutex_);
        state_frame_ = std::move(state);
        night_ = night;
        for (int w : advanced) {
            WindowStates& entry = states_[static_cast<std::size_t>(w)];
            // Example: at sequence 7 with changes, base becomes 7 and sequence 8, so a viewer
            // holding 7 gets the changes and one holding 5 gets a full state. Base 0 marks a state
            // with no changes.
            entry.base = changes[static_cast<std::size_t>(w)] ? entry.sequence : 0;
            ++entry.sequence;
            entry.changes = std::move(changes[static_cast<std::size_t>(w)]);
            // Any cached full state belongs to the older sequence.
            entry.full.reset();
        }
    }
    // Listeners are called after mutex_ is released, so a listener can call next_state without
    // deadlock.
    std::lock_guard lock(listener_mutex_);
    if (listener_)
        for (int w : advanced) listener_(w);
}

void PanelLink::publish_state(std::string state_json) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state_json);
}

void PanelLink::publish_hot_spots(int window, std::vector<HotSpot> spots) {
    // The check needs no lock because the number of windows is fixed at construction.
    if (window < 0 || static_cast<std::size_t>(window) >= hot_spots_.size()) return;
    std::lock_guard lock(mutex_);
    hot_spots_[static_cast<std::size_t>(window)] = std::move(spots);
}

StateMessage PanelLink::next_state(int window, std::uint32_t held) {
    // An empty message means nothing is to be sent: a bad window, nothing published yet, or a
    // viewer that already holds the newest sequence. A held value of 0 means the viewer has
    // nothing.
    if (window < 0 || static_cast<std::size_t>(window) >= states_.size()) return {};
    std::shared_ptr<const host::FrameState> frame;
    StateHeader header{StateKind::full, false, window, 0, 0};
    {
        std::lock_guard lock(mutex_);
        const WindowStates& entry = states_[static_cast<std::size_t>(window)];
        if (entry.sequence == 0 || entry.sequence == held) return {};
        // The changes are sent only to a viewer holding exactly the state they start from.
        if (held != 0 && entry.changes && entry.base == held) return {entry.sequence, entry.changes};
        if (entry.full) return {entry.sequence, entry.full};
        // The frame pointer is copied, so the frame stays alive while it is encoded outside the
        // lock.
        frame = state_frame_;
        header.night = night_;
        header.sequence = entry.sequence;
    }
    // Encoded outside the lock: the panel thread goes on publishing meanwhile.
    // The window's modules are the same in the newest frame as at its own
    // newest state (else it would have a newer one).
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    encode_full_state(header, *frame, windows_[static_cast<std::size_t>(window)].modules, *bytes);
    std::lock_guard lock(mutex_);
    WindowStates& entry = states_[static_cast<std::size_t>(window)];
    // The bytes are cached only if nothing was published meanwhile; otherwise they are still
    // returned for the older sequence, and the viewer catches up on its next call.
    if (entry.sequence == header.sequence && state_frame_ == frame) entry.full = bytes;
    return {header.sequence, std::move(bytes)};
}

std::uint32_t PanelLink::latest_sequence(int window) const {
    if (window < 0 || static_cast<std::size_t>(window) >= states_.size()) return 0;
    std::lock_guard lock(mutex_);
    return states_[static_cast<std::size_t>(window)].sequence;
}

bool PanelLink::request_snapshot(int window, SnapshotDone done) {
    if (window < 0 || static_cast<std::size_t>(window) >= windows_.size()) return false;
    std::lock_guard lock(mutex_);
    // Returns false to refuse once max_snapshot_requests are waiting.
    if (snapshots_.size() >= max_snapshot_requests) return false;
    snapshots_.emplace_back(window, std::move(done));
    return true;
}

std::vector<std::pair<int, PanelLink::SnapshotDone>> PanelLink::take_snapshot_requests() {
    std::lock_guard lock(mutex_);
    // All waiting requests are handed over at once and the queue is emptied.
    std::vector<std::pair<int, SnapshotDone>> out(std::make_move_iterator(snapshots_.begin()),
                                                  std::make_move_iterator(snapshots_.end()));
    snapshots_.clear();
    return out;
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
        // Boxes are half-open: a box at x 10 and width 5 covers x 10 to 14.
        if (x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height) return {it->cursor, it->tooltip, it->name};
    }
    return {};
}

void PanelLink::add_watcher(int window, int delta) {
    if (window < 0 || static_cast<std::size_t>(window) >= watchers_.size()) return;
    std::lock_guard lock(mutex_);
    // The delta may be negative; callers pair each +1 with a -1.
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

void PanelLink::post_message(std::uint64_t viewer, std::string text) {
    {
        std::lock_guard lock(mutex_);
        // At max_messages the oldest message is dropped to make room.
        if (messages_.size() >= max_messages) messages_.pop_front();
        messages_.emplace_back(viewer, std::move(text));
    }
    std::lock_guard lock(listener_mutex_);
    // The listener gets no arguments; the messages are fetched with take_messages.
    if (message_listener_) message_listener_();
}

void PanelLink::set_message_listener(std::function<void()> listener) {
    std::lock_guard lock(listener_mutex_);
    message_listener_ = std::move(listener);
}

std::vector<std::pair<std::uint64_t, std::string>> PanelLink::take_messages() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::uint64_t, std::string>> out(std::make_move_iterator(messages_.begin()),
                                                           std::make_move_iterator(messages_.end()));
    messages_.clear();
    return out;
}

bool PanelLink::push_input(Input input, std::uint64_t from) {
    std::lock_guard lock(mutex_);
    // Input is counted per sender until the panel thread next takes it, so the share limits each
    // take: with a share of 4, a viewer's fifth input before a take is refused.
    std::size_t& queued = input_from_[from];
    if (input_.size() >= input_capacity_ || queued >= input_share_) return false;
    ++queued;
    input_.push_back(std::move(input));
    return true;
}

std::vector<Input> PanelLink::take_input() {
    std::lock_guard lock(mutex_);
    std::vector<Input> out(std::make_move_iterator(input_.begin()), std::make_move_iterator(input_.end()));
    input_.clear();
    // Taking the input resets every sender's count.
    input_from_.clear();
    return out;
}

}  // namespace corvane::server

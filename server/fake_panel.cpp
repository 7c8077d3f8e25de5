#include "server/fake_panel.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace corvane::server {

namespace {

std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

const char* const scenarios[] = {"cruise", "approach", "cold-and-dark"};

}  // namespace

std::vector<WindowInfo> FakePanel::windows(const Options& options) {
    return {{"Main panel", options.width, options.height}, {"Pedestal", options.width / 2, options.height / 2}};
}

FakePanel::FakePanel(PanelLink& link, Options options)
    : link_(link),
      options_(options),
      windows_(windows(options)),
      changed_(windows_.size()),
      marks_(windows_.size()),
      published_(windows_.size()) {
    for (const auto& w : windows_) panels_.emplace_back(w.width, w.height);
    for (std::size_t w = 0; w < windows_.size(); ++w) {
        const int columns = (windows_[w].width + options_.tile - 1) / options_.tile;
        const int rows = (windows_[w].height + options_.tile - 1) / options_.tile;
        for (int i = 0; i < columns * rows; ++i) draw_tile(static_cast<int>(w), i);
    }
    const int t = options_.tile;
    link_.publish_hot_spots(
        0, {{{0, 0, t, t}, 5, "Top left"}, {{t, 0, t, t}, 1, "Increase"}, {{2 * t, 0, t, t}, 2, "Decrease"}});
    link_.publish_hot_spots(1, {{{0, 0, t, t}, 5, "Pedestal"}});
}

void FakePanel::fill(Image& image, Rect rect, std::uint32_t seed, bool noise) const {
    const std::uint32_t colour = hash(seed);
    const double dim = night_ ? 0.4 : 1.0;
    for (int y = rect.y; y < std::min(rect.y + rect.height, image.height); ++y)
        for (int x = rect.x; x < std::min(rect.x + rect.width, image.width); ++x) {
            const std::uint32_t c = noise ? hash(colour ^ static_cast<std::uint32_t>(y * 65599 + x)) : colour;
            auto* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            p[0] = static_cast<std::uint8_t>((c & 0xff) * dim);
            p[1] = static_cast<std::uint8_t>(((c >> 8) & 0xff) * dim);
            p[2] = static_cast<std::uint8_t>(((c >> 16) & 0xff) * dim);
            p[3] = 255;
        }
}

void FakePanel::draw_tile(int window, int index) {
    auto& panel = panels_[static_cast<std::size_t>(window)];
    const int columns = (panel.width + options_.tile - 1) / options_.tile;
    const Rect rect{index % columns * options_.tile, index / columns * options_.tile, options_.tile, options_.tile};
    fill(panel, rect, static_cast<std::uint32_t>(changes_ * 131 + index * 7 + window), options_.noise);
    for (const Rect& mark : marks_[static_cast<std::size_t>(window)])
        if (mark.x < rect.x + rect.width && rect.x < mark.x + mark.width && mark.y < rect.y + rect.height &&
            rect.y < mark.y + mark.height)
            paint_mark(window, mark);
    changed_[static_cast<std::size_t>(window)].push_back(rect);
}

void FakePanel::paint_mark(int window, Rect rect) {
    auto& panel = panels_[static_cast<std::size_t>(window)];
    for (int yy = std::max(rect.y, 0); yy < std::min(rect.y + rect.height, panel.height); ++yy)
        for (int xx = std::max(rect.x, 0); xx < std::min(rect.x + rect.width, panel.width); ++xx) {
            auto* p = &panel.rgba[(static_cast<std::size_t>(yy) * panel.width + xx) * 4];
            p[0] = p[1] = p[2] = p[3] = 255;
        }
}

void FakePanel::mark(int window, int x, int y) {
    const Rect rect{x - 2, y - 2, 5, 5};
    auto& marks = marks_[static_cast<std::size_t>(window)];
    if (marks.size() == 64) marks.erase(marks.begin());
    marks.push_back(rect);
    paint_mark(window, rect);
    changed_[static_cast<std::size_t>(window)].push_back(rect);
}

void FakePanel::apply(const Input& input) {
    received_.push_back(input);
    if (input.kind == Input::Kind::mouse) {
        if (input.mouse.action != MouseAction::release) mark(input.mouse.window, input.mouse.x, input.mouse.y);
        return;
    }
    if (input.kind != Input::Kind::control) return;
    const auto& c = input.control;
    if (c.paused) paused_ = *c.paused;
    if (c.scenario) scenario_ = *c.scenario;
    if (c.scale && *c.scale != scale_) {
        scale_ = *c.scale;
        scale_changed_ = true;
    }
    if (c.lighting || c.restart) {
        if (c.lighting) night_ = *c.lighting == "night";
        if (c.restart) changes_ = 0;
        for (std::size_t w = 0; w < panels_.size(); ++w) {
            const int columns = (windows_[w].width + options_.tile - 1) / options_.tile;
            const int rows = (windows_[w].height + options_.tile - 1) / options_.tile;
            for (int i = 0; i < columns * rows; ++i) draw_tile(static_cast<int>(w), i);
        }
    }
}

void FakePanel::step() {
    for (const auto& input : link_.take_input()) apply(input);
    if (!paused_) {
        ++changes_;
        for (std::size_t w = 0; w < panels_.size(); ++w) {
            const int columns = (windows_[w].width + options_.tile - 1) / options_.tile;
            const int rows = (windows_[w].height + options_.tile - 1) / options_.tile;
            draw_tile(static_cast<int>(w), static_cast<int>(changes_ % static_cast<std::uint64_t>(columns * rows)));
        }
    }
    ++frame_;
    const auto now = std::chrono::steady_clock::now();
    recent_.push_back(now);
    while (now - recent_.front() > std::chrono::seconds(1)) recent_.pop_front();
    for (std::size_t w = 0; w < panels_.size(); ++w) {
        const auto& panel = panels_[w];
        auto& changed = changed_[w];
        if (scale_changed_) changed = {Rect{0, 0, panel.width, panel.height}};
        if (changed.empty() && published_[w]) continue;
        // Nearest-neighbour scaling; a changed rectangle grows to whole frame pixels.
        const int fw = std::max(1, static_cast<int>(std::lround(panel.width * scale_)));
        const int fh = std::max(1, static_cast<int>(std::lround(panel.height * scale_)));
        auto frame = std::make_shared<Image>(fw, fh);
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                const int px = std::min(panel.width - 1, static_cast<int>(x / scale_));
                const int py = std::min(panel.height - 1, static_cast<int>(y / scale_));
                std::copy_n(&panel.rgba[(static_cast<std::size_t>(py) * panel.width + px) * 4], 4,
                            &frame->rgba[(static_cast<std::size_t>(y) * fw + x) * 4]);
            }
        std::vector<Rect> scaled;
        for (const Rect& r : changed) {
            const int x0 = static_cast<int>(std::floor(r.x * scale_)), y0 = static_cast<int>(std::floor(r.y * scale_));
            const int x1 = static_cast<int>(std::ceil((r.x + r.width) * scale_));
            const int y1 = static_cast<int>(std::ceil((r.y + r.height) * scale_));
            scaled.push_back({x0, y0, x1 - x0, y1 - y0});
        }
        changed.clear();
        published_[w] = frame;
        link_.publish_frame(static_cast<int>(w), scale_, frame, std::move(scaled));
    }
    scale_changed_ = false;
    const double simulated = static_cast<double>(frame_) / fps_;
    nlohmann::json status = {
        {"simulated_time", simulated},          {"frame", frame_},       {"fps", recent_.size()}, {"paused", paused_},
        {"lighting", night_ ? "night" : "day"}, {"scenario", scenario_}, {"scenarios", scenarios}};
    link_.publish_status(status.dump());
    status["inputs"] = received_.size();
    // The last few mouse actions, so a test of the page can see where its clicks landed.
    nlohmann::json mice = nlohmann::json::array();
    for (auto it = received_.rbegin(); it != received_.rend() && mice.size() < 16; ++it)
        if (it->kind == Input::Kind::mouse) {
            const nlohmann::json mouse = {{"window", it->mouse.window},
                                          {"x", it->mouse.x},
                                          {"y", it->mouse.y},
                                          {"action", mouse_action_name(it->mouse.action)}};
            mice.insert(mice.begin(), mouse);
        }
    status["mouse"] = mice;
    status["modules"] = nlohmann::json::array();
    status["tokens"] = nlohmann::json::object();
    link_.publish_state(status.dump());
}

}  // namespace corvane::server

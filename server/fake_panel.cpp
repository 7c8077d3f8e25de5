// Sections: the panel as a page gets it; frames; input.
#include "server/fake_panel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "server/panel_description.hpp"

namespace corvane::server {

namespace {

// Mixes the 32 bits with alternating xor-shifts and multiplies so that nearby inputs such as
// consecutive tile indices land far apart; it keeps no state, so the same input gives the same
// colour on every run.
std::uint32_t hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// Sent whole in every status as the choices a page may offer; `apply` stores whatever scenario a
// control names.
const char* const scenarios[] = {"cruise", "approach", "cold-and-dark"};

// The id is printed as unsigned hex, so a negative id shows its two's-complement bits; 16 bytes
// hold "0x", eight digits and the terminator.
std::string hex_id(std::int32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(id));
    return text;
}

// Every pixel takes the same opaque colour; the 0xRRGGBB value is split into its three bytes by
// shifts.
Image filled(int width, int height, std::uint32_t rgb) {
    Image image(width, height);
    for (std::size_t p = 0; p < image.rgba.size(); p += 4) {
        image.rgba[p] = static_cast<std::uint8_t>(rgb >> 16);
        image.rgba[p + 1] = static_cast<std::uint8_t>(rgb >> 8);
        image.rgba[p + 2] = static_cast<std::uint8_t>(rgb);
        image.rgba[p + 3] = 255;
    }
    return image;
}

// A tile's first colour, and its next one: never the one it had.
std::int32_t first_tile_colour(int index, int window) {
    // The colour depends only on the tile and its window; for example tile 2 of window 0 hashes 2
    // x 7 + 0 = 14, and the result modulo 8 picks the colour.
    return static_cast<std::int32_t>(hash(static_cast<std::uint32_t>(index * 7 + window)) % FakePanel::colours);
}
std::int32_t next_tile_colour(std::int32_t colour, std::uint64_t changes, int index, int window) {
    // The step lies in 0..6, so adding 1 + step modulo 8 moves the colour by 1 to 7 places and
    // never returns the old one; colour 7 with step 0 becomes 0.
    const auto step = hash(static_cast<std::uint32_t>(changes * 131 + index * 7 + window)) % (FakePanel::colours - 1);
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(colour) + 1 + step) % FakePanel::colours);
}

}  // namespace

std::uint32_t FakePanel::colour(int index) {
    static constexpr std::uint32_t palette[colours] = {0x2a6fdb, 0xdb2a4f, 0x2adb6a, 0xe0c020,
                                                       0x8a2adb, 0x20c0e0, 0xe07020, 0x607080};
    // The index is clamped to 0..7, so a frame bitmap outside the colour range still reads inside
    // the palette.
    return palette[std::clamp(index, 0, colours - 1)];
}

// ---- the panel as a page gets it ------------------------------------------------------

std::vector<WindowInfo> FakePanel::windows(const Options& options) {
    // The second window is half the size by integer division: 480 x 320 gives 240 x 160.
    return {{"Main panel", options.width, options.height, {0}},
            {"Pedestal", options.width / 2, options.height / 2, {1}}};
}

int FakePanel::tiles(int window) const {
    const WindowInfo& info = windows_[static_cast<std::size_t>(window)];
    // Rounding up counts a partial tile at the right or bottom edge; 480 x 320 with 80-pixel tiles
    // gives 6 x 4 = 24 tiles, and the 240 x 160 window gives 3 x 2 = 6.
    const int columns = (info.width + options_.tile - 1) / options_.tile;
    const int rows = (info.height + options_.tile - 1) / options_.tile;
    return columns * rows;
}

FakePanel::FakePanel(PanelLink& link, Options options)
    : link_(link), options_(options), windows_(windows(options)), next_marker_(windows_.size(), 0) {
    const int t = options_.tile;
    DescribedPanel panel;
    // One module of frames per window, holding the tiles first and the markers after them;
    // `picture` and `apply` find a marker at `tiles(window)` plus its number, so this order has to
    // stay.
    state_.modules.resize(windows_.size());
    for (std::size_t w = 0; w < windows_.size(); ++w) {
        const WindowInfo& info = windows_[w];
        const int columns = (info.width + t - 1) / t;
        OrderedJson elements = OrderedJson::array();
        auto& frames = state_.modules[w];
        for (int i = 0; i < tiles(static_cast<int>(w)); ++i) {
            // "i" is the element's index within its module: the array's size before the push.
            elements.push_back({{"i", elements.size()},
                                {"kind", "icon"},
                                {"resource", hex_id(first_colour_bitmap)},
                                {"pos", {i % columns * t, i / columns * t}},
                                {"pivot", {0, 0}},
                                {"states", colours}});
            host::ElementFrame tile;
            tile.flags = host::element_shows_bitmap;
            // A tile's bitmap is the first colour bitmap plus its colour number; `picture` and
            // `step` compute back and forth with that offset.
            tile.bitmap = first_colour_bitmap + first_tile_colour(i, static_cast<int>(w));
            frames.push_back(tile);
        }
        for (int m = 0; m < markers; ++m) {
            elements.push_back({{"i", elements.size()},
                                {"kind", "slider"},
                                {"resource", hex_id(marker_bitmap)},
                                {"pos", {0, 0}},
                                {"pivot", {0, 0}}});
            host::ElementFrame marker;
            // A marker starts hidden; being lit keeps it at full brightness at night once a press
            // shows it.
            marker.flags = host::element_hidden | host::element_lit;
            frames.push_back(marker);
        }
        DescribedModule module;
        module.json = {{"module", w == 0 ? "Tiles" : "Pedestal tiles"},
                       {"size", {info.width, info.height}},
                       {"clip", {0, 0, info.width, info.height}},
                       {"elements", std::move(elements)},
                       {"texts", OrderedJson::object()}};
        // Each module carries all eight colour pictures and the white marker picture, under the
        // ids its elements name.
        for (int c = 0; c < colours; ++c)
            module.bitmaps.push_back({first_colour_bitmap + c, "picture", filled(t, t, colour(c))});
        module.bitmaps.push_back({marker_bitmap, "picture", filled(marker_side, marker_side, 0xffffff)});
        panel.modules.push_back(std::move(module));
        panel.windows.push_back(
            {{"title", info.title},
             {"size", {info.width, info.height}},
             {"background", nullptr},
             {"placements", {{{"module", w}, {"x", 0}, {"y", 0}, {"w", info.width}, {"h", info.height}}}}});
    }
    // The modules have no string elements, so the text tables stay empty.
    panel.text = {{"characters", ""}, {"marks", ""}, {"top_margin", 0}, {"faces", OrderedJson::object()}};
    panel.rules = {{"night_dimming", 0.65}, {"max_element_offset", 1e6}};
    link_.publish_description(std::make_shared<PanelDescription>(build_description(std::move(panel))));
    // Window 0 gets three hot spots, one on each of the first three tiles of its top row; window 1
    // gets one on its first tile.
    link_.publish_hot_spots(
        0,
        {{{0, 0, t, t}, 5, "Top left", ""}, {{t, 0, t, t}, 1, "Increase", ""}, {{2 * t, 0, t, t}, 2, "Decrease", ""}});
    link_.publish_hot_spots(1, {{{0, 0, t, t}, 5, "Pedestal", ""}});
}

// ---- frames ------------------------------------------------------------------------------

std::shared_ptr<const Image> FakePanel::picture(int window) const {
    // Yields null for a window out of range and before the first `step`, when nothing has been
    // published yet.
    if (window < 0 || static_cast<std::size_t>(window) >= windows_.size() || !published_) return nullptr;
    const WindowInfo& info = windows_[static_cast<std::size_t>(window)];
    auto image = std::make_shared<Image>(info.width, info.height);
    const int t = options_.tile, columns = (info.width + t - 1) / t;
    const auto& frames = published_->modules[static_cast<std::size_t>(window)];
    auto paint = [&](int x0, int y0, int side, std::uint32_t rgb, bool dim) {
        // Dimmed pixels keep 1 - 0.65 = 0.35 of their brightness, matching the 0.65 night dimming
        // the description sends to the page.
        const double factor = dim ? 1 - 0.65 : 1;
        // The loops are clipped to the window, so a marker pressed near an edge, whose origin can
        // be negative, is drawn only in part.
        for (int y = std::max(y0, 0); y < std::min(y0 + side, info.height); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + side, info.width); ++x) {
                auto* p = &image->rgba[(static_cast<std::size_t>(y) * info.width + x) * 4];
                p[0] = static_cast<std::uint8_t>(std::lround(((rgb >> 16) & 0xff) * factor));
                p[1] = static_cast<std::uint8_t>(std::lround(((rgb >> 8) & 0xff) * factor));
                p[2] = static_cast<std::uint8_t>(std::lround((rgb & 0xff) * factor));
                p[3] = 255;
            }
    };
    for (std::size_t e = 0; e < frames.size(); ++e) {
        const host::ElementFrame& frame = frames[e];
        if (frame.hidden()) continue;
        const bool dim = night_ && !frame.lit();
        const int i = static_cast<int>(e);
        // Elements below the tile count are tiles at their grid cell; the rest are markers drawn
        // at the position held in values 0 and 1.
        if (i < tiles(window))
            paint(i % columns * t, i / columns * t, t, colour(frame.bitmap - first_colour_bitmap), dim);
        else
            paint(static_cast<int>(frame.values[0]), static_cast<int>(frame.values[1]), marker_side, 0xffffff, dim);
    }
    return image;
}

void FakePanel::step() {
    // Input is applied first, so a pause or a lighting change takes effect in this very frame.
    for (const auto& input : link_.take_input()) apply(input);
    if (!paused_) {
        ++changes_;
        for (std::size_t w = 0; w < windows_.size(); ++w) {
            const int count = tiles(static_cast<int>(w));
            // The counter is raised before use, so the first frame changes tile 1 rather than tile
            // 0; in the 6-tile window frame 7 changes tile 7 % 6 = 1.
            const int next = static_cast<int>(changes_ % static_cast<std::uint64_t>(count));
            for (int index = options_.every_tile ? 0 : next; index < (options_.every_tile ? count : next + 1);
                 ++index) {
                std::int32_t& bitmap = state_.modules[w][static_cast<std::size_t>(index)].bitmap;
                bitmap = first_colour_bitmap +
                         next_tile_colour(bitmap - first_colour_bitmap, changes_, index, static_cast<int>(w));
            }
        }
    }
    ++frame_;
    // Publishes a copy, so later changes to `state_` leave the published frame and its pictures as
    // they were.
    published_ = std::make_shared<const host::FrameState>(state_);
    link_.publish_frame(published_, night_);
    // Snapshot requests are answered from the frame just published.
    for (auto& [window, done] : link_.take_snapshot_requests()) done(picture(window));

    activity_.frame();
    // Simulated time counts frames and ignores wall time: at 30 fps, frame 90 reads as 3 seconds.
    const double simulated = static_cast<double>(frame_) / fps_;
    nlohmann::json status = {{"simulated_time", simulated},
                             {"frame", frame_},
                             {"fps", activity_.frames_per_second()},
                             {"paused", paused_},
                             {"lighting", night_ ? "night" : "day"},
                             {"scenario", scenario_},
                             {"scenarios", scenarios}};
    link_.publish_status(status.dump());
    // The state is the status plus the input count, the mouse activity and an empty module list
    // and token table; the status has to be dumped before these are added.
    status["inputs"] = received_.size();
    status["mouse"] = activity_.mice<nlohmann::json>();
    status["modules"] = nlohmann::json::array();
    status["tokens"] = nlohmann::json::object();
    link_.publish_state(status.dump());
}

// ---- input ------------------------------------------------------------------------------

void FakePanel::apply(const Input& input) {
    // Every input is kept, including kinds that change nothing below.
    received_.push_back(input);
    if (input.kind == Input::Kind::mouse) {
        activity_.mouse(input.mouse);
        // A press moves the window's oldest marker there, centred on the pixel.
        if (input.mouse.action == MouseAction::release) return;
        const auto w = static_cast<std::size_t>(input.mouse.window);
        // Markers are reused in turn: with 64 per window, the 65th press moves the first marker
        // again.
        const int index = tiles(input.mouse.window) + next_marker_[w];
        next_marker_[w] = (next_marker_[w] + 1) % markers;
        host::ElementFrame& marker = state_.modules[w][static_cast<std::size_t>(index)];
        // Dropping the hidden flag shows the marker, and it stays lit.
        marker.flags = host::element_lit;
        // Subtracting half the side (5 / 2 = 2) centres the 5-pixel square on the pressed pixel.
        marker.values[0] = static_cast<float>(input.mouse.x - marker_side / 2);
        marker.values[1] = static_cast<float>(input.mouse.y - marker_side / 2);
        return;
    }
    if (input.kind != Input::Kind::control) return;
    const auto& c = input.control;
    // Each control field is optional; one that is absent leaves its setting as it was.
    if (c.paused) paused_ = *c.paused;
    if (c.scenario) scenario_ = *c.scenario;
    if (c.lighting) night_ = *c.lighting == "night";
    // A restart resets only the change counter, so the tile sequence starts over; the frame count
    // and the current colours stay.
    if (c.restart) changes_ = 0;
}

}  // namespace corvane::server

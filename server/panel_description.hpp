// What a page gets once, built from the panel's parts: the description's JSON
// (GET /api/panel, and /panel/HASH/panel.json) and the files it names under
// /panel/HASH/: each module's bitmaps packed into a few PNG atlases, and the
// font files. HASH is a hash of all of it, so the files can be cached for good
// (a reload or reconnect fetches nothing again unless the panel changed).
//
// The JSON:
//   format     1
//   hash       16 hex digits
//   base       "/panel/HASH/": where the files named below are
//   windows    [{title, size: [w, h], background: [r, g, b] or null,
//                placements: [{module, x, y, w, h}]}]     panel pixels
//   modules    [{module, size: [w, h], clip: [x, y, w, h] (its drawing area),
//                elements: [as `corvane describe` gives them], texts:
//                {element: font}, atlases: [file, ...], bitmaps: {picture |
//                mask | frame: {id: [atlas, x, y, w, h]}}}]
//   fonts      [{family, file, url, glyphs: [[advance, left, top, right,
//                bottom] in em, per character 0x20 to 0xFF]}]   the files as installed
//   text       {characters (0x20 to 0xFF), marks, top_margin, faces: {face
//                name: {size_per_box_height, width_scale, digit_wide_spaces,
//                full_width_marks, tracking}}}   the rules of host/text_layout.hpp
//   rules      {night_dimming, max_element_offset}
// A module's index in `modules` is its index in the element-state stream.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/panel_link.hpp"

namespace corvane::server {

using OrderedJson = nlohmann::ordered_json;

// A bitmap as the page draws it: a picture (pure black already transparent),
// a window's mask (white, opaque where the window shows its picture) or a
// window's frame.
struct DescribedBitmap {
    std::int32_t id = 0;
    std::string role;  // "picture", "mask" or "frame"
    Image image;
};

struct DescribedModule {
    OrderedJson json;  // module, size, clip, elements, texts; atlases and bitmaps are added
    std::vector<DescribedBitmap> bitmaps;
};

struct DescribedFont {
    OrderedJson json;  // family, file, glyphs; url is added
    std::string bytes;
};

struct DescribedPanel {
    OrderedJson windows = OrderedJson::array();
    std::vector<DescribedModule> modules;
    std::vector<DescribedFont> fonts;
    OrderedJson text = OrderedJson::object();
    OrderedJson rules = OrderedJson::object();
};

// Atlases are at most this wide and high; a larger bitmap gets one of its own.
inline constexpr int atlas_side = 4096;

PanelDescription build_description(DescribedPanel panel);

}  // namespace corvane::server

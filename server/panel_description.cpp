// Sections: packing bitmaps into atlases; the hash; the description.
#include "server/panel_description.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace corvane::server {

namespace {

// ---- packing bitmaps into atlases ---------------------------------------------------
// Shelves: the bitmaps from the tallest, left to right, a new shelf when a row is
// full, a new atlas when the shelves reach atlas_side. The page cuts each bitmap
// out of its atlas once, so neighbours never bleed into each other.

struct Placed {
    // Where one bitmap went: the index into Packing::atlases and the top-left pixel of its copy
    // there.
    int atlas = 0, x = 0, y = 0;
};

struct Packing {
    // Indexed like the input, so places[b] belongs to module.bitmaps[b] in build_description.
    std::vector<Placed> places;  // per bitmap
    std::vector<Image> atlases;
};

// Example with atlas_side 4096: bitmaps of 3000x100 and 2000x80 go to (0,0) and then, since
// 3000+2000 passes 4096, to a new shelf at (0,100); the atlas is 3000x180. The stable sort keeps
// equal heights in input order.
Packing pack(const std::vector<DescribedBitmap>& bitmaps) {
    Packing packing;
    packing.places.resize(bitmaps.size());
    std::vector<std::size_t> order(bitmaps.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return bitmaps[a].image.height > bitmaps[b].image.height; });
    struct Sizes {
        int width = 0, height = 0;
    };
    std::vector<Sizes> sizes;
    // atlas -1 means no shared atlas is open yet; shelf is the height of the current shelf, which
    // is the first bitmap placed on it because heights only fall.
    int atlas = -1, x = 0, y = 0, shelf = 0;
    for (std::size_t i : order) {
        const Image& image = bitmaps[i].image;
        // An oversized bitmap gets an atlas index of its own at (0,0), sized exactly to it; the
        // shared atlas's cursor is untouched, so later small bitmaps go on filling it.
        if (image.width > atlas_side || image.height > atlas_side) {
            packing.places[i] = {static_cast<int>(sizes.size()), 0, 0};
            sizes.push_back({image.width, image.height});
            continue;
        }
        // The row is full: the next shelf starts below the tallest bitmap of this one.
        if (atlas >= 0 && x + image.width > atlas_side) x = 0, y += shelf, shelf = 0;
        // The new shelf would pass the bottom, so a fresh atlas is opened.
        if (atlas < 0 || y + image.height > atlas_side) {
            atlas = static_cast<int>(sizes.size());
            sizes.push_back({});
            x = y = shelf = 0;
        }
        packing.places[i] = {atlas, x, y};
        x += image.width;
        shelf = std::max(shelf, image.height);
        // The sizes track the extent actually used, so each atlas image is cut to what it holds.
        sizes[static_cast<std::size_t>(atlas)].width = std::max(sizes[static_cast<std::size_t>(atlas)].width, x);
        sizes[static_cast<std::size_t>(atlas)].height =
            std::max(sizes[static_cast<std::size_t>(atlas)].height, y + shelf);
    }
    // An atlas holding only zero-sized bitmaps still gets a 1x1 image.
    for (const Sizes& size : sizes) packing.atlases.emplace_back(std::max(size.width, 1), std::max(size.height, 1));
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        const Image& image = bitmaps[i].image;
        Image& target = packing.atlases[static_cast<std::size_t>(packing.places[i].atlas)];
        // Rows are copied as straight RGBA bytes, with no blending with what is already in the
        // atlas.
        for (int row = 0; row < image.height; ++row)
            std::copy_n(
                &image.rgba[static_cast<std::size_t>(row) * image.width * 4], static_cast<std::size_t>(image.width) * 4,
                &target
                     .rgba[(static_cast<std::size_t>(packing.places[i].y + row) * target.width + packing.places[i].x) *
                           4]);
    }
    return packing;
}

// ---- the hash ----------------------------------------------------------------------
// FNV-1a, 64 bits: not for secrecy, only to tell one panel from another.

struct Hash {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void add(const std::string& bytes) {
        // Each byte is XORed in and then multiplied by the FNV prime.
        for (unsigned char c : bytes) value = (value ^ c) * 0x100000001b3ull;
        // The length is mixed in after the bytes, so "ab" then "c" hashes differently from "a"
        // then "bc".
        add_length(bytes.size());
    }
    void add_length(std::size_t length) {
        for (int i = 0; i < 8; ++i) value = (value ^ ((length >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    }
    std::string hex() const {
        char text[17];
        // Always 16 hex digits, zero-padded.
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
        return text;
    }
};

}  // namespace

// ---- the description -----------------------------------------------------------------

PanelDescription build_description(DescribedPanel panel) {
    // The files by their names under base, and the JSON that names them.
    std::vector<std::pair<std::string, StaticFile>> files;
    OrderedJson modules = OrderedJson::array();
    for (std::size_t m = 0; m < panel.modules.size(); ++m) {
        DescribedModule& module = panel.modules[m];
        const Packing packing = pack(module.bitmaps);
        OrderedJson atlases = OrderedJson::array();
        for (std::size_t a = 0; a < packing.atlases.size(); ++a) {
            const Image& atlas = packing.atlases[a];
            // The module's index m names its atlas files, so "bitmaps/2-0.png" is module 2's first
            // atlas.
            const std::string name = "bitmaps/" + std::to_string(m) + "-" + std::to_string(a) + ".png";
            // The whole atlas is encoded at zlib level 6.
            const auto png = encode_png(atlas, {0, 0, atlas.width, atlas.height}, 6);
            files.emplace_back(name, StaticFile{"image/png", std::string(png.begin(), png.end())});
            atlases.push_back(name);
        }
        OrderedJson bitmaps = {
            {"picture", OrderedJson::object()}, {"mask", OrderedJson::object()}, {"frame", OrderedJson::object()}};
        for (std::size_t b = 0; b < module.bitmaps.size(); ++b) {
            const DescribedBitmap& bitmap = module.bitmaps[b];
            const Placed& at = packing.places[b];
            // Keyed by role and then by the id as a string; a later bitmap with the same role and
            // id replaces the earlier one.
            bitmaps[bitmap.role][std::to_string(bitmap.id)] = {at.atlas, at.x, at.y, bitmap.image.width,
                                                               bitmap.image.height};
        }
        module.json["atlases"] = atlases;
        module.json["bitmaps"] = bitmaps;
        modules.push_back(std::move(module.json));
    }
    OrderedJson fonts = OrderedJson::array();
    for (std::size_t f = 0; f < panel.fonts.size(); ++f) {
        DescribedFont& font = panel.fonts[f];
        const std::string file = font.json.value("file", std::string());
        // The last four characters count as the extension only when they start with a dot: "a.otf"
        // gives ".otf", while "font" or "a.woff2" give ".ttf".
        const std::string extension =
            file.size() > 4 && file[file.size() - 4] == '.' ? file.substr(file.size() - 4) : std::string(".ttf");
        const std::string name = "fonts/" + std::to_string(f) + extension;
        font.json["url"] = name;
        // Only ".otf" is served as font/otf; every other extension is served as font/ttf.
        files.emplace_back(name, StaticFile{extension == ".otf" ? "font/otf" : "font/ttf", std::move(font.bytes)});
        fonts.push_back(std::move(font.json));
    }
    OrderedJson body = {{"windows", std::move(panel.windows)},
                        {"modules", std::move(modules)},
                        {"fonts", std::move(fonts)},
                        {"text", std::move(panel.text)},
                        {"rules", std::move(panel.rules)}};

    // The hash covers the body's JSON and every file's name and bytes; it is taken before the base
    // is added, because the base contains the hash.
    Hash hash;
    hash.add(body.dump());
    for (const auto& [name, file] : files) {
        hash.add(name);
        hash.add(file.bytes);
    }
    PanelDescription description;
    description.hash = hash.hex();
    const std::string base = "/panel/" + description.hash + "/";
    OrderedJson json = {{"format", 1}, {"hash", description.hash}, {"base", base}};
    // The body's keys are moved in after format, hash and base, so those three lead the JSON.
    for (auto& [key, value] : body.items()) json[key] = std::move(value);
    // Compact output that keeps non-ASCII text as UTF-8; invalid UTF-8 in a string is replaced
    // rather than thrown.
    description.json = json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    for (auto& [name, file] : files) description.files.emplace(base + name, std::move(file));
    // The same JSON text is also served under the base as panel.json.
    description.files.emplace(base + "panel.json", StaticFile{"application/json", description.json});
    return description;
}

}  // namespace corvane::server

// A module's bitmaps, read from its resource section and decoded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace host {

// An RGB bitmap, pixels 0x00RRGGBB row by row. Pure black is transparent.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// Limits on a module's bitmaps, generous for real modules: checked from the
// section's table and each PNG's own header before anything is decoded.
inline constexpr uint32_t max_bitmaps = 4096;
inline constexpr uint32_t max_bitmap_side = 32768;                  // pixels, each way: a tape is a long strip
inline constexpr uint64_t max_module_pixels = 64ull * 1024 * 1024;  // all bitmaps together

class Resources {
public:
    Resources() = default;
    // Parses and decodes a resource section; throws std::runtime_error with
    // the reason when it is malformed. Without `decode`, only the table and
    // each PNG's header are read: the bitmaps have their sizes but no pixels
    // (enough to check a module, not to draw it).
    explicit Resources(const std::vector<unsigned char>& section, bool decode = true);

    const Bitmap* find(int32_t id) const;
    bool has(int32_t id) const { return find(id) != nullptr; }
    const std::map<int32_t, Bitmap>& all() const { return bitmaps_; }

private:
    std::map<int32_t, Bitmap> bitmaps_;
};

}  // namespace host

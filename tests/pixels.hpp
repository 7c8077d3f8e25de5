// Reading the pixels of a rendered picture in tests.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace corvane_test {

// One pixel of an ARGB32 surface as stored (premultiplied alpha).
struct Pixel {
    int red, green, blue, alpha;
    bool operator==(const Pixel&) const = default;
    int brightest() const { return std::max({red, green, blue}); }
};

inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << p.red << "," << p.green << "," << p.blue << " a" << p.alpha << ")";
}

inline Pixel pixel_at(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t argb;
    std::memcpy(&argb, row + x * 4, 4);
    return {static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF), static_cast<int>(argb & 0xFF),
            static_cast<int>(argb >> 24)};
}

}  // namespace corvane_test

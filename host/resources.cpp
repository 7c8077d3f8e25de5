/*
 * Reads a module's resource section: little-endian 32-bit words with a magic tag, a version and a
 * bitmap count, then a table whose entries give each bitmap's id, width, height, and the offset
 * and length of its PNG data within the same section. The constructor first walks the whole table,
 * checking each entry's bounds, each PNG's IHDR size against the recorded size, the side limits
 * and the running pixel total. Only then does it decode, so a malformed section throws
 * std::runtime_error before any pixels are allocated. PNGs are decoded through Cairo's stream
 * reader into 0x00RRGGBB Bitmaps, which find() looks up by id.
 */
#include "host/resources.hpp"

#include <cairo.h>

#include <cstring>
#include <stdexcept>

#include "host/resource_format.hpp"

namespace host {

namespace {
// Reads the little-endian word numbered `index`.
uint32_t word_at(const std::vector<unsigned char>& bytes, uint64_t index, const std::string& what) {
    uint64_t offset = index * 4;
    // Written as two tests so no sum can overflow: with a 10-byte section, index 2 gives offset 8,
    // and 10 - 8 = 2 < 4 throws.
    if (offset > bytes.size() || bytes.size() - offset < 4)
        throw std::runtime_error("resource section is truncated: " + what + " at byte offset " +
                                 std::to_string(offset) + " lies past its end (" + std::to_string(bytes.size()) +
                                 " bytes)");
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// PNG stores its IHDR integers big-endian, unlike the section's own words.
uint32_t big_endian(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

std::string bitmap_name(int32_t id) {
    char text[32];
    // The id is printed as unsigned hex, so an id of -1 shows as 0xffffffff.
    std::snprintf(text, sizeof text, "bitmap 0x%x", static_cast<uint32_t>(id));
    return text;
}

// The pixel size a PNG declares in its IHDR chunk, read before decoding so a
// small file that unpacks to gigabytes is refused unread.
void check_png_header(const unsigned char* data, size_t length, int32_t id, uint32_t& width, uint32_t& height) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes cover the 8-byte signature, the first chunk's 4-byte length, its type at byte 12
    // and width and height at 16 and 20; the chunk's CRC is not checked here.
    if (length < 24 || std::memcmp(data, signature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        throw std::runtime_error(bitmap_name(id) + " is not a PNG (no PNG signature and header)");
    width = big_endian(data + 16);
    height = big_endian(data + 20);
}

// A cursor over one entry's PNG bytes, advanced by read_png as Cairo asks for data.
struct PngReader {
    const unsigned char* data;
    size_t remaining;
};

cairo_status_t read_png(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // A request past the entry's end is a read error, so a truncated PNG fails within its own
    // bytes and never reads into the next entry.
    if (length > reader->remaining) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data, length);
    reader->data += length;
    reader->remaining -= length;
    return CAIRO_STATUS_SUCCESS;
}

Bitmap decode_png(const unsigned char* data, size_t length, int32_t id) {
    PngReader reader{data, length};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read_png, &reader);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // Its size was checked before: a failure here is damaged data (the
        // PNG library's errors reach us as "out of memory").
        cairo_surface_destroy(surface);
        throw std::runtime_error(bitmap_name(id) + " is not a readable PNG (damaged or truncated image data)");
    }
    Bitmap bitmap;
    bitmap.width = cairo_image_surface_get_width(surface);
    bitmap.height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* rows = cairo_image_surface_get_data(surface);
    // Bitmap rows are packed, width × height with no padding, so each pixel is copied out of
    // Cairo's stride-aligned rows one by one.
    bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, rows + static_cast<ptrdiff_t>(y) * stride + x * 4, 4);
            bitmap.pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width) + static_cast<size_t>(x)] =
                pixel & 0x00FFFFFFu;
        }
    cairo_surface_destroy(surface);
    return bitmap;
}
}  // namespace

// The whole table is checked (counts, places, sizes, each PNG's declared
// size) before any bitmap is decoded.
Resources::Resources(const std::vector<unsigned char>& section, bool decode) {
    using namespace resource_format;
    // The section must hold at least the header words, and its first four bytes must match the
    // magic exactly.
    if (section.size() < 4 * header_words || std::memcmp(section.data(), magic, 4) != 0)
        throw std::runtime_error("resource section has no CVRS header");
    if (word_at(section, 1, "the version") != version)
        throw std::runtime_error("resource section has an unknown version");
    uint32_t count = word_at(section, 2, "the bitmap count");
    // The count is capped before the table size is computed, so the size stays small and is done
    // in 64 bits.
    if (count > max_bitmaps)
        throw std::runtime_error("resource section lists " + std::to_string(count) + " bitmaps; the most is " +
                                 std::to_string(max_bitmaps));
    uint64_t table_bytes = 4 * (header_words + uint64_t{count} * entry_words);
    if (table_bytes > section.size())
        throw std::runtime_error("resource section is truncated: a table of " + std::to_string(count) +
                                 " entries needs " + std::to_string(table_bytes) + " bytes, the section has " +
                                 std::to_string(section.size()));
    struct Entry {
        int32_t id;
        uint32_t offset, length;
        int width, height;
    };
    std::vector<Entry> entries;
    uint64_t pixels = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t entry = header_words + uint64_t{i} * entry_words;
        const std::string what = "entry " + std::to_string(i);
        auto id = static_cast<int32_t>(word_at(section, entry, what));
        uint32_t width = word_at(section, entry + 1, what), height = word_at(section, entry + 2, what);
        uint32_t offset = word_at(section, entry + 3, what), length = word_at(section, entry + 4, what);
        // The same overflow-free form as word_at: the offset must lie within the section, then the
        // length within what remains after it.
        if (offset > section.size() || length > section.size() - offset)
            throw std::runtime_error(bitmap_name(id) + " (entry " + std::to_string(i) + ") at byte offset " +
                                     std::to_string(offset) + " + " + std::to_string(length) +
                                     " lies past the end of the resource section (" + std::to_string(section.size()) +
                                     " bytes)");
        uint32_t png_width = 0, png_height = 0;
        check_png_header(section.data() + offset, length, id, png_width, png_height);
        // Matching the header's size first means the limits below, checked on the recorded size,
        // also hold for what decoding will produce.
        if (png_width != width || png_height != height)
            throw std::runtime_error(bitmap_name(id) + " does not have its recorded size (" + std::to_string(width) +
                                     " x " + std::to_string(height) + " recorded, " + std::to_string(png_width) +
                                     " x " + std::to_string(png_height) + " in the PNG)");
        if (width == 0 || height == 0 || width > max_bitmap_side || height > max_bitmap_side)
            throw std::runtime_error(bitmap_name(id) + " is " + std::to_string(width) + " x " + std::to_string(height) +
                                     " pixels; each side must be 1 to " + std::to_string(max_bitmap_side));
        // A running total across entries: a single 32768 × 32768 bitmap passes the side limit but
        // holds 2^30 pixels, above the 2^26 allowed, and is refused here.
        pixels += uint64_t{width} * height;
        if (pixels > max_module_pixels)
            throw std::runtime_error("the bitmaps up to " + bitmap_name(id) + " hold more than " +
                                     std::to_string(max_module_pixels) + " pixels together");
        entries.push_back({id, offset, length, static_cast<int>(width), static_cast<int>(height)});
    }
    // Decoding starts only after every entry has passed. A repeated id keeps the later entry's
    // bitmap in both branches, though both entries counted toward the pixel total.
    for (const Entry& entry : entries) {
        if (decode) {
            bitmaps_[entry.id] = decode_png(section.data() + entry.offset, entry.length, entry.id);
        } else {
            // Without decoding, the sizes come from the table (already checked equal to the PNG's
            // own), and pixels stays empty.
            Bitmap& bitmap = bitmaps_[entry.id];
            bitmap.width = entry.width;
            bitmap.height = entry.height;
        }
    }
}

const Bitmap* Resources::find(int32_t id) const {
    auto it = bitmaps_.find(id);
    // The pointer is into the map, whose nodes do not move, so it stays valid while this Resources
    // lives.
    return it == bitmaps_.end() ? nullptr : &it->second;
}

}  // namespace host

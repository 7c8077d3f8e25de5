// Sections: surfaces and the bitmap cache (colour key and window rules),
// painting helpers, one draw function per element kind, the gauge, PNG.
#include "host/render.hpp"

#include <png.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/frame_state.hpp"
#include "host/panel_layout.hpp"
#include "host/text_layout.hpp"

namespace host {

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr uint32_t window_colour = 0x010101;  // where a window shows its picture
}  // namespace

Brightness brightness(const RenderOptions& options) {
    return {options.displays, options.lighting == Lighting::Night ? night_unlit(options.panel_lighting) : 1.0};
}

Brightness brightness(Lighting lighting) { return brightness(RenderOptions{lighting}); }

std::array<int, 3> background_colour(const std::array<int, 3>& colour, const RenderOptions& options) {
    const double unlit = brightness(options).unlit;
    std::array<int, 3> drawn{};
    for (size_t i = 0; i < 3; ++i) drawn[i] = static_cast<int>(std::lround(colour[i] * unlit));
    return drawn;
}

Lighting parse_lighting(const std::string& text) {
    if (text == "day") return Lighting::Day;
    if (text == "night") return Lighting::Night;
    throw std::invalid_argument("lighting must be day or night, not '" + text + "'");
}

Surface make_surface(int width, int height) {
    return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
}

void check_render_options(const RenderOptions& options) {
    if (!(options.scale >= min_render_scale && options.scale <= max_render_scale)) {
        char text[96];
        std::snprintf(text, sizeof text, "scale must be from %g to %g, not %g", min_render_scale, max_render_scale,
                      options.scale);
        throw std::invalid_argument(text);
    }
    for (const auto& [name, value] :
         {std::pair{"displays", options.displays}, {"panel lighting", options.panel_lighting}})
        if (!(value >= 0 && value <= 1)) {
            char text[96];
            std::snprintf(text, sizeof text, "%s brightness must be from 0 to 1, not %g", name, value);
            throw std::invalid_argument(text);
        }
}

Surface make_canvas(double width, double height, double scale, const std::string& what) {
    double pixels_x = std::ceil(width * scale), pixels_y = std::ceil(height * scale);
    if (!(pixels_x >= 1 && pixels_y >= 1 && pixels_x <= max_render_side && pixels_y <= max_render_side)) {
        char text[160];
        std::snprintf(text, sizeof text, " at scale %g would be %.0f x %.0f pixels; each side must be 1 to %d", scale,
                      pixels_x, pixels_y, max_render_side);
        throw RenderError(what + text);
    }
    double pixels = pixels_x * pixels_y;
    if (pixels > static_cast<double>(max_render_pixels)) {
        char text[160];
        std::snprintf(text, sizeof text, " at scale %g would be %.0f x %.0f pixels (%.0f MiB); the most is %llu MiB",
                      scale, pixels_x, pixels_y, pixels * 4 / (1 << 20),
                      static_cast<unsigned long long>(max_render_pixels * 4 >> 20));
        throw RenderError(what + text);
    }
    Surface surface = make_surface(static_cast<int>(pixels_x), static_cast<int>(pixels_y));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw RenderError("cannot make a picture for " + what + ": " +
                          cairo_status_to_string(cairo_surface_status(surface.get())));
    return surface;
}

// ---- Surfaces and the bitmap cache ---------------------------------------------
// Every bitmap becomes an ARGB surface in which pure black is transparent.
// A window bitmap also gives a mask (opaque where it is (1,1,1)) and a frame
// (the bitmap with both black and (1,1,1) transparent), drawn over the
// picture it shows.

namespace {
Surface keyed_picture(const Bitmap& bitmap, bool window_frame) {
    Surface surface = make_surface(bitmap.width, bitmap.height);
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            uint32_t rgb = bitmap.at(x, y);
            bool clear = rgb == 0 || (window_frame && rgb == window_colour);
            uint32_t argb = clear ? 0 : (0xFF000000u | rgb);
            std::memcpy(data + static_cast<ptrdiff_t>(y) * stride + x * 4, &argb, 4);
        }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

Surface window_mask(const Bitmap& bitmap) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, bitmap.width, bitmap.height), cairo_surface_destroy);
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            data[static_cast<ptrdiff_t>(y) * stride + x] = bitmap.at(x, y) == window_colour ? 0xFF : 0;
    cairo_surface_mark_dirty(surface.get());
    return surface;
}
}  // namespace

Surface keyed_bitmap(const Bitmap& bitmap, BitmapRole role) {
    switch (role) {
    case BitmapRole::WindowMask:
        return window_mask(bitmap);
    case BitmapRole::WindowFrame:
        return keyed_picture(bitmap, true);
    case BitmapRole::Picture:
        break;
    }
    return keyed_picture(bitmap, false);
}

struct Renderer::Bitmaps {
    const Resources* resources;
    std::map<int32_t, Surface> images, masks, frames;

    // Static images as they land on the device: scaled by the placement and
    // panel scale, at the fraction of a pixel where they fall, dimmed or not;
    // made once and then copied pixel for pixel. `x`, `y`: where the surface
    // starts, from the whole pixel the image's corner falls in.
    enum class Kind : uint8_t { Image, Frame, Mask };
    struct PreparedKey {
        Kind kind;
        int32_t id;
        double dimming;  // the share of brightness taken away, 0 for none
        double scale_x, scale_y, fraction_x, fraction_y;
        auto operator<=>(const PreparedKey&) const = default;
    };
    struct Prepared {
        Surface surface;
        int x, y;
    };
    std::map<PreparedKey, Prepared> prepared;
    uint64_t prepared_pixels = 0;
    bool keep_prepared = false;  // else each copy is dropped once drawn (a one-off picture)
    void drop_unkept() {
        if (keep_prepared) return;
        prepared.clear();
        prepared_pixels = 0;
    }
    // Past this the prepared images are dropped and made again as needed (a
    // module drawn at many scales).
    static constexpr uint64_t max_prepared_pixels = 16u << 20;

    cairo_surface_t* image(int32_t id) { return cached(images, id, BitmapRole::Picture); }
    cairo_surface_t* mask(int32_t id) { return cached(masks, id, BitmapRole::WindowMask); }
    cairo_surface_t* frame(int32_t id) { return cached(frames, id, BitmapRole::WindowFrame); }

    cairo_surface_t* cached(std::map<int32_t, Surface>& cache, int32_t id, BitmapRole role) {
        if (auto it = cache.find(id); it != cache.end()) return it->second.get();
        const Bitmap* bitmap = resources->find(id);
        if (!bitmap) return nullptr;
        return cache.emplace(id, keyed_bitmap(*bitmap, role)).first->second.get();
    }
};

Renderer::Bitmaps& Renderer::bitmaps(const Module& module) {
    auto& entry = cache_[&module];
    if (!entry) entry = std::make_shared<Bitmaps>(Bitmaps{&module.resources(), {}, {}, {}, {}, 0, false});
    entry->keep_prepared = keep_prepared_;
    return *entry;
}

// ---- Painting helpers ------------------------------------------------------------

namespace {
// Pixel-exact where the bitmap lands on whole pixels unscaled and unturned;
// bilinear everywhere else.
void set_source_bitmap(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double device_x = m.x0 + x * m.xx, device_y = m.y0 + y * m.yy;
    bool exact = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && device_x == std::floor(device_x) &&
                 device_y == std::floor(device_y);
    cairo_set_source_surface(cr, surface, x, y);
    cairo_pattern_set_filter(cairo_get_source(cr), exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
}

// The bitmap as the source, placed in user space by `placement` (bitmap
// pixels to user units), filtered as paint_surface would.
void set_source_placed(cairo_t* cr, cairo_surface_t* surface, const cairo_matrix_t& placement) {
    cairo_matrix_t ctm, device, inverse = placement;
    cairo_get_matrix(cr, &ctm);
    cairo_matrix_multiply(&device, &placement, &ctm);
    bool exact = device.xx == 1 && device.yy == 1 && device.xy == 0 && device.yx == 0 &&
                 device.x0 == std::floor(device.x0) && device.y0 == std::floor(device.y0);
    cairo_set_source_surface(cr, surface, 0, 0);
    if (cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) cairo_pattern_set_matrix(cairo_get_source(cr), &inverse);
    cairo_pattern_set_filter(cairo_get_source(cr), exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
}

void paint_surface(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
    if (!surface) return;
    set_source_bitmap(cr, surface, x, y);
    cairo_paint(cr);
}

// Bitmaps as they land on the device, where the drawing has no turn: the
// bitmap scaled onto a surface of its device area (filtered as the plain
// path would: bilinear for pictures, Cairo's default for window masks),
// widened by the filter's reach (or, dimmed, rounded out, as the dimming
// group is clipped), dimmed at night where asked, and then copied at whole
// pixels. Returns nullptr where the plain path applies: turned or mirrored
// drawing, a bitmap that already lands exactly on pixels undimmed, a mask
// made smaller (its filter reaches further), or a copy too large to keep.
// `at_x`, `at_y`: where the copy's corner goes, in device pixels.
cairo_surface_t* prepared_copy(cairo_t* cr, Renderer::Bitmaps& bitmaps, Renderer::Bitmaps::Kind kind, int32_t id,
                               cairo_surface_t* bitmap, double x, double y, double dimming, double& at_x,
                               double& at_y) {
    using Bitmaps = Renderer::Bitmaps;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return nullptr;
    if (kind == Bitmaps::Kind::Mask && (m.xx < 1 || m.yy < 1)) return nullptr;
    const double device_x = m.x0 + x * m.xx, device_y = m.y0 + y * m.yy;
    const bool dimmed = dimming > 0;
    if (!dimmed && m.xx == 1 && m.yy == 1 && device_x == std::floor(device_x) && device_y == std::floor(device_y))
        return nullptr;
    const double whole_x = std::floor(device_x), whole_y = std::floor(device_y);
    const Bitmaps::PreparedKey key{kind, id, dimming, m.xx, m.yy, device_x - whole_x, device_y - whole_y};
    auto found = bitmaps.prepared.find(key);
    if (found == bitmaps.prepared.end()) {
        const int reach = dimmed ? 0 : 1 + static_cast<int>(std::ceil(std::max(m.xx, m.yy) / 2));
        const double right = std::ceil(key.fraction_x + cairo_image_surface_get_width(bitmap) * m.xx) + reach;
        const double bottom = std::ceil(key.fraction_y + cairo_image_surface_get_height(bitmap) * m.yy) + reach;
        const double width = right + reach, height = bottom + reach;
        if (!(width <= max_render_side && height <= max_render_side)) return nullptr;
        const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        if (pixels > Bitmaps::max_prepared_pixels) return nullptr;
        if (bitmaps.prepared_pixels + pixels > Bitmaps::max_prepared_pixels) {
            bitmaps.prepared.clear();
            bitmaps.prepared_pixels = 0;
        }
        Surface surface(cairo_image_surface_create(kind == Bitmaps::Kind::Mask ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32,
                                                   static_cast<int>(width), static_cast<int>(height)),
                        cairo_surface_destroy);
        cairo_t* prepare = cairo_create(surface.get());
        cairo_matrix_t placed{m.xx, 0, 0, m.yy, key.fraction_x + reach - x * m.xx, key.fraction_y + reach - y * m.yy};
        cairo_set_matrix(prepare, &placed);
        if (kind == Bitmaps::Kind::Mask) {
            cairo_set_source_surface(prepare, bitmap, x, y);  // the default filter, as cairo_mask_surface
            cairo_paint(prepare);
        } else {
            paint_surface(prepare, bitmap, x, y);
        }
        if (dimmed) {
            cairo_set_operator(prepare, CAIRO_OPERATOR_ATOP);
            cairo_set_source_rgba(prepare, 0, 0, 0, dimming);
            cairo_paint(prepare);
        }
        cairo_status_t status = cairo_status(prepare);
        cairo_destroy(prepare);
        if (status != CAIRO_STATUS_SUCCESS) return nullptr;
        bitmaps.prepared_pixels += pixels;
        found = bitmaps.prepared.emplace(key, Bitmaps::Prepared{std::move(surface), -reach, -reach}).first;
    }
    at_x = whole_x + found->second.x;
    at_y = whole_y + found->second.y;
    return found->second.surface.get();
}

// A picture (a static image, an icon's bitmap, a window's frame) at (x, y)
// through its prepared copy; false where the plain path applies.
bool paint_prepared(cairo_t* cr, Renderer::Bitmaps& bitmaps, Renderer::Bitmaps::Kind kind, int32_t id,
                    cairo_surface_t* bitmap, double x, double y, double dimming) {
    double at_x = 0, at_y = 0;
    cairo_surface_t* copy = prepared_copy(cr, bitmaps, kind, id, bitmap, x, y, dimming, at_x, at_y);
    if (!copy) return false;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, copy, at_x, at_y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    bitmaps.drop_unkept();
    return true;
}

// A static image or an icon's present bitmap, prepared; false where the
// plain path applies. Nothing to draw counts as drawn.
bool draw_image_prepared(cairo_t* cr, Renderer::Bitmaps& bitmaps, const ELEMENT_HEADER& element,
                         const ElementFrame& frame, double dimming) {
    const bool icon = element.element_type == ELEMENT_TYPE_ICON;
    if (icon && !frame.shows_bitmap()) return true;
    const int32_t id = icon ? frame.bitmap : element.resource_id;
    cairo_surface_t* image = bitmaps.image(id);
    if (!image) return true;
    return paint_prepared(cr, bitmaps, Renderer::Bitmaps::Kind::Image, id, image, element.position.x,
                          element.position.y, dimming);
}

// The source set (the picture, placed) seen through the window at the
// origin, in one pass, with no scratch surface: the picture's samples masked
// by the window; then the window's frame over it. Without a picture the
// window shows nothing. Mask and frame go through their prepared copies
// where the drawing is scaled.
void finish_window(cairo_t* cr, bool picture, Renderer::Bitmaps& bitmaps, int32_t window) {
    cairo_surface_t* mask = bitmaps.mask(window);
    if (picture) {
        double at_x = 0, at_y = 0;
        cairo_surface_t* copy =
            mask ? prepared_copy(cr, bitmaps, Renderer::Bitmaps::Kind::Mask, window, mask, 0, 0, 0, at_x, at_y)
                 : nullptr;
        if (copy) {
            cairo_pattern_t* placed = cairo_pattern_create_for_surface(copy);
            cairo_matrix_t offset;
            cairo_matrix_init_translate(&offset, -at_x, -at_y);
            cairo_pattern_set_matrix(placed, &offset);
            cairo_pattern_set_filter(placed, CAIRO_FILTER_NEAREST);
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_mask(cr, placed);
            cairo_restore(cr);
            cairo_pattern_destroy(placed);
            bitmaps.drop_unkept();
        } else if (mask) {
            cairo_mask_surface(cr, mask, 0, 0);
        } else {
            cairo_paint(cr);
        }
    }
    cairo_surface_t* frame = bitmaps.frame(window);
    if (frame && !paint_prepared(cr, bitmaps, Renderer::Bitmaps::Kind::Frame, window, frame, 0, 0, false))
        paint_surface(cr, frame, 0, 0);
}

// Clips to the rectangle (in user units) rounded out to whole device pixels,
// so a group pushed next is no larger than what it can show and the picture
// stays as it was: the clip's edges fall on pixel boundaries.
void clip_whole_pixels(cairo_t* cr, double x, double y, double width, double height) {
    double xs[4] = {x, x + width, x, x + width}, ys[4] = {y, y, y + height, y + height};
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        left = std::min(left, xs[i]);
        right = std::max(right, xs[i]);
        top = std::min(top, ys[i]);
        bottom = std::max(bottom, ys[i]);
    }
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::floor(left), std::floor(top), std::ceil(right) - std::floor(left),
                    std::ceil(bottom) - std::floor(top));
    cairo_clip(cr);
    cairo_set_matrix(cr, &matrix);
}

// Clips to a window bitmap's area at the origin, when it has one.
void clip_to_window(cairo_t* cr, cairo_surface_t* mask) {
    if (mask) clip_whole_pixels(cr, 0, 0, cairo_image_surface_get_width(mask), cairo_image_surface_get_height(mask));
}

// An offset the renderer will draw at: finite and not absurdly far.
bool drawable_offset(double value) { return std::isfinite(value) && std::fabs(value) <= Renderer::max_element_offset; }
}  // namespace

// ---- One draw function per element kind ------------------------------------------
// Each draws its element in gauge coordinates.

namespace {
struct DrawContext {
    cairo_t* cr;
    const ElementFrame& frame;
    const char* text;  // a string's text (Windows-1252), else empty
};

// Static image: the bitmap at the position.
void draw_static(const ELEMENT_HEADER& element, Renderer::Bitmaps& bitmaps, const DrawContext& context) {
    paint_surface(context.cr, bitmaps.image(element.resource_id), element.position.x, element.position.y);
}

// Needle: move to the turning point (the centre of the position's pixel),
// turn so the bitmap's +x points at the angle (clockwise from up, so +x at
// 90 degrees is unturned), and put the bitmap's pivot pixel there.
void draw_needle(const ELEMENT_NEEDLE& needle, Renderer::Bitmaps& bitmaps, const DrawContext& context) {
    cairo_t* cr = context.cr;
    cairo_save(cr);
    cairo_translate(cr, needle.header.position.x + 0.5, needle.header.position.y + 0.5);
    cairo_rotate(cr, (context.frame.values[0] - 90.0) * pi / 180.0);
    cairo_translate(cr, -needle.header.pivot.x - 0.5, -needle.header.pivot.y - 0.5);
    paint_surface(cr, bitmaps.image(needle.header.resource_id), 0, 0);
    cairo_restore(cr);
}

// Icon: the bitmap of its state, if the state has one.
void draw_icon(const ELEMENT_ICON& icon, Renderer::Bitmaps& bitmaps, const DrawContext& context) {
    if (context.frame.shows_bitmap())
        paint_surface(context.cr, bitmaps.image(context.frame.bitmap), icon.header.position.x, icon.header.position.y);
}

// Slider: the bitmap at position + offset; an offset that is not a finite
// number, or lies beyond max_element_offset, draws nothing.
void draw_slider(const ELEMENT_SLIDER& slider, Renderer::Bitmaps& bitmaps, const DrawContext& context) {
    const double offset_x = context.frame.values[0], offset_y = context.frame.values[1];
    if (!drawable_offset(offset_x) || !drawable_offset(offset_y)) return;
    paint_surface(context.cr, bitmaps.image(slider.header.resource_id), slider.header.position.x + offset_x,
                  slider.header.position.y + offset_y);
}

// Moving image: at the window's position, the image raised by its offset,
// seen through the window, then the window's frame. Without an offset (NaN)
// the window shows nothing.
void draw_moving(const ELEMENT_MOVING_IMAGE& moving, Renderer::Bitmaps& bitmaps, const DrawContext& context) {
    cairo_t* cr = context.cr;
    int32_t id = moving.header.resource_id;
    cairo_save(cr);
    cairo_translate(cr, moving.header.position.x, moving.header.position.y);
    clip_to_window(cr, bitmaps.mask(id + 1));
    const double offset_y = context.frame.values[0];
    cairo_surface_t* image = std::isfinite(offset_y) ? bitmaps.image(id) : nullptr;
    if (image) set_source_bitmap(cr, image, 0, -offset_y);
    finish_window(cr, image != nullptr, bitmaps, id + 1);
    cairo_restore(cr);
}

// Sprite: at the window's pivot, turned counterclockwise by the frame's
// turn, shifted by its shift, the texture's centre; seen through the window,
// then the window's frame. A shift beyond max_element_offset leaves the
// window empty.
void draw_sprite(const ELEMENT_SPRITE& sprite, Renderer::Bitmaps& bitmaps, const DrawContext& context) {
    cairo_t* cr = context.cr;
    int32_t id = sprite.header.resource_id;
    const double shift_x = context.frame.values[0], shift_y = context.frame.values[1];
    const double degrees = context.frame.values[2];
    cairo_surface_t* texture = drawable_offset(shift_x) && drawable_offset(shift_y) ? bitmaps.image(id) : nullptr;
    cairo_save(cr);
    cairo_translate(cr, sprite.header.position.x, sprite.header.position.y);
    clip_to_window(cr, bitmaps.mask(id + 1));
    if (texture) {
        // The texture placed in the window: about the pivot, turned, shifted,
        // centred.
        cairo_matrix_t placement;
        cairo_matrix_init_translate(&placement, sprite.header.pivot.x, sprite.header.pivot.y);
        cairo_matrix_rotate(&placement, -degrees * pi / 180.0);
        cairo_matrix_translate(&placement, shift_x - cairo_image_surface_get_width(texture) / 2.0,
                               shift_y - cairo_image_surface_get_height(texture) / 2.0);
        set_source_placed(cr, texture, placement);
    }
    finish_window(cr, texture != nullptr, bitmaps, id + 1);
    cairo_restore(cr);
}
}  // namespace

double Renderer::font_pixel_size(const ELEMENT_STRING& string) const {
    return text_pixel_size(string, fonts_.choice(record_face(string)));
}

double Renderer::text_width(const ELEMENT_STRING& string, const std::string& text) const {
    const std::string_view face = record_face(string);
    TextLayout layout;
    layout_text(string, text, fonts_.choice(face), fonts_.metrics(face, string.font_weight), layout);
    return layout.advance;
}

namespace {
// Text is drawn as it was laid out: unhinted outlines, so no size snaps a
// glyph's shape or advance.
const cairo_font_options_t* unhinted() {
    static cairo_font_options_t* const options = [] {
        cairo_font_options_t* made = cairo_font_options_create();
        cairo_font_options_set_hint_style(made, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(made, CAIRO_HINT_METRICS_OFF);
        return made;
    }();
    return options;
}

// String: laid out in gauge units (host/text_layout.hpp: left-aligned, the
// digits' top text_top_margin of the pixel size below the box's top, the
// face's advances, squeeze, tracking and cells), then drawn through the
// present transformation: the glyphs of each horizontal scale (squeezed, or
// full-width marks) in one run, cut at the box's edges, in the record's
// colour (0x00BBGGRR). Cairo puts each glyph's origin on the nearest whole
// device pixel. The run's buffers are reused from call to call (a frame
// allocates nothing once they have grown to its longest text).
void draw_string(const ELEMENT_STRING& string, const FontMap& fonts, const DrawContext& context) {
    cairo_t* cr = context.cr;
    const PIXPOINT& at = string.header.position;
    const std::string_view face = record_face(string);
    const FontChoice& choice = fonts.choice(face);
    const FaceMetrics& metrics = fonts.metrics(face, string.font_weight);
    thread_local TextLayout layout;
    layout_text(string, std::string_view(context.text, strnlen(context.text, LoadedModule::text_buffer_size)), choice,
                metrics, layout);
    if (layout.glyphs.empty() || !(layout.size > 0)) return;
    thread_local std::vector<cairo_glyph_t> run;
    cairo_save(cr);
    cairo_rectangle(cr, at.x, at.y, string.box.width, string.box.height);
    cairo_clip(cr);
    cairo_set_font_face(cr, fonts.face(face, string.font_weight));
    cairo_set_font_options(cr, unhinted());
    const uint32_t colour = string.text_color;
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
    for (const double x_scale : {choice.width_scale, 1.0}) {
        run.clear();
        for (const PlacedGlyph& glyph : layout.glyphs)
            if (glyph.x_scale == x_scale)
                run.push_back({metrics.glyph_index[glyph.byte - first_printable], glyph.x, glyph.y});
        if (run.empty()) continue;
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, layout.size * x_scale, layout.size);
        cairo_set_font_matrix(cr, &matrix);
        cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
        if (x_scale == 1.0) break;  // an unsqueezed face has one run
    }
    cairo_restore(cr);
}
}  // namespace

// ---- The gauge ------------------------------------------------------------------
// Clip to the gauge's drawing area (Module::drawing_area: its background and
// the elements whose extent does not depend on values), then each element in
// chain order, skipping hidden ones.
// An element drawn less bright than its bitmaps (Brightness: static images
// and unlit elements at the panel lighting's, lit ones at the displays') is
// drawn into a group and darkened there by the share taken away.

void Renderer::draw_gauge(cairo_t* cr, const LoadedModule& loaded, const Brightness& brightness,
                          std::span<const unsigned char> only) {
    thread_local std::vector<ElementFrame> frame;  // reused: no allocation once grown
    capture_module_frame(loaded, frame);
    draw_gauge(cr, *loaded.module, frame, brightness, only);
}

void Renderer::draw_gauge(cairo_t* cr, const Module& module, std::span<const ElementFrame> frame,
                          const Brightness& brightness, std::span<const unsigned char> only) {
    if (frame.size() != module.elements().size())
        throw RenderError("drawing module " + module.name() + ": a frame of " + std::to_string(frame.size()) +
                          " elements for a chain of " + std::to_string(module.elements().size()));
    Bitmaps& cache = bitmaps(module);
    const Module::Area& area = module.drawing_area();
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
    cairo_clip(cr);
    for (size_t i = 0; i < module.elements().size(); ++i) {
        const ELEMENT_HEADER& element = *module.elements()[i];
        const ElementFrame& values = frame[i];
        if (values.hidden()) continue;
        if (!only.empty() && (i >= only.size() || !only[i])) continue;
        DrawContext context{cr, values, values.text.c_str()};
        const bool lit = element.element_type != ELEMENT_TYPE_STATIC_IMAGE && values.lit();
        const double dimming = 1 - std::clamp(lit ? brightness.lit : brightness.unlit, 0.0, 1.0);
        const bool dim = dimming > 0;
        if ((element.element_type == ELEMENT_TYPE_STATIC_IMAGE || element.element_type == ELEMENT_TYPE_ICON) &&
            draw_image_prepared(cr, cache, element, values, dimming))
            continue;
        // A dimmed group no larger than the element where its area is
        // plain: a static image's or icon's bitmap, a string's box.
        bool clipped = false;
        if (dim) {
            cairo_surface_t* image =
                element.element_type == ELEMENT_TYPE_STATIC_IMAGE                    ? cache.image(element.resource_id)
                : element.element_type == ELEMENT_TYPE_ICON && values.shows_bitmap() ? cache.image(values.bitmap)
                                                                                     : nullptr;
            if (image || element.element_type == ELEMENT_TYPE_STRING) {
                cairo_save(cr);
                clipped = true;
                if (image)
                    clip_whole_pixels(cr, element.position.x, element.position.y, cairo_image_surface_get_width(image),
                                      cairo_image_surface_get_height(image));
                else {
                    const auto& box = reinterpret_cast<const ELEMENT_STRING&>(element).box;
                    clip_whole_pixels(cr, element.position.x, element.position.y, box.width, box.height);
                }
            }
            cairo_push_group(cr);
        }
        switch (element.element_type) {
        case ELEMENT_TYPE_STATIC_IMAGE:
            draw_static(element, cache, context);
            break;
        case ELEMENT_TYPE_NEEDLE:
            draw_needle(reinterpret_cast<const ELEMENT_NEEDLE&>(element), cache, context);
            break;
        case ELEMENT_TYPE_STRING: {
            const auto& string = reinterpret_cast<const ELEMENT_STRING&>(element);
            draw_string(string, fonts_, context);
            break;
        }
        case ELEMENT_TYPE_SLIDER:
            draw_slider(reinterpret_cast<const ELEMENT_SLIDER&>(element), cache, context);
            break;
        case ELEMENT_TYPE_ICON:
            draw_icon(reinterpret_cast<const ELEMENT_ICON&>(element), cache, context);
            break;
        case ELEMENT_TYPE_MOVING_IMAGE:
            draw_moving(reinterpret_cast<const ELEMENT_MOVING_IMAGE&>(element), cache, context);
            break;
        case ELEMENT_TYPE_SPRITE:
            draw_sprite(reinterpret_cast<const ELEMENT_SPRITE&>(element), cache, context);
            break;
        default:
            break;
        }
        if (dim) {
            cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
            cairo_set_source_rgba(cr, 0, 0, 0, dimming);
            cairo_paint(cr);
            cairo_pop_group_to_source(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            cairo_paint(cr);
            if (clipped) cairo_restore(cr);
        }
    }
    cairo_restore(cr);
    if (cairo_status_t status = cairo_status(cr); status != CAIRO_STATUS_SUCCESS)
        throw RenderError("drawing module " + module.name() + " failed: " + cairo_status_to_string(status));
}

// ---- Where an element draws ------------------------------------------------------
// The same geometry as the draw functions above: a bitmap at its place, a
// needle's bitmap turned about its pivot, a string's box, a window.

std::optional<Renderer::Box> Renderer::element_bounds(const Module& module, const ElementFrame& frame, size_t index) {
    const ELEMENT_HEADER& e = *module.elements()[index];
    const Module::Area& area = module.drawing_area();
    const Box whole{static_cast<double>(area.left), static_cast<double>(area.top), static_cast<double>(area.right),
                    static_cast<double>(area.bottom)};
    if (frame.hidden()) return std::nullopt;
    Bitmaps& cache = bitmaps(module);
    auto at = [](double x, double y, cairo_surface_t* surface) -> std::optional<Box> {
        if (!surface) return std::nullopt;
        return Box{x, y, x + cairo_image_surface_get_width(surface), y + cairo_image_surface_get_height(surface)};
    };
    switch (e.element_type) {
    case ELEMENT_TYPE_STATIC_IMAGE:
        return at(e.position.x, e.position.y, cache.image(e.resource_id));
    case ELEMENT_TYPE_ICON:
        if (!frame.shows_bitmap()) return std::nullopt;
        return at(e.position.x, e.position.y, cache.image(frame.bitmap));
    case ELEMENT_TYPE_SLIDER: {
        const double offset_x = frame.values[0], offset_y = frame.values[1];
        if (!drawable_offset(offset_x) || !drawable_offset(offset_y)) return std::nullopt;
        return at(e.position.x + offset_x, e.position.y + offset_y, cache.image(e.resource_id));
    }
    case ELEMENT_TYPE_STRING: {
        const auto& box = reinterpret_cast<const ELEMENT_STRING&>(e).box;
        return Box{static_cast<double>(e.position.x), static_cast<double>(e.position.y),
                   static_cast<double>(e.position.x) + box.width, static_cast<double>(e.position.y) + box.height};
    }
    case ELEMENT_TYPE_NEEDLE: {
        cairo_surface_t* image = cache.image(e.resource_id);
        if (!image) return std::nullopt;
        const double angle = frame.values[0];
        if (!std::isfinite(angle)) return whole;
        cairo_matrix_t m;
        cairo_matrix_init_translate(&m, e.position.x + 0.5, e.position.y + 0.5);
        cairo_matrix_rotate(&m, (angle - 90.0) * pi / 180.0);
        cairo_matrix_translate(&m, -e.pivot.x - 0.5, -e.pivot.y - 0.5);
        const double w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
        Box box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (auto [x, y] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
            cairo_matrix_transform_point(&m, &x, &y);
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        }
        return box;
    }
    case ELEMENT_TYPE_MOVING_IMAGE:
    case ELEMENT_TYPE_SPRITE: {
        cairo_surface_t* window = cache.mask(e.resource_id + 1);
        if (!window) return whole;  // unclipped: anywhere in the drawing area
        return at(e.position.x, e.position.y, window);
    }
    default:
        return whole;
    }
}

namespace {
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

Context make_context(cairo_surface_t* surface, double scale) {
    Context cr(cairo_create(surface), cairo_destroy);
    cairo_scale(cr.get(), scale, scale);
    return cr;
}
}  // namespace

Surface Renderer::render_gauge(const LoadedModule& loaded, const RenderOptions& options) {
    check_render_options(options);
    const Module& module = *loaded.module;
    const Module::Area& area = module.drawing_area();
    Surface surface = make_canvas(std::max(module.width(), area.right), std::max(module.height(), area.bottom),
                                  options.scale, "module " + module.name());
    Context cr = make_context(surface.get(), options.scale);
    draw_gauge(cr.get(), loaded, brightness(options));
    return surface;
}

Surface render_panel(PanelHost& host, const PanelLayout& layout, Renderer& renderer, const RenderOptions& options) {
    check_render_options(options);
    Surface surface = make_canvas(layout.width, layout.height, options.scale, "panel " + layout.path);
    Context cr = make_context(surface.get(), options.scale);
    if (layout.background) {
        const auto rgb = background_colour(*layout.background, options);
        cairo_set_source_rgb(cr.get(), rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
        cairo_paint(cr.get());
    }
    for (const GaugePlacement& placement : layout.gauges) {
        LoadedModule* loaded = host.find(placement.module);
        if (!loaded)
            throw RenderError(layout.path + ":" + std::to_string(placement.line) + ": module " + placement.module +
                              " is not loaded");
        cairo_save(cr.get());
        cairo_translate(cr.get(), placement.x, placement.y);
        if (placement.width)
            cairo_scale(cr.get(), *placement.width / loaded->module->width(),
                        *placement.height / loaded->module->height());
        renderer.draw_gauge(cr.get(), *loaded, brightness(options));
        cairo_restore(cr.get());
    }
    return surface;
}

// ---- The panel, drawn incrementally -----------------------------------------------

PanelCanvas::PanelCanvas(PanelHost& host, const PanelLayout& layout, Renderer& renderer, const RenderOptions& options)
    : host_(host),
      layout_(layout),
      renderer_(renderer),
      options_(options),
      surface_(nullptr, cairo_surface_destroy),
      context_(nullptr, cairo_destroy) {
    check_render_options(options);
    renderer.keep_prepared_bitmaps(true);
    surface_ = make_canvas(layout.width, layout.height, options.scale, "panel " + layout.path);
    context_ = make_context(surface_.get(), 1.0);
    int device_width = cairo_image_surface_get_width(surface_.get());
    int device_height = cairo_image_surface_get_height(surface_.get());
    size_t most_elements = 0, all_elements = 0;
    const auto& loaded_modules = host.modules();
    for (const GaugePlacement& placement : layout.gauges) {
        const auto found = std::find_if(loaded_modules.begin(), loaded_modules.end(),
                                        [&](const auto& loaded) { return loaded->name() == placement.module; });
        if (found == loaded_modules.end())
            throw RenderError(layout.path + ":" + std::to_string(placement.line) + ": module " + placement.module +
                              " is not loaded");
        const size_t index = static_cast<size_t>(found - loaded_modules.begin());
        const Module* module = (*found)->module.get();
        Tracked* tracked = nullptr;
        for (auto& t : tracked_)
            if (t->index == index) tracked = t.get();
        const size_t elements = module->elements().size();
        if (!tracked) {
            tracked_.push_back(std::make_unique<Tracked>(Tracked{index, module, {}, {}}));
            tracked = tracked_.back().get();
            tracked->changed.assign(elements, 0);
        }
        const double width = placement.width ? *placement.width : module->width();
        const double height = placement.height ? *placement.height : module->height();
        const double scale_x = width / module->width() * options.scale;
        const double scale_y = height / module->height() * options.scale;
        // The drawing area, rounded out to whole device pixels and cut to the
        // panel (in doubles first: the area may reach far).
        const Module::Area& drawn = module->drawing_area();
        const double x = placement.x * options.scale, y = placement.y * options.scale;
        auto cut = [](double value, int most) { return static_cast<int>(std::clamp(value, 0.0, double(most))); };
        const int left = cut(std::floor(x + drawn.left * scale_x), device_width);
        const int top = cut(std::floor(y + drawn.top * scale_y), device_height);
        const int right = cut(std::ceil(x + drawn.right * scale_x), device_width);
        const int bottom = cut(std::ceil(y + drawn.bottom * scale_y), device_height);
        placed_.push_back(Placed{module,
                                 tracked,
                                 {left, top, std::max(0, right - left), std::max(0, bottom - top)},
                                 x,
                                 y,
                                 scale_x,
                                 scale_y,
                                 std::vector<PixelRect>(elements)});
        most_elements = std::max(most_elements, elements);
        all_elements += elements;
    }
    // Each element yields at most two rectangles a frame.
    changed_.reserve(2 * all_elements + 1);
    only_.reserve(most_elements);
}

namespace {
bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

PixelRect bounding(const PixelRect& a, const PixelRect& b) {
    int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}
}  // namespace

// The element's area on the panel: its bounds in device pixels, rounded out
// and widened by what bilinear filtering can spread (half a source pixel,
// magnified, plus one), cut to the gauge's place.
PixelRect PanelCanvas::device_area(const Placed& placed, size_t element) {
    std::optional<Renderer::Box> box = renderer_.element_bounds(*placed.module, placed.tracked->last[element], element);
    if (!box) return {};
    const double margin = 1 + std::ceil(std::max(placed.scale_x, placed.scale_y) / 2);
    double left = std::floor(placed.x + box->left * placed.scale_x - margin);
    double top = std::floor(placed.y + box->top * placed.scale_y - margin);
    double right = std::ceil(placed.x + box->right * placed.scale_x + margin);
    double bottom = std::ceil(placed.y + box->bottom * placed.scale_y + margin);
    const PixelRect& gauge = placed.area;
    // Cut to the gauge in doubles first: bounds may be huge.
    left = std::max(left, static_cast<double>(gauge.x));
    top = std::max(top, static_cast<double>(gauge.y));
    right = std::min(right, static_cast<double>(gauge.x + gauge.width));
    bottom = std::min(bottom, static_cast<double>(gauge.y + gauge.height));
    if (!(right > left && bottom > top)) return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

// Adds a rectangle to the frame's list, merging it with every rectangle it
// overlaps (and what the merged one then overlaps) into their bounding box.
void PanelCanvas::add_changed(PixelRect rect) {
    if (rect.width <= 0 || rect.height <= 0) return;
    for (size_t i = 0; i < changed_.size();) {
        if (overlap(changed_[i], rect)) {
            rect = bounding(rect, changed_[i]);
            changed_[i] = changed_.back();
            changed_.pop_back();
            i = 0;
        } else {
            ++i;
        }
    }
    changed_.push_back(rect);
}

void PanelCanvas::redraw(const PixelRect& area) {
    cairo_t* cr = context_.get();
    cairo_save(cr);
    cairo_rectangle(cr, area.x, area.y, area.width, area.height);
    cairo_clip(cr);
    if (layout_.background) {
        const auto rgb = background_colour(*layout_.background, options_);
        cairo_set_source_rgb(cr, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    } else {
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    }
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, options_.scale, options_.scale);
    for (size_t i = 0; i < placed_.size(); ++i) {
        const Placed& placed = placed_[i];
        if (!overlap(placed.area, area)) continue;
        // Only the elements that reach into the area.
        only_.assign(placed.element_areas.size(), 0);
        bool any = false;
        for (size_t e = 0; e < placed.element_areas.size(); ++e)
            if (overlap(placed.element_areas[e], area)) only_[e] = 1, any = true;
        if (!any) continue;
        const GaugePlacement& placement = layout_.gauges[i];
        const Module& module = *placed.module;
        cairo_save(cr);
        cairo_translate(cr, placement.x, placement.y);
        if (placement.width) cairo_scale(cr, *placement.width / module.width(), *placement.height / module.height());
        renderer_.draw_gauge(cr, module, placed.tracked->last, brightness(options_), only_);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

const std::vector<PixelRect>& PanelCanvas::update() {
    capture_frame(host_, captured_);
    return update(captured_);
}

const std::vector<PixelRect>& PanelCanvas::update(const FrameState& frame) {
    changed_.clear();
    // Which elements differ from the frame last drawn; the new frame is kept.
    for (auto& tracked : tracked_) {
        if (tracked->index >= frame.modules.size() ||
            frame.modules[tracked->index].size() != tracked->module->elements().size())
            throw RenderError("the frame has no module " + tracked->module->name() + " as loaded");
        const std::vector<ElementFrame>& now = frame.modules[tracked->index];
        const bool first = tracked->last.size() != now.size();
        tracked->last.resize(now.size());
        for (size_t e = 0; e < now.size(); ++e) {
            tracked->changed[e] = first || !now[e].same(tracked->last[e]);
            if (tracked->changed[e]) tracked->last[e] = now[e];
        }
    }
    for (Placed& placed : placed_) {
        const std::vector<unsigned char>& changed = placed.tracked->changed;
        for (size_t e = 0; e < placed.element_areas.size(); ++e) {
            if (!changed[e]) continue;
            PixelRect now = device_area(placed, e);
            if (!first_ && !(now == placed.element_areas[e])) {
                add_changed(placed.element_areas[e]);
                add_changed(now);
            } else if (!first_) {
                add_changed(now);
            }
            placed.element_areas[e] = now;
        }
    }
    if (first_) {
        first_ = false;
        changed_.push_back(
            {0, 0, cairo_image_surface_get_width(surface_.get()), cairo_image_surface_get_height(surface_.get())});
    }
    cairo_surface_flush(surface_.get());
    for (const PixelRect& area : changed_) redraw(area);
    cairo_surface_flush(surface_.get());
    return changed_;
}

// ---- PNG ------------------------------------------------------------------------

// Each row is first moved over as if opaque (a byte swap the compiler
// vectorises); then its translucent pixels, if any, are divided by their alpha.
void argb_to_rgba(const uint32_t* in, unsigned char* out, size_t count) {
    static_assert(std::endian::native == std::endian::little, "Cairo's ARGB32 is read as little-endian words");
    uint32_t opaque = 0xff;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = in[i];
        const uint32_t q = (p & 0xff00ff00u) | ((p >> 16) & 0xffu) | ((p & 0xffu) << 16);
        std::memcpy(out + i * 4, &q, 4);
        opaque &= p >> 24;
    }
    if (opaque == 0xff) return;
    for (size_t i = 0; i < count; ++i) {
        const unsigned alpha = in[i] >> 24;
        if (alpha == 255) continue;
        unsigned char* o = out + i * 4;
        for (int c = 0; c < 3; ++c)
            o[c] = alpha == 0 ? 0 : static_cast<unsigned char>(std::min((o[c] * 255u + alpha / 2) / alpha, 255u));
    }
}

// Written with libpng: fast settings (zlib level 1, the "up" row filter),
// about a fifth of the time of the best compression for files a third
// larger; --compress best asks for zlib level 9 and every filter. Colours
// are un-premultiplied into 8-bit RGBA rows as Cairo's own writer does.
void write_png_compressed(cairo_surface_t* surface, const std::string& path, PngCompression compression) {
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        throw std::runtime_error("cannot write " + path + ": not an ARGB picture");
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot write " + path + ": out of memory");
    }
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write " + path + ": the PNG encoder failed");
    }
    png_init_io(png, file.get());
    bool best = compression == PngCompression::Best;
    png_set_compression_level(png, best ? 9 : 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, best ? PNG_ALL_FILTERS : PNG_FILTER_UP);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        argb_to_rgba(pixels, row.data(), static_cast<size_t>(width));
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

void write_png(cairo_surface_t* surface, const std::string& path) {
    write_png_compressed(surface, path, PngCompression::Fast);
}

}  // namespace host

// The renderer: draws a gauge's element chain with Cairo, from the chain as
// the module declares it and one frame's description of its elements
// (host/frame_state.hpp), the same description the live panel streams to its
// pages. One function per element kind; the colour-key and window rules live
// in one place (keyed_bitmap and the bitmap cache).
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/fonts.hpp"
#include "host/frame_state.hpp"
#include "host/panel_host.hpp"

namespace host {

enum class Lighting { Day, Night };

// How bright each kind of content is drawn (1 as its bitmaps have it), from
// the options: lit = displays; unlit = 1 by day, and at night
// night_panel_lowest at panel lighting 0 up to night_panel_highest at 1, in
// a straight line. The lowest setting still shows the panel's printed labels
// (the throttle panel's light grey ink, 227 of 255, at 85 on a panel near
// 10: a contrast the eye reads once the room and the page around are dark).
struct Brightness {
    double lit = 1, unlit = 1;
};
inline constexpr double night_panel_lowest = 0.375, night_panel_highest = 0.8;
inline constexpr double default_panel_lighting = 0.25;  // night unlit at 0.48: dim, labels plain
// The unlit parts' brightness at night at a panel lighting setting.
constexpr double night_unlit(double panel_lighting) {
    return night_panel_lowest + (night_panel_highest - night_panel_lowest) * panel_lighting;
}
// The share of brightness the unlit parts lose at night at the default
// setting (a page that draws the default night takes it from here).
inline constexpr double night_dimming = 1 - night_unlit(default_panel_lighting);

// Two brightness settings, 0 to 1, as a cockpit's two dimmers:
//   displays        what lights itself (elements with the lit flag: the
//                   screens' readouts and captions), day and night;
//   panel_lighting  at night, what the panel's lights fall on (static
//                   images and unlit elements: printed labels, bezels,
//                   knobs, levers) and the window's background.
// By day the panel is seen by daylight and panel_lighting does nothing.
struct RenderOptions {
    Lighting lighting = Lighting::Day;
    double scale = 1.0;
    double displays = 1.0;
    double panel_lighting = default_panel_lighting;
};

Brightness brightness(const RenderOptions& options);
Brightness brightness(Lighting lighting);  // the default settings
// A window's background colour as drawn: the layout's colour (R, G, B) as
// unlit content at these options. The page paints its own background with
// it, so the panel's surroundings dim with the panel at night.
std::array<int, 3> background_colour(const std::array<int, 3>& colour, const RenderOptions& options);

// Limits on a render, checked the same way for the command line and scripts
// before anything is allocated: the scale, each side of the picture, and its
// pixels (4 bytes each).
inline constexpr double min_render_scale = 0.01;
inline constexpr double max_render_scale = 8;
inline constexpr int max_render_side = 32767;               // Cairo's own limit
inline constexpr uint64_t max_render_pixels = 64ull << 20;  // 256 MiB of pixels

// Throws std::invalid_argument when the scale is not a finite number from
// min_render_scale to max_render_scale, or a brightness setting not a
// finite number from 0 to 1.
void check_render_options(const RenderOptions& options);

struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "day" / "night"; throws std::invalid_argument otherwise.
Lighting parse_lighting(const std::string& text);

// A Cairo image surface that frees itself.
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
Surface make_surface(int width, int height);
// A transparent surface for `width` x `height` units at `scale`, after
// checking what it would need against the limits above; throws RenderError
// naming `what` and the memory it would take.
Surface make_canvas(double width, double height, double scale, const std::string& what);

// A module's bitmap as the renderers draw it, an ARGB surface: pure black
// transparent (Picture); a window's mask, A8, opaque where the window shows
// its picture, (1,1,1) (WindowMask); a window's frame, drawn over the picture,
// with both black and (1,1,1) transparent (WindowFrame).
enum class BitmapRole { Picture, WindowMask, WindowFrame };
Surface keyed_bitmap(const Bitmap& bitmap, BitmapRole role);

class Renderer {
public:
    // Keeps a reference to `fonts`, which must outlive the renderer.
    explicit Renderer(const FontMap& fonts) : fonts_(fonts) {}
    explicit Renderer(FontMap&&) = delete;  // a temporary map would be gone before the first text

    // Draws the gauge with its top-left corner at the current origin of `cr`,
    // clipped to its drawing area (Module::drawing_area), from `frame` (one
    // entry per element of its chain). The caller sets any scale. An element
    // whose position, offset or turn is not finite or lies absurdly far
    // (beyond max_element_offset pixels) is left undrawn; the rest of the
    // gauge is drawn. With `only`, one flag per element, the elements whose
    // flag is 0 are skipped (the caller knows they lie outside its clip).
    // Throws RenderError when Cairo fails.
    void draw_gauge(cairo_t* cr, const Module& module, std::span<const ElementFrame> frame,
                    const Brightness& brightness, std::span<const unsigned char> only = {});
    // The same from the module's last evaluation.
    void draw_gauge(cairo_t* cr, const LoadedModule& module, const Brightness& brightness,
                    std::span<const unsigned char> only = {});
    // At the lighting's default brightness settings.
    void draw_gauge(cairo_t* cr, const LoadedModule& module, Lighting lighting,
                    std::span<const unsigned char> only = {}) {
        draw_gauge(cr, module, brightness(lighting), only);
    }
    static constexpr double max_element_offset = 1e6;

    // Where an element draws in this frame, in gauge units, before any
    // filtering spreads it by a fraction of a pixel: nothing when it draws
    // nothing (hidden, no bitmap, an offset it will not draw at), the whole
    // drawing area when its area cannot be told (a turn that is not finite).
    // A string's is its box.
    struct Box {
        double left = 0, top = 0, right = 0, bottom = 0;
    };
    std::optional<Box> element_bounds(const Module& module, const ElementFrame& frame, size_t element);

    // A transparent ARGB surface with the gauge drawn on it as its last
    // evaluation left it, × scale: the gauge's size, grown to the right and
    // down to its drawing area (what the area reaches left of or above the
    // gauge's corner is not in it).
    Surface render_gauge(const LoadedModule& module, const RenderOptions& options);

    // Text layout as the renderer draws it (host/text_layout.hpp), for
    // checks: the pixel size for a string record and the advance width of
    // `text` (Windows-1252) in it, in gauge units.
    double font_pixel_size(const ELEMENT_STRING& string) const;
    double text_width(const ELEMENT_STRING& string, const std::string& text) const;

    // Bitmaps drawn unturned at a scale or a fraction of a pixel (static
    // images, icons, window masks and frames) are drawn through copies
    // prepared at their device size and lighting. Kept, the copies are made
    // once (a panel drawn frame after frame: PanelCanvas keeps them); else
    // each is dropped once drawn, so a one-off picture needs no more memory
    // than one copy. The pictures are the same either way.
    void keep_prepared_bitmaps(bool keep) { keep_prepared_ = keep; }

    // The module's bitmaps as surfaces, colour-keyed, with window masks.
    struct Bitmaps;

private:
    Bitmaps& bitmaps(const Module& module);

    const FontMap& fonts_;
    bool keep_prepared_ = false;
    std::map<const Module*, std::shared_ptr<Bitmaps>> cache_;
};

struct PanelLayout;

// The whole layout: each placement's gauge drawn at its place, scaled to its
// width and height when the layout gives them, over the layout's background
// colour (transparent without one). Every placed module must be loaded.
Surface render_panel(PanelHost& host, const PanelLayout& layout, Renderer& renderer, const RenderOptions& options);

// The panel drawn incrementally: the surface is kept between frames, and
// update() redraws only the areas of the elements whose frame (their flags
// and drawing values, host/frame_state.hpp) differs from the last update's:
// each such element's old and new areas, rounded out
// to whole device pixels and widened by the pixels filtering may spread into,
// with whatever overlaps them, so the picture equals a full redraw.
// Overlapping areas are merged into their bounding rectangle (repeatedly, so
// no two returned rectangles overlap and no pixel is drawn twice).
// update() returns these rectangles in device pixels (the first update: the
// whole panel; an unchanged frame: none). The page's renderer redraws by the
// same rule. A module placed twice marks both places. A steady-state update
// allocates nothing on the C++ heap once the buffers have grown to the
// panel's needs.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

class PanelCanvas {
public:
    PanelCanvas(PanelHost& host, const PanelLayout& layout, Renderer& renderer, const RenderOptions& options);

    // The host's frame as its modules' last evaluation left it.
    const std::vector<PixelRect>& update();
    // `frame`: every loaded module of the host, in load order.
    const std::vector<PixelRect>& update(const FrameState& frame);
    cairo_surface_t* surface() const { return surface_.get(); }

private:
    // One module's elements as last drawn, and which changed at the last
    // update.
    struct Tracked {
        size_t index;  // in the host's load order
        const Module* module;
        std::vector<ElementFrame> last;
        std::vector<unsigned char> changed;  // per element
    };
    struct Placed {
        const Module* module;
        Tracked* tracked;
        PixelRect area;                        // the gauge's drawing area, device pixels, cut to the panel
        double x, y, scale_x, scale_y;         // gauge units to device pixels
        std::vector<PixelRect> element_areas;  // as last drawn, device pixels
    };

    PixelRect device_area(const Placed& placed, size_t element);
    void add_changed(PixelRect rect);
    void redraw(const PixelRect& area);

    PanelHost& host_;
    const PanelLayout& layout_;
    Renderer& renderer_;
    RenderOptions options_;
    Surface surface_;
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context_;
    std::vector<std::unique_ptr<Tracked>> tracked_;  // per module
    std::vector<Placed> placed_;                     // per placement
    std::vector<PixelRect> changed_;
    std::vector<unsigned char> only_;  // per element of the gauge being redrawn
    FrameState captured_;              // update()'s own frame
    bool first_ = true;
};

// Writes an ARGB surface as PNG, fast unless the best compression is asked
// for; throws std::runtime_error naming the path.
enum class PngCompression { Fast, Best };
void write_png_compressed(cairo_surface_t* surface, const std::string& path, PngCompression compression);
void write_png(cairo_surface_t* surface, const std::string& path);  // fast

// `count` pixels of Cairo's premultiplied native-endian ARGB32 as straight
// 8-bit RGBA (4 bytes a pixel), rounded as Cairo's own PNG writer does.
void argb_to_rgba(const uint32_t* in, unsigned char* out, size_t count);

}  // namespace host

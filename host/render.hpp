// The renderer: draws a gauge's element chain, as its records and its last
// evaluation describe it, with Cairo. One function per element kind; the
// colour-key and window rules live in one place (the bitmap cache).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/fonts.hpp"
#include "host/panel_host.hpp"

namespace host {

enum class Lighting { Day, Night };

struct RenderOptions {
    Lighting lighting = Lighting::Day;
    double scale = 1.0;
};

// Limits on a render, checked the same way for the command line and scripts
// before anything is allocated: the scale, each side of the picture, and its
// pixels (4 bytes each).
inline constexpr double min_render_scale = 0.01;
inline constexpr double max_render_scale = 8;
inline constexpr int max_render_side = 32767;               // Cairo's own limit
inline constexpr uint64_t max_render_pixels = 64ull << 20;  // 256 MiB of pixels

// Throws std::invalid_argument when the scale is not a finite number from
// min_render_scale to max_render_scale.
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

class Renderer {
public:
    explicit Renderer(const FontMap& fonts) : fonts_(fonts) {}

    // Draws the gauge with its top-left corner at the current origin of `cr`,
    // clipped to the gauge's size. The caller sets any scale. An element
    // whose position, offset or turn is not finite or lies absurdly far
    // (beyond max_element_offset pixels) is left undrawn; the rest of the
    // gauge is drawn. Throws RenderError when Cairo fails.
    void draw_gauge(cairo_t* cr, const LoadedModule& module, Lighting lighting);
    static constexpr double max_element_offset = 1e6;

    // A transparent ARGB surface of the gauge's size × scale with the gauge
    // drawn on it.
    Surface render_gauge(const LoadedModule& module, const RenderOptions& options);

    // Text layout as the renderer draws it, for checks: the pixel size for a
    // string record and the advance width of `text` (Windows-1252) in it.
    double font_pixel_size(const ELEMENT_STRING& string) const;
    double text_width(const ELEMENT_STRING& string, const std::string& text) const;

    // The module's bitmaps as surfaces, colour-keyed, with window masks.
    struct Bitmaps;

private:
    Bitmaps& bitmaps(const Module& module);

    const FontMap& fonts_;
    std::map<const Module*, std::shared_ptr<Bitmaps>> cache_;
};

struct PanelLayout;

// The whole layout: each placement's gauge drawn at its place, scaled to its
// width and height when the layout gives them, over the layout's background
// colour (transparent without one). Every placed module must be loaded.
Surface render_panel(PanelHost& host, const PanelLayout& layout, Renderer& renderer, const RenderOptions& options);

// The panel drawn incrementally: the surface is kept between frames, and
// update() redraws only the placements whose module drew something else
// since the last update (its elements' evaluated results, texts, flags or
// records), together with whatever overlaps them, each within its rectangle
// rounded out to whole device pixels, so the picture equals a full redraw.
// update() returns the changed rectangles of the panel in device pixels
// (the first update: the whole panel; an unchanged frame: none); a browser
// viewer sends exactly these. A module placed twice marks both places.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

class PanelCanvas {
public:
    PanelCanvas(PanelHost& host, const PanelLayout& layout, Renderer& renderer, const RenderOptions& options);

    const std::vector<PixelRect>& update();
    cairo_surface_t* surface() const { return surface_.get(); }

private:
    void redraw(const PixelRect& area);
    bool signature_changed(const LoadedModule& module, std::vector<unsigned char>& signature);

    const PanelLayout& layout_;
    Renderer& renderer_;
    RenderOptions options_;
    Surface surface_;
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context_;
    std::vector<LoadedModule*> placed_;  // per placement
    std::vector<PixelRect> areas_;       // per placement, device pixels
    std::map<const LoadedModule*, std::vector<unsigned char>> signatures_;
    std::vector<unsigned char> scratch_;
    std::vector<PixelRect> changed_;
    std::vector<const LoadedModule*> changed_modules_;
    bool first_ = true;
};

// Writes an ARGB surface as PNG, fast unless the best compression is asked
// for; throws std::runtime_error naming the path.
enum class PngCompression { Fast, Best };
void write_png_compressed(cairo_surface_t* surface, const std::string& path, PngCompression compression);
void write_png(cairo_surface_t* surface, const std::string& path);  // fast

}  // namespace host

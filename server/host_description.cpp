// What a page gets once, gathered from the host: the windows of the layout,
// each loaded module's chain (as `corvane describe` gives it), drawing area and
// bitmaps keyed by the host's own rules, the font files the host draws with,
// and the text layout tables (host/text_layout.hpp).
//
// Sections: bitmaps; text; the panel.
#include <cairo.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "host/json_output.hpp"
#include "host/render.hpp"
#include "host/text.hpp"
#include "host/text_layout.hpp"
#include "server/host_panel.hpp"
#include "server/panel_description.hpp"

namespace corvane::server {

// ---- bitmaps --------------------------------------------------------------------

Image image_of(cairo_surface_t* surface) {
    // The flush makes sure any drawing still pending is in the surface's memory before its bytes
    // are read.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are read by the surface's stride, which can be wider than the pixels they hold.
        const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint8_t* out = &image.rgba[static_cast<std::size_t>(y) * width * 4];
        if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8) {
            // An alpha-only surface becomes white with the alpha byte as opacity; any other format
            // is converted as 32-bit pixels.
            for (int x = 0; x < width; ++x) out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = 255, out[x * 4 + 3] = row[x];
        } else {
            host::argb_to_rgba(reinterpret_cast<const std::uint32_t*>(row), out, static_cast<std::size_t>(width));
        }
    }
    return image;
}

namespace {

// Every bitmap of the module as a picture; the windows of its moving images
// and sprites (the bitmap after the picture's) also as masks and frames.
std::vector<DescribedBitmap> module_bitmaps(const host::Module& module) {
    // The ids one past each moving image's or sprite's resource; those bitmaps also get a mask and
    // a frame role below.
    std::set<std::int32_t> windows;
    for (const ELEMENT_HEADER* element : module.elements())
        if (element->element_type == ELEMENT_TYPE_MOVING_IMAGE || element->element_type == ELEMENT_TYPE_SPRITE)
            windows.insert(element->resource_id + 1);
    std::vector<DescribedBitmap> bitmaps;
    for (const auto& [id, bitmap] : module.resources().all()) {
        auto add = [&](const char* role, host::BitmapRole host_role) {
            bitmaps.push_back({id, role, image_of(host::keyed_bitmap(bitmap, host_role).get())});
        };
        // Every resource is sent as a picture; only the ids in the set add the other two roles.
        add("picture", host::BitmapRole::Picture);
        if (windows.count(id)) {
            add("mask", host::BitmapRole::WindowMask);
            add("frame", host::BitmapRole::WindowFrame);
        }
    }
    return bitmaps;
}

// ---- text -------------------------------------------------------------------------
// The layout tables of host/text_layout.hpp: each face name's rules, and each
// font file the strings draw with, once, with its characters' unhinted
// metrics; the page lays text out from them as layout_text does.

struct TextTables {
    // Filled the first time each face name is met, so each face's rules appear once.
    OrderedJson faces = OrderedJson::object();  // face name -> its rules
    std::vector<DescribedFont> fonts;
    std::map<std::string, int> font_of;  // file -> font
};

int font_index(TextTables& tables, const host::FontMap& fonts, std::string_view face, int weight) {
    const host::FaceMetrics& metrics = fonts.metrics(face, weight);
    // Faces and weights that resolve to the same file share one entry, so each file's bytes are
    // sent only once.
    if (auto it = tables.font_of.find(metrics.file); it != tables.font_of.end()) return it->second;
    std::string bytes;
    if (!metrics.file.empty()) {
        std::ifstream in(metrics.file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A stream error drops whatever was read, so a failed read is caught by the empty check
        // below.
        if (in.bad()) bytes.clear();
    }
    // An empty file, an unreadable one and a face with no match all stop the description with the
    // face named in the message.
    if (bytes.empty())
        throw std::runtime_error("cannot read the font file for \"" + std::string(face) + "\" (" +
                                 (metrics.file.empty() ? std::string("no font matched") : metrics.file) + ")");
    OrderedJson glyphs = OrderedJson::array();
    for (const host::GlyphMetrics& glyph : metrics.glyphs)
        glyphs.push_back({glyph.advance, glyph.left, glyph.top, glyph.right, glyph.bottom});
    DescribedFont font;
    font.json = {{"family", fonts.choice(face).family},
                 {"file", metrics.file.substr(metrics.file.rfind('/') + 1)},
                 {"glyphs", std::move(glyphs)}};
    font.bytes = std::move(bytes);
    tables.fonts.push_back(std::move(font));
    const int index = static_cast<int>(tables.fonts.size() - 1);
    // Stores the new entry's index under its file, so later faces that map to this file find it by
    // the lookup above.
    tables.font_of[metrics.file] = index;
    return index;
}

// A string element's text: the font it draws with; its face's rules go to
// the tables once.
int text_font(TextTables& tables, const host::FontMap& fonts, const ELEMENT_STRING& string) {
    // The rules are keyed by face alone; the weight only chooses the font file below.
    const std::string_view face = host::record_face(string);
    if (!tables.faces.contains(face)) {
        const host::FontChoice& choice = fonts.choice(face);
        tables.faces[std::string(face)] = {{"size_per_box_height", choice.size_per_box_height},
                                           {"width_scale", choice.width_scale},
                                           {"digit_wide_spaces", choice.digit_wide_spaces},
                                           {"full_width_marks", choice.full_width_marks},
                                           {"tracking", choice.tracking}};
    }
    return font_index(tables, fonts, face, string.font_weight);
}

// The characters the tables are for: Windows-1252 from 0x20 to 0xFF.
std::string printable_characters() {
    std::string bytes;
    // Every byte from host::first_printable through 0xFF, converted to UTF-8 so the JSON carries
    // it as text.
    for (int byte = host::first_printable; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
    return host::windows1252_to_utf8(bytes);
}

}  // namespace

// ---- the panel ------------------------------------------------------------------------

DescribedPanel describe_host_panel(const host::PanelHost& host, const std::vector<host::PanelLayout>& windows,
                                   const host::FontMap& fonts) {
    DescribedPanel panel;
    TextTables text;
    const auto& modules = host.modules();
    // Modules are described in the host's order; placements below refer to them by their position
    // in this same list.
    for (const auto& loaded : modules) {
        const host::Module& module = *loaded->module;
        OrderedJson texts = OrderedJson::object();
        // Only string elements get an entry, keyed by the element's index as a string and giving
        // the index of its font.
        for (std::size_t i = 0; i < module.elements().size(); ++i)
            if (module.elements()[i]->element_type == ELEMENT_TYPE_STRING)
                texts[std::to_string(i)] =
                    text_font(text, fonts, *reinterpret_cast<const ELEMENT_STRING*>(module.elements()[i]));
        const host::Json described = host::describe(module, {});
        const host::Module::Area& area = module.drawing_area();
        DescribedModule out;
        out.json = {{"module", described["module"]},
                    {"size", {module.width(), module.height()}},
                    {"clip", {area.left, area.top, area.right - area.left, area.bottom - area.top}},
                    {"elements", described["elements"]},
                    {"texts", std::move(texts)}};
        out.bitmaps = module_bitmaps(module);
        panel.modules.push_back(std::move(out));
    }
    for (const host::PanelLayout& layout : windows) {
        OrderedJson placements = OrderedJson::array();
        for (const host::GaugePlacement& placement : layout.gauges) {
            // A placement takes the first loaded module with its name; a name that is not loaded
            // stops the description at the layout file's line.
            const auto found = std::find_if(modules.begin(), modules.end(),
                                            [&](const auto& loaded) { return loaded->name() == placement.module; });
            if (found == modules.end())
                throw host::LayoutError(layout.path + ":" + std::to_string(placement.line) + ": module " +
                                        placement.module + " is not loaded");
            const host::Module& module = *(*found)->module;
            placements.push_back({{"module", found - modules.begin()},
                                  {"x", placement.x},
                                  {"y", placement.y},
                                  {"w", placement.width ? *placement.width : module.width()},
                                  {"h", placement.height ? *placement.height : module.height()}});
        }
        // A layout without a background sends JSON null.
        OrderedJson background = nullptr;
        if (layout.background) background = *layout.background;
        panel.windows.push_back({{"title", layout.title},
                                 {"size", {layout.width, layout.height}},
                                 {"background", background},
                                 {"placements", std::move(placements)}});
    }
    // The fonts are moved only after every module has been read, since each module's strings can
    // add fonts.
    panel.fonts = std::move(text.fonts);
    panel.text = {{"characters", printable_characters()},
                  {"marks", std::string(host::mark_characters)},
                  {"top_margin", host::text_top_margin},
                  {"faces", std::move(text.faces)}};
    // Constants of the host's renderer, sent so the page dims and bounds elements as the host
    // does.
    panel.rules = {{"night_dimming", host::night_dimming},
                   {"night_panel_lowest", host::night_panel_lowest},
                   {"night_panel_highest", host::night_panel_highest},
                   {"max_element_offset", host::Renderer::max_element_offset}};
    return panel;
}

}  // namespace corvane::server

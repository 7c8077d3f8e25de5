/*
 * Lays out one string element's text in gauge units from a face's metrics table, and measures the
 * ink of the result. layout_text takes its size from text_pixel_size, then moves a pen left to
 * right, recording a PlacedGlyph for each byte that draws. text_ink reads those glyphs back
 * against the same FaceMetrics to find the box they cover.
 */
#include "host/text_layout.hpp"

#include <algorithm>

namespace host {

namespace {
// Rule 3: a point, a colon, a comma, a minus or a plus keeps its full width
// where the face says so: squeezed with the digits it would shrink to a 2 px
// dot or a short dash.
bool is_mark(unsigned char c) { return mark_characters.find(static_cast<char>(c)) != std::string_view::npos; }
}  // namespace

double text_pixel_size(const ELEMENT_STRING& record, const FontChoice& choice) {
    // Example: a 40 px high box with size_per_box_height 0.5 gives a size of 20.
    return record.box.height * choice.size_per_box_height;
}

void layout_text(const ELEMENT_STRING& record, std::string_view text, const FontChoice& choice, const FaceMetrics& face,
                 TextLayout& out) {
    const double size = text_pixel_size(record, choice);
    const double squeeze = choice.width_scale * size, tracking = choice.tracking * size;
    out.glyphs.clear();
    out.size = size;
    // The top of '0' is negative, above the baseline, so with size 20 and a top of -0.7 the
    // baseline lies at y + 20 × 0.85 = y + 17.
    out.baseline = record.header.position.y + size * (text_top_margin - face['0'].top);
    double pen = record.header.position.x;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes are skipped before indexing, because face[] subtracts 0x20 and would fall
        // outside the table.
        if (byte < first_printable) continue;
        const GlyphMetrics& glyph = face[byte];
        if (byte == ' ') {
            // A space moves the pen but adds no glyph.
            pen += (choice.digit_wide_spaces ? face['0'].advance : glyph.advance) * squeeze + tracking;
            continue;
        }
        const double advance = glyph.advance * squeeze;
        // A full-width mark keeps the squeezed pen travel but is shifted left by half the width it
        // gains. With an advance of 0.5 em, width_scale 0.72 and size 20, the squeezed advance is
        // 7.2 against 10, so it stands 1.4 left of the pen.
        if (choice.full_width_marks && is_mark(byte))
            out.glyphs.push_back({byte, pen + (advance - glyph.advance * size) / 2, out.baseline, 1.0});
        else
            out.glyphs.push_back({byte, pen, out.baseline, choice.width_scale});
        pen += advance + tracking;
    }
    // This includes the tracking after the last character.
    out.advance = pen - record.header.position.x;
}

InkBox text_ink(const TextLayout& layout, const FaceMetrics& face) {
    InkBox ink;
    bool any = false;
    for (const PlacedGlyph& placed : layout.glyphs) {
        const GlyphMetrics& glyph = face[placed.byte];
        // A glyph with an empty ink box adds nothing; when no glyph is left, the all-zero box is
        // returned.
        if (!(glyph.right > glyph.left && glyph.bottom > glyph.top)) continue;
        // Horizontal extents scale by the glyph's drawn width, vertical ones by the size alone.
        const double width = layout.size * placed.x_scale;
        const InkBox box{placed.x + glyph.left * width, placed.y + glyph.top * layout.size,
                         placed.x + glyph.right * width, placed.y + glyph.bottom * layout.size};
        ink = any ? InkBox{std::min(ink.left, box.left), std::min(ink.top, box.top), std::max(ink.right, box.right),
                           std::max(ink.bottom, box.bottom)}
                  : box;
        any = true;
    }
    return ink;
}

}  // namespace host

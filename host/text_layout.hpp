// Text layout in gauge units: where each character of a string element's
// text stands, worked out from the face's unhinted metrics at the gauge's own
// pixel size, before any placement or panel scale. Every renderer (the host's
// Cairo renderer, the page's canvas) places glyphs from this alone, so a
// text's extent in gauge pixels is the same at every scale, and a label's run
// of spaces pushes its number equally far at every scale.
//
// The data: per face name a FontChoice (the rules below), and per face and
// weight a FaceMetrics table: for each of the 224 characters 0x20 to 0xFF of
// Windows-1252 (the bytes modules write), its advance and ink box in em (a
// share of the pixel size), read from the font's outlines in design units, so
// no hinting at any size changes them.
//
// The rules, for a string element at (x, y) with a box of height h:
//  1. size = h × size_per_box_height: the pixel size, in gauge units.
//  2. The pen starts at the box's left edge, x. Each character stands at the
//     pen; the pen then moves by the character's advance × size ×
//     width_scale (a space takes the advance of '0' where digit_wide_spaces),
//     plus tracking × size.
//  3. The glyphs are drawn squeezed to width_scale, except the marks ". : , -
//     +" where full_width_marks: those are drawn at the face's full width,
//     centred on their squeezed advance (standing at pen + (squeezed advance
//     - full advance) / 2).
//  4. Vertical placement, one rule for every face and box: the text hangs
//     from the box's top, the top of the digit '0' (its ink) standing
//     text_top_margin × size below it; so every glyph's baseline is y +
//     size × (text_top_margin - top of '0'). Readouts' boxes start where
//     their frames' insides start and reach below them (the 50 px boxes of
//     the tapes' readouts in their 43 px frames), so text placed from the
//     top sits inside the frame, as a text cell hangs from its top.
//  5. Bytes below 0x20 take no room and draw nothing. The text is cut at its
//     box (and at the gauge's drawing area).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame/gauge_host.h"

namespace host {

// What the host does with a face name of a string record. The modules'
// boxes are taller than their text (readout rows stand 25 px apart in 36 px
// boxes), so Quartz digits (0.73 of the pixel size) stand half the box tall,
// 18 px in a 36 px box, and five of them fit the 74 px between two fuel-flow
// readouts; caption capitals, about 0.7 of the pixel size, stand as tall as
// the digits, and the longest caption word still fits its box.
struct FontChoice {
    std::string family;  // a fontconfig family
    // Pixel size as a share of the box height.
    double size_per_box_height;
    // Horizontal squeeze. Quartz lays text out in cells of about a third of
    // the box height (0.32 h with the tracking): the gauges' layouts need it,
    // e.g. five digits in the 83 px of the altimeter's 50 px high readout
    // window, "L 14" in the 55 px before the clock's ":05"; at 0.72 a
    // condensed face's digits are as narrow as an avionics display's, 11.6 px
    // apart at the EICAS's size.
    double width_scale = 1.0;
    // A digital display lays text out in cells: a space is a blank cell as
    // wide as a digit, so right-aligned numbers line up and the run of
    // spaces after a fixed word pushes its number past the box.
    bool digit_wide_spaces = false;
    // Points, colons, commas, minus and plus signs drawn at the face's full
    // width (centred on their squeezed advance), so a squeezed face keeps a
    // decimal point of 3 px and more and a minus of one long stroke.
    bool full_width_marks = false;
    // Extra space after each character, as a share of the pixel size: at
    // 0.03 bold digits keep a clear gap between them, so "99999" never runs
    // together.
    double tracking = 0.0;
    // A face with a single weight ignores the record's weight (0: follow the
    // record). Quartz is such a face: a readout is as bold as its neighbour
    // even where a record asks for a thin weight.
    int fixed_weight = 0;
};

// Rule 4: the top of the digits hangs this share of the pixel size below the
// box's top. With it the tapes' large readouts stand centred on their
// pointers, 4.5 px and more inside their frames, and the bottom rows of the
// 330 px columns (barometric setting, ground speed) end 5 px above the
// gauge's edge.
inline constexpr double text_top_margin = 0.15;

// Rule 3's marks.
inline constexpr std::string_view mark_characters = ".:,-+";

// The bytes a text may hold that have a place in the tables: 0x20 to 0xFF.
inline constexpr int first_printable = 0x20;
inline constexpr int printable_count = 224;

// One character of a face, in em, unsqueezed: the pen's travel, and the box
// its ink lies in, from the pen on the baseline (x to the right, y downward,
// so `top` is negative for ink above the baseline). A character with no ink
// (a space) has an empty box at 0.
struct GlyphMetrics {
    double advance = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
};

// One face at one weight as the fonts give it: the table by byte - 0x20 (a
// byte the code page leaves unassigned, or a character the font lacks,
// takes the font's missing-glyph box), the glyphs' indices in the font file
// (for Cairo), and which file it is.
struct FaceMetrics {
    std::array<GlyphMetrics, printable_count> glyphs{};
    std::array<uint32_t, printable_count> glyph_index{};
    std::string file;  // the font file fontconfig chose, and the face in it
    int file_index = 0;

    const GlyphMetrics& operator[](unsigned char byte) const { return glyphs[byte - first_printable]; }
};

// One laid-out character: its byte, where its pen stands on the baseline (in
// gauge units, the gauge's top-left corner at 0,0) and how wide it is drawn
// (width_scale, or 1 for a full-width mark).
struct PlacedGlyph {
    unsigned char byte;
    double x, y;
    double x_scale;
};

// A laid-out text. `glyphs` holds every character but the spaces (0x20) and
// the bytes below 0x20; `advance` is how far the pen travelled from the box's
// left edge. The vector is reused from call to call, so laying out texts
// frame after frame allocates nothing once it has grown.
struct TextLayout {
    double size = 0;
    double baseline = 0;
    double advance = 0;
    std::vector<PlacedGlyph> glyphs;
};

// The face name a string record gives (up to its NUL).
inline std::string_view record_face(const ELEMENT_STRING& record) {
    return {record.font_face, strnlen(record.font_face, sizeof record.font_face)};
}

// The pixel size of a string record's text in gauge units (rule 1).
double text_pixel_size(const ELEMENT_STRING& record, const FontChoice& choice);

// Lays out `text` (Windows-1252 bytes) in the record's box by the rules
// above.
void layout_text(const ELEMENT_STRING& record, std::string_view text, const FontChoice& choice, const FaceMetrics& face,
                 TextLayout& out);

// The box, in gauge units, that a laid-out text's ink lies in; empty (all 0)
// when nothing draws.
struct InkBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return !(right > left && bottom > top); }
};
InkBox text_ink(const TextLayout& layout, const FaceMetrics& face);

}  // namespace host

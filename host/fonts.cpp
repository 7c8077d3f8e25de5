#include "host/fonts.hpp"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <sstream>

#include "host/text.hpp"

namespace host {

FontMap::FontMap() {
    // Quartz: a bold condensed sans, as a glass cockpit's readouts are.
    // Its digits share one width, so columns of figures line up; its point,
    // plus and minus are narrow glyphs of their own (a 4 px square point at
    // the EICAS's size, a one-stroke minus), "1" stands on a foot so "110"
    // keeps even gaps, and "HDG", "CRS", "SBY" read as words. Segment faces
    // fail all of this at 1:1: a 2 px point without advance, a minus split in
    // two halves, "1" right-aligned in its cell. A space still takes a digit's
    // cell, so right-aligned figures line up and a label's run of spaces
    // pushes its number past the box.
    choices_["Quartz"] = {"DejaVu Sans Condensed", 0.67, 0.72, true, true, 0.03, 700};
    choices_["Glass Gauge"] = {"Roboto Condensed", 0.75};
    if (const char* overrides = std::getenv("CORVANE_FONTS")) {
        std::istringstream list(overrides);
        for (std::string item; std::getline(list, item, ';');) set(item);
    }
}

FontMap::~FontMap() {
    for (auto& [name, weights] : faces_)
        for (auto& [weight, loaded] : weights) cairo_font_face_destroy(loaded.face);
}

bool FontMap::set(const std::string& assignment) {
    auto equals = assignment.find('=');
    if (equals == std::string::npos) return false;
    std::string face = assignment.substr(0, equals), family = assignment.substr(equals + 1);
    FontChoice choice = choices_.count(face) ? choices_[face] : choices_["Glass Gauge"];
    choice.family = family;
    choices_[face] = choice;
    if (auto it = faces_.find(face); it != faces_.end()) {
        for (auto& [weight, loaded] : it->second) cairo_font_face_destroy(loaded.face);
        faces_.erase(it);
    }
    return true;
}

const FontChoice& FontMap::choice(std::string_view face) const {
    auto it = choices_.find(face);
    return it != choices_.end() ? it->second : choices_.at("Glass Gauge");
}

namespace {
// Record weights are Windows weights (100 thin .. 900 black).
int fontconfig_weight(int weight) {
    if (weight <= 150) return FC_WEIGHT_LIGHT;  // thin captions stay readable
    if (weight < 450) return FC_WEIGHT_REGULAR;
    if (weight < 550) return FC_WEIGHT_MEDIUM;
    if (weight < 650) return FC_WEIGHT_DEMIBOLD;
    return FC_WEIGHT_BOLD;
}

// Each character's advance and ink box in design units over the units per
// em: what the outlines say, before any hinting at any size.
void read_metrics(cairo_font_face_t* font, FaceMetrics& metrics) {
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(font, &identity, &identity, options);
    cairo_font_options_destroy(options);
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled);
    if (face && face->units_per_EM > 0) {
        const double em = face->units_per_EM;
        for (int i = 0; i < printable_count; ++i) {
            const FT_UInt index =
                FT_Get_Char_Index(face, windows1252_code_point(static_cast<unsigned char>(first_printable + i)));
            metrics.glyph_index[static_cast<size_t>(i)] = index;
            if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            GlyphMetrics& glyph = metrics.glyphs[static_cast<size_t>(i)];
            glyph.advance = static_cast<double>(m.horiAdvance) / em;
            if (m.width > 0 && m.height > 0)
                glyph = {glyph.advance, static_cast<double>(m.horiBearingX) / em,
                         -static_cast<double>(m.horiBearingY) / em, static_cast<double>(m.horiBearingX + m.width) / em,
                         static_cast<double>(m.height - m.horiBearingY) / em};
        }
    }
    if (face) cairo_ft_scaled_font_unlock_face(scaled);
    cairo_scaled_font_destroy(scaled);
}
}  // namespace

// The face as fontconfig matches it, with hinting off and without synthetic
// emboldening: the outlines the tables were read from, drawn as they are at
// every size, so every renderer draws the same shapes where the layout puts
// them.
const FontMap::Loaded& FontMap::loaded(std::string_view face, int weight) const {
    auto named = faces_.find(face);
    if (named != faces_.end())
        if (auto it = named->second.find(weight); it != named->second.end()) return it->second;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(choice(face).family.c_str()));
    const int fixed = choice(face).fixed_weight;
    FcPatternAddInteger(pattern, FC_WEIGHT, fontconfig_weight(fixed ? fixed : weight));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPattern* chosen = match ? match : pattern;
    FcPatternDel(chosen, FC_HINTING);
    FcPatternAddBool(chosen, FC_HINTING, FcFalse);
    FcPatternDel(chosen, FC_EMBOLDEN);
    auto metrics = std::make_unique<FaceMetrics>();
    FcChar8* file = nullptr;
    if (FcPatternGetString(chosen, FC_FILE, 0, &file) == FcResultMatch) metrics->file = reinterpret_cast<char*>(file);
    FcPatternGetInteger(chosen, FC_INDEX, 0, &metrics->file_index);
    cairo_font_face_t* font = cairo_ft_font_face_create_for_pattern(chosen);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    read_metrics(font, *metrics);
    if (named == faces_.end()) named = faces_.emplace(std::string(face), std::map<int, Loaded>{}).first;
    return named->second.emplace(weight, Loaded{font, std::move(metrics)}).first->second;
}

cairo_font_face_t* FontMap::face(std::string_view face, int weight) const { return loaded(face, weight).face; }

const FaceMetrics& FontMap::metrics(std::string_view face, int weight) const { return *loaded(face, weight).metrics; }

}  // namespace host

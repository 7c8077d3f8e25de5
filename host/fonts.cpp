#include "host/fonts.hpp"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <sstream>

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
    for (auto& [key, face] : faces_) cairo_font_face_destroy(face);
}

bool FontMap::set(const std::string& assignment) {
    auto equals = assignment.find('=');
    if (equals == std::string::npos) return false;
    std::string face = assignment.substr(0, equals), family = assignment.substr(equals + 1);
    FontChoice choice = choices_.count(face) ? choices_[face] : choices_["Glass Gauge"];
    choice.family = family;
    choices_[face] = choice;
    for (auto it = faces_.begin(); it != faces_.end();) {
        if (it->first.first == face) {
            cairo_font_face_destroy(it->second);
            it = faces_.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

const FontChoice& FontMap::choice(const std::string& face) const {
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
}  // namespace

namespace {
// The installed font fontconfig picks for a family and weight; the caller
// destroys it (nullptr when nothing matched).
FcPattern* match_font(const FontChoice& choice, int weight) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(choice.family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, fontconfig_weight(choice.fixed_weight ? choice.fixed_weight : weight));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

std::string pattern_string(FcPattern* pattern, const char* property) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, property, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}
}  // namespace

cairo_font_face_t* FontMap::face(const std::string& face, int weight) const {
    auto key = std::make_pair(face, weight);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    FcPattern* match = match_font(choice(face), weight);
    cairo_font_face_t* font;
    if (match) {
        font = cairo_ft_font_face_create_for_pattern(match);
        FcPatternDestroy(match);
    } else {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(choice(face).family.c_str()));
        font = cairo_ft_font_face_create_for_pattern(pattern);
        FcPatternDestroy(pattern);
    }
    faces_[key] = font;
    return font;
}

FontMap::File FontMap::file(const std::string& face, int weight) const {
    File found;
    FcPattern* match = match_font(choice(face), weight);
    if (!match) return found;
    found.path = pattern_string(match, FC_FILE);
    FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
    found.family = pattern_string(match, FC_FAMILY);
    found.style = pattern_string(match, FC_STYLE);
    FcPatternDestroy(match);
    return found;
}

}  // namespace host

// The faces that string records name, mapped to installed fonts. The modules
// carry no fonts: "Quartz" is a digital display face and "Glass Gauge" a
// narrow sans for captions. The mapping lives here, once; `--font
// FACE=FAMILY` on the command line or CORVANE_FONTS="FACE=FAMILY;..." in the
// environment change it. How text is laid out with them: host/text_layout.hpp.
#pragma once

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/text_layout.hpp"

namespace host {

class FontMap {
public:
    FontMap();  // the defaults, then CORVANE_FONTS
    // "FACE=FAMILY"; false when the text has no '='.
    bool set(const std::string& assignment);
    const FontChoice& choice(std::string_view face) const;  // unknown faces: Glass Gauge's
    // A Cairo face for the record's face and weight (100, 400, 500, ...),
    // unhinted; owned by the map. Looking a face up again allocates nothing.
    cairo_font_face_t* face(std::string_view face, int weight) const;
    // The unhinted metrics of the same face and weight, read once.
    const FaceMetrics& metrics(std::string_view face, int weight) const;
    ~FontMap();
    FontMap(const FontMap&) = delete;
    FontMap& operator=(const FontMap&) = delete;

private:
    struct Loaded {
        cairo_font_face_t* face;
        std::unique_ptr<FaceMetrics> metrics;
    };
    const Loaded& loaded(std::string_view face, int weight) const;

    std::map<std::string, FontChoice, std::less<>> choices_;
    mutable std::map<std::string, std::map<int, Loaded>, std::less<>> faces_;  // by face, then weight
};

}  // namespace host

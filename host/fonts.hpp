// The faces that string records name, mapped to installed fonts. The modules
// carry no fonts: "Quartz" is a digital display face and "Glass Gauge" a
// narrow sans for captions. The mapping lives here, once; `--font
// FACE=FAMILY` on the command line or CORVANE_FONTS="FACE=FAMILY;..." in the
// environment change it.
#pragma once

#include <cairo.h>

#include <map>
#include <string>

namespace host {

struct FontChoice {
    std::string family;  // a fontconfig family
    // Pixel size as a share of the box height. The modules' boxes are taller
    // than their text (readout rows stand 25 px apart in 36 px boxes), so
    // Quartz digits (0.73 of the pixel size) stand half the box tall, 18 px
    // in a 36 px box, and five of them fit the 74 px between two fuel-flow
    // readouts; caption capitals, about 0.7 of the pixel size, stand as tall
    // as the digits, and the longest caption word still fits its box.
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

class FontMap {
public:
    FontMap();  // the defaults, then CORVANE_FONTS
    // "FACE=FAMILY"; false when the text has no '='.
    bool set(const std::string& assignment);
    const FontChoice& choice(const std::string& face) const;  // unknown faces: Glass Gauge's
    // A Cairo face for the record's face and weight (100, 400, 500, ...);
    // owned by the map.
    cairo_font_face_t* face(const std::string& face, int weight) const;
    // The installed font file that face() draws with: its path, the face's
    // index in it, its family and style; an empty path when none matched.
    struct File {
        std::string path;
        int index = 0;
        std::string family, style;
    };
    File file(const std::string& face, int weight) const;
    ~FontMap();
    FontMap(const FontMap&) = delete;
    FontMap& operator=(const FontMap&) = delete;

private:
    std::map<std::string, FontChoice> choices_;
    mutable std::map<std::pair<std::string, int>, cairo_font_face_t*> faces_;
};

}  // namespace host

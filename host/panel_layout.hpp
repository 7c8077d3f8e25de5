// Panel layouts in the panel.cfg style that panel builders know:
//
//   [Window00]
//   size_mm=1600,1200            ; the panel's size in pixels
//   background_color=20,20,22    ; optional; transparent without it
//   gauge00=Tq3_Background!Tq3_Background, 0, 0
//   gauge01=Corvane_DummyS!Corvane_DummyS, 800, 0, 171, 172   ; scaled to 171 x 172
//
// Keys are case-insensitive; ';' and '//' start comments; a UTF-8
// byte-order mark is skipped. Only [Window00] is drawn; other sections are
// read and kept aside. A module may be placed more than once: all its
// showings share its state.
//
// Every value is checked once, here: whole numbers, finite and within
// limits (the panel 1 to max_panel_side pixels each way, colours 0 to 255,
// positions within +-max_gauge_offset, gauge sizes 1 to max_gauge_offset);
// a section or key given twice, a key like "gauge-1" and a file larger than
// max_layout_bytes are refused with the file, line and what is wrong.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

inline constexpr int max_panel_side = 16384;
inline constexpr int max_gauge_offset = 32768;
inline constexpr size_t max_layout_bytes = 4 << 20;

struct LayoutError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GaugePlacement {
    std::string module;  // before the '!'
    std::string gauge;   // after it
    double x = 0, y = 0;
    std::optional<double> width, height;  // both or neither
    int line = 0;
};

struct PanelLayout {
    std::string path;
    int width = 0, height = 0;
    std::optional<std::array<int, 3>> background;
    std::vector<GaugePlacement> gauges;  // in gaugeNN order

    // Module names in order of first placement, each once.
    std::vector<std::string> modules() const;
};

// Throws LayoutError("PATH:LINE: what is wrong").
PanelLayout read_panel_layout(const std::string& path);
PanelLayout parse_panel_layout(const std::string& text, const std::string& path);

}  // namespace host

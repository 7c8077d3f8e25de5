// Panel layouts in the panel.cfg style that panel builders know:
//
//   [Window Titles]
//   Window00=Main Panel
//   Window01=Pedestal
//
//   [Window00]
//   size_mm=1600,1200            ; the panel's size in pixels
//   background_color=20,20,22    ; optional; transparent without it
//   gauge00=Tq3_Background!Tq3_Background, 0, 0
//   gauge01=Corvane_DummyS!Corvane_DummyS, 800, 0, 171, 172   ; scaled to 171 x 172
//
//   [Window01]
//   size_mm=1280,800
//   gauge00=Corvane_Autopilot!Corvane_Autopilot, 20, 20, 1200, 270
//
// Keys are case-insensitive; ';' and '//' start comments; a UTF-8
// byte-order mark is skipped. Sections other than the windows and their
// titles (and keys a window does not use) are read and kept aside.
//
// Windows. Each [WindowNN] (two digits) is a page of its own with its own
// size, background and gauges; they are numbered from 00 without gaps, in
// any order in the file. [Window Titles] names them (WindowNN=Title); a
// window without a title is called by its section name ("Window01"). A
// module may be placed more than once, in one window or in several: it is
// loaded once, and all its showings share its state, so a press in one
// window shows in every other.
//
// read_panel_windows refuses, besides faults in any window's values: a
// window section with other than two digits ("[Window1]"), a gap in the
// numbers ("[Window02]" without [Window01]), a window without size_mm, a
// title for a window the layout does not have, a title key that is not
// WindowNN, and an empty title. read_panel_layout reads [Window00] alone,
// as it always has: the other windows' sections are kept aside unread.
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
    std::string title;  // from [Window Titles], or "WindowNN"
    int width = 0, height = 0;
    std::optional<std::array<int, 3>> background;
    std::vector<GaugePlacement> gauges;  // in gaugeNN order

    // Module names in order of first placement, each once.
    std::vector<std::string> modules() const;
};

// Throws LayoutError("PATH:LINE: what is wrong"). Read from a file, a
// module named by a relative path to its .gau is taken from the layout's own
// folder.
// Window 0 alone.
PanelLayout read_panel_layout(const std::string& path);
PanelLayout parse_panel_layout(const std::string& text, const std::string& path);
// Every window, in number order (window N at index N); at least one.
std::vector<PanelLayout> read_panel_windows(const std::string& path);
std::vector<PanelLayout> parse_panel_windows(const std::string& text, const std::string& path);

// The modules of all windows in order of first placement (window 0's first,
// then those new in window 1, ...), each once: what a host loads for them.
std::vector<std::string> panel_modules(const std::vector<PanelLayout>& windows);

}  // namespace host

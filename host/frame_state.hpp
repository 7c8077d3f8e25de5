// One description of a frame: for every loaded module (a module placed twice
// shares its state), for every element of its chain, what drawing it reads
// after the host's rules. The host's Cairo renderer draws from it, the live
// panel streams it to each page, whose renderer draws from the same values:
// neither knows anything the other does not. The rest of what drawing reads
// is the chain as the module declares it (kind, bitmap id, position, pivot, a
// string's box, colour, face and weight), which `corvane describe` prints and
// a page gets once.
//
// The values are single-precision floats: at the panel's sizes (at most
// 32768 px) they resolve a 256th of a pixel and a needle's angle to 1e-5
// degree, and an element beyond max_element_offset (1e6 px, exact in a float)
// is not drawn whatever its value. The description holds the values already
// rounded, so a stream of them rebuilds exactly what the host drew from.
//
// The header depends on the standard library only: the server's fake panel
// builds frames without the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace host {

class PanelHost;
struct LoadedModule;

// ElementFrame::flags
inline constexpr std::uint8_t element_hidden = 1;        // not drawn at all
inline constexpr std::uint8_t element_lit = 2;           // self-lit: not dimmed at night
inline constexpr std::uint8_t element_shows_bitmap = 4;  // an icon whose state has a bitmap

// What one element draws with this frame. `values` per kind:
//   needle         [0] angle: degrees clockwise from straight up, after the
//                      nonlinearity table and its full-turn continuation
//   slider         [0] [1] offset x and y from the position, px
//   moving image   [0] the picture's offset y in its window, px (NaN: the
//                      window shows no picture)
//   sprite         [0] [1] the texture's shift x and y, px (value x scale;
//                      not finite counts as 0), [2] its turn, degrees
//                      counterclockwise, within +-360
// An icon shows bitmap `bitmap` when flags has element_shows_bitmap; a
// string shows `text` (Windows-1252 bytes). Unused values stay 0.
struct ElementFrame {
    std::uint8_t flags = 0;
    std::array<float, 3> values{};
    std::int32_t bitmap = 0;
    std::string text;

    bool hidden() const { return flags & element_hidden; }
    bool lit() const { return flags & element_lit; }
    bool shows_bitmap() const { return flags & element_shows_bitmap; }

    // Bit for bit (a NaN equals a NaN: an element that stays empty has not
    // changed).
    bool same(const ElementFrame& other) const {
        return flags == other.flags && bitmap == other.bitmap &&
               std::memcmp(values.data(), other.values.data(), sizeof values) == 0 && text == other.text;
    }
};

// Per loaded module, in the host's load order, per element of its chain.
struct FrameState {
    std::vector<std::vector<ElementFrame>> modules;
};

// The frame of one module as its last evaluation left it, into `out` (its
// buffers reused: once grown, a frame allocates nothing).
void capture_module_frame(const LoadedModule& module, std::vector<ElementFrame>& out);
// Every loaded module's frame, into `out` (buffers reused).
void capture_frame(const PanelHost& host, FrameState& out);
FrameState capture_frame(const PanelHost& host);

}  // namespace host

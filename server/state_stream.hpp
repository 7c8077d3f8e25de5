// The element-state stream: what each viewer's WebSocket carries, as binary
// messages, besides the JSON texts. The page (server/assets/app.js, "the state
// stream") decodes the same format; change both together.
//
// A message, little-endian throughout:
//
//   u8  kind       1 = full state (every element of the window's modules),
//                  2 = changes against the state numbered `base`
//   u8  format     1
//   u8  flags      bit 0: night lighting
//   u8  window     the window it is for
//   u32 sequence   this state's number (a window's states are numbered from 1)
//   u32 base       changes: the state they apply to; a full state: 0
//   u16 groups     then, per group:
//     u16 module     its index in the panel's module list (GET /api/panel)
//     u16 records    then, per record:
//       u16 element    its index in the module's chain
//       u8  fields     the fields that follow, in this order:
//         bit 0  u8  flags: bit 0 hidden, bit 1 lit, bit 2 an icon shows a bitmap
//         bit 1  f32 value 0     } the kind's drawing values (host/frame_state.hpp):
//         bit 2  f32 value 1     } needle angle; slider offsets x, y; moving
//         bit 3  f32 value 2     } image offset y; sprite shift x, y and turn
//         bit 4  i32 bitmap      an icon's bitmap id
//         bit 5  u8 length, then that many bytes: a string's text (Windows-1252)
//
// A full state lists every element of every module the window shows, in chain
// order, each with the fields that differ from an empty element (flags 0,
// values 0, bitmap 0, no text); it replaces what the viewer held for those
// modules. Changes list only the elements that changed and only their changed
// fields (floats compared bit for bit). A message of changes with no groups
// says only the lighting changed.
//
// A viewer gets a full state first; then each next state's changes while it
// keeps up; a viewer that fell behind gets the newest full state in one
// message (never a queue of old ones).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "host/frame_state.hpp"

namespace corvane::server {

enum class StateKind : std::uint8_t { full = 1, changes = 2 };
inline constexpr std::uint8_t state_format = 1;
inline constexpr std::size_t state_header_bytes = 14;

struct StateHeader {
    StateKind kind = StateKind::full;
    bool night = false;
    int window = 0;
    std::uint32_t sequence = 0;
    std::uint32_t base = 0;
};

// The modules a window shows: indices into FrameState::modules, each once.
using ModuleList = std::vector<int>;

// A full state of the window's modules, into `out` (cleared first).
void encode_full_state(const StateHeader& header, const host::FrameState& state, const ModuleList& modules,
                       std::vector<std::uint8_t>& out);

// The changes from `before` to `after` for the window's modules, into `out`
// (cleared first); false, and `out` empty, when no element changed and the
// lighting did not either. Both frames hold the same modules (else
// std::invalid_argument: a viewer then needs a full state).
bool encode_state_changes(const StateHeader& header, bool night_before, const host::FrameState& before,
                          const host::FrameState& after, const ModuleList& modules, std::vector<std::uint8_t>& out);

struct StateFormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Applies one message to `state` (a viewer's copy): a full state replaces
// the modules it lists, changes apply to the elements they name (which must
// exist). Throws StateFormatError naming the byte offset of what is wrong: a
// message cut short, an unknown kind or format, a field bit that is not
// defined, bytes after the last group.
StateHeader apply_state_message(std::span<const std::uint8_t> message, host::FrameState& state);

}  // namespace corvane::server

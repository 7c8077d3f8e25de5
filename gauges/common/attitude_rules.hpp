// Rules that the attitude indicator and the standby attitude share: the power
// flag as the integer part of token 769, shown while it is not 0; the
// sky/ground and ladder sprites (5.2 px per degree of pitch, turned against
// the bank); the bank pointer on its three-point table, held at +-60 while
// the ladder turns by the full bank; the aircraft symbol, blank without
// power.
//
// Header-only: each module compiles its own copy.
#pragma once

#include "frame/elements.hpp"
#include "frame/idioms.hpp"

namespace attitude {

inline constexpr frame::Condition powered = frame::power_is_nonzero;

// The texture's centre sits on the window's pivot, the attitude centre.
inline constexpr PIXPOINT attitude_centre{175, 155};
inline constexpr frame::SpriteMotion pitch_and_bank{.scale_y = 5.2, .scale_rotation = -1.0};

// A sky/ground or ladder sprite: x its own source (no token, reads 0),
// y the pitch, rotation the bank, all three shown by power.
template <int Pitch, int Bank>
constexpr frame::Node<ELEMENT_SPRITE> attitude_sprite(int32_t texture) {
    return frame::sprite(texture, {0, 0}, attitude_centre, pitch_and_bank, &frame::sprite_source_x<powered>,
                         &frame::sprite_value<frame::tok<Pitch>, powered>,
                         &frame::sprite_value<frame::tok<Bank>, powered>);
}

// The bank pointer turns about (174,156): -60 on the left 60-degree mark,
// 0 straight up, +60 on the right one; the bank is held to that range.
inline constexpr frame::Bounds bank_range{.hi = 60, .lo = -60};
template <int Bank>
constexpr frame::NeedleNode<3> bank_pointer() {
    return frame::needle(0x2000, {174, 156}, {4, 12}, &frame::needle_value<frame::tok<Bank>, powered, bank_range>,
                         {{66, 91, -60}, {174, 27, 0}, {284, 91, 60}});
}

// Icons blank themselves through a state without a bitmap and never touch
// the hidden flag.
inline int symbol_state() { return frame::power_flag != 0 ? 0 : 1; }
inline constexpr PIXPOINT symbol_position{43, 152};

}  // namespace attitude

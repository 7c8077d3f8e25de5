// Rules that the small instruments share (the g-load / angle-of-attack /
// wind display, the clock and the standby altimeter and airspeed): the power
// flag as the integer part of token 769, the visibility tests built on it,
// and signed readouts that come in pairs.
//
// Header-only: each module compiles its own copy and links nothing of the
// others.
#pragma once

#include "frame/elements.hpp"
#include "frame/idioms.hpp"

namespace standby {

// ---- Power -------------------------------------------------------------------
// The flag is the integer part of the power token (1.7 gives 1, 2.5 gives 2,
// NaN gives 0). Some elements show while it is not 0, others only while it
// is exactly 1, so a token of 2 or more lights part of an instrument. The
// first draw turns the flag off until the next update derives it again.

inline constexpr frame::Condition powered = frame::power_is_nonzero;
inline constexpr frame::Condition powered_one = frame::power_is_one;

// A dial face blanks itself through its second state, which carries no
// picture: state 0 while `Shown` holds, else 1.
template <frame::Condition Shown>
int face_state() {
    return Shown(0) ? 0 : 1;
}

// A fixed value: a mark that stands at one place on its scale.
template <double Value>
double fixed() {
    return Value;
}

// ---- Signed pairs --------------------------------------------------------------
// A signed reading is two overlaid strings: the plus form for values not
// below 0, the minus form (one character wider) below 0, so exactly one of
// them shows. Zero belongs to the plus form.

template <frame::Condition Power>
bool not_negative(double value) {
    return Power(value) && !(value < 0);
}
template <frame::Condition Power>
bool negative(double value) {
    return Power(value) && value < 0;
}

// A value whose single-precision form is zero reads as +0, on purpose: a
// negative zero (a token of -0.0, or a tiny negative value) is not below 0,
// so the plus form shows it, and printf would write "-0000" or "+-00.0" for
// it.
template <frame::Source From>
double signed_zero_as_plus() {
    const double value = From();
    return static_cast<float>(value) == 0 ? 0.0 : value;
}

}  // namespace standby

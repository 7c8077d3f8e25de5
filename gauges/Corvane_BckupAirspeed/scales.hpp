// The airspeed dial's seven-point table, shared by the four pointers and the
// art that draws the scale, so figures stand where the pointers point.
#pragma once

#include "frame/elements.hpp"

namespace airspeed_scales {

// Clockwise about (171,171), counted on past the top: 0 to 60 kt share the
// half degree left of the top (359.5 to 360 deg), then the scale opens out:
// 100 kt at 420.3, 160 at 508.6, 200 at 543.8 (the bottom), 300 at 588.4 and
// 700 at 695.3 deg (the upper left).
inline constexpr PIXPOINT centre{171, 171};
inline constexpr frame::NeedlePoint scale[] = {{170, 47, 0},    {171, 47, 60},  {285, 106, 100}, {243, 289, 160},
                                               {162, 308, 200}, {74, 257, 300}, {119, 58, 700}};

}  // namespace airspeed_scales

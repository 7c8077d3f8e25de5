// The display's needle tables, shared by the gauge and the art that draws
// the dials, so figures and ticks stand where the needles point.
#pragma once

#include "frame/elements.hpp"

namespace gaw_scales {

// G-load about (89,97): -6 g straight down (about 179 deg), 0 to the left
// (269 deg), +10 g 62 deg past the top.
inline constexpr PIXPOINT g_centre{89, 97};
inline constexpr frame::NeedlePoint g_load[] = {{90, 153, -6}, {35, 98, 0}, {139, 70, 10}};

// Angle of attack about (209,142), percent of full scale: 0 at about
// 195 deg, 100 at about 344 deg.
inline constexpr PIXPOINT aoa_centre{209, 142};
inline constexpr frame::NeedlePoint angle_of_attack[] = {{195, 194, 0}, {194, 89, 100}};

// The wind rose about (90,239): one full turn, 0 one pixel right of
// straight up, 360 straight up.
inline constexpr PIXPOINT wind_centre{90, 239};
inline constexpr frame::NeedlePoint wind[] = {{91, 185, 0}, {90, 185, 360}};

}  // namespace gaw_scales

// The altimeter's two full-turn needle tables, shared by the gauge and the
// art that draws the dial, so digits stand where the pointer marks point.
#pragma once

#include "frame/elements.hpp"

namespace altimeter_scales {

inline constexpr PIXPOINT centre{171, 171};
// Chevron: straight up at 0, one pixel short of it at 999 ft.
inline constexpr frame::NeedlePoint chevron[] = {{171, 59, 0}, {170, 59, 999}};
// Triangle: half a degree left of straight up at 0, one pixel further at
// 9999 ft.
inline constexpr frame::NeedlePoint triangle[] = {{170, 59, 0}, {169, 59, 9999}};

}  // namespace altimeter_scales

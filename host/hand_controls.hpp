// What a hand does with the panel's controls, decided once in the host for
// every viewer: each hot spot's name, how fast a held knob steps, and what a
// mouse wheel notch over a knob does.
//
// Sections: hot-spot names; the held knob; the wheel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/module.hpp"

namespace host {

// ---- Hot-spot names ------------------------------------------------------------
// One row per hot spot of a module's mouse list, in the list's order (the
// parent, tooltip and end entries do not count): the control and, for a
// control with several spots, which part of it ("Heading knob", "decrease").
// The name shown is "control, part", or the control alone. The halves of one
// knob or trim switch share their control; a wheel turns that control.
struct HotSpotName {
    std::string_view control;
    std::string_view part;  // "" when the spot is the whole control
};

// The rows of a module by its module name; empty for a module without a
// table (its hot spots go by the gauge's tooltip alone).
std::span<const HotSpotName> hot_spot_names(std::string_view module);
// The name of the module's hot spot `index` (0 for its first), or "" when
// the table has none.
std::string hot_spot_name(std::string_view module, std::size_t index);

// ---- The held knob -----------------------------------------------------------------
// A knob half or trim switch held down steps on: the press is the first
// step; then 1 step per 100 ms for the first half second, then faster, the
// rate growing evenly over a second to 10 steps per 100 ms, and on at that
// rate (90 degrees of heading in 1.8 s instead of 9 s at the slow rate).
//
// held_steps(t): the repeat calls due once the button has been held t ms
// since the press, the press not counted (0 below 100 ms, 5 at 500 ms, 60
// at 1500 ms, then 100 a second more). A viewer holding a knob calls it at
// each tick of its own (the page's timer, the panel thread's frame) and
// sends held_steps(now) - held_steps(before) repeats, so the count does
// not depend on the tick. t not finite or below 0 gives 0; a hold is
// counted up to an hour.
struct HoldRule {
    static constexpr double slow_interval_ms = 100;  // one step each, at first
    static constexpr double slow_ms = 500;           // how long the slow rate lasts
    static constexpr double ramp_ms = 1000;          // from the slow rate to the fast one
    static constexpr double fast_steps_per_100ms = 10;
    static constexpr double longest_hold_ms = 3600e3;
};
std::int64_t held_steps(double held_ms);

// ---- The wheel ---------------------------------------------------------------------
// A wheel notch over either half of a knob or trim switch (a hot spot that
// steps while held: a press, then repeats) is one press of the half that
// turns it that way: away from the user (up, +1) the half whose cursor is
// the up arrow, towards the user (down, -1) the down arrow's. Over any other
// hot spot a wheel does nothing. Returns the hot spot to press (its index,
// as hot_spot_names counts), or nothing.
std::optional<std::size_t> wheel_hot_spot(const Module& module, std::size_t hot_spot, int direction);
// The module's hot spots (MOUSE_RECT_CHILD entries) in list order.
std::vector<const MOUSERECT*> hot_spots(const Module& module);

}  // namespace host

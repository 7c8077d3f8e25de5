/*
 * Names the hot spots of four known modules from fixed tables, turns how long a knob has been held
 * into a count of repeat steps, and maps a wheel notch over a stepping hot spot to the hot spot
 * that turns the same control the wheel's way. Each table is indexed in the order of the module's
 * MOUSE_RECT_CHILD entries, the order hot_spots returns. wheel_hot_spot depends on both counts
 * agreeing: it looks a spot up in both lists by the same index. held_steps is a pure function of
 * the hold time, so a caller gets the same total whatever its tick.
 */
#include "host/hand_controls.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace host {
namespace {

// ---- Hot-spot names, per module, in the order of its mouse list ----------------

// Corvane_Autopilot's 22 hot spots.
constexpr HotSpotName autopilot[] = {
    {"FD, flight director", ""},
    {"MCH, Mach hold", ""},
    {"Speed knob", "decrease"},
    {"Speed knob", "increase"},
    {"IAS, airspeed hold", ""},
    {"ALT, altitude mode", ""},
    {"Altitude knob", "decrease"},
    {"Altitude knob", "increase"},
    {"Vertical speed knob", "decrease"},
    {"Vertical speed knob", "increase"},
    {"AP, autopilot", ""},
    {"Heading knob", "decrease"},
    {"Heading knob", "increase"},
    {"HDG, heading mode", ""},
    {"Course knob", "decrease"},
    {"Course knob", "increase"},
    {"NAV, navigation mode", ""},
    {"APR, approach mode", ""},
    {"B/C, back course", ""},
    {"LVL, wing leveller", ""},
    {"Y/D, yaw damper", ""},
    {"Autopilot OFF", ""},
};
// Names are matched to hot spots by position only, so a row added or dropped would misname every
// later spot; the assertion turns that into a build error.
static_assert(std::size(autopilot) == 22, "one name per hot spot of the autopilot's table");

// Corvane_ThrottlePanel's 18 hot spots.
constexpr HotSpotName throttle_panel[] = {
    {"Parking brake", ""},
    {"Spoiler lever", ""},
    {"Throttle 1", ""},
    {"Throttle 2", ""},
    {"Throttles 1 and 2", ""},
    {"Flaps", "0"},
    {"Gear lever", ""},
    {"Water rudder", ""},
    {"Flaps", "10"},
    {"Flaps", "20"},
    {"Flaps", "30"},
    {"Flaps", "40"},
    {"Rudder trim", "left"},
    {"Rudder trim", "right"},
    {"Aileron trim", "left"},
    {"Aileron trim", "right"},
    {"Elevator trim", "nose up"},
    {"Elevator trim", "nose down"},
};
static_assert(std::size(throttle_panel) == 18, "one name per hot spot of the throttle panel's table");

// Tq3_HSI's one hot spot.
constexpr HotSpotName hsi[] = {{"VOR 1 source, NAV or GPS", ""}};

// corvane_utils's 6 hot spots.
constexpr HotSpotName utilities[] = {
    {"VOR 1 input, NAV or GPS", ""}, {"BARO SET, altimeter to the field's QNH", ""},
    {"RADIO ALT, on or off", ""},    {"BRAKE HELP, on or off", ""},
    {"ANNUN. TEST, lamp test", ""},  {"CALL OUT, on or off", ""},
};
static_assert(std::size(utilities) == 6, "one name per hot spot of the utilities' table");

// Pairs a module name with its table. The lookup compares names exactly and with case, so
// "corvane_utils" matches only in lower case.
struct ModuleNames {
    std::string_view module;
    std::span<const HotSpotName> names;
};
constexpr ModuleNames modules[] = {
    {"Corvane_Autopilot", autopilot},
    {"Corvane_ThrottlePanel", throttle_panel},
    {"Tq3_HSI", hsi},
    {"corvane_utils", utilities},
};

}  // namespace

// A linear scan of four rows. An unknown module gets an empty span, so hot_spot_name gives "" and
// wheel_hot_spot gives nothing for it.
std::span<const HotSpotName> hot_spot_names(std::string_view module) {
    for (const ModuleNames& row : modules)
        if (row.module == module) return row.names;
    return {};
}

std::string hot_spot_name(std::string_view module, std::size_t index) {
    const auto names = hot_spot_names(module);
    // Covers both an index past the table and a module with no table at all.
    if (index >= names.size()) return {};
    const HotSpotName& row = names[index];
    // Autopilot index 11 gives "Heading knob, decrease", and index 0 gives "FD, flight director".
    return row.part.empty() ? std::string(row.control) : std::string(row.control) + ", " + std::string(row.part);
}

// ---- The held knob ---------------------------------------------------------------
// Steps due by t: the rate, in steps per ms, is 1/100 until slow_ms, then
// grows linearly to fast/100 over ramp_ms, then stays; the count is its
// integral, rounded down.
std::int64_t held_steps(double held_ms) {
    using R = HoldRule;
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // returns 0.
    if (!(held_ms > 0)) return 0;  // NaN and negative too
    // Capping at an hour bounds the result: at the cap it is 60 + 3598500 x 0.1 = 359910 steps.
    const double t = std::min(held_ms, R::longest_hold_ms);
    // With the rule's values these are 0.01 and 0.1 steps per ms.
    const double slow_rate = 1 / R::slow_interval_ms, fast_rate = R::fast_steps_per_100ms / 100;
    double steps = std::min(t, R::slow_ms) * slow_rate;
    if (t > R::slow_ms) {
        const double ramp = std::min(t - R::slow_ms, R::ramp_ms);
        // The integral of a rate that rises linearly across the ramp. At t = 1000 the ramp so far
        // is 500, giving 5 + 0.09 x 250000 / 2000 = 16.25, plus the slow part's 5, so floor 21. At
        // t = 1500 it gives 10 + 45 + 5 = 60.
        steps += ramp * slow_rate + (fast_rate - slow_rate) * ramp * ramp / (2 * R::ramp_ms);
    }
    // After the ramp, the fast rate adds 0.1 per ms, so 2500 ms gives 60 + 100 = 160.
    if (t > R::slow_ms + R::ramp_ms) steps += (t - R::slow_ms - R::ramp_ms) * fast_rate;
    // The small nudge lets a count that is whole in exact arithmetic, but computed a hair below
    // it, round down to that whole number and not one less.
    return static_cast<std::int64_t>(std::floor(steps + 1e-9));
}

// ---- The wheel ---------------------------------------------------------------------

std::vector<const MOUSERECT*> hot_spots(const Module& module) {
    // Skipping the parent, tooltip and end entries keeps these indices the same as the names
    // table's and the counter in describe.
    std::vector<const MOUSERECT*> spots;
    for (const MOUSERECT* entry : module.mouse())
        if (entry->rect_type == MOUSE_RECT_CHILD) spots.push_back(entry);
    return spots;
}

std::optional<std::size_t> wheel_hot_spot(const Module& module, std::size_t hot_spot, int direction) {
    const auto spots = hot_spots(module);
    const auto names = hot_spot_names(module.name());
    // A zero direction, or an index past either list, gives nothing. A module without a table
    // never turns anything by wheel.
    if (direction == 0 || hot_spot >= spots.size() || hot_spot >= names.size()) return std::nullopt;
    // A spot that repeats while held and shows an up or down arrow is taken as one half of a knob
    // or trim switch.
    auto steps = [](const MOUSERECT& spot) {
        return (spot.mouse_flags & MOUSE_DOWN_REPEAT) &&
               (spot.cursor == CURSOR_UPARROW || spot.cursor == CURSOR_DOWNARROW);
    };
    // The spot under the wheel must itself step, so a wheel over a plain button such as "AP" does
    // nothing.
    if (!steps(*spots[hot_spot])) return std::nullopt;
    const int32_t wanted = direction > 0 ? CURSOR_UPARROW : CURSOR_DOWNARROW;
    // Searches every stepping half of the same control for the cursor the wheel wants. The first
    // one in list order is returned, which may be the spot under the wheel itself.
    for (std::size_t i = 0; i < spots.size() && i < names.size(); ++i)
        if (names[i].control == names[hot_spot].control && steps(*spots[i]) && spots[i]->cursor == wanted) return i;
    return std::nullopt;
}

}  // namespace host

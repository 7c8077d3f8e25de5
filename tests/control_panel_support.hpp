// Helpers of the control-panel tests: the built modules' folder, key events
// as comparable pairs, hot-spot records as comparable rows, and reads of
// element flags.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/panel_host.hpp"

namespace control_test {

inline const std::string gauges_dir = CORVANE_GAUGES_DIR;

using Event = std::pair<uint32_t, int32_t>;  // id, value
using Events = std::vector<Event>;

inline Events take(host::PanelHost& host, host::LoadedModule& module) {
    Events events;
    for (const host::KeyEvent& event : host.take_events(module)) events.emplace_back(event.id, event.value);
    return events;
}

// One hot spot as the mouse list declares it.
struct Spot {
    int32_t x, y, width, height;
    int32_t cursor;
    uint32_t flags;
    bool operator==(const Spot&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Spot& s) {
    return out << "{" << s.x << ", " << s.y << ", " << s.width << ", " << s.height << ", cursor " << s.cursor
               << std::hex << ", flags 0x" << s.flags << std::dec << "}";
}

// The hot spots between the parent (and tooltip) and the end of the parent,
// and the whole list's entry kinds in order.
inline std::vector<Spot> hot_spots(const host::LoadedModule& module) {
    std::vector<Spot> spots;
    for (const MOUSERECT* entry : module.module->mouse())
        if (entry->rect_type == MOUSE_RECT_CHILD)
            spots.push_back(
                {entry->box.x, entry->box.y, entry->box.width, entry->box.height, entry->cursor, entry->mouse_flags});
    return spots;
}
inline std::vector<int32_t> entry_kinds(const host::LoadedModule& module) {
    std::vector<int32_t> kinds;
    for (const MOUSERECT* entry : module.module->mouse()) kinds.push_back(entry->rect_type);
    return kinds;
}

inline uint32_t image_flags(const host::LoadedModule& module, size_t element) {
    return module.module->elements()[element]->image_flags;
}
inline bool is_hidden(const host::LoadedModule& module, size_t element) {
    return (image_flags(module, element) & IMAGE_FLAG_HIDDEN) != 0;
}
inline bool is_lit(const host::LoadedModule& module, size_t element) {
    return (image_flags(module, element) & IMAGE_FLAG_LIT) != 0;
}

}  // namespace control_test

// Panel layouts: any bytes end in a layout (window 0, or every window) or a
// LayoutError, and every layout read has values the renderer can use.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/panel_layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        host::PanelLayout layout =
            host::parse_panel_layout(std::string(reinterpret_cast<const char*>(data), size), "fuzz.cfg");
        if (layout.width < 1 || layout.width > host::max_panel_side || layout.height < 1 ||
            layout.height > host::max_panel_side)
            std::abort();
        for (const auto& placement : layout.gauges)
            if (!std::isfinite(placement.x) || !std::isfinite(placement.y) || (placement.width && *placement.width < 1))
                std::abort();
    } catch (const host::LayoutError&) {
    }
    // Every window of a layout read whole holds to the same bounds.
    try {
        for (const host::PanelLayout& window :
             host::parse_panel_windows(std::string(reinterpret_cast<const char*>(data), size), "fuzz.cfg")) {
            if (window.width < 1 || window.width > host::max_panel_side || window.height < 1 ||
                window.height > host::max_panel_side || window.title.empty())
                std::abort();
            for (const auto& placement : window.gauges)
                if (!std::isfinite(placement.x) || !std::isfinite(placement.y) ||
                    (placement.width && *placement.width < 1))
                    std::abort();
        }
    } catch (const host::LayoutError&) {
    }
    return 0;
}

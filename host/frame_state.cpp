#include "host/frame_state.hpp"

#include <cmath>
#include <limits>

#include "host/panel_host.hpp"

namespace host {

namespace {
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// A value as a float: beyond a float's range it is an infinity (an element
// that far is not drawn), NaN stays NaN; never a conversion out of range.
float to_float(double value) {
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}
}  // namespace

// The host's rules, once: what each kind's evaluation means for drawing.
void capture_module_frame(const LoadedModule& loaded, std::vector<ElementFrame>& out) {
    const auto& chain = loaded.module->elements();
    out.resize(chain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
        const ELEMENT_HEADER& element = *chain[i];
        const ElementState& state = loaded.states[i];
        ElementFrame& frame = out[i];
        frame.flags = static_cast<std::uint8_t>(((element.image_flags & IMAGE_FLAG_HIDDEN) ? element_hidden : 0) |
                                                ((element.image_flags & IMAGE_FLAG_LIT) ? element_lit : 0));
        frame.values = {};
        frame.bitmap = 0;
        frame.text.clear();
        switch (element.element_type) {
        case ELEMENT_TYPE_NEEDLE:
            frame.values[0] = to_float(state.angle);
            break;
        case ELEMENT_TYPE_STRING: {
            const auto& buffer = loaded.texts[i];
            frame.text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
            break;
        }
        case ELEMENT_TYPE_SLIDER:
            frame.values[0] = to_float(state.offset_x);
            frame.values[1] = to_float(state.offset_y);
            break;
        case ELEMENT_TYPE_ICON:
            if (state.bitmap) {
                frame.flags |= element_shows_bitmap;
                frame.bitmap = *state.bitmap;
            }
            break;
        case ELEMENT_TYPE_MOVING_IMAGE:
            frame.values[0] = to_float(state.offset_y);
            break;
        case ELEMENT_TYPE_SPRITE: {
            // Shifted by value x scale, turned by rotation x rotation scale
            // (counterclockwise), modulo a full turn; what is not a finite
            // number counts as 0.
            const auto& sprite = reinterpret_cast<const ELEMENT_SPRITE&>(element);
            frame.values[0] = to_float(sprite.scale_x == 0 ? 0 : finite_or_zero(state.x * sprite.scale_x));
            frame.values[1] = to_float(sprite.scale_y == 0 ? 0 : finite_or_zero(state.y * sprite.scale_y));
            frame.values[2] = to_float(std::fmod(finite_or_zero(state.rotation * sprite.scale_rotation), 360.0));
            break;
        }
        default:
            break;  // a static image draws its bitmap at its place
        }
    }
}

void capture_frame(const PanelHost& host, FrameState& out) {
    const auto& modules = host.modules();
    out.modules.resize(modules.size());
    for (size_t m = 0; m < modules.size(); ++m) capture_module_frame(*modules[m], out.modules[m]);
}

FrameState capture_frame(const PanelHost& host) {
    FrameState state;
    capture_frame(host, state);
    return state;
}

}  // namespace host

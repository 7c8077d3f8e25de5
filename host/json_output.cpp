/*
 * Builds the JSON the host prints: a module's declared chain and mouse list, one module's last
 * evaluation with its events and named variables, and a list of sound events. Non-finite doubles
 * become strings through number, ids and flags become hex strings, and Windows-1252 text becomes
 * UTF-8 as it enters. json_line then writes any of these as one compact line. Hot-spot names come
 * from the host's tables, counted over hot-spot entries only, as hand_controls counts them.
 */
#include "host/json_output.hpp"

#include <cmath>
#include <cstdio>

#include "host/geometry.hpp"
#include "host/hand_controls.hpp"
#include "host/text.hpp"

namespace host {

using json = Json;

// JSON has no NaN or infinity, so these turn into the strings "nan", "inf" and "-inf". Every
// finite value stays a number.
json number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

// The id is printed as unsigned, so -1 gives "0xffffffffffffffff": 18 characters plus the
// terminator fit in 24.
std::string hex_id(int64_t id) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

namespace {
// The low byte is red, so 0x0000FF gives "#FF0000". Masking keeps each field to two digits, which
// fit the 8-byte buffer with its terminator.
std::string colour_text(uint32_t bgr) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    return text;
}

json describe_element(const ELEMENT_HEADER& element, size_t index) {
    // A string element is given a null resource; every other kind gets its id in hex.
    json out = {
        {"i", index},
        {"kind", kind_name(element.element_type)},
        {"resource", element.element_type == ELEMENT_TYPE_STRING ? json(nullptr) : json(hex_id(element.resource_id))},
        {"pos", {element.position.x, element.position.y}},
        {"pivot", {element.pivot.x, element.pivot.y}}};
    switch (element.element_type) {
    case ELEMENT_TYPE_NEEDLE: {
        const auto& needle = reinterpret_cast<const ELEMENT_NEEDLE&>(element);
        json table = json::array();
        // Each row is [x, y, value], and only the value goes through number. A count of 0 or less
        // leaves the table empty.
        for (int32_t i = 0; i < needle.nonlinearity_count; ++i)
            table.push_back(
                {needle.nonlinearity[i].point.x, needle.nonlinearity[i].point.y, number(needle.nonlinearity[i].value)});
        out["table"] = table;
        break;
    }
    case ELEMENT_TYPE_STRING: {
        const auto& string = reinterpret_cast<const ELEMENT_STRING&>(element);
        out["box"] = {string.box.width, string.box.height};
        out["color"] = colour_text(string.text_color);
        // strnlen bounds the name by its array, so a face name that fills the array without a
        // terminator is still read safely.
        out["font"] = std::string(string.font_face, strnlen(string.font_face, sizeof string.font_face));
        out["weight"] = string.font_weight;
        break;
    }
    case ELEMENT_TYPE_ICON: {
        const auto& icon = reinterpret_cast<const ELEMENT_ICON&>(element);
        out["states"] = icon.picture_count;
        out["token"] = icon.source.id;
        break;
    }
    case ELEMENT_TYPE_SLIDER: {
        const auto& slider = reinterpret_cast<const ELEMENT_SLIDER&>(element);
        out["scale"] = {number(slider.scale_x), number(slider.scale_y)};
        out["tokens"] = {slider.source_x.id, slider.source_y.id};
        break;
    }
    case ELEMENT_TYPE_MOVING_IMAGE: {
        const auto& moving = reinterpret_cast<const ELEMENT_MOVING_IMAGE&>(element);
        out["range_y"] = {number(moving.y_first), number(moving.y_second)};
        break;
    }
    case ELEMENT_TYPE_SPRITE: {
        const auto& sprite = reinterpret_cast<const ELEMENT_SPRITE&>(element);
        out["scale"] = {number(sprite.scale_x), number(sprite.scale_y), number(sprite.scale_rotation)};
        break;
    }
    default:
        break;
    }
    return out;
}

json describe_mouse_entry(const MOUSERECT& entry, const std::string& hot_spot_name) {
    switch (entry.rect_type) {
    case MOUSE_RECT_PARENT:
        return {{"kind", "parent"}};
    case MOUSE_RECT_TOOLTIP:
        // A null tooltip pointer gives an empty text instead of a conversion.
        return {{"kind", "tooltip"}, {"text", entry.action.tooltip ? windows1252_to_utf8(entry.action.tooltip) : ""}};
    case MOUSE_RECT_CHILD:
        return {{"kind", "hotspot"},
                {"box", {entry.box.x, entry.box.y, entry.box.width, entry.box.height}},
                {"cursor", entry.cursor},
                {"flags", hex_id(entry.mouse_flags)},
                {"name", hot_spot_name.empty() ? json(nullptr) : json(hot_spot_name)}};
    case MOUSE_RECT_END_PARENT:
        return {{"kind", "end_parent"}};
    default:
        // Every rect type not named above is reported as "end".
        return {{"kind", "end"}};
    }
}
}  // namespace

json describe(const Module& module, const std::vector<int32_t>& refreshed_tokens) {
    const GAUGEHDR& header = module.header();
    json elements = json::array(), mouse = json::array();
    for (size_t i = 0; i < module.elements().size(); ++i)
        elements.push_back(describe_element(*module.elements()[i], i));
    // The counter advances only on hot-spot entries, so the n-th hot spot gets the n-th row of the
    // table.
    size_t hot_spot = 0;  // the hot spots' names come from the host's table (host/hand_controls.hpp)
    for (const MOUSERECT* entry : module.mouse())
        mouse.push_back(describe_mouse_entry(
            *entry, entry->rect_type == MOUSE_RECT_CHILD ? hot_spot_name(module.name(), hot_spot++) : std::string()));
    // A gauge without a tooltip is shown as null and not as an empty string.
    const char* tooltip = module.tooltip();
    const Module::Area& area = module.drawing_area();
    return json{{"module", escape_invalid_utf8(module.name())},
                {"gauge", escape_invalid_utf8(header.gauge_name)},
                {"version", header.gauge_header_version},
                {"size_mm", header.size_x_mm},
                {"size", {module.width(), module.height()}},
                {"area", {area.left, area.top, area.right, area.bottom}},
                {"tooltip", tooltip ? json(windows1252_to_utf8(tooltip)) : json(nullptr)},
                {"tokens", refreshed_tokens},
                {"elements", elements},
                {"mouse", mouse}};
}

// An indent of -1 gives a single line with no newlines. Passing false for ASCII escaping keeps
// UTF-8 characters as they are.
std::string json_line(const Json& value) {
    // Every text is made valid UTF-8 where it enters; the replacement here
    // only keeps a stray byte from ever stopping the output.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reports what the module's last evaluation left for each element, next to the events taken from
// the host, the named variables and the sound state.
json dump(PanelHost& host, LoadedModule& loaded) {
    json elements = json::array();
    const auto& chain = loaded.module->elements();
    for (size_t i = 0; i < chain.size(); ++i) {
        const ELEMENT_HEADER& element = *chain[i];
        const ElementState& state = loaded.states[i];
        json out = {{"i", i},
                    {"kind", kind_name(element.element_type)},
                    {"hidden", (element.image_flags & IMAGE_FLAG_HIDDEN) != 0},
                    {"lit", (element.image_flags & IMAGE_FLAG_LIT) != 0}};
        switch (element.element_type) {
        case ELEMENT_TYPE_NEEDLE:
            out["value"] = number(state.value);
            out["angle"] = number(state.angle);
            break;
        case ELEMENT_TYPE_STRING:
            // A string element's text is converted from Windows-1252 so that the output is valid
            // UTF-8.
            out["text"] = windows1252_to_utf8(loaded.text(i));
            break;
        case ELEMENT_TYPE_ICON:
            out["state"] = state.state;
            // The bitmap is null when the icon's state selects none.
            out["bitmap"] = state.bitmap ? json(hex_id(*state.bitmap)) : json(nullptr);
            break;
        case ELEMENT_TYPE_SLIDER:
            out["x"] = number(state.x);
            out["y"] = number(state.y);
            out["offset"] = {number(state.offset_x), number(state.offset_y)};
            break;
        case ELEMENT_TYPE_MOVING_IMAGE:
            out["x"] = number(state.x);
            out["y"] = number(state.y);
            out["offset"] = number(state.offset_y);
            break;
        case ELEMENT_TYPE_SPRITE:
            out["x"] = number(state.x);
            out["y"] = number(state.y);
            out["rotation"] = number(state.rotation);
            break;
        default:
            break;
        }
        elements.push_back(out);
    }
    json events = json::array();
    uint64_t dropped = loaded.events_dropped;
    // Each event's id is written in hex, the same way as resource ids.
    for (const KeyEvent& event : host.take_events(loaded))
        events.push_back({{"id", hex_id(event.id)}, {"value", event.value}});
    json vars = json::object();
    // Variable names are made valid UTF-8 before becoming object keys; their values are written as
    // they are.
    for (const auto& [name, value] : host.named_variables()) vars[escape_invalid_utf8(name)] = value;
    json out{{"module", escape_invalid_utf8(loaded.name())},
             {"elements", elements},
             {"events", events},
             {"events_dropped", dropped},
             {"vars", vars},
             {"sound", {{"loaded", host.sound_loaded(loaded)}, {"terminate_calls", loaded.terminate_calls}}}};
    // With a source attached: the events it did not know, so none is lost unseen.
    if (const Source* source = host.source()) out["source"] = {{"unknown_events", source->unknown_events()}};
    return out;
}

// Each sound is written as its name and its start, with a non-finite start turned into a string.
json sound_events(const std::vector<SoundEvent>& events) {
    json out = json::array();
    for (const SoundEvent& event : events)
        out.push_back({{"name", sound_name(event.sound)}, {"start", number(event.start)}});
    return out;
}

}  // namespace host

// Sections: targets and queries; who may ask; input messages; error texts.
#include "server/requests.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>

namespace corvane::server {

using nlohmann::json;

namespace {

// Lowers ASCII letters one byte at a time; the cast to unsigned char keeps bytes of 0x80 and above
// valid input to std::tolower, and UTF-8 bytes pass through unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The whole view must parse as one int: "2" gives 2, while "", "2a" (ptr stops short) and a value
// past int's range (ec set) give nothing. std::from_chars accepts a leading '-', so "-1" yields -1
// and callers do their own range checks.
std::optional<int> small_number(std::string_view digits) {
    int value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Accepts any JSON number, integer or not, in [0, limit) and floors it: 12.7 within a width of 800
// gives 12, while 800 or -0.5 give nothing.
std::optional<int> pixel(const json& value, int limit) {
    if (!value.is_number()) return std::nullopt;
    const double v = value.get<double>();
    // NaN, infinities and huge values never reach an integer conversion.
    if (!std::isfinite(v) || v < 0 || v >= limit) return std::nullopt;
    return static_cast<int>(std::floor(v));
}

// A panel pixel inside the window from a message's "x" and "y"; nothing when either is missing or outside.
std::optional<std::pair<int, int>> panel_pixel(const json& body, const WindowInfo& window) {
    // Each key is checked with contains before it is indexed, because indexing a const
    // nlohmann::json with a missing key is undefined.
    auto x = body.contains("x") ? pixel(body["x"], window.width) : std::nullopt;
    auto y = body.contains("y") ? pixel(body["y"], window.height) : std::nullopt;
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
}

// Only a JSON integer counts, so 1.0 names no window. The sign is checked before the size_t cast
// so that -1 cannot wrap to a huge index.
std::optional<int> window_index(const json& value, std::size_t count) {
    if (!value.is_number_integer()) return std::nullopt;
    const auto v = value.get<std::int64_t>();
    if (v < 0 || static_cast<std::size_t>(v) >= count) return std::nullopt;
    return static_cast<int>(v);
}

// True for 1 to max_length bytes, all ASCII letters, digits, '_', '-' or '.'; an empty word is
// refused.
bool plain_word(const std::string& text, std::size_t max_length) {
    if (text.empty() || text.size() > max_length) return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

// The value of the part "NAME=VALUE" of a list of such parts between
// separators ("a=1&b=2", a cookie field's "a=1; b=2"; spaces before a part are
// skipped); nothing when no part has that name.
std::optional<std::string> named_value(std::string_view list, char separator, std::string_view name) {
    // The loop runs while start <= size, so a last, empty part is still visited; npos from find is
    // clamped to the size. With "a=1&b=2" and name "b", the first part "a=1" fails, start moves to
    // 4, and "b=2" yields "2". Name "a" never matches "ab=1", because the byte after the name must
    // be '='.
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto end = std::min(list.find(separator, start), list.size());
        auto part = list.substr(start, end - start);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
            return std::string(part.substr(name.size() + 1));
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// ---- targets and queries --------------------------------------------------------

Target split_target(std::string_view target) {
    // Splits at the first '?' only; any later '?' stays in the query.
    const auto q = target.find('?');
    if (q == std::string_view::npos) return {std::string(target), {}};
    return {std::string(target.substr(0, q)), std::string(target.substr(q + 1))};
}

std::optional<std::string> query_value(std::string_view query, std::string_view name) {
    return named_value(query, '&', name);
}

// A "/window/N" path (the prefix is 8 bytes) takes precedence over a "window" query parameter;
// with neither, the window is 0. "/window/" or "/window/1/x" give -1, and so does any index at or
// past count, including 0 when count is 0.
int window_of(const Target& target, std::size_t count) {
    int window = 0;
    if (target.path.rfind("/window/", 0) == 0) {
        auto w = small_number(std::string_view(target.path).substr(8));
        if (!w) return -1;
        window = *w;
    } else if (auto value = query_value(target.query, "window")) {
        auto w = small_number(*value);
        if (!w) return -1;
        window = *w;
    }
    return window >= 0 && static_cast<std::size_t>(window) < count ? window : -1;
}

// ---- who may ask ----------------------------------------------------------------------

std::optional<std::string> host_refusal(std::string_view host, const ServerNames& names) {
    // The last colon splits off a port only when no ']' follows it. "[::1]" is therefore a whole
    // name with port 80, while "[::1]:8080" gives the name "[::1]" and port 8080. The name is
    // lowered before the lookup, so names.hosts must already be lower case.
    if (host.empty()) return std::string("a request needs a Host field naming this server");
    // "name", "name:port", "[v6]" or "[v6]:port"; without a port, the port is 80.
    std::string_view name = host, port;
    const auto colon = host.rfind(':');
    if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
    }
    const auto number = port.empty() ? std::optional<int>(80) : small_number(port);
    const std::string wanted = lower(name);
    const bool known = std::find(names.hosts.begin(), names.hosts.end(), wanted) != names.hosts.end();
    if (!known || !number || *number != names.port)
        return "the Host " + excerpt(host) + " is not this server; open the panel at one of its own addresses";
    return std::nullopt;
}

bool own_origin(std::string_view origin, std::string_view host) {
    constexpr std::string_view scheme = "http://";
    return origin.size() == scheme.size() + host.size() && lower(origin.substr(0, scheme.size())) == scheme &&
           lower(origin.substr(scheme.size())) == lower(host);
}

// Keeps the text before the first ';', trims spaces and tabs, and compares it in lower case, so
// "Application/JSON ; charset=utf-8" counts as JSON.
bool json_content_type(std::string_view content_type) {
    auto type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    return lower(type) == "application/json";
}

// The first source present wins, in the order query, header, cookie. A query "code=" returns an
// empty code rather than falling through; an empty header field is skipped.
std::string code_of(const Target& target, std::string_view code_field, std::string_view cookie_field) {
    if (auto value = query_value(target.query, "code")) return *value;
    if (!code_field.empty()) return std::string(code_field);
    return named_value(cookie_field, ';', code_cookie).value_or("");  // "a=1; corvane_code=CODE; b=2"
}

// The loop always runs over expected's length and XORs in 0 past the end of given, so the time
// depends only on expected. A size mismatch presets the difference to 1. An empty expected code
// never matches anything.
bool same_code(std::string_view given, std::string_view expected) {
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    return difference == 0 && !expected.empty();
}

bool valid_code(std::string_view code) {
    return code.size() >= 4 && code.size() <= 64 && std::all_of(code.begin(), code.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
           });
}

// ---- input messages ---------------------------------------------------------------------

Parsed parse_mouse(const json& body, const std::vector<WindowInfo>& windows, int default_window) {
    // The checks run in this order: window, pixel, action, then the amount; the first failure
    // becomes the error text. Without "window", default_window must be a valid index, because it
    // is used unchecked.
    if (!body.is_object()) return std::string("a mouse action is a JSON object");
    int window = default_window;
    if (body.contains("window")) {
        auto w = window_index(body["window"], windows.size());
        if (!w) return std::string("\"window\" names no window");
        window = *w;
    }
    const auto at = panel_pixel(body, windows[static_cast<std::size_t>(window)]);
    if (!at) return std::string("\"x\" and \"y\" must be panel pixels inside the window");
    if (!body.contains("action") || !body["action"].is_string())
        return std::string("\"action\" must be press, repeat, release, drag or wheel");
    auto action = mouse_action_from(body["action"].get<std::string>());
    if (!action) return std::string("\"action\" must be press, repeat, release, drag or wheel");
    Input input;
    input.kind = Input::Kind::mouse;
    input.mouse = {window, at->first, at->second, *action};
    // held_ms is read only on a repeat and ignored on other actions. since_ms defaults to 0, so
    // {"held_ms": 450} counts from the start of the hold; held 450 with since 300 asks for the
    // steps between those times. The negated comparisons refuse anything that fails them,
    // including a non-number.
    if (*action == MouseAction::repeat && body.contains("held_ms")) {
        // A held knob: how long it has been held now and at the viewer's last
        // repeat; the panel makes the steps the host's rule puts between them.
        const auto& held = body["held_ms"];
        const json since = body.contains("since_ms") ? body["since_ms"] : json(0);
        if (!held.is_number() || !since.is_number() || !(since.get<double>() >= 0) ||
            !(held.get<double>() >= since.get<double>()) || !(held.get<double>() <= longest_hold_ms))
            return std::string("\"held_ms\" and \"since_ms\" must be 0 <= since_ms <= held_ms <= 3600000");
        input.amount.held_ms = held.get<double>();
        input.amount.since_ms = since.get<double>();
    }
    // A wheel needs a nonzero whole notches within ±20: -3 turns three notches toward the user,
    // while 0, 21 or 2.5 are refused.
    if (*action == MouseAction::wheel) {
        const json notches = body.contains("notches") ? body["notches"] : json();
        const auto bound = std::to_string(max_wheel_notches);
        if (!notches.is_number_integer() || notches.get<std::int64_t>() == 0 ||
            std::abs(notches.get<std::int64_t>()) > max_wheel_notches)
            return "\"notches\" must be a whole number from -" + bound + " to " + bound + ", not 0";
        input.amount.notches = static_cast<int>(notches.get<std::int64_t>());
    }
    return std::vector<Input>{input};
}

namespace {

// The control commands, one row each: its field's name and how its value is
// read into an input (false: out of bounds). A control object holds any of
// them; each is one input, queued in this table's order whatever the object's
// order, so a restart starts the scenario chosen beside it.
struct ControlField {
    // The key in the control object that selects this row.
    const char* name;
    // Fills its own field of the control when the value is in bounds; on false nothing is queued.
    bool (*read)(const json& value, ControlInput& control);
};

// A brightness setting, 0 to 1 (displays, panel_lighting).
template <std::optional<double> ControlInput::*field>
bool read_brightness(const json& value, ControlInput& control) {
    // Written as a negation, so that any value failing the comparisons is refused.
    if (!value.is_number() || !(value.get<double>() >= 0 && value.get<double>() <= 1)) return false;
    control.*field = value.get<double>();
    return true;
}

// A field that is true or false (pause, record).
template <std::optional<bool> ControlInput::*field>
bool read_boolean(const json& value, ControlInput& control) {
    if (!value.is_boolean()) return false;
    control.*field = value.get<bool>();
    return true;
}

// This table's order is the queue order: scenario precedes restart, so
// {"restart":true,"scenario":"x"} queues the scenario first.
constexpr ControlField control_fields[] = {
    {"scenario",
     [](const json& v, ControlInput& c) {
         if (!v.is_string() || !plain_word(v.get<std::string>(), 64)) return false;
         c.scenario = v.get<std::string>();
         return true;
     }},
    {"displays", read_brightness<&ControlInput::displays>},
    {"panel_lighting", read_brightness<&ControlInput::panel_lighting>},
    // A systems switch by name (battery, fuel1, ...); the panel knows the names.
    {"systems",
     [](const json& v, ControlInput& c) {
         if (!v.is_string() || !plain_word(v.get<std::string>(), 16)) return false;
         c.systems = v.get<std::string>();
         return true;
     }},
    {"lighting",
     [](const json& v, ControlInput& c) {
         // Comparing a json to a string is false for non-strings, so only the exact strings pass.
         if (v != "day" && v != "night") return false;
         c.lighting = v.get<std::string>();
         return true;
     }},
    {"pause", read_boolean<&ControlInput::paused>},
    {"restart",
     [](const json& v, ControlInput& c) {
         // Only true is accepted; "restart": false is refused, not ignored.
         if (v != true) return false;
         c.restart = true;
         return true;
     }},
    // {"command": "play" | "pause" | "speed" | "seek", "value": x}; the source
    // itself judges the value (a speed it cannot play, a time past the end).
    {"source",
     [](const json& v, ControlInput& c) {
         if (!v.is_object() || !v.contains("command") || !v["command"].is_string()) return false;
         const auto name = v["command"].get<std::string>();
         if (name != "play" && name != "pause" && name != "speed" && name != "seek") return false;
         // play and pause may omit the value (it becomes 0), but speed and seek must carry one.
         if (!v.contains("value")) {
             if (name == "speed" || name == "seek") return false;
             c.source = SourceCommand{name, 0};
             return true;
         }
         // A value that is present must be finite for any of the four commands.
         if (!v["value"].is_number() || !std::isfinite(v["value"].get<double>())) return false;
         c.source = SourceCommand{name, v["value"].get<double>()};
         return true;
     }},
    {"record", read_boolean<&ControlInput::record>},
};
// Keeps the table in step with ControlInput's nine fields; adding a field without a row fails to
// compile.
static_assert(std::size(control_fields) == 9, "one row for each field of ControlInput");

}  // namespace

Parsed parse_control(const json& body) {
    // The first pass refuses the whole object on any unknown key before any input is built, so a
    // command is queued whole or not at all.
    if (!body.is_object() || body.empty()) return std::string("a control command is a non-empty JSON object");
    for (const auto& item : body.items()) {
        const std::string& key = item.key();
        if (std::none_of(std::begin(control_fields), std::end(control_fields),
                         [&](const ControlField& field) { return key == field.name; }))
            return excerpt(key) + " is not a control command";
    }
    std::vector<Input> inputs;
    // Each field present becomes its own Input holding that one field, so a two-field object
    // yields two inputs in table order.
    for (const ControlField& field : control_fields) {
        const auto value = body.find(field.name);
        if (value == body.end()) continue;
        Input input;
        input.kind = Input::Kind::control;
        if (!field.read(*value, input.control))
            return "the value of \"" + std::string(field.name) + "\" is out of bounds";
        inputs.push_back(std::move(input));
    }
    return inputs;
}

Parsed parse_key(const json& body) {
    if (!body.is_object() || !body.contains("code") || !body["code"].is_string() ||
        !plain_word(body["code"].get<std::string>(), 32))
        return std::string("a key needs a \"code\"");
    Input input;
    input.kind = Input::Kind::key;
    input.key.code = body["code"].get<std::string>();
    // "down" defaults to true, and only a JSON false makes a release; 0 or "false" still count as
    // down.
    input.key.down = !body.contains("down") || body["down"] != false;
    return std::vector<Input>{input};
}

// window must be a valid index into windows, because a hover indexes it unchecked. A hover whose
// pixel is missing or outside the window still answers, with an empty pixel, rather than an error.
Message parse_message(const json& message, const std::vector<WindowInfo>& windows, int window) {
    if (!message.is_object() || !message.contains("type") || !message["type"].is_string())
        return std::string("a message is a JSON object with a \"type\"");
    const auto type = message["type"].get<std::string>();
    if (type == "hover") return Hover{panel_pixel(message, windows[static_cast<std::size_t>(window)])};
    // A control message's body is its "command" member; when it is absent, the null passed in
    // fails parse_control's object check.
    Parsed parsed = type == "mouse"     ? parse_mouse(message, windows, window)
                    : type == "key"     ? parse_key(message)
                    : type == "control" ? parse_control(message.value("command", json()))
                                        : Parsed(std::string("unknown message type"));
    if (auto* failure = std::get_if<std::string>(&parsed)) return std::move(*failure);
    return std::move(std::get<std::vector<Input>>(parsed));
}

// ---- error texts ---------------------------------------------------------------------------

std::string excerpt(std::string_view text, std::size_t keep) {
    // Short text is quoted whole. Longer text is cut and reports its full size in bytes, not
    // characters.
    if (text.size() <= keep) return "\"" + std::string(text) + "\"";
    // Cut at a character's start, so the excerpt stays UTF-8.
    std::size_t cut = keep;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(text.substr(0, cut)) + "\u2026\" (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace corvane::server

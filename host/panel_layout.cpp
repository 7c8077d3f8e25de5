/*
 * Reads a panel layout, an INI-like text, into one PanelLayout per window. parse_windows makes a
 * single pass over the lines: [WindowNN] sections collect size_mm, background_color and gaugeNN
 * placements into drafts, [Window Titles] collects titles, and other sections are skipped. It then
 * requires windows numbered from 00 without gaps, each with a size, and lists gauges by their
 * number. It has two modes: every window with strict name checks, or [Window00] alone with
 * everything else ignored. The read_ functions load the file under a size cap and resolve relative
 * module paths against the layout's folder; every fault throws LayoutError naming path and line.
 */
#include "host/panel_layout.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host/text.hpp"

namespace host {

namespace {
// Only spaces, tabs and carriage returns are trimmed; a line of nothing else gives "".
std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Each part is trimmed, and an empty text gives no parts at all.
std::vector<std::string> split_commas(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(trim(part));
    return parts;
}

// Carries the path and the current line so that every message reads "path:line: message";
// parse_windows advances `line` itself.
struct Parser {
    const std::string& path;
    int line = 0;

    [[noreturn]] void fail(const std::string& message) const {
        throw LayoutError(path + ":" + std::to_string(line) + ": " + message);
    }
    // A finite decimal number; the message says which of the three faults
    // it has.
    double number(const std::string& text, const std::string& what) const {
        // The value is quoted in messages cut to 40 bytes, with invalid UTF-8 escaped, so a huge
        // or binary field cannot flood the error.
        const std::string shown = "'" + escape_invalid_utf8(text.substr(0, 40)) + (text.size() > 40 ? "...'" : "'");
        char* end = nullptr;
        errno = 0;
        // strtod is never given an empty text, which the next check refuses anyway.
        double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
        // strtod would accept leading blanks, hex ("0x10") and hex exponents, and would stop early
        // on "12mm". The whole text must be consumed, with no x, X, p or P and no leading space.
        if (text.empty() || end != text.c_str() + text.size() || text.find_first_of("xXpP") != std::string::npos ||
            std::isspace(static_cast<unsigned char>(text.front())))
            fail(what + " " + shown + " is not a number");
        // "nan" and "inf" parse fully but are refused here; an infinity that came from overflow
        // carries ERANGE and falls to the next check instead.
        if (std::isnan(value) || (std::isinf(value) && errno != ERANGE))
            fail(what + " " + shown + " is not a finite number");
        // "1e999" overflows to infinity with ERANGE and is out of range. "1e-999" also sets ERANGE
        // but yields a tiny finite value, which is accepted.
        if (errno == ERANGE && std::isinf(value)) fail(what + " " + shown + " is out of range");
        return value;
    }
    // A whole number from `least` to `most`.
    int whole(const std::string& text, const std::string& what, int least, int most) const {
        double value = number(text, what);
        // "2.5" fails here, while "1e2" passes as 100.
        if (value != std::floor(value)) fail(what + " '" + text + "' must be a whole number");
        // The range is checked on the double before the cast, so the cast to int cannot overflow.
        if (value < least || value > most)
            fail(what + " " + text + " is out of range (" + std::to_string(least) + " to " + std::to_string(most) +
                 ")");
        return static_cast<int>(value);
    }
};
}  // namespace

std::vector<std::string> PanelLayout::modules() const {
    std::vector<std::string> names;
    // Unique module names in the order of their first placement.
    for (const auto& placement : gauges)
        if (std::find(names.begin(), names.end(), placement.module) == names.end()) names.push_back(placement.module);
    return names;
}

namespace {
// "Window07" for 7.
std::string window_name(int number) {
    // Numbers below 10 get a leading zero: 7 gives "Window07" and 12 gives "Window12".
    return std::string("Window") + (number < 10 ? "0" : "") + std::to_string(number);
}

// The number in "windowNN" (already lower case); nullopt for any other name.
// `digits_seen` tells whether the name was "window" and digits only, so a
// caller can refuse "window1" as a window with the wrong number of digits.
std::optional<int> window_number(const std::string& name, bool& digits_seen) {
    // rfind at 0 is a prefix test. "window titles" leaves " titles", so digits_seen is false;
    // "window1" sets digits_seen but has one digit, so it yields nullopt.
    const std::string digits = name.rfind("window", 0) == 0 ? name.substr(6) : "";
    digits_seen = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    if (!digits_seen || digits.size() != 2) return std::nullopt;
    return std::stoi(digits);
}

// A window while its section is read: the gauges by number, the line of its
// section header for later messages.
struct WindowDraft {
    PanelLayout layout;
    int line = 0;
    std::map<int, GaugePlacement> gauges;
};
struct TitleDraft {
    std::string title;
    int line = 0;
};

// Reads every window, or, with `every_window` false, [Window00] alone with
// all else kept aside (the single-window reader's rules).
std::vector<PanelLayout> parse_windows(const std::string& input, const std::string& path, bool every_window) {
    Parser parser{path};
    // The size is checked here too, for text that does not come through read_layout_file.
    if (input.size() > max_layout_bytes)
        throw LayoutError(path + ": the file is " + std::to_string(input.size()) + " bytes; a layout is at most " +
                          std::to_string(max_layout_bytes));
    // A leading UTF-8 byte-order mark is dropped so the first section header still starts with
    // '['.
    const std::string text = input.rfind("\xEF\xBB\xBF", 0) == 0 ? input.substr(3) : input;
    std::string section;
    // Stays null in a section whose keys are not kept; those keys are still checked for
    // duplicates, then skipped.
    WindowDraft* window = nullptr;  // the window section being read, if it is read
    bool in_titles = false;
    std::map<int, WindowDraft> windows;
    std::map<int, TitleDraft> titles;
    std::map<std::string, int> sections_seen;                 // section -> line
    std::map<std::pair<std::string, std::string>, int> keys;  // (section, key) -> line
    std::istringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
        ++parser.line;
        std::string content = raw;
        // A comment marker cuts the line wherever it appears, so no value or title can contain ';'
        // or "//".
        for (const char* comment : {";", "//"})
            if (auto at = content.find(comment); at != std::string::npos) content.resize(at);
        content = trim(content);
        if (content.empty()) continue;
        if (content.front() == '[') {
            if (content.back() != ']') parser.fail("a section name must end with ']'");
            // Names are lower-cased before the duplicate check, so [WINDOW00] and [window00] count
            // as the same section.
            section = lower(trim(content.substr(1, content.size() - 2)));
            if (auto [at, fresh] = sections_seen.emplace(section, parser.line); !fresh)
                parser.fail("section [" + escape_invalid_utf8(section) + "] is given twice (first on line " +
                            std::to_string(at->second) + ")");
            bool digits_seen = false;
            std::optional<int> number = window_number(section, digits_seen);
            // Only the every-window reader refuses "[Window1]"; the single-window reader treats it
            // as just another ignored section.
            if (every_window && digits_seen && !number)
                parser.fail("expected [WindowNN] with two digits, not [" + escape_invalid_utf8(section) + "]");
            window = nullptr;
            if (number && (every_window || *number == 0)) {
                window = &windows[*number];
                window->line = parser.line;
            }
            in_titles = section == "window titles";
            continue;
        }
        auto equals = content.find('=');
        if (equals == std::string::npos) parser.fail("expected KEY=VALUE");
        std::string key = lower(trim(content.substr(0, equals))), value = trim(content.substr(equals + 1));
        // Keys are tracked per (section, key) for every section, ignored ones included. Keys
        // before any header fall under section "".
        if (auto [at, fresh] = keys.emplace(std::make_pair(section, key), parser.line); !fresh)
            parser.fail(escape_invalid_utf8(key) + " is given twice (first on line " + std::to_string(at->second) +
                        ")");
        if (in_titles) {
            bool digits_seen = false;
            std::optional<int> number = window_number(key, digits_seen);
            // In single-window mode, a malformed title key is skipped rather than refused.
            if (!number) {
                if (every_window)
                    parser.fail("expected WindowNN=Title in [Window Titles], not '" + escape_invalid_utf8(key) + "'");
                continue;
            }
            if (!every_window && *number != 0) continue;
            if (value.empty()) {
                if (every_window) parser.fail(window_name(*number) + " has an empty title");
                continue;
            }
            titles[*number] = {value, parser.line};
            continue;
        }
        // Any key outside a kept window section is ignored, and so is an unknown key inside one.
        if (!window) continue;
        PanelLayout& layout = window->layout;
        if (key == "size_mm") {
            auto parts = split_commas(value);
            if (parts.size() != 2) parser.fail("size_mm needs width,height");
            layout.width = parser.whole(parts[0], "width", 1, max_panel_side);
            layout.height = parser.whole(parts[1], "height", 1, max_panel_side);
        } else if (key == "background_color") {
            auto parts = split_commas(value);
            if (parts.size() != 3) parser.fail("background_color needs red,green,blue");
            std::array<int, 3> colour{};
            static const char* const channels[] = {"red", "green", "blue"};
            for (size_t i = 0; i < 3; ++i) colour[i] = parser.whole(parts[i], channels[i], 0, 255);
            layout.background = colour;
        } else if (key.rfind("gauge", 0) == 0) {
            const std::string digits = key.substr(5);
            // A bare "gauge" or five digits is refused.
            if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
                parser.fail("expected gaugeNN (up to four digits), not '" + escape_invalid_utf8(key) + "'");
            // "gauge01" and "gauge1" are different keys but the same index 1, so the duplicate
            // check below catches them.
            int index = std::stoi(digits);
            auto parts = split_commas(value);
            if (parts.size() != 3 && parts.size() != 5) parser.fail("expected Module!Gauge, x, y[, w, h]");
            GaugePlacement placement;
            auto bang = parts[0].find('!');
            placement.module = trim(parts[0].substr(0, bang));
            // "Mod!Needle" gives module "Mod" and gauge "Needle"; without a '!', the gauge takes
            // the module's name.
            placement.gauge = bang == std::string::npos ? placement.module : trim(parts[0].substr(bang + 1));
            if (placement.module.empty()) parser.fail("the gauge has no module name");
            placement.x = parser.whole(parts[1], "x", -max_gauge_offset, max_gauge_offset);
            placement.y = parser.whole(parts[2], "y", -max_gauge_offset, max_gauge_offset);
            // Width and height are optional; with three parts, the placement keeps its default
            // size.
            if (parts.size() == 5) {
                placement.width = parser.whole(parts[3], "width", 1, max_gauge_offset);
                placement.height = parser.whole(parts[4], "height", 1, max_gauge_offset);
            }
            placement.line = parser.line;
            if (window->gauges.count(index))
                parser.fail(key + " is given twice (as gauge" + std::to_string(index) + ")");
            window->gauges[index] = placement;
        }
    }
    if (!windows.count(0)) throw LayoutError(path + ": no [Window00] section");
    std::vector<PanelLayout> layouts;
    for (auto& [number, draft] : windows) {
        // The map iterates in ascending order, so each number must equal the count so far. With
        // windows 00 and 02, [Window02] is reported and Window01 is named as missing.
        const int expected = static_cast<int>(layouts.size());
        if (number != expected)
            throw LayoutError(path + ":" + std::to_string(draft.line) + ": [" + window_name(number) +
                              "] follows a gap: windows are numbered from 00 without gaps, and [" +
                              window_name(expected) + "] is missing");
        // whole() forces width to at least 1, so 0 here means size_mm was never given.
        if (draft.layout.width == 0)
            throw LayoutError(path + ": [" + window_name(number) + "] has no size_mm=width,height");
        draft.layout.path = path;
        draft.layout.title = window_name(number);
        // Gauges come out in index order, not file order: gauge10 before gauge02 in the file still
        // lands after it.
        for (auto& [index, placement] : draft.gauges) draft.layout.gauges.push_back(std::move(placement));
        layouts.push_back(std::move(draft.layout));
    }
    // In single-window mode only a title for 00 is kept, and that window always exists by now.
    for (auto& [number, title] : titles) {
        if (number >= static_cast<int>(layouts.size()))
            throw LayoutError(path + ":" + std::to_string(title.line) + ": a title for [" + window_name(number) +
                              "], which the layout does not have (it has " + std::to_string(layouts.size()) +
                              (layouts.size() == 1 ? " window" : " windows") + ")");
        layouts[static_cast<size_t>(number)].title = std::move(title.title);
    }
    return layouts;
}

std::string read_layout_file(const std::string& path) {
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    // A directory is named as such, rather than failing later as an unreadable file.
    if (status.type() == std::filesystem::file_type::directory)
        throw LayoutError(path + ": is a directory, not a panel layout");
    // Size is checked up front only for regular files. For other inputs such as pipes, reading
    // max_layout_bytes + 1 bytes lets parse_windows see the excess.
    if (!error && std::filesystem::is_regular_file(status) &&
        std::filesystem::file_size(path, error) > max_layout_bytes && !error)
        throw LayoutError(path + ": the file is larger than a layout may be (" + std::to_string(max_layout_bytes) +
                          " bytes)");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LayoutError(path + ": cannot read the file");
    std::string text;
    text.resize(max_layout_bytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}
}  // namespace

PanelLayout parse_panel_layout(const std::string& text, const std::string& path) {
    // front() is safe because parse_windows throws unless [Window00] exists.
    return std::move(parse_windows(text, path, false).front());
}

std::vector<PanelLayout> parse_panel_windows(const std::string& text, const std::string& path) {
    return parse_windows(text, path, true);
}

namespace {
// A module named by a relative path to its file lies beside the layout, not
// in the working directory: the layout works from wherever it is read.
PanelLayout& modules_from_layout_folder(PanelLayout& layout, const std::string& path) {
    // Only names containing '/' are treated as paths, matching how the host loads a module;
    // absolute paths and plain names stay as they are.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    for (GaugePlacement& placement : layout.gauges)
        if (placement.module.find('/') != std::string::npos && std::filesystem::path(placement.module).is_relative())
            placement.module = (folder / placement.module).string();
    return layout;
}
}  // namespace

PanelLayout read_panel_layout(const std::string& path) {
    PanelLayout layout = parse_panel_layout(read_layout_file(path), path);
    return std::move(modules_from_layout_folder(layout, path));
}

std::vector<PanelLayout> read_panel_windows(const std::string& path) {
    std::vector<PanelLayout> windows = parse_panel_windows(read_layout_file(path), path);
    for (PanelLayout& window : windows) modules_from_layout_folder(window, path);
    return windows;
}

// The union of every window's modules, in order of first appearance across windows.
std::vector<std::string> panel_modules(const std::vector<PanelLayout>& windows) {
    std::vector<std::string> names;
    for (const PanelLayout& window : windows)
        for (const std::string& name : window.modules())
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

}  // namespace host

/*
 * Runs panel scripts. run() reads the input line by line, and execute() cuts each line at '#',
 * splits it into whitespace-separated words and dispatches on the first word to PanelHost
 * operations, sources (sim, replay, seek, control), recording and rendering. Arguments go through
 * parse_real, parse_integer and parse_window_number, which throw ScriptError showing the bad word
 * through shown(). Errors from the host, layouts, sources and the renderer are rewrapped as
 * ScriptError. run() stops at the first error, printing it as source:line: message and returning
 * 2, and returns 0 once the whole script has run. Relative paths are taken from the script's
 * directory by from_script, and the panel layout loaded by `panel FILE` is what `render` without
 * MODULE and `record` use.
 */
#include "host/script.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

#include "frame/module.hpp"
#include "host/json_output.hpp"
#include "host/text.hpp"

namespace host {

namespace {
// A word as an error message shows it: valid UTF-8, control bytes as \xNN,
// cut after 40 bytes.
std::string shown(const std::string& word) {
    std::string out;
    // The word is cut to 40 bytes before escaping, so a multibyte character split by the cut is
    // left for escape_invalid_utf8 to mark.
    for (char c : word.substr(0, 40)) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    // A 50-byte word shows its first 40 bytes followed by "...".
    return escape_invalid_utf8(out) + (word.size() > 40 ? "..." : "");
}
}  // namespace

double parse_real(const std::string& text) {
    // These spellings are taken as words because the character filter below admits no letters but
    // e and E.
    if (text == "nan") return std::nan("");
    if (text == "inf" || text == "+inf") return HUGE_VAL;
    if (text == "-inf") return -HUGE_VAL;
    // A digit is required and only digits, signs, points and exponents are admitted, so "-", hex
    // such as "0x10" and strtod's other spellings such as "infinity" are refused.
    bool digits = text.find_first_of("0123456789") != std::string::npos;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    if (!digits || text.find_first_not_of("0123456789+-.eE") != std::string::npos || end != text.c_str() + text.size())
        throw ScriptError("'" + shown(text) + "' is not a decimal number");
    // Only overflow is refused: "1e400" sets ERANGE with an infinite result, while an underflow
    // such as "1e-400" also sets ERANGE but is returned as its tiny rounded value.
    if (errno == ERANGE && std::isinf(value))
        throw ScriptError("'" + text + "' is out of range (beyond +-1.8e308; write inf or -inf)");
    return value;
}

int32_t parse_integer(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // Any failure, including a value that fits long long but not int32, falls into one branch,
    // which the next test splits.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || value < INT32_MIN ||
        value > INT32_MAX) {
        // When strtoll consumed the whole text, the word is a number that is too large:
        // "3000000000" is out of range, while "12ab" is not a whole number.
        if (!text.empty() && end == text.c_str() + text.size())
            throw ScriptError("'" + text + "' is out of range (-2147483648 to 2147483647)");
        throw ScriptError("'" + shown(text) + "' is not a whole number");
    }
    return static_cast<int32_t>(value);
}

size_t parse_window_number(const std::string& text) {
    // At most nine digits and no sign, so stoul cannot overflow: 999999999 fits any unsigned long.
    const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) throw ScriptError("a window number is a whole number from 0, not '" + shown(text) + "'");
    return static_cast<size_t>(std::stoul(text));
}

namespace {
using Words = std::vector<std::string>;

void expect_arguments(const Words& words, size_t least, size_t most, const char* usage) {
    // words[0] is the command, so only the words after it count; execute never calls this with no
    // words.
    size_t given = words.size() - 1;
    if (given < least || given > most) throw ScriptError(std::string("usage: ") + usage);
}
}  // namespace

ScriptRunner::ScriptRunner(PanelHost& host, ScriptSources sources, std::ostream& out, std::ostream& err)
    : ScriptRunner(host, std::move(sources), out, err, []() -> const FontMap& {
          static const FontMap defaults;
          return defaults;
      }()) {}

void ScriptRunner::execute(const std::string& command_line) {
    std::string line = command_line;
    // Everything from the first '#' on is dropped, even inside a word, so no argument can contain
    // '#'.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream split(line);
    Words words;
    // operator>> splits on any whitespace, so a blank or comment-only line does nothing, and a
    // '\r' from a CRLF line end is dropped with the rest.
    for (std::string word; split >> word;) words.push_back(word);
    if (words.empty()) return;

    auto module = [&](const std::string& name) -> LoadedModule& {
        if (LoadedModule* found = host_.find(name)) return *found;
        throw ScriptError("unknown module '" + shown(name) + "' (not loaded)");
    };
    auto each_or_one = [&](const Words& args, const std::function<void(LoadedModule&)>& action) {
        // A second word names one module; without one, the action runs on every loaded module in
        // the host's order.
        if (args.size() > 1) {
            action(module(args[1]));
            return;
        }
        for (const auto& loaded : host_.modules()) action(*loaded);
    };
    auto load = [&](const Words& names) {
        try {
            host_.load(names);
        } catch (const LoadError& error) {
            throw ScriptError(error.what());
        }
    };

    const std::string& command = words[0];
    if (command == "load") {
        expect_arguments(words, 1, SIZE_MAX, "load MODULE...");
        Words names(words.begin() + 1, words.end());
        // Only a name containing '/' is treated as a path and taken from the script's directory; a
        // bare word stays a module name for the host to look up.
        for (std::string& name : names)
            if (name.find('/') != std::string::npos) name = from_script(name);
        load(names);
    } else if (command == "set") {
        expect_arguments(words, 2, 2, "set TOKEN VALUE");
        // The value may be nan or ±inf, which parse_real accepts.
        host_.set_token(parse_integer(words[1]), parse_real(words[2]));
    } else if (command == "var") {
        expect_arguments(words, 2, 2, "var NAME VALUE");
        if (!host_.write_named_variable(words[1], frame::to_int32(parse_real(words[2]))))
            throw ScriptError("named variable '" + shown(words[1]) + "' is not published");
    } else if (command == "service") {
        expect_arguments(words, 2, 2, "service MODULE ID");
        LoadedModule& target = module(words[1]);
        host_.service(target, parse_integer(words[2]));
    } else if (command == "update") {
        expect_arguments(words, 0, 1, "update [MODULE]");
        each_or_one(words, [&](LoadedModule& target) { host_.update(target); });
    } else if (command == "frame") {
        expect_arguments(words, 0, 1, "frame [N]");
        // With no count, one frame runs; 0 is allowed and runs none.
        int32_t count = words.size() > 1 ? parse_integer(words[1]) : 1;
        if (count < 0 || count > max_frames_per_command)
            throw ScriptError("frame count must be 0 to " + std::to_string(max_frames_per_command));
        for (int32_t i = 0; i < count; ++i) host_.frame();
    } else if (command == "click") {
        expect_arguments(words, 3, 4, "click MODULE X Y [REPEATS]");
        LoadedModule& target = module(words[1]);
        int32_t x = parse_integer(words[2]), y = parse_integer(words[3]);
        int32_t repeats = words.size() > 4 ? parse_integer(words[4]) : 0;
        if (repeats < 0 || repeats > max_click_repeats)
            throw ScriptError("repeats must be 0 to " + std::to_string(max_click_repeats));
        host_.click(target, x, y, repeats);
    } else if (command == "drag") {
        expect_arguments(words, 3, 3, "drag MODULE X Y");
        LoadedModule& target = module(words[1]);
        host_.drag(target, parse_integer(words[2]), parse_integer(words[3]));
    } else if (command == "wheel") {
        expect_arguments(words, 4, 4, "wheel MODULE X Y NOTCHES");
        LoadedModule& target = module(words[1]);
        const int32_t x = parse_integer(words[2]), y = parse_integer(words[3]), notches = parse_integer(words[4]);
        // The same bound, either way, for scrolling up or down.
        if (notches < -PanelHost::max_wheel_notches || notches > PanelHost::max_wheel_notches)
            throw ScriptError("notches must be -" + std::to_string(PanelHost::max_wheel_notches) + " to " +
                              std::to_string(PanelHost::max_wheel_notches));
        host_.wheel(target, x, y, notches);
    } else if (command == "kill") {
        expect_arguments(words, 1, 1, "kill MODULE");
        // Sends PANEL_SERVICE_PRE_KILL through the same path as `service`.
        host_.service(module(words[1]), PANEL_SERVICE_PRE_KILL);
    } else if (command == "dump") {
        expect_arguments(words, 0, 1, "dump [MODULE]");
        each_or_one(words, [&](LoadedModule& target) { out_ << json_line(dump(host_, target)) << '\n'; });
        // Flushed once, after every dump line has been written.
        out_.flush();
    } else if (command == "panel") {
        expect_arguments(words, 1, 1, "panel FILE");
        load_panel(from_script(words[1]));
    } else if (command == "render") {
        const char* usage =
            "usage: render PATH [MODULE] [--light day|night] [--scale S] [--window N] [--displays B] "
            "[--panel-lighting B]";
        // usage + 7 skips the "usage: " prefix, which expect_arguments adds itself; 12 is PATH,
        // MODULE and five options with their values.
        expect_arguments(words, 1, 12, usage + 7);
        RenderOptions options;
        std::string gauge;
        std::optional<size_t> window;
        // Options start after PATH. A repeated option replaces the earlier value, except --window,
        // which may appear once. An option left without a value, or a second bare word, falls
        // through to the usage error.
        for (size_t i = 2; i < words.size(); ++i) {
            if (words[i] == "--light" && i + 1 < words.size()) {
                try {
                    options.lighting = parse_lighting(words[++i]);
                } catch (const std::invalid_argument& error) {
                    throw ScriptError(error.what());
                }
            } else if (words[i] == "--scale" && i + 1 < words.size()) {
                options.scale = parse_real(words[++i]);
            } else if (words[i] == "--displays" && i + 1 < words.size()) {
                options.displays = parse_real(words[++i]);
            } else if (words[i] == "--panel-lighting" && i + 1 < words.size()) {
                options.panel_lighting = parse_real(words[++i]);
            } else if (words[i] == "--window" && i + 1 < words.size() && !window) {
                window = parse_window_number(words[++i]);
            } else if (gauge.empty() && words[i].rfind("--", 0) != 0) {
                gauge = words[i];
            } else {
                throw ScriptError(usage);
            }
        }
        // Refused here as well as in render, so the message names the clash before any rendering
        // starts.
        if (window && !gauge.empty()) throw ScriptError("--window renders a window of the panel; give no MODULE");
        render(from_script(words[1]), gauge, options, window.value_or(0));
    } else if (command == "sim") {
        expect_arguments(words, 1, 1, "sim SCENARIO");
        // A word with '/' or ending in .scn is a scenario file, taken from the script's directory;
        // any other word is passed as a scenario name, looked up in scenarios_dir_.
        const bool file = words[1].find('/') != std::string::npos || words[1].ends_with(".scn");
        attach_scenario(file ? from_script(words[1]) : words[1]);
    } else if (command == "replay") {
        expect_arguments(words, 1, 1, "replay LOG");
        attach_replay(from_script(words[1]));
    } else if (command == "seek") {
        expect_arguments(words, 1, 1, "seek T");
        Source* source = host_.source();
        bool moved = false;
        try {
            // False when there is no source or no seek function, or when the source could not
            // seek; an exception from seek, such as a bad time, becomes a ScriptError.
            moved = source && sources_.seek && sources_.seek(*source, words[1]);
        } catch (const std::exception& error) {
            throw ScriptError(error.what());
        }
        if (!moved) throw ScriptError("seek needs a recording (replay LOG first)");
        // After a seek, the host first takes the source's token values and then is told the source
        // jumped.
        host_.pull_source_tokens();
        host_.source_jumped();
    } else if (command == "advance") {
        expect_arguments(words, 1, 1, "advance SECONDS");
        advance(parse_real(words[1]));
    } else if (command == "control") {
        expect_arguments(words, 2, 2, "control NAME VALUE");
        Source* source = host_.source();
        if (!source) throw ScriptError("control needs a source (sim SCENARIO first)");
        double value = parse_real(words[2]);
        // Unlike set, a control refuses nan and infinities.
        if (!std::isfinite(value)) throw ScriptError("control value must be a finite number");
        if (!source->control(words[1], value)) {
            std::string names;
            // The message lists every known control, for example "unknown control 'x' (a, b)".
            for (const std::string& name : sources_.control_names) names += (names.empty() ? "" : ", ") + name;
            throw ScriptError("unknown control '" + shown(words[1]) + "' (" + names + ")");
        }
    } else if (command == "record") {
        expect_arguments(words, 1, 1, "record FILE | record off");
        if (words[1] == "off") {
            if (!host_.recorder()) throw ScriptError("not recording (record FILE first)");
            host_.stop_recording();
        } else {
            start_recording(from_script(words[1]));
        }
    } else if (command == "sounds") {
        expect_arguments(words, 0, 0, "sounds");
        out_ << json_line(Json{{"sounds", sound_events(host_.take_sound_events())}, {"clock", number(host_.clock())}})
             << '\n';
        out_.flush();
    } else if (command == "tokens") {
        // JSON object keys are strings, so ids are written as decimal text; an id asked for twice
        // is written once.
        Json values = Json::object();
        if (words.size() > 1) {
            for (size_t i = 1; i < words.size(); ++i) {
                int32_t id = parse_integer(words[i]);
                values[std::to_string(id)] = number(host_.token(id));
            }
        } else {
            for (const auto& [id, value] : host_.token_values()) values[std::to_string(id)] = number(value);
        }
        out_ << json_line(Json{{"tokens", values}}) << '\n';
        out_.flush();
    } else {
        throw ScriptError("unknown command '" + shown(command) + "'");
    }
}

std::string ScriptRunner::default_scenarios_dir() { return CORVANE_SCENARIOS_DIR; }
std::string ScriptRunner::default_panel() { return CORVANE_DEFAULT_PANEL; }

std::string ScriptRunner::from_script(const std::string& path) const {
    // Empty or absolute paths, and any path when there is no base directory, are returned
    // unchanged; with base directory "scripts", "out.png" becomes "scripts/out.png".
    if (base_dir_.empty() || path.empty() || std::filesystem::path(path).is_absolute()) return path;
    return (base_dir_ / path).string();
}

// What the source changed of the scenario (a start too slow to fly, raised)
// goes to the error stream as warnings; the script goes on.
void ScriptRunner::attach_scenario(const std::string& name) {
    if (!sources_.scenario) throw ScriptError("sim: this program has no aircraft model");
    try {
        std::unique_ptr<Source> source = sources_.scenario(name, scenarios_dir_);
        // The warnings are written before the source is attached, and the script goes on after
        // them.
        for (const std::string& warning : source->warnings()) err_ << "warning: " << warning << '\n';
        host_.attach_source(std::move(source));
    } catch (const std::exception& error) {
        throw ScriptError(error.what());
    }
    // Only reached once attaching succeeded, so a failed sim leaves the earlier source name in
    // place.
    source_attached("model, scenario " + name);
}

void ScriptRunner::attach_replay(const std::string& log) {
    if (!sources_.recording) throw ScriptError("replay: this program plays no recorded flights");
    try {
        host_.attach_source(sources_.recording(log));
    } catch (const std::exception& error) {
        throw ScriptError(error.what());
    }
    source_attached("replay, log " + log);
}

void ScriptRunner::source_attached(const std::string& name) {
    source_name_ = name;
    if (host_.recorder()) host_.note_in_recording("source: " + name);
}

void ScriptRunner::start_recording(const std::string& path) {
    if (!sources_.recorder) throw ScriptError("record: this program records no flights");
    if (!host_.source()) throw ScriptError("record needs a source (sim SCENARIO or replay LOG first)");
    // The recording names the panel file, or else "modules" followed by each loaded module's name
    // in load order.
    std::string panel;
    if (layout_) {
        panel = layout_->path;
    } else {
        for (const auto& loaded : host_.modules()) panel += (panel.empty() ? "modules " : " ") + loaded->name();
    }
    try {
        host_.start_recording(sources_.recorder, path, {panel, source_name_});
    } catch (const std::exception& error) {
        throw ScriptError(error.what());
    }
}

void ScriptRunner::advance(double seconds) {
    // Written as a negated range so NaN fails it too.
    if (!(seconds >= 0 && seconds <= max_advance_seconds))
        throw ScriptError("advance takes 0 to " + std::to_string(static_cast<int>(max_advance_seconds)) + " seconds");
    // Rounded to the nearest whole frame, so a span shorter than half a frame runs none.
    auto frames = static_cast<int64_t>(std::llround(seconds / PanelHost::frame_seconds));
    for (int64_t i = 0; i < frames; ++i) host_.frame();
}

void ScriptRunner::execute_load(const std::string& name) {
    try {
        host_.load({name});
    } catch (const LoadError& error) {
        throw ScriptError(error.what());
    }
}

void ScriptRunner::load_panel(const std::string& path) {
    try {
        std::vector<PanelLayout> windows = read_panel_windows(path);
        // A placement may name its module by a path to its file; from here on
        // it goes by the module's name. A module placed in several windows is
        // loaded once: its showings share its state.
        Words missing;
        // Only modules not yet loaded are passed to the host, all in one load call.
        for (const std::string& name : panel_modules(windows))
            if (!host_.find(PanelHost::module_name(name))) missing.push_back(name);
        try {
            host_.load(missing);
        } catch (const LoadError& error) {
            throw ScriptError(error.what());
        }
        for (PanelLayout& layout : windows)
            for (GaugePlacement& placement : layout.gauges) {
                // The gauge name is fixed first, while the module still has its path form to
                // compare with; then both go by the module's name.
                if (placement.gauge == placement.module) placement.gauge = PanelHost::module_name(placement.module);
                placement.module = PanelHost::module_name(placement.module);
                if (placement.gauge != host_.get(placement.module).module->header().gauge_name)
                    throw LayoutError(layout.path + ":" + std::to_string(placement.line) + ": module " +
                                      shown(placement.module) + " has no gauge named " + shown(placement.gauge));
            }
        // Assigned only after every placement has passed, so a panel that fails leaves the earlier
        // layout and windows in place.
        layout_ = windows.front();
        windows_ = std::move(windows);
    } catch (const LayoutError& error) {
        throw ScriptError(error.what());
    }
}

const PanelLayout& ScriptRunner::window(size_t window) const {
    if (windows_.empty()) throw ScriptError("no panel layout is loaded (panel FILE)");
    // For three windows and a request for 5, the message reads "... has 3 windows (0 to 2); there
    // is no window 5".
    if (window >= windows_.size())
        throw ScriptError(
            windows_.front().path + " has " + std::to_string(windows_.size()) +
            (windows_.size() == 1 ? " window (0)" : " windows (0 to " + std::to_string(windows_.size() - 1) + ")") +
            "; there is no window " + std::to_string(window));
    return windows_[window];
}

void ScriptRunner::render(const std::string& output, const std::string& gauge, const RenderOptions& options,
                          size_t window) {
    try {
        // The limits are checked before any surface is allocated; the std::invalid_argument this
        // throws is caught below.
        check_render_options(options);
        if (!gauge.empty()) {
            if (window != 0) throw ScriptError("a window is rendered without MODULE; not with one");
            LoadedModule* target = host_.find(gauge);
            if (!target) throw ScriptError("unknown module '" + shown(gauge) + "' (not loaded)");
            png_writer_(renderer_.render_gauge(*target, options).get(), output);
        } else {
            if (!layout_) throw ScriptError("render without MODULE needs a panel layout (panel FILE)");
            // this->window names the member function, which the parameter `window` hides.
            png_writer_(render_panel(host_, this->window(window), renderer_, options).get(), output);
        }
    } catch (const ScriptError&) {
        // A ScriptError passes through as it is; any other exception, such as a RenderError or a
        // PNG write failure, is wrapped below.
        throw;
    } catch (const std::exception& error) {
        throw ScriptError(error.what());
    }
}

namespace {
// One line, at most max_script_line_bytes of it kept; false at the end.
bool read_line(std::istream& in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) return false;
    bool any = false;
    // Bytes are read straight from the stream buffer. Past the limit they are still consumed up to
    // the newline but not kept, and too_long marks the line.
    for (int c; (c = buffer->sbumpc()) != std::char_traits<char>::eof();) {
        any = true;
        if (c == '\n') return true;
        if (line.size() < max_script_line_bytes)
            line.push_back(static_cast<char>(c));
        else
            too_long = true;
    }
    // True for a last line with no newline; false only when no byte at all was read.
    return any;
}
}  // namespace

int ScriptRunner::run(std::istream& in, const std::string& source_name) {
    std::string line;
    bool too_long = false;
    for (int number = 1; read_line(in, line, too_long); ++number) {
        // A UTF-8 byte-order mark is stripped only from the first line.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a byte-order mark
        try {
            if (too_long)
                throw ScriptError("the line is longer than " + std::to_string(max_script_line_bytes) + " bytes");
            execute(line);
            // A recording that could not write stops the script where it failed.
            if (const FlightRecorder* recorder = host_.recorder(); recorder && !recorder->failed().empty()) {
                const std::string why = recorder->failed();
                host_.stop_recording();
                throw ScriptError("the recording stopped: " + why);
            }
        } catch (const std::exception& error) {
            // Anything a command throws ends the script with its message.
            out_.flush();
            err_ << source_name << ":" << number << ": " << error.what() << '\n';
            return 2;
        }
    }
    return 0;
}

}  // namespace host

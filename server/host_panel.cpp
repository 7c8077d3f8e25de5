// Sections: the flying keys; building the panel; input; frames and state.
#include "server/host_panel.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "host/hand_controls.hpp"
#include "host/json_output.hpp"
#include "host/text.hpp"
#include "server/panel_description.hpp"

namespace corvane::server {

namespace {

// ---- the flying keys ------------------------------------------------------------
// By the browser's KeyboardEvent.code. Pitch and roll are held inputs of the
// source (full while the key is down, none when it is let go); the rest act once
// on the key's press, through the same key events the pedestal's controls send.

enum class KeyAction {
    pitch,          // control "pitch" = amount while held
    roll,           // control "roll" = amount while held
    throttle_step,  // both levers moved by amount (lever units, 16384 full)
    throttle_to,    // both levers set to amount
    flaps_step,     // flap handle moved by amount (16384 full)
    send,           // the key event `event`, value 0
    autopilot,      // autopilot master on when off, off when on
    systems,        // the systems switch `event` toggled
};

struct KeyRow {
    std::string_view code;
    KeyAction action;
    double amount;
    std::uint32_t event;
};

constexpr std::uint32_t gear_toggle = 0x10022, flaps_set = 0x100A2, throttle1_set = 0x1011C, throttle2_set = 0x1011D,
                        autopilot_off = 0x100FF, autopilot_on = 0x10100;
constexpr int throttle1_lever = 128, flap_handle = 328, autopilot_master = 103;
constexpr double lever_full = 16384, lever_full_reverse = -4096;

// The systems switches no gauge works (the model's systems key events, each a
// toggle): by the control "systems" NAME and by their key.
struct SystemsSwitch {
    std::string_view name;
    std::uint32_t event;
};
constexpr SystemsSwitch systems_switches[] = {
    {"battery", 0x10400}, {"starter1", 0x10401}, {"starter2", 0x10402}, {"fuel1", 0x10403}, {"fuel2", 0x10404},
};

constexpr KeyRow key_table[] = {
    {"ArrowUp", KeyAction::pitch, -1, 0},  // stick forward: nose down
    {"ArrowDown", KeyAction::pitch, 1, 0},
    {"ArrowLeft", KeyAction::roll, -1, 0},
    {"ArrowRight", KeyAction::roll, 1, 0},
    {"PageUp", KeyAction::throttle_step, lever_full / 10, 0},
    {"PageDown", KeyAction::throttle_step, -lever_full / 10, 0},
    {"Home", KeyAction::throttle_to, lever_full, 0},
    {"End", KeyAction::throttle_to, 0, 0},
    {"KeyG", KeyAction::send, 0, gear_toggle},
    {"BracketLeft", KeyAction::flaps_step, -lever_full / 4, 0},
    {"BracketRight", KeyAction::flaps_step, lever_full / 4, 0},
    {"KeyZ", KeyAction::autopilot, 0, 0},
    {"KeyB", KeyAction::systems, 0, 0x10400},    // battery
    {"KeyQ", KeyAction::systems, 0, 0x10403},    // fuel lever 1 (under starter 1's key)
    {"KeyW", KeyAction::systems, 0, 0x10404},    // fuel lever 2
    {"Digit1", KeyAction::systems, 0, 0x10401},  // starter 1
    {"Digit2", KeyAction::systems, 0, 0x10402},  // starter 2
};
static_assert(std::size(key_table) == 17, "the page lists seventeen keys");
static_assert(std::size(systems_switches) == 5);

// A message's most repeat calls: a page that stalled for seconds does not
// spin a knob round many times at once.
constexpr std::int64_t max_repeats_a_message = 50;
static_assert(max_wheel_notches == host::PanelHost::max_wheel_notches);

const char* lighting_name(host::Lighting lighting) { return lighting == host::Lighting::Night ? "night" : "day"; }

}  // namespace

std::vector<std::string> HostPanel::flying_keys() {
    std::vector<std::string> codes;
    for (const KeyRow& row : key_table) codes.emplace_back(row.code);
    return codes;
}

std::vector<std::string> scenario_names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".scn") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> read_cockpit_sounds(const std::string& folder, std::vector<std::string>& missing) {
    std::map<std::string, std::string> sounds;
    for (std::size_t i = 0; i < host::cockpit_sound_count; ++i) {
        const std::string name(host::sound_name(static_cast<host::CockpitSound>(i)));
        const std::filesystem::path path = std::filesystem::path(folder) / (name + ".wav");
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        if (error) {
            missing.push_back(name + ".wav: not found");
            continue;
        }
        if (size > max_sound_bytes) {
            missing.push_back(name + ".wav: over " + std::to_string(max_sound_bytes >> 20) + " MB");
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            missing.push_back(name + ".wav: cannot be read");
            continue;
        }
        if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
            missing.push_back(name + ".wav: not a WAV file");
            continue;
        }
        sounds.emplace(name, std::move(bytes));
    }
    return sounds;
}

// ---- building the panel ---------------------------------------------------------------

struct HostPanel::Placement {
    host::LoadedModule* module = nullptr;
    double x = 0, y = 0;
    double scale_x = 1, scale_y = 1;  // panel pixels per gauge pixel
};

struct HostPanel::Window {
    host::PanelLayout layout;  // the canvas keeps a reference: a Window never moves
    std::vector<Placement> placements;
    struct Spot {
        Rect box;  // panel pixels
        std::size_t placement;
    };
    std::vector<Spot> spots;                    // the last one is on top
    std::unique_ptr<host::PanelCanvas> canvas;  // pictures asked for; made at the first
};

namespace {
// The modules in load order: each window's in order of first placement, by name.
std::vector<std::string> load_order(const std::vector<host::PanelLayout>& windows) {
    std::vector<std::string> names;
    for (const auto& layout : windows)
        for (const std::string& placed : layout.modules()) {
            const std::string name = host::PanelHost::module_name(placed);
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    return names;
}
}  // namespace

std::vector<WindowInfo> HostPanel::windows(const HostPanelOptions& options) {
    const std::vector<std::string> order = load_order(options.windows);
    std::vector<WindowInfo> infos;
    for (std::size_t i = 0; i < options.windows.size(); ++i) {
        const auto& layout = options.windows[i];
        ModuleList modules;
        for (const std::string& placed : layout.modules()) {
            const auto at = std::find(order.begin(), order.end(), host::PanelHost::module_name(placed));
            const int index = static_cast<int>(at - order.begin());
            if (std::find(modules.begin(), modules.end(), index) == modules.end()) modules.push_back(index);
        }
        infos.push_back({layout.title.empty() ? "Window " + std::to_string(i) : layout.title, layout.width,
                         layout.height, std::move(modules)});
    }
    return infos;
}

HostPanel::HostPanel(PanelLink& link, HostPanelOptions options, const host::FontMap& fonts)
    : link_(link), options_(std::move(options)), fonts_(fonts) {
    if (options_.windows.empty()) throw std::invalid_argument("a panel needs a window");
    options_.fps = std::clamp(std::isfinite(options_.fps) ? options_.fps : 20.0, min_fps, max_fps);
    host_ = std::make_unique<host::PanelHost>(options_.modules_dir);
    renderer_ = std::make_unique<host::Renderer>(fonts_);

    // Every module any window places, each loaded once, in the order the
    // link's windows number them; a placement may name its module by a path
    // to its file, and from here on goes by its name.
    std::vector<std::string> missing;
    for (const auto& layout : options_.windows)
        for (const std::string& name : layout.modules())
            if (!host_->find(host::PanelHost::module_name(name)) &&
                std::find(missing.begin(), missing.end(), name) == missing.end())
                missing.push_back(name);
    host_->load(missing);

    for (auto& layout : options_.windows) {
        auto window = std::make_unique<Window>();
        window->layout = std::move(layout);
        for (host::GaugePlacement& placement : window->layout.gauges) {
            if (placement.gauge == placement.module) placement.gauge = host::PanelHost::module_name(placement.module);
            placement.module = host::PanelHost::module_name(placement.module);
            host::LoadedModule& loaded = host_->get(placement.module);
            if (placement.gauge != loaded.module->header().gauge_name)
                throw host::LayoutError(window->layout.path + ":" + std::to_string(placement.line) + ": module " +
                                        placement.module + " has no gauge named " + placement.gauge);
            Placement place{&loaded, placement.x, placement.y, 1, 1};
            if (placement.width) place.scale_x = *placement.width / loaded.module->width();
            if (placement.height) place.scale_y = *placement.height / loaded.module->height();
            window->placements.push_back(place);
        }
        // Hot spots as hover and clicks see them: later placements lie on top,
        // and within a gauge the first listed spot takes the point, so it goes last.
        std::vector<HotSpot> published;
        for (std::size_t p = 0; p < window->placements.size(); ++p) {
            const Placement& place = window->placements[p];
            const char* tooltip = place.module->module->tooltip();
            const auto spots = host::hot_spots(*place.module->module);
            for (std::size_t s = spots.size(); s-- > 0;) {
                const MOUSERECT& entry = *spots[s];
                if (entry.box.width <= 0 || entry.box.height <= 0) continue;
                const double left = place.x + entry.box.x * place.scale_x;
                const double top = place.y + entry.box.y * place.scale_y;
                const double right = place.x + (static_cast<double>(entry.box.x) + entry.box.width) * place.scale_x;
                const double bottom = place.y + (static_cast<double>(entry.box.y) + entry.box.height) * place.scale_y;
                const Rect box{static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)),
                               static_cast<int>(std::ceil(right) - std::floor(left)),
                               static_cast<int>(std::ceil(bottom) - std::floor(top))};
                window->spots.push_back({box, p});
                published.push_back({box, entry.cursor, tooltip ? host::windows1252_to_utf8(tooltip) : "",
                                     host::hot_spot_name(place.module->module->name(), s)});
            }
        }
        // Drawn in order, so the published list's last spot answers first, as here.
        link_.publish_hot_spots(static_cast<int>(windows_.size()), std::move(published));
        windows_.push_back(std::move(window));
    }
    // The stream numbers modules as the host loaded them; the link was told
    // the same numbers (windows()) before the host existed.
    const auto& loaded = host_->modules();
    for (std::size_t w = 0; w < windows_.size(); ++w)
        for (const Placement& place : windows_[w]->placements) {
            const auto index =
                std::find_if(loaded.begin(), loaded.end(), [&](const auto& m) { return m.get() == place.module; }) -
                loaded.begin();
            const ModuleList& listed = link_.windows().at(w).modules;
            if (std::find(listed.begin(), listed.end(), index) == listed.end())
                throw std::logic_error("the link numbers the modules of window " + std::to_string(w) +
                                       " otherwise than the host loaded them");
        }
    std::vector<host::PanelLayout> layouts;
    for (const auto& window : windows_) layouts.push_back(window->layout);
    link_.publish_description(
        std::make_shared<PanelDescription>(build_description(describe_host_panel(*host_, layouts, fonts_))));

    scenario_ = options_.scenario;
    start_source();
    if (!options_.record_file.empty()) start_recording(options_.record_file, false);
    last_step_ = std::chrono::steady_clock::now();
    if (options_.still_at) {
        if (host::Source* source = host_->source()) {
            source->advance(*options_.still_at);
            host_->pull_source_tokens();
            simulated_ = *options_.still_at;
        }
        step(0);  // two frames: some modules latch on the first what they draw on the second
    }
    step(0);
    still_ = options_.still_at.has_value();
}

HostPanel::~HostPanel() = default;

void HostPanel::start_source() {
    if (!options_.make_source) return;
    try {
        host_->attach_source(options_.make_source(scenario_));
        source_error_.clear();
        simulated_ = 0;
        host_->note_in_recording("source: " + describe_source());
    } catch (const std::exception& error) {
        source_error_ = error.what();
    }
}

std::string HostPanel::describe_source() const {
    return options_.describe_source ? options_.describe_source(scenario_) : scenario_;
}

void HostPanel::start_recording(const std::string& path, bool exclusive) {
    host_->start_recording(options_.make_recorder, path, {windows_.front()->layout.path, describe_source()}, exclusive);
}

void HostPanel::start_viewer_recording() {
    if (host_->recorder() || !options_.make_recorder) return;  // one at a time: the one running goes on
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "corvane-%Y%m%d-%H%M%S", &utc);
    // Never over an earlier recording: the next free name of the second.
    for (int n = 1; n <= 100; ++n) {
        const std::filesystem::path path = std::filesystem::path(options_.recordings_dir) /
                                           (std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n)) + ".csv");
        std::error_code ignored;
        if (std::filesystem::exists(path, ignored)) continue;
        try {
            start_recording(path.string(), true);
            return;
        } catch (const std::exception& error) {
            if (std::filesystem::exists(path, ignored)) continue;
            source_error_ = error.what();
            return;
        }
    }
    source_error_ = "no free name for a recording in " + options_.recordings_dir;
}

// ---- input ----------------------------------------------------------------------------

void HostPanel::apply(const Input& input) {
    ++inputs_;
    switch (input.kind) {
    case Input::Kind::mouse:
        return mouse(input);
    case Input::Kind::key:
        return key(input.key);
    case Input::Kind::control:
        return control(input.control);
    }
}

const HostPanel::Placement* HostPanel::hot_placement(int window, int x, int y, int& gauge_x, int& gauge_y) const {
    if (window < 0 || static_cast<std::size_t>(window) >= windows_.size()) return nullptr;
    const Window& w = *windows_[static_cast<std::size_t>(window)];
    for (auto it = w.spots.rbegin(); it != w.spots.rend(); ++it) {
        const Rect& b = it->box;
        if (x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) continue;
        const Placement& place = w.placements[it->placement];
        // The centre of the panel pixel, in the gauge's own pixels.
        gauge_x = static_cast<int>(std::floor((x + 0.5 - place.x) / place.scale_x));
        gauge_y = static_cast<int>(std::floor((y + 0.5 - place.y) / place.scale_y));
        return &place;
    }
    return nullptr;
}

void HostPanel::mouse(const Input& input) {
    const MouseInput& at = input.mouse;
    const MouseAmount& amount = input.amount;
    activity_.mouse(at);
    int gx = 0, gy = 0;
    const Placement* place = hot_placement(at.window, at.x, at.y, gx, gy);
    if (!place) return;
    if (at.action == MouseAction::press) refused_viewers_.erase(input.viewer);
    const host::Source* source = host_->source();
    const std::uint64_t unknown_before = source ? source->unknown_events() : 0;
    switch (at.action) {
    case MouseAction::press:
        host_->click(*place->module, gx, gy, 0);
        break;
    case MouseAction::repeat: {
        const std::int64_t steps =
            amount.held_ms ? host::held_steps(*amount.held_ms) - host::held_steps(amount.since_ms) : 1;
        for (std::int64_t i = 0; i < std::min<std::int64_t>(steps, max_repeats_a_message); ++i)
            host_->repeat(*place->module, gx, gy);
        break;
    }
    case MouseAction::wheel:
        host_->wheel(*place->module, gx, gy, amount.notches);
        break;
    case MouseAction::drag:
        host_->drag(*place->module, gx, gy);
        break;
    case MouseAction::release:
        return;
    }
    // A control whose key events the source did not take (a recording cannot
    // answer) is said so to the viewer that used it, once a press.
    if (!source || input.viewer == 0 || source->unknown_events() == unknown_before) return;
    const std::string refusal = source->refusal();
    if (refusal.empty() || !refused_viewers_.insert(input.viewer).second) return;
    link_.post_message(input.viewer, host::json_line({{"type", "notice"}, {"text", refusal}}));
}

void HostPanel::key(const KeyInput& input) {
    host::Source* source = host_->source();
    if (!source) return;
    const auto row =
        std::find_if(std::begin(key_table), std::end(key_table), [&](const KeyRow& r) { return r.code == input.code; });
    if (row == std::end(key_table)) return;
    if (input.down) source->user_took_control();  // a flying key is the user's hand on a control
    auto send = [&](std::uint32_t id, double value) {
        host_->send_key_event(id, static_cast<std::int32_t>(std::lround(value)));
    };
    auto both_levers = [&](double value) {
        send(throttle1_set, value);
        send(throttle2_set, value);
    };
    const double lever = host_->token(throttle1_lever);
    switch (row->action) {
    case KeyAction::pitch:
        source->control("pitch", input.down ? row->amount : 0);
        return;
    case KeyAction::roll:
        source->control("roll", input.down ? row->amount : 0);
        return;
    default:
        break;
    }
    if (!input.down) return;
    switch (row->action) {
    case KeyAction::throttle_step:
        // Steps stop at idle; a lever already in reverse comes back towards it.
        return both_levers(std::clamp(lever + row->amount, lever < 0 ? lever_full_reverse : 0.0, lever_full));
    case KeyAction::throttle_to:
        return both_levers(row->amount);
    case KeyAction::flaps_step:
        return send(flaps_set, std::clamp(host_->token(flap_handle) + row->amount, 0.0, lever_full));
    case KeyAction::send:
    case KeyAction::systems:
        return send(row->event, 0);
    case KeyAction::autopilot:
        return send(host_->token(autopilot_master) != 0 ? autopilot_off : autopilot_on, 0);
    default:
        return;
    }
}

void HostPanel::control(const ControlInput& input) {
    // A source with a playback of its own (a recording) is paused and played
    // by it, so the one pause control and the recording never disagree; any
    // other source the panel holds still.
    if (input.paused) {
        host::Source* source = host_->source();
        if (!source || !source->command(*input.paused ? "pause" : "play", 0)) paused_ = *input.paused;
    }
    if (input.scenario) {
        const auto& names = options_.scenarios;
        if (!names.empty() && std::find(names.begin(), names.end(), *input.scenario) == names.end()) {
            source_error_ = "no scenario named " + *input.scenario;
        } else {
            scenario_ = *input.scenario;
            restart_pending_ = true;
        }
    }
    if (input.restart) restart_pending_ = true;
    if (input.displays || input.panel_lighting) {
        if (input.displays) options_.displays = *input.displays;
        if (input.panel_lighting) options_.panel_lighting = *input.panel_lighting;
        for (auto& window : windows_) window->canvas.reset();  // drawn afresh at the new brightness
    }
    if (input.systems) {
        const auto row = std::find_if(std::begin(systems_switches), std::end(systems_switches),
                                      [&](const SystemsSwitch& r) { return r.name == *input.systems; });
        host::Source* source = host_->source();
        if (row == std::end(systems_switches)) {
            source_error_ = "no systems switch named " + *input.systems;
        } else if (source) {
            source->user_took_control();
            host_->send_key_event(row->event, 0);  // through the host, so a recording keeps the switch
        }
    }
    if (input.lighting) {
        const auto lighting = *input.lighting == "night" ? host::Lighting::Night : host::Lighting::Day;
        if (lighting != options_.lighting) {
            options_.lighting = lighting;
            for (auto& window : windows_) window->canvas.reset();  // drawn afresh in the new light
        }
    }
    if (input.record) {
        if (*input.record)
            start_viewer_recording();
        else
            host_->stop_recording();
    }
    if (input.source) {
        if (host::Source* source = host_->source()) {
            if (source->command(input.source->name, input.source->value)) {
                host_->pull_source_tokens();
                // A seek jumps, and so does play at a recording's end (it starts
                // over): what the next frame shows is no news to sound.
                if (input.source->name == "seek" || input.source->name == "play") host_->source_jumped();
            } else {
                source_error_ = "the source did not take " + input.source->name;
            }
        }
    }
}

// ---- frames and state --------------------------------------------------------------------

void HostPanel::step() {
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - last_step_).count();
    last_step_ = now;
    step(std::clamp(elapsed, 0.0, max_frame_seconds));
}

void HostPanel::step(double seconds) {
    if (still_) {
        link_.take_input();
        answer_snapshots();
        publish_state();
        return;
    }
    for (const Input& input : link_.take_input()) apply(input);
    if (restart_pending_) {
        restart_pending_ = false;
        start_source();
    }
    const double advance = paused_ || !host_->source() || !(seconds > 0) ? 0.0 : std::min(seconds, max_frame_seconds);
    host_->frame(advance);
    simulated_ += advance;
    if (const host::FlightRecorder* recorder = host_->recorder(); recorder && !recorder->failed().empty()) {
        source_error_ = "the recording stopped: " + recorder->failed();
        host_->stop_recording();
    }
    ++frame_;
    send_sounds();
    activity_.frame();
    publish_frame();
    answer_snapshots();
    publish_state();
}

void HostPanel::run(const std::atomic<bool>& stop) {
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / options_.fps));
    auto next = std::chrono::steady_clock::now();
    last_step_ = next;
    while (!stop) {
        step();
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (now > next + period) next = now;  // behind: start afresh rather than race to catch up
        std::this_thread::sleep_until(next);
    }
}

// The cockpit's sounds that started this frame, one message to every
// viewer. Sounds nobody watches are dropped: a page that comes later must
// not play sounds of the past.
void HostPanel::send_sounds() {
    std::vector<host::SoundEvent> events = host_->take_sound_events();
    if (events.empty()) return;
    bool watched = false;
    for (std::size_t w = 0; w < windows_.size(); ++w) watched = watched || link_.watchers(static_cast<int>(w)) > 0;
    if (!watched) return;
    link_.post_message(0, host::json_line({{"type", "sounds"}, {"sounds", host::sound_events(events)}}));
}

// The frame's description, built once (into the buffers of the one before
// last when nobody reads that any more), for every window and viewer.
void HostPanel::publish_frame() {
    std::shared_ptr<host::FrameState> frame =
        spare_ && spare_.use_count() == 1 ? std::move(spare_) : std::make_shared<host::FrameState>();
    host::capture_frame(*host_, *frame);
    link_.publish_frame(frame, options_.lighting == host::Lighting::Night);
    spare_ = std::move(published_);
    published_ = std::move(frame);
}

host::RenderOptions HostPanel::render_options() const {
    host::RenderOptions options{options_.lighting, 1.0};
    options.displays = options_.displays;
    options.panel_lighting = options_.panel_lighting;
    return options;
}

std::shared_ptr<const Image> HostPanel::snapshot(int window) {
    if (window < 0 || static_cast<std::size_t>(window) >= windows_.size() || !published_) return nullptr;
    Window& w = *windows_[static_cast<std::size_t>(window)];
    if (!w.canvas) w.canvas = std::make_unique<host::PanelCanvas>(*host_, w.layout, *renderer_, render_options());
    w.canvas->update(*published_);
    return std::make_shared<const Image>(image_of(w.canvas->surface()));
}

void HostPanel::answer_snapshots() {
    for (auto& [window, done] : link_.take_snapshot_requests()) done(snapshot(window));
}

void HostPanel::publish_state() {
    using host::Json;
    Json source = nullptr;
    if (host::Source* attached = host_->source()) {
        const std::string text = attached->status_json();
        if (!text.empty()) {
            source = Json::parse(text, nullptr, false);
            if (source.is_discarded() || !source.is_object()) source = nullptr;
        }
    }
    // Paused: held by the panel, or a playback that does not play (paused or at its end).
    const bool source_stopped = source.is_object() && source.contains("playing") && source["playing"] == false;
    Json status = {{"simulated_time", simulated_},
                   {"frame", frame_},
                   {"fps", activity_.frames_per_second()},
                   {"paused", paused_ || source_stopped},
                   {"lighting", lighting_name(options_.lighting)},
                   {"displays", options_.displays},
                   {"panel_lighting", options_.panel_lighting},
                   {"scenario", scenario_},
                   {"scenarios", options_.scenarios},
                   {"source", source}};
    if (!options_.scenario_descriptions.empty()) status["scenario_descriptions"] = options_.scenario_descriptions;
    // A panel that can record says whether it does (the page shows Rec then).
    if (options_.make_recorder) status["recording"] = nullptr;
    if (const host::FlightRecorder* recorder = host_->recorder())
        status["recording"] = {{"file", std::filesystem::path(recorder->path()).filename().string()},
                               {"seconds", recorder->seconds()},
                               {"rows", recorder->rows()}};
    if (!source_error_.empty()) status["error"] = source_error_;
    link_.publish_status(host::json_line(status));

    Json state = status;
    state["inputs"] = inputs_;
    state["mouse"] = activity_.mice<Json>();
    Json modules = Json::array();
    for (const auto& loaded : host_->modules()) modules.push_back(host::dump(*host_, *loaded));
    state["modules"] = modules;
    Json tokens = Json::object();
    for (const auto& [id, value] : host_->token_values()) tokens[std::to_string(id)] = host::number(value);
    state["tokens"] = tokens;
    link_.publish_state(host::json_line(state));
}

}  // namespace corvane::server

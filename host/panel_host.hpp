// The panel host: our stand-in for the simulator's panel system. It loads
// modules, offers them PANELS (tokens, named variables, key events), calls
// their services, evaluates their elements and passes clicks to hot spots.
//
// Decisions the modules leave to the host, made here once:
//   - service 2 runs on every module of a load before service 4 on any;
//   - a frame is, per module in load order: service 6, the element
//     callbacks, service 10;
//   - a token never set reads 0, and token 0 always reads 0;
//   - a named variable of another type code than 0x13 is not published; a
//     name published twice is bound to the later storage;
//   - key events are logged against the module whose callback sent them, at
//     most max_events_kept per module between two takes; later ones are
//     counted as dropped;
//   - before a module file enters this process, a short-lived child process
//     loads it, finds its exports and runs pre-install and pre-initialise
//     against a scratch host; a module whose child dies is refused
//     ("crashed while loading: signal SIGSEGV") and never loaded here;
//   - an attached source (the aircraft model, a replay) is driven from the
//     frame loop: before each frame it advances by frame_seconds and all its
//     tokens are written; each key event a module sends goes to it at once,
//     in order, and its tokens are written again straight after;
//   - a mouse action that reaches a hot spot's callback is the user's hand
//     on a control: the source hears user_took_control() first (a scenario's
//     timetable stops; host/source.hpp);
//   - after each frame the cockpit's sounds (host/cockpit_sounds.hpp) are
//     decided from what it shows, at the host's clock: the sum of every
//     frame's source time; the frame after a jump of the source (a seek)
//     starts none (source_jumped());
//   - an attached recorder (host/flight_recorder.hpp) is given, each frame,
//     the tokens and named variables its modules read (after the source's
//     advance) and then the frame's end, and every key event and every press
//     a hot spot takes.
//
// Sections: element states, loaded modules, the host.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/cockpit_sounds.hpp"
#include "host/flight_recorder.hpp"
#include "host/module.hpp"
#include "host/source.hpp"

namespace host {

// ---- Element states --------------------------------------------------------

// What the last evaluation of one element produced, as the host reads it.
struct ElementState {
    double value = 0;                   // needle
    double angle = 0;                   // needle: degrees clockwise from straight up
    int32_t state = 0;                  // icon
    std::optional<int32_t> bitmap;      // icon: the bitmap it shows, if any
    double x = 0, y = 0;                // slider, moving image, sprite values
    double rotation = 0;                // sprite
    double offset_x = 0, offset_y = 0;  // slider: pixels; moving: offset_y
};

struct KeyEvent {
    uint32_t id;
    int32_t value;
};

// ---- Loaded modules ----------------------------------------------------------

struct LoadedModule {
    static constexpr size_t text_buffer_size = 256;
    static constexpr size_t max_events_kept = 4096;

    std::unique_ptr<Module> module;
    std::vector<ElementState> states;                       // one per element
    std::vector<std::array<char, text_buffer_size>> texts;  // one per element
    std::vector<KeyEvent> events;                           // since the last take
    uint64_t events_dropped = 0;                            // since the last take
    int terminate_calls = 0;

    const std::string& name() const { return module->name(); }
    std::string text(size_t element) const { return texts[element].data(); }
};

// ---- The host ----------------------------------------------------------------

class PanelHost {
public:
    explicit PanelHost(std::string modules_dir);
    ~PanelHost();
    PanelHost(const PanelHost&) = delete;
    PanelHost& operator=(const PanelHost&) = delete;

    const std::string& modules_dir() const { return modules_dir_; }

    // How long the child that proves a module loadable may take.
    static constexpr unsigned probe_seconds = 30;
    // Whether loads are proven in a child process first (on by default).
    void set_probe_modules(bool probe) { probe_modules_ = probe; }

    // The name a module is known by: NAME itself, or for a path the file
    // name without its ".gau".
    static std::string module_name(const std::string& name_or_path);

    // Loads NAME.gau from the modules folder (or a path, when NAME holds a
    // '/'), then service 2 on each, then service 4 on each. A module that
    // cannot be loaded is skipped and the others go on; then LoadError names
    // the first few refused modules and their faults and counts the rest.
    std::vector<LoadedModule*> load(const std::vector<std::string>& names);
    LoadedModule* find(const std::string& name);
    LoadedModule& get(const std::string& name);  // throws std::out_of_range
    const std::vector<std::unique_ptr<LoadedModule>>& modules() const { return modules_; }

    // Tokens.
    void set_token(int32_t id, double value);
    double token(int32_t id) const;
    // Every token set so far (by set_token or a source), in id order.
    std::map<int32_t, double> token_values() const { return {tokens_.begin(), tokens_.end()}; }

    // The source of simulator state, if any; attaching writes its tokens at
    // once and replaces (destroys) the one attached before.
    static constexpr double frame_seconds = 1.0 / 18.0;  // simulated time per frame
    void attach_source(std::unique_ptr<Source> source);
    Source* source() const { return source_.get(); }
    // Writes every token of the attached source to the token store, and the
    // named variables a recording of this panel gives.
    void pull_source_tokens();
    // A key event from outside the modules (a flying key) to the source, as a
    // module's would go: recorded, and the source's tokens written after it.
    void send_key_event(uint32_t id, int32_t value);

    // Recording: from now on every frame's source tokens, named variables,
    // key events and presses go to the recorder `make` makes for `path` with
    // the state as it stands; throws std::runtime_error when it cannot start
    // (no source, no recorder, the file cannot be created) or one is
    // already running.
    void start_recording(const RecorderFactory& make, const std::string& path, const RecordingInfo& info,
                         bool exclusive = false);
    // Closes the recording; a recording that failed is dropped here too.
    void stop_recording();
    const FlightRecorder* recorder() const { return recorder_.get(); }
    // A comment in the recording, if one runs ("source: model, scenario runway").
    void note_in_recording(const std::string& text);

    // Simulated seconds since the host was made: the source time of every
    // frame, summed (a paused frame adds none).
    double clock() const { return clock_; }
    // The cockpit's sounds started since the last take, oldest first; only
    // the newest max_sounds_kept are kept for a player that takes them late.
    static constexpr size_t max_sounds_kept = 64;
    std::vector<SoundEvent> take_sound_events();
    // The source has jumped (a seek in a recording): the next frame's sounds
    // are dropped, so what it shows at once (a caption lit there, the heights
    // passed on the way down) is taken as heard, not played as a burst of
    // stale sounds; from the frame after, sounds start as they happen.
    void source_jumped() { hush_next_frame_ = true; }

    // Calls.
    void service(LoadedModule& module, int32_t service_id);
    void update(LoadedModule& module);      // the element callbacks, in chain order
    void frame() { frame(frame_seconds); }  // the source's time, then 6, element callbacks, 10 on each module
    void frame(double source_seconds);      // a frame that advances the source by that much
    void click(LoadedModule& module, int32_t x, int32_t y, int repeats);
    // One more call while the left button stays down (a held knob steps on).
    void repeat(LoadedModule& module, int32_t x, int32_t y);
    void drag(LoadedModule& module, int32_t x, int32_t y);
    // Wheel notches over gauge point (x, y), + away from the user: over
    // either half of a knob or trim switch, one press of the half that turns
    // it that way per notch (host/hand_controls.hpp); elsewhere nothing.
    // At most max_wheel_notches a call. Returns the presses made.
    static constexpr int max_wheel_notches = 20;
    int wheel(LoadedModule& module, int32_t x, int32_t y, int notches);

    // Observations.
    // The events since the last take; clears them and the dropped count.
    std::vector<KeyEvent> take_events(LoadedModule& module);
    std::map<std::string, int32_t> named_variables() const;
    std::optional<int32_t> named_variable(const std::string& name) const;  // none: not published
    std::vector<NamedValue> named_values() const;                          // the same, as a source gives them
    bool write_named_variable(const std::string& name, int32_t value);     // false: not published
    bool sound_loaded(const LoadedModule& module) const;
    // The token ids that service `service_id` looks up, in order.
    std::vector<int32_t> tokens_looked_up(LoadedModule& module, int32_t service_id);
    // The token ids one frame of the module looks up (services 6 and 10 and
    // its element callbacks), in order, with repeats.
    std::vector<int32_t> tokens_read_by_frame(LoadedModule& module);

    // Called by the PANELS functions and the GaugeSound hook.
    struct Callbacks;

private:
    void evaluate(LoadedModule& module, size_t index);
    void probe(const std::string& name, const std::string& path) const;
    // The hot spot under the point: its index among the module's hot spots,
    // or -1.
    static int hot_spot_at(const Module& module, int32_t x, int32_t y);
    void mouse_event(LoadedModule& module, int32_t x, int32_t y, uint32_t event);

    std::string modules_dir_;
    PANELS panels_{};
    std::vector<std::unique_ptr<LoadedModule>> modules_;
    std::unordered_map<int32_t, double> tokens_;
    std::unique_ptr<Source> source_;
    std::unique_ptr<FlightRecorder> recorder_;
    struct NamedVariable {
        int32_t* storage;
        LoadedModule* owner;
    };
    std::map<std::string, NamedVariable> named_;
    double clock_ = 0;
    CockpitSounds sounds_;
    std::vector<SoundEvent> sound_events_;
    bool hush_next_frame_ = false;
    std::vector<int32_t>* lookup_recorder_ = nullptr;
    bool probe_modules_ = true;
    bool decode_bitmaps_ = true;  // off in the checking child, which never draws
};

}  // namespace host

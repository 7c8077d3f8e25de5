// Sections: the call scope and PANELS functions, loading, services and
// frames, element evaluation (one function per kind), mouse, observations.
#include "host/panel_host.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "host/geometry.hpp"
#include "host/hand_controls.hpp"

namespace host {

// ---- Call scope and PANELS ---------------------------------------------------
// PANELS functions take no context, so the host notes which host and module
// it is calling into; every call a module makes back happens inside one.

namespace {
// The host and module of the call in progress, null outside any call; each callback below checks
// them before use.
PanelHost* active_host = nullptr;
LoadedModule* active_module = nullptr;

// Saves the outer pair and restores it on destruction, so scopes may nest and an exception leaving
// a module call still restores the outer pair.
struct CallScope {
    PanelHost* saved_host;
    LoadedModule* saved_module;
    CallScope(PanelHost* host, LoadedModule* module) : saved_host(active_host), saved_module(active_module) {
        active_host = host;
        active_module = module;
    }
    ~CallScope() {
        active_host = saved_host;
        active_module = saved_module;
    }
};
}  // namespace

// Static functions with the PANELS signatures; as a nested struct of PanelHost they reach its
// private members through active_host.
struct PanelHost::Callbacks {
    static void trigger_key_event(uint32_t event_id, int32_t value) {
        if (!active_module) return;
        // A module keeps at most max_events_kept events until take_events empties them; once the
        // list is full each further event only adds one to events_dropped.
        if (active_module->events.size() < LoadedModule::max_events_kept)
            active_module->events.push_back({event_id, value});
        else
            ++active_module->events_dropped;
        // The source hears every event, kept or not, in the order sent.
        if (active_host) active_host->send_key_event(event_id, value);
    }
    static void register_var_by_name(void* storage, int32_t type_code, const char* name) {
        // Only 32-bit integer variables are registered, and null storage or a null name is
        // ignored; registering a name again replaces the earlier storage and owner.
        if (!active_host || !storage || !name || type_code != NAMED_VARIABLE_TYPE_INT32) return;
        active_host->named_[name] = {static_cast<int32_t*>(storage), active_module};
    }
    static void initialize_var_by_name(MODULE_VAR* record, const char* name) {
        if (!active_host || !record || !name) return;
        auto it = active_host->named_.find(name);
        // A name no module has registered gives a null var_ptr; the type is set to int32 either
        // way.
        record->var_ptr = it == active_host->named_.end() ? nullptr : it->second.storage;
        record->var_type = NAMED_VARIABLE_TYPE_INT32;
    }
    static void lookup_var(MODULE_VAR* record) {
        if (!active_host || !record) return;
        // While tokens_looked_up or tokens_read_by_frame runs, every id read is recorded in read
        // order, duplicates included.
        if (active_host->lookup_recorder_) active_host->lookup_recorder_->push_back(record->id);
        // var_old takes the value from the previous lookup before the new one is read from the
        // host's tokens.
        record->var_old = record->var_value;
        record->var_value = active_host->token(record->id);
    }
    static void unregister_var_by_name(const char* name) {
        if (active_host && name) active_host->named_.erase(name);
    }
    static void sound_terminated() {
        // Counted per module in the current scope; a call outside any scope is dropped.
        if (active_module) ++active_module->terminate_calls;
    }
};

}  // namespace host

// GaugeSound's TerminateSounds reports here when the executable exports it.
extern "C" __attribute__((visibility("default"))) void corvane_host_sound_terminated() {
    // Attributes the call to whichever module the current call scope names.
    host::PanelHost::Callbacks::sound_terminated();
}

namespace host {

// Fills one PANELS table that load hands to every module by pointer, so the host must outlive its
// modules.
PanelHost::PanelHost(std::string modules_dir) : modules_dir_(std::move(modules_dir)) {
    panels_.trigger_key_event = Callbacks::trigger_key_event;
    panels_.register_var_by_name = Callbacks::register_var_by_name;
    panels_.initialize_var_by_name = Callbacks::initialize_var_by_name;
    panels_.lookup_var = Callbacks::lookup_var;
    panels_.unregister_var_by_name = Callbacks::unregister_var_by_name;
}

// Modules are popped from the back, so the last loaded unloads first.
PanelHost::~PanelHost() {
    // Named storage belongs to the modules: forget it before they unload.
    named_.clear();
    while (!modules_.empty()) modules_.pop_back();
}

// ---- Loading -----------------------------------------------------------------

std::string PanelHost::module_name(const std::string& name) {
    // A bare name is used as given; a path keeps its last component minus a trailing ".gau", e.g.
    // "dir/attitude.gau" gives "attitude", while "dir/.gau" stays ".gau" since the name must be
    // longer than the suffix.
    if (name.find('/') == std::string::npos) return name;
    std::string short_name = name.substr(name.rfind('/') + 1);
    if (short_name.size() > 4 && short_name.ends_with(".gau")) short_name.resize(short_name.size() - 4);
    return short_name;
}

namespace {
// "module A: fault; module B: fault; module C: fault; and 5 more modules
// were refused": the first few in full, the rest counted.
constexpr size_t failures_named = 3;

// Five failures give the first three joined by "; " and then "; and 2 more modules were refused".
std::string failure_summary(const std::vector<std::string>& failures) {
    std::string summary;
    for (size_t i = 0; i < failures.size() && i < failures_named; ++i) summary += (i ? "; " : "") + failures[i];
    if (failures.size() > failures_named)
        summary += "; and " + std::to_string(failures.size() - failures_named) + " more modules were refused";
    return summary;
}
}  // namespace

// Each name loads on its own: a refusal is noted and the rest still load, and the refusals are
// thrown together only after the loaded modules have run their install services.
std::vector<LoadedModule*> PanelHost::load(const std::vector<std::string>& names) {
    std::vector<LoadedModule*> loaded;
    std::vector<std::string> failures;
    Module::Probe probe;
    // Set only when probe_modules_ is on; the child's scratch host turns it off so the child does
    // not fork again.
    if (probe_modules_) probe = [this](const std::string& name, const std::string& path) { this->probe(name, path); };
    for (const std::string& name : names) {
        try {
            bool is_path = name.find('/') != std::string::npos;
            // A name with a slash is taken as a path; a bare name becomes modules_dir/NAME.gau.
            std::string path = is_path ? name : modules_dir_ + "/" + name + ".gau";
            std::string short_name = module_name(name);
            // Short names are unique among loaded modules, since find and get look modules up by
            // them.
            if (find(short_name)) throw LoadError("module " + short_name + ": it is already loaded");
            auto entry = std::make_unique<LoadedModule>();
            entry->module = Module::load(short_name, path, probe, decode_bitmaps_);
            // One state and one text buffer per element, indexed like elements(), so evaluate uses
            // a single index for all three.
            entry->states.resize(entry->module->elements().size());
            entry->texts.resize(entry->module->elements().size(), std::array<char, LoadedModule::text_buffer_size>{});
            // Set before any service call, since a module's services may call back through its
            // PANELS import.
            entry->module->import_table().panels.pointer = &panels_;
            modules_.push_back(std::move(entry));
            loaded.push_back(modules_.back().get());
        } catch (const LoadError& error) {
            failures.push_back(error.what());
        }
    }
    // The modules that did load go on: every pre-install, then every
    // pre-initialise.
    for (LoadedModule* module : loaded) service(*module, PANEL_SERVICE_PRE_INSTALL);
    // Pre-initialise starts only once every loaded module has had pre-install.
    for (LoadedModule* module : loaded) service(*module, PANEL_SERVICE_PRE_INITIALIZE);
    // Modules that loaded stay loaded and serviced even when this throws; only the returned list
    // is lost, and find still reaches them.
    if (!failures.empty()) throw LoadError(failure_summary(failures));
    return loaded;
}

// ---- The load check in a child process --------------------------------------
// One fork per module, once per load. The child loads the file into a scratch
// host (which runs pre-install and pre-initialise) without decoding its
// bitmaps again (the parent did before the fork), sends back the refusal if
// there is one, and ends without running any exit handler. Its standard
// output and error go nowhere: the system loader's own complaints about a
// damaged file would only confuse the host's output.

namespace {
constexpr int probe_refused = 3;
// Caps how much of the child's message the parent keeps; reading continues past the cap so the
// pipe is drained until the child closes it.
constexpr size_t probe_message_limit = 64 * 1024;

std::string signal_name(int signal) {
    // A known signal gets its abbreviation, e.g. "SEGV" becomes "SIGSEGV"; when none is known, its
    // number.
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : std::to_string(signal);
}
}  // namespace

void PanelHost::probe(const std::string& name, const std::string& path) const {
    auto refuse = [&](const std::string& fault) { throw LoadError("module " + name + ": " + fault); };
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        refuse(std::string("cannot check it in a child process: ") + std::strerror(errno));
    // Flushed before fork so the child does not inherit stdio buffers still holding the parent's
    // output.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        refuse(std::string("cannot check it in a child process: ") + std::strerror(errno));
    }
    // In the child: close the read end, send stdout and stderr to /dev/null, and arm an alarm so a
    // module that hangs while loading dies of SIGALRM, which the parent reports as a timeout.
    if (child == 0) {
        close(channel[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        alarm(probe_seconds);
        std::string message;
        int status = 0;
        try {
            // path always holds a slash, so the scratch load takes it as a path and derives the
            // same short name as the parent; loading also runs pre-install and pre-initialise, so
            // the module's own code is tried in the child.
            PanelHost scratch(modules_dir_);
            scratch.probe_modules_ = false;
            scratch.decode_bitmaps_ = false;
            scratch.load({path});
        } catch (const std::exception& error) {
            message = error.what();
            status = probe_refused;
        }
        // Loops over short writes; on a write error it gives up, and a refusal whose message is
        // lost is reported by the parent as exit status 3.
        for (size_t done = 0; done < message.size();) {
            ssize_t written = write(channel[1], message.data() + done, message.size() - done);
            if (written <= 0) break;
            done += static_cast<size_t>(written);
        }
        // _exit skips exit handlers and static destructors, which belong to the parent's copy of
        // the process state.
        _exit(status);
    }
    // The parent closes its write end first, so read reaches end of file once the child has
    // exited.
    close(channel[1]);
    std::string message;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (message.size() < probe_message_limit) message.append(buffer, static_cast<size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    // Retried on EINTR so an interrupted wait does not leave the child unreaped.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit 0 accepts; exit 3 with a message rethrows the child's text, which for refusals from
    // load already names the module; SIGALRM is a timeout; any other signal or exit status is
    // reported as a crash.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) == probe_refused && !message.empty()) throw LoadError(message);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        refuse("did not finish loading within " + std::to_string(probe_seconds) + " s");
    if (WIFSIGNALED(status)) refuse("crashed while loading: signal " + signal_name(WTERMSIG(status)));
    refuse("crashed while loading: exit status " + std::to_string(WEXITSTATUS(status)));
}

LoadedModule* PanelHost::find(const std::string& name) {
    // A linear search by short name, in load order.
    for (auto& module : modules_)
        if (module->name() == name) return module.get();
    return nullptr;
}

LoadedModule& PanelHost::get(const std::string& name) {
    if (LoadedModule* module = find(name)) return *module;
    throw std::out_of_range("module " + name + " is not loaded");
}

// ---- Tokens, services and frames ---------------------------------------------

void PanelHost::set_token(int32_t id, double value) { tokens_[id] = value; }

double PanelHost::token(int32_t id) const {
    // Id 0 always reads 0, and an id never set also reads 0; pull_source_tokens never stores id 0
    // either.
    if (id == 0) return 0;
    auto it = tokens_.find(id);
    return it == tokens_.end() ? 0.0 : it->second;
}

void PanelHost::service(LoadedModule& module, int32_t service_id) {
    CallScope scope(this, &module);
    GAUGEHDR& header = module.module->header();
    // Every service call runs in a call scope, so callbacks the gauge makes during it land on this
    // host and module; the third argument is always 0.
    header.gauge_callback(&header, service_id, 0);
}

void PanelHost::update(LoadedModule& module) {
    CallScope scope(this, &module);
    // Elements are evaluated in draw order, from the background up.
    for (size_t i = 0; i < module.module->elements().size(); ++i) evaluate(module, i);
}

void PanelHost::attach_source(std::unique_ptr<Source> source) {
    source_ = std::move(source);
    // Pulled at once so the first frame already sees the source's values.
    pull_source_tokens();
}

void PanelHost::pull_source_tokens() {
    if (!source_) return;
    for (const TokenValue& token : source_->tokens())
        if (token.id != 0) tokens_[token.id] = token.value;
    for (const NamedValue& variable : source_->named_values()) write_named_variable(variable.name, variable.value);
}

void PanelHost::send_key_event(uint32_t id, int32_t value) {
    // The recorder sees the event even without a source; with one, tokens are pulled again at once
    // so later reads in the same frame see the event's effect.
    if (recorder_) recorder_->key_event(id, value);
    if (!source_) return;
    source_->key_event(id, value);
    pull_source_tokens();
}

void PanelHost::frame(double source_seconds) {
    if (source_) {
        source_->advance(source_seconds);
        // A recording of this panel: the presses first (the knob state they
        // change), then its tokens and named variables over what they did.
        for (const PanelPress& press : source_->take_presses()) {
            // Presses naming a module not loaded here are skipped.
            LoadedModule* module = find(press.module);
            if (!module) continue;
            const uint32_t event = press.kind == PanelPress::Kind::press    ? MOUSE_LEFTSINGLE
                                   : press.kind == PanelPress::Kind::repeat ? MOUSE_DOWN_REPEAT
                                                                            : MOUSE_LEFTDRAG;
            // Each press is replayed count times at its recorded point through mouse_event,
            // exactly as a live press would be.
            for (uint32_t i = 0; i < press.count; ++i) mouse_event(*module, press.x, press.y, event);
        }
        pull_source_tokens();
    }
    if (recorder_) {
        // Named values are read before any module runs this frame; without a source the frame is
        // recorded at time 0 with no tokens.
        const std::vector<NamedValue> variables = named_values();
        if (source_)
            recorder_->begin_frame(source_seconds, source_->tokens(), variables);
        else
            recorder_->begin_frame(0, {}, variables);
    }
    // Each module in load order gets its whole pre-update, update, pre-draw sequence before the
    // next module starts.
    for (auto& module : modules_) {
        service(*module, PANEL_SERVICE_PRE_UPDATE);
        update(*module);
        service(*module, PANEL_SERVICE_PRE_DRAW);
    }
    if (recorder_) recorder_->end_frame();
    // The clock advances by source_seconds even without a source, and sounds are judged from the
    // cockpit read at the new time.
    clock_ += source_seconds;
    const std::vector<SoundEvent> started = sounds_.frame(read_cockpit(*this, clock_));
    // A hush discards this frame's started sounds once and clears itself; sounds_.frame has still
    // run, so its state moves on.
    if (std::exchange(hush_next_frame_, false)) return;
    for (const SoundEvent& event : started) {
        // Keeps the newest max_sounds_kept events, dropping the oldest first.
        if (sound_events_.size() == max_sounds_kept) sound_events_.erase(sound_events_.begin());
        sound_events_.push_back(event);
    }
}

std::vector<SoundEvent> PanelHost::take_sound_events() { return std::exchange(sound_events_, {}); }

void PanelHost::start_recording(const RecorderFactory& make, const std::string& path, const RecordingInfo& info,
                                bool exclusive) {
    // Each precondition throws runtime_error; the recorder starts from the source's current tokens
    // and the modules' named values.
    if (recorder_) throw std::runtime_error("already recording to " + recorder_->path());
    if (!source_) throw std::runtime_error("recording needs a source of simulator state");
    if (!make) throw std::runtime_error("this program cannot record");
    recorder_ = make(path, info, source_->tokens(), named_values(), exclusive);
}

void PanelHost::stop_recording() { recorder_.reset(); }

void PanelHost::note_in_recording(const std::string& text) {
    if (recorder_) recorder_->note(text);
}

// ---- Element evaluation ------------------------------------------------------
// For each kind: refresh the element's own source tokens, call its callbacks,
// and turn the results into what is drawn.

namespace {
// Reads through the same lookup as a module's own calls, so element sources are recorded by
// tokens_read_by_frame and var_old holds the previous read.
void refresh_source(MODULE_VAR& record) { PanelHost::Callbacks::lookup_var(&record); }

void evaluate_needle(ELEMENT_NEEDLE& needle, ElementState& state) {
    state.value = needle.callback(&needle);
    // The angle comes from the value through the needle's checked nonlinearity table.
    state.angle = needle_angle(needle.nonlinearity, needle.nonlinearity_count, state.value);
}

void evaluate_string(ELEMENT_STRING& string, std::array<char, LoadedModule::text_buffer_size>& buffer) {
    // The module writes into the host's buffer for this element; the last byte is forced to NUL
    // afterwards, so the text ends within the buffer even when the module filled it.
    string.string = buffer.data();
    string.string_size = static_cast<uint32_t>(buffer.size());
    string.callback(&string);
    buffer.back() = '\0';
}

void evaluate_slider(ELEMENT_SLIDER& slider, ElementState& state) {
    refresh_source(slider.source_x);
    refresh_source(slider.source_y);
    state.x = slider.callback_x(&slider);
    state.y = slider.callback_y(&slider);
    // Offsets are value times scale, e.g. x 0.5 with scale_x 40 moves the bitmap 20 pixels.
    state.offset_x = state.x * slider.scale_x;
    state.offset_y = state.y * slider.scale_y;
}

void evaluate_icon(ELEMENT_ICON& icon, ElementState& state, const Resources& resources) {
    refresh_source(icon.source);
    state.state = icon_state(icon.callback(&icon));
    state.bitmap.reset();
    // A state draws only when it lies in 0 to picture_count - 1 and its bitmap is carried;
    // otherwise bitmap stays empty, e.g. state 3 of a 3-state icon draws nothing.
    if (state.state >= 0 && state.state < icon.picture_count && resources.has(icon.header.resource_id + state.state))
        state.bitmap = icon.header.resource_id + state.state;
}

void evaluate_moving(ELEMENT_MOVING_IMAGE& moving, ElementState& state, const Resources& resources) {
    refresh_source(moving.source_x);
    state.x = moving.callback_x(&moving);
    state.y = moving.callback_y(&moving);
    // Both are carried, as check_bitmaps required; only the vertical offset depends on the value,
    // and the horizontal one is fixed at 0.
    const Bitmap* image = resources.find(moving.header.resource_id);
    const Bitmap* window = resources.find(moving.header.resource_id + 1);
    state.offset_x = 0;
    state.offset_y = moving_offset(state.y, moving.y_first, moving.y_second, image->height, window->height);
}

void evaluate_sprite(ELEMENT_SPRITE& sprite, ElementState& state) {
    refresh_source(sprite.source_x);
    state.x = sprite.callback_x(&sprite);
    state.y = sprite.callback_y(&sprite);
    state.rotation = sprite.callback_rotation(&sprite);
}
}  // namespace

void PanelHost::evaluate(LoadedModule& module, size_t index) {
    // elements(), states and texts share one index, set up by load.
    ELEMENT_HEADER* element = module.module->elements()[index];
    ElementState& state = module.states[index];
    const Resources& resources = module.module->resources();
    switch (element->element_type) {
    case ELEMENT_TYPE_NEEDLE:
        evaluate_needle(*reinterpret_cast<ELEMENT_NEEDLE*>(element), state);
        break;
    case ELEMENT_TYPE_STRING:
        evaluate_string(*reinterpret_cast<ELEMENT_STRING*>(element), module.texts[index]);
        break;
    case ELEMENT_TYPE_SLIDER:
        evaluate_slider(*reinterpret_cast<ELEMENT_SLIDER*>(element), state);
        break;
    case ELEMENT_TYPE_ICON:
        evaluate_icon(*reinterpret_cast<ELEMENT_ICON*>(element), state, resources);
        break;
    case ELEMENT_TYPE_MOVING_IMAGE:
        evaluate_moving(*reinterpret_cast<ELEMENT_MOVING_IMAGE*>(element), state, resources);
        break;
    case ELEMENT_TYPE_SPRITE:
        evaluate_sprite(*reinterpret_cast<ELEMENT_SPRITE*>(element), state);
        break;
    default:
        break;  // static images have no callback
    }
}

// ---- Mouse -------------------------------------------------------------------
// The first hot spot in list order whose box holds the point takes the event,
// if its click flags select it; the point is passed relative to its box.

int PanelHost::hot_spot_at(const Module& module, int32_t x, int32_t y) {
    // Counts child hot spots only, so the index it returns is the form mouse_event and wheel use
    // with hot_spots.
    int index = 0;
    for (const MOUSERECT* entry : module.mouse()) {
        if (entry->rect_type != MOUSE_RECT_CHILD) continue;
        // In 64 bits: a point or box near the ends of the 32-bit range must
        // not overflow.
        const PIXBOX& box = entry->box;
        const int64_t left = box.x, top = box.y, right = left + box.width, bottom = top + box.height;
        // Right and bottom are exclusive: a box at x 10 of width 5 holds x 10 to 14; the first
        // match in list order wins.
        if (x >= left && x < right && y >= top && y < bottom) return index;
        ++index;
    }
    return -1;
}

void PanelHost::mouse_event(LoadedModule& module, int32_t x, int32_t y, uint32_t event) {
    const int index = hot_spot_at(*module.module, x, y);
    // A point outside every hot spot is ignored; a hot spot whose flags lack this event still
    // takes it and drops it, since no later hot spot is tried.
    if (index < 0) return;
    const MOUSERECT& entry = *hot_spots(*module.module)[static_cast<size_t>(index)];
    if (!(entry.mouse_flags & event)) return;
    // Only an event the hot spot accepts counts as the user taking control and is recorded, as one
    // press.
    if (source_) source_->user_took_control();
    if (recorder_) {
        using enum PanelPress::Kind;
        recorder_->press({event == MOUSE_LEFTDRAG      ? drag
                          : event == MOUSE_DOWN_REPEAT ? repeat
                                                       : press,
                          module.name(), x, y, 1});
    }
    CallScope scope(this, &module);
    // The point is passed relative to the box, computed in 64 bits: (105, 42) in a box at (100,
    // 40) arrives as (5, 2).
    entry.action.callback(static_cast<int32_t>(int64_t{x} - entry.box.x),
                          static_cast<int32_t>(int64_t{y} - entry.box.y), event);
}

int PanelHost::wheel(LoadedModule& module, int32_t x, int32_t y, int notches) {
    const int index = hot_spot_at(*module.module, x, y);
    if (index < 0 || notches == 0) return 0;
    // Only the sign of notches picks the direction; wheel_hot_spot chooses the target starting
    // from the hot spot under the point, and returns none when there is no target.
    const auto target = wheel_hot_spot(*module.module, static_cast<size_t>(index), notches > 0 ? 1 : -1);
    if (!target) return 0;
    const PIXBOX& box = hot_spots(*module.module)[*target]->box;
    // Each notch, up to max_wheel_notches, becomes one single click at the target's centre, e.g. a
    // box at x 100 of width 21 is clicked at x 110; the count of clicks is returned.
    const int presses = std::min(std::abs(notches), max_wheel_notches);
    const auto centre_x = static_cast<int32_t>(int64_t{box.x} + box.width / 2);
    const auto centre_y = static_cast<int32_t>(int64_t{box.y} + box.height / 2);
    for (int i = 0; i < presses; ++i) mouse_event(module, centre_x, centre_y, MOUSE_LEFTSINGLE);
    return presses;
}

void PanelHost::click(LoadedModule& module, int32_t x, int32_t y, int repeats) {
    mouse_event(module, x, y, MOUSE_LEFTSINGLE);
    // One single click, then `repeats` repeat events at the same point; a count of 0 or less sends
    // only the click.
    for (int i = 0; i < repeats; ++i) mouse_event(module, x, y, MOUSE_DOWN_REPEAT);
}

void PanelHost::repeat(LoadedModule& module, int32_t x, int32_t y) { mouse_event(module, x, y, MOUSE_DOWN_REPEAT); }

void PanelHost::drag(LoadedModule& module, int32_t x, int32_t y) { mouse_event(module, x, y, MOUSE_LEFTDRAG); }

// ---- Observations ------------------------------------------------------------

std::vector<KeyEvent> PanelHost::take_events(LoadedModule& module) {
    std::vector<KeyEvent> events;
    // Swaps the list out and resets the dropped count, so the next dump counts afresh.
    events.swap(module.events);
    module.events_dropped = 0;
    return events;
}

std::map<std::string, int32_t> PanelHost::named_variables() const {
    std::map<std::string, int32_t> values;
    // Read through the registered storage each call, so values are current; the result is ordered
    // by name.
    for (const auto& [name, variable] : named_) values[name] = *variable.storage;
    return values;
}

std::optional<int32_t> PanelHost::named_variable(const std::string& name) const {
    const auto at = named_.find(name);
    if (at == named_.end()) return std::nullopt;
    return *at->second.storage;
}

std::vector<NamedValue> PanelHost::named_values() const {
    std::vector<NamedValue> values;
    for (const auto& [name, variable] : named_) values.push_back({name, *variable.storage});
    return values;
}

// An unregistered name returns false and creates nothing.
bool PanelHost::write_named_variable(const std::string& name, int32_t value) {
    auto it = named_.find(name);
    if (it == named_.end()) return false;
    *it->second.storage = value;
    return true;
}

std::vector<int32_t> PanelHost::tokens_looked_up(LoadedModule& module, int32_t service_id) {
    std::vector<int32_t> ids;
    // Collects the ids lookup_var reads during one service call; the pointer is cleared afterwards
    // so later lookups record nothing.
    lookup_recorder_ = &ids;
    service(module, service_id);
    lookup_recorder_ = nullptr;
    return ids;
}

std::vector<int32_t> PanelHost::tokens_read_by_frame(LoadedModule& module) {
    // The same sequence one module gets in frame, without the source, the recorder or sounds, so
    // it observes which ids a frame reads.
    std::vector<int32_t> ids;
    lookup_recorder_ = &ids;
    service(module, PANEL_SERVICE_PRE_UPDATE);
    update(module);
    service(module, PANEL_SERVICE_PRE_DRAW);
    lookup_recorder_ = nullptr;
    return ids;
}

bool PanelHost::sound_loaded(const LoadedModule& module) const {
    // Looks for GaugeSound.so beside the module file ("." when the path has no slash); RTLD_NOLOAD
    // only finds a library already loaded, and the reference it takes is dropped at once.
    std::string path = module.module->path();
    auto slash = path.rfind('/');
    std::string library = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/GaugeSound.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

}  // namespace host

// A source of simulator state: what the panel host reads tokens from and
// sends key events and time to. The embedded aircraft model (sim/), a replay
// of a recorded flight and a live simulator link each implement it; the host
// drives whichever is attached from its frame loop:
//
//   before each frame   advance(frame time), then every token of tokens()
//                       is written to the host's token store;
//   on each key event   key_event(id, value), at once, in the order sent.
//
// A recording of this panel also replays what is not in tokens: after
// advance() the host makes the presses of take_presses() on the modules (the
// knob state only clicks change) and then writes named_values() over the
// modules' named variables.
//
// A source knows nothing of modules or pixels; this header needs nothing
// but the standard library.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One token's current value: the numeric token id and its 64-bit value, in
// the units the gauges read it in.
struct TokenValue {
    int id;
    double value;
};

// What a recording of this panel gives besides tokens: a named variable of
// the modules with its value, and a press on a module's hot spot (in the
// gauge's own pixels, `count` times in a row) as the host's mouse rules take
// it.
struct NamedValue {
    std::string name;
    std::int32_t value;
};
struct PanelPress {
    enum class Kind { press, repeat, drag } kind;
    std::string module;
    std::int32_t x, y;
    std::uint32_t count;
};

class Source {
public:
    virtual ~Source() = default;

    // Time in: run the source's state forward by this many seconds of
    // simulated time (0 or more).
    virtual void advance(double seconds) = 0;

    // Key events in: an event id (0x10000 + n) with its 32-bit value.
    virtual void key_event(std::uint32_t id, std::int32_t value) = 0;

    // Tokens out: every token the source drives, in a fixed order. The
    // span stays valid until the next call into the source.
    virtual std::span<const TokenValue> tokens() const = 0;

    // Events the source did not know, counted since it was attached; the
    // host's dump shows the figure so no event is silently dropped.
    virtual std::uint64_t unknown_events() const { return 0; }

    // What the source changed of what it was given (the aircraft model: a
    // start too slow to fly, raised), one line each, for the program to
    // print; empty when nothing.
    virtual std::span<const std::string> warnings() const { return {}; }

    // Pilot inputs by name (for the model: "pitch", "roll", "yaw",
    // "throttle", "throttle1", "throttle2", "brake"); a source that takes no
    // such input, or does not know the name, returns false.
    virtual bool control(std::string_view /*name*/, double /*value*/) { return false; }

    // The user moved a control (a hot spot pressed or dragged, a flying key,
    // a pilot input): a source that plays a timetable of its own (the
    // aircraft model's scenario: timed gear, flaps, modes, ...) stops it
    // here for good, so nothing takes the control back; what the autopilot
    // holds keeps holding. A new source from the same scenario has its
    // timetable again. The host calls it for every mouse action that reaches
    // a hot spot; a program that sends key events or control() for the user
    // by other ways calls it too.
    virtual void user_took_control() {}

    // For the live panel's page: the source's own state as one JSON object
    // (its text), or "" when it has nothing to show. A replay gives its
    // playback: {"kind":"replay","time":s,"duration":s,"clock":"HH:MM:SS",
    // "speed":x,"playing":bool}; a live simulator link its freshness:
    // {"kind":"flightgear","receiving":bool,"stale":bool,"age":s}; the
    // aircraft model its timetable and systems (sim/model.hpp).
    virtual std::string status_json() const { return {}; }

    // A viewer's command for the source: "play", "pause", "speed" (the
    // factor), "seek" (seconds from the start of the recording). False when
    // the source does not take the command or the value.
    virtual bool command(std::string_view /*name*/, double /*value*/) { return false; }

    // A recording of this panel: the modules' named variables as they were
    // (written after every read of the tokens), and the presses made on the
    // modules' hot spots since the last take, oldest first. Other sources
    // have neither.
    virtual std::span<const NamedValue> named_values() const { return {}; }
    virtual std::vector<PanelPress> take_presses() { return {}; }

    // The decision height of the approach flown, in feet of radio height
    // (the aircraft model: its scenario's), for the "minimums" call-out;
    // none when the source does not know it (0: no call-out).
    virtual std::optional<double> decision_height_ft() const { return std::nullopt; }

    // What a viewer is told when a control they used on the panel sent key
    // events the source did not take (counted in unknown_events()), so a
    // click is never ignored silently; "" to tell nothing.
    virtual std::string refusal() const { return {}; }
};

}  // namespace host

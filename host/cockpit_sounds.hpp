// The cockpit's sounds: which sound starts in which frame. The host decides,
// from what the panel shows and its source gives; a player (the page) only
// plays what it is told. The sounds themselves are files made at build time
// (sounds/CMakeLists.txt), one per sound, named sound_name(sound) + ".wav".
//
//   warning_chime         while a red annunciator caption is seen: when one
//                         lights, then again every warning_repeat_s
//   caution_tone          when an amber annunciator caption lights
//   autopilot_disconnect  when the autopilot master goes from on to off
//   five_hundred ... ten  radio-altitude call-outs, descending through 500,
//   minimums              100, 50, 40, 30, 20 and 10 ft, and through the
//                         decision height, while "callout" is 1
//
// A caption counts as seen as the annunciator's element state shows it: its
// string element not hidden, in a red or amber text colour, and the panel's
// power cover not drawn over it. The lamp test shows them all, so it sounds
// the chime and the caution tone too (a test of the sounds as well).
//
// Call-outs follow the radio height as the altimeter shows it (whole feet,
// token 614 in metres x 3.28084 - 6) and need "callout" = 1, the radio
// altimeter on ("ra_mode_r" = 1) and power (token 769). Each is said once per
// descent: when the height comes down to or below its height after having
// been more than rearm_margin_ft(height) above it; then it waits until the
// height has risen above that margin again (a go-around, a bounce). A climb
// never says one, nor does a height passed while CALL OUT was off or before
// the flight was seen above it. When one frame passes several heights (a
// fast replay), only the lowest is said; at the decision height "minimums"
// is said instead of a number at the same height. A decision height of 0
// says no "minimums".
//
// Sections: sounds; what a frame shows; the logic; from the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

class PanelHost;

// ---- Sounds ----------------------------------------------------------------------

enum class CockpitSound {
    warning_chime,
    caution_tone,
    autopilot_disconnect,
    five_hundred,
    one_hundred,
    fifty,
    forty,
    thirty,
    twenty,
    ten,
    minimums,
    count
};
constexpr std::size_t cockpit_sound_count = static_cast<std::size_t>(CockpitSound::count);

// The sound's name: "warning_chime", ..., "five_hundred", ..., "minimums";
// also its file's name without ".wav".
std::string_view sound_name(CockpitSound sound);
std::optional<CockpitSound> sound_named(std::string_view name);

// One sound to start: which, and when, in seconds of the host's simulated
// clock (PanelHost::clock()).
struct SoundEvent {
    CockpitSound sound;
    double start;
    bool operator==(const SoundEvent&) const = default;
};

// ---- What a frame shows ------------------------------------------------------------

struct CockpitFrame {
    double time = 0;     // the host's simulated clock, seconds
    bool power = false;  // the panel's electrical power (token 769)
    // The red and amber captions seen, each as a key that stays the same
    // from frame to frame (module and element), sorted.
    std::vector<std::uint32_t> warnings, cautions;
    bool autopilot_engaged = false;
    std::optional<int> radio_height_ft;  // none when the token is not a number
    bool callouts_on = false;            // "callout" = 1 and "ra_mode_r" = 1
    double decision_height_ft = 0;       // radio feet; 0: none
};

// ---- The logic --------------------------------------------------------------------

class CockpitSounds {
public:
    static constexpr double warning_repeat_s = 1.5;            // the chime is 0.9 s long
    static constexpr double default_decision_height_ft = 200;  // when the source names none
    // How far above its height the radio height must rise before a call-out
    // is said again: a fifth of the height, at least 10 ft (500 ft: above
    // 600; 100: above 120; 10: above 20).
    static constexpr int rearm_margin_ft(int height_ft) { return height_ft / 5 > 10 ? height_ft / 5 : 10; }

    // The sounds that start in this frame, in the order of CockpitSound.
    std::vector<SoundEvent> frame(const CockpitFrame& now);

private:
    static constexpr std::size_t callout_count = 8;  // the seven heights and minimums
    std::vector<std::uint32_t> warnings_, cautions_;
    std::optional<double> last_chime_;
    bool autopilot_engaged_ = false;
    std::array<bool, callout_count> armed_{};  // none before the height was seen above it
};

// ---- From the host ------------------------------------------------------------------

// What the host's modules show and its source gives this frame, at `time`.
CockpitFrame read_cockpit(const PanelHost& host, double time);

}  // namespace host

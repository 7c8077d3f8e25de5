// The cockpit's sounds (see the header for the rules).
//
// Sections: tables; the logic; from the host.
#include "host/cockpit_sounds.hpp"

#include <algorithm>
#include <cmath>

#include "host/panel_host.hpp"

namespace host {
namespace {

// ---- Tables --------------------------------------------------------------------------

constexpr std::array<std::string_view, cockpit_sound_count> sound_names{
    "warning_chime", "caution_tone", "autopilot_disconnect",
    "five_hundred",  "one_hundred",  "fifty",
    "forty",         "thirty",       "twenty",
    "ten",           "minimums"};
static_assert(sound_names.size() == 11);

// The call-outs, highest first; minimums' height is the decision height.
struct Callout {
    CockpitSound sound;
    int height_ft;
};
constexpr std::array<Callout, 8> callouts{{{CockpitSound::five_hundred, 500},
                                           {CockpitSound::one_hundred, 100},
                                           {CockpitSound::fifty, 50},
                                           {CockpitSound::forty, 40},
                                           {CockpitSound::thirty, 30},
                                           {CockpitSound::twenty, 20},
                                           {CockpitSound::ten, 10},
                                           {CockpitSound::minimums, 0}}};

// The panels of captions and their power cover: an icon element that, in
// the state named, is drawn over every caption (element numbers as `dump`
// gives them).
struct CaptionPanel {
    std::string_view module;
    std::size_t cover_element;
    std::int32_t covered_state;
};
constexpr CaptionPanel caption_panels[] = {{"Corvane_Annunciator", 29, 1}};

// A caption's text colour (0x00BBGGRR) says what it is; green status
// captions, and any other colour, make no sound.
constexpr std::uint32_t bgr(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return blue << 16 | green << 8 | red;
}
enum class Alert { warning, caution };
struct CaptionColour {
    std::uint32_t text_color;
    Alert alert;
};
constexpr CaptionColour caption_colours[] = {
    {bgr(255, 0, 0), Alert::warning}, {bgr(255, 236, 0), Alert::caution}, {bgr(255, 238, 0), Alert::caution}};

// The tokens and named variables read.
constexpr int32_t power_token = 769;             // integer part non-zero: powered
constexpr int32_t autopilot_master_token = 103;  // 0 off, 1 on
constexpr int32_t radio_height_token = 614;      // metres
constexpr double feet_per_metre = 3.28084;
constexpr double radio_zero_ft = 6;  // the altimeter reads 0 with the wheels on the ground
constexpr double highest_decision_height_ft = 2500;

// Whether `now` holds a key that `before` does not (both sorted).
bool lit_anew(const std::vector<std::uint32_t>& now, const std::vector<std::uint32_t>& before) {
    return !std::includes(before.begin(), before.end(), now.begin(), now.end());
}

}  // namespace

std::string_view sound_name(CockpitSound sound) { return sound_names.at(static_cast<std::size_t>(sound)); }

std::optional<CockpitSound> sound_named(std::string_view name) {
    const auto at = std::find(sound_names.begin(), sound_names.end(), name);
    if (at == sound_names.end()) return std::nullopt;
    return static_cast<CockpitSound>(at - sound_names.begin());
}

// ---- The logic ----------------------------------------------------------------------------

std::vector<SoundEvent> CockpitSounds::frame(const CockpitFrame& now) {
    std::vector<SoundEvent> events;
    auto play = [&](CockpitSound sound) { events.push_back({sound, now.time}); };

    // The chime at once for a red caption that lights, then on a beat while
    // any shows. The clock is a sum of frame times: a hair of slack.
    if (now.warnings.empty()) {
        last_chime_.reset();
    } else if (lit_anew(now.warnings, warnings_) || !last_chime_ ||
               now.time - *last_chime_ >= warning_repeat_s - 1e-6) {
        play(CockpitSound::warning_chime);
        last_chime_ = now.time;
    }
    if (lit_anew(now.cautions, cautions_)) play(CockpitSound::caution_tone);
    warnings_ = now.warnings;
    cautions_ = now.cautions;

    if (autopilot_engaged_ && !now.autopilot_engaged && now.power) play(CockpitSound::autopilot_disconnect);
    autopilot_engaged_ = now.autopilot_engaged;

    // Call-outs: armed above height + margin, said (or, switched off,
    // passed over) at or below the height; the lowest height passed wins, and
    // minimums, last in the table, wins a tie.
    if (now.radio_height_ft) {
        const int height = *now.radio_height_ft;
        std::optional<std::size_t> said;
        int said_at = 0;
        for (std::size_t i = 0; i < callouts.size(); ++i) {
            const int at = callouts[i].sound == CockpitSound::minimums
                               ? static_cast<int>(std::lround(now.decision_height_ft))
                               : callouts[i].height_ft;
            if (at <= 0) {
                armed_[i] = false;
            } else if (height > at + rearm_margin_ft(at)) {
                armed_[i] = true;
            } else if (height <= at) {
                if (armed_[i] && (!said || at <= said_at)) said = i, said_at = at;
                armed_[i] = false;
            }
        }
        if (said && now.callouts_on && now.power) play(callouts[*said].sound);
    }
    return events;
}

// ---- From the host ------------------------------------------------------------------------

CockpitFrame read_cockpit(const PanelHost& host, double time) {
    CockpitFrame frame;
    frame.time = time;
    const double power = host.token(power_token);
    frame.power = std::isfinite(power) && std::fabs(power) >= 1;
    const double autopilot = host.token(autopilot_master_token);
    frame.autopilot_engaged = std::isfinite(autopilot) && autopilot != 0;

    // The altimeter's reading, whole feet toward zero; a value no altimeter
    // could show is no reading.
    const double radio_ft = host.token(radio_height_token) * feet_per_metre - radio_zero_ft;
    if (std::isfinite(radio_ft) && std::fabs(radio_ft) < 1e6) frame.radio_height_ft = static_cast<int>(radio_ft);
    frame.callouts_on = host.named_variable("callout") == 1 && host.named_variable("ra_mode_r") == 1;

    frame.decision_height_ft = CockpitSounds::default_decision_height_ft;
    if (const Source* source = host.source())
        if (const std::optional<double> height = source->decision_height_ft();
            height && std::isfinite(*height) && *height >= 0 && *height <= highest_decision_height_ft)
            frame.decision_height_ft = *height;

    const auto& modules = host.modules();
    for (std::size_t m = 0; m < modules.size(); ++m) {
        const LoadedModule& loaded = *modules[m];
        const auto panel = std::find_if(std::begin(caption_panels), std::end(caption_panels),
                                        [&](const CaptionPanel& p) { return p.module == loaded.name(); });
        if (panel == std::end(caption_panels)) continue;
        const auto& chain = loaded.module->elements();
        if (panel->cover_element < chain.size() && chain[panel->cover_element]->element_type == ELEMENT_TYPE_ICON &&
            !(chain[panel->cover_element]->image_flags & IMAGE_FLAG_HIDDEN) &&
            loaded.states[panel->cover_element].state == panel->covered_state)
            continue;
        for (std::size_t e = 0; e < chain.size() && e < 0x10000; ++e) {
            if (chain[e]->element_type != ELEMENT_TYPE_STRING || (chain[e]->image_flags & IMAGE_FLAG_HIDDEN)) continue;
            const std::uint32_t color = reinterpret_cast<const ELEMENT_STRING*>(chain[e])->text_color;
            const auto colour = std::find_if(std::begin(caption_colours), std::end(caption_colours),
                                             [&](const CaptionColour& c) { return c.text_color == color; });
            if (colour == std::end(caption_colours)) continue;
            const auto key = static_cast<std::uint32_t>(m << 16 | e);
            (colour->alert == Alert::warning ? frame.warnings : frame.cautions).push_back(key);
        }
    }
    // Keys come in module and chain order, so sorted already.
    return frame;
}

}  // namespace host

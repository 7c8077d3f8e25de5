// The cockpit's sounds: the call-outs' heights, hysteresis and switches as a
// table of radio heights; the warning chime and the caution tone from the
// real annunciator's captions; the autopilot disconnect tone from the
// autopilot's OFF sequence through the real modules and model; the call-outs
// of the ILS approach flown by the model, and of its recording played and
// scrubbed; the sound files the build made.
//
// Sections: call-outs; captions; the autopilot and the approach; the files.
#include "host/cockpit_sounds.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/panel_host.hpp"
#include "run_corvane.hpp"

namespace corvane_test {
namespace {

using host::CockpitSound;
using nlohmann::json;

// The names of the sounds, in order.
std::vector<std::string> names(const std::vector<host::SoundEvent>& events) {
    std::vector<std::string> out;
    for (const host::SoundEvent& event : events) out.emplace_back(host::sound_name(event.sound));
    return out;
}

// ---- Call-outs ------------------------------------------------------------------------------

// Radio heights from `from` to `to` (feet), one frame per foot.
std::vector<int> ramp(int from, int to) {
    std::vector<int> heights;
    for (int h = from;; h += from < to ? 1 : -1) {
        heights.push_back(h);
        if (h == to) break;
    }
    return heights;
}
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<std::string> every_callout{"five_hundred", "minimums", "one_hundred", "fifty",
                                             "forty",        "thirty",   "twenty",      "ten"};

TEST(CockpitSounds, CalloutsAreSaidOncePerDescentThroughTheirHeights) {
    const struct {
        const char* what;
        std::vector<int> heights;
        double decision_height;
        std::vector<std::string> said;
        int switched_on_at = -1;  // the frame "callout" becomes 1 (-1: from the start)
        bool power = true;
    } cases[] = {
        {"a descent to the ground: each once, minimums at 200 ft", ramp(800, 0), 200, every_callout},
        {"a climb says none", ramp(0, 800), 200, {}},
        {"one frame exactly on a height says it", {700, 500, 499}, 0, {"five_hundred"}},
        {"callout off says none", ramp(800, 0), 200, {}, 1 << 20},
        {"callout turned on at 80 ft: only what comes after",
         ramp(800, 0),
         200,
         {"fifty", "forty", "thirty", "twenty", "ten"},
         800 - 80},
        {"without power none", ramp(800, 0), 200, {}, -1, false},
        {"decision height 100: minimums instead of one hundred",
         ramp(800, 0),
         100,
         {"five_hundred", "minimums", "fifty", "forty", "thirty", "twenty", "ten"}},
        {"decision height 0: no minimums",
         ramp(800, 0),
         0,
         {"five_hundred", "one_hundred", "fifty", "forty", "thirty", "twenty", "ten"}},
        {"decision height 45: between fifty and forty",
         ramp(800, 0),
         45,
         {"five_hundred", "one_hundred", "fifty", "minimums", "forty", "thirty", "twenty", "ten"}},
        {"hovering about a height says it once",
         ramp(700, 99) + ramp(100, 119) + ramp(118, 95),
         0,
         {"five_hundred", "one_hundred"}},
        {"a go-around above its margin says it again",
         ramp(700, 95) + ramp(96, 121) + ramp(120, 95),
         0,
         {"five_hundred", "one_hundred", "one_hundred"}},
        {"a bounce to 25 ft says ten again, not twenty", ramp(800, 5) + ramp(6, 25) + ramp(24, 0), 200,
         every_callout + std::vector<std::string>{"ten"}},
        {"a start within a height's margin does not say it",
         ramp(590, 0),
         0,
         {"one_hundred", "fifty", "forty", "thirty", "twenty", "ten"}},
        {"a frame that passes several heights says the lowest",
         {700, 60, 25, 25, 0},
         200,
         {"one_hundred", "thirty", "ten"}},
        {"a climb and a descent within the margins say nothing more",
         ramp(800, 0) + ramp(0, 19) + ramp(19, 0),
         0,
         {"five_hundred", "one_hundred", "fifty", "forty", "thirty", "twenty", "ten"}},
    };
    for (const auto& c : cases) {
        host::CockpitSounds sounds;
        std::vector<std::string> said;
        for (std::size_t i = 0; i < c.heights.size(); ++i) {
            host::CockpitFrame frame;
            frame.time = static_cast<double>(i);
            frame.power = c.power;
            frame.radio_height_ft = c.heights[i];
            frame.callouts_on = static_cast<int>(i) >= c.switched_on_at;
            frame.decision_height_ft = c.decision_height;
            for (const std::string& name : names(sounds.frame(frame))) said.push_back(name);
        }
        EXPECT_EQ(said, c.said) << c.what;
    }
}

// A height the source cannot give for a while loses no call-out.
TEST(CockpitSounds, AFrameWithoutARadioHeightLosesNoCallout) {
    host::CockpitSounds sounds;
    std::vector<std::string> said;
    const std::optional<int> heights[] = {130, 105, std::nullopt, std::nullopt, 95, 90};
    double time = 0;
    for (const std::optional<int>& height : heights) {
        host::CockpitFrame frame;
        frame.time = time++;
        frame.power = frame.callouts_on = true;
        frame.radio_height_ft = height;
        for (const host::SoundEvent& event : sounds.frame(frame)) {
            said.emplace_back(host::sound_name(event.sound));
            EXPECT_EQ(event.start, 4) << "the frame it passed 100 ft";
        }
    }
    EXPECT_EQ(said, std::vector<std::string>{"one_hundred"});
}

// ---- Captions -------------------------------------------------------------------------------

// The real annunciator, with the utilities panel for its lamp test; every
// condition normal to begin with (as in the annunciator's own tests).
constexpr double rankine(double celsius) { return celsius / 0.5556 + 459.7 + 32; }
constexpr double psf(double psi) { return psi / 0.00694; }
using Tokens = std::vector<std::pair<int32_t, double>>;
const Tokens normal{{769, 1}, {561, rankine(40)}, {571, rankine(40)}, {562, psf(40)}, {572, psf(40)},
                    {566, 1}, {576, 1},           {626, 90},          {645, 90},      {752, 28},
                    {824, 1}, {734, 3000},        {303, 100},         {304, 100},     {305, 100}};

TEST(CockpitSounds, TheChimeAndTheCautionToneFollowTheAnnunciatorsCaptions) {
    host::PanelHost host{CORVANE_GAUGES_DIR};
    host.load({"corvane_utils", "Corvane_Annunciator"});
    for (const auto& [id, value] : normal) host.set_token(id, value);
    host.frame();
    ASSERT_EQ(names(host.take_sound_events()), std::vector<std::string>{}) << "nothing lit";

    const struct {
        const char* what;
        Tokens tokens;
        int frames;
        std::vector<std::string> sounds;
        std::optional<int32_t> test_button = std::nullopt;
    } steps[] = {
        {"a green caption (START ENG 1): nothing", {{563, 1}}, 30, {}},
        {"GEN 1 OFF lights: one caution tone", {{566, 0}}, 30, {"caution_tone"}},
        {"GEN 2 OFF lights beside it: another", {{576, 0}}, 1, {"caution_tone"}},
        {"both go out: nothing", {{566, 1}, {576, 1}}, 5, {}},
        {"GEN 1 OFF lights again: a tone again", {{566, 0}}, 1, {"caution_tone"}},
        {"FIRE ENG 1 lights: the chime at once", {{887, 1}}, 1, {"warning_chime"}},
        {"and again every 1.5 s while it shows (27 frames), 3 s", {}, 54, {"warning_chime", "warning_chime"}},
        {"FIRE ENG 2 lights as well: the chime at once", {{888, 1}}, 1, {"warning_chime"}},
        {"both go out: the chime stops", {{887, 0}, {888, 0}}, 60, {}},
        {"power off: the cover hides the fire", {{887, 1}, {769, 0}}, 30, {}},
        {"power back: the fire is seen, and ENG 1 OFF", {{769, 1}, {626, 5}}, 1, {"warning_chime", "caution_tone"}},
        {"out again", {{887, 0}, {626, 90}}, 30, {}},
        {"the lamp test lights every caption", {}, 1, {"warning_chime", "caution_tone"}, 1},
    };
    double clock = host.clock();
    for (const auto& step : steps) {
        for (const auto& [id, value] : step.tokens) host.set_token(id, value);
        if (step.test_button) {
            ASSERT_TRUE(host.write_named_variable("testbutton", *step.test_button));
        }
        const double before = clock;
        for (int i = 0; i < step.frames; ++i) host.frame();
        clock = host.clock();
        const std::vector<host::SoundEvent> events = host.take_sound_events();
        EXPECT_EQ(names(events), step.sounds) << step.what;
        for (const host::SoundEvent& event : events) {
            EXPECT_GT(event.start, before) << step.what;
            EXPECT_LE(event.start, clock) << step.what;
        }
    }
}

// ---- The autopilot and the approach ---------------------------------------------------------

const std::string default_panel = std::string(CORVANE_PANELS_DIR) + "/default.cfg";

// The sounds of the script's last `sounds` line, as (name, start) pairs.
std::vector<std::pair<std::string, double>> heard(const Outcome& run) {
    std::vector<std::pair<std::string, double>> out;
    for (const json& line : run.lines()) {
        if (!line.contains("sounds")) continue;
        for (const json& event : line["sounds"]) out.emplace_back(event["name"], event["start"]);
    }
    return out;
}

// OFF on the autopilot panel arms the disconnect: 20 updates of its icon
// later the panel sends the sequence, the model's autopilot lets go, and the
// tone sounds once, at that frame.
TEST(CockpitSounds, TheAutopilotsOffSequenceSoundsTheDisconnectTone) {
    const Outcome run = corvane({"script", "-"}, "panel " + default_panel +
                                                     "\nsim cruise\nadvance 1\nsounds\ntokens 103\n"
                                                     "click Corvane_Autopilot 56 133\nadvance 3\ntokens 103\nsounds\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> lines = run.lines();
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[0]["sounds"], json::array()) << "nothing while it flies on";
    EXPECT_EQ(lines[1]["tokens"]["103"], 1);
    EXPECT_EQ(lines[2]["tokens"]["103"], 0);
    ASSERT_EQ(lines[3]["sounds"].size(), 1u) << run.out;
    EXPECT_EQ(lines[3]["sounds"][0]["name"], "autopilot_disconnect");
    const double start = lines[3]["sounds"][0]["start"];
    EXPECT_GT(start, 1 + 19.0 / 18) << "after the OFF icon's 20 updates";
    EXPECT_LT(start, 1 + 22.0 / 18);
}

// A script's start: the ILS approach on the default panel, CALL OUT clicked
// on after the utilities panel's first draw (which sets it to 0).
std::string ils_approach_with_callout_on() {
    return "panel " + default_panel + "\nsim ils-approach\nframe 1\nclick corvane_utils 470 76\n";
}

// The ILS approach flown by the model with CALL OUT on: the call-outs in order
// down the glide path to the touchdown, about 345 s in, "minimums" at the
// scenario's 200 ft.
TEST(CockpitSounds, TheIlsApproachWithCallOutOnSaysTheCalloutsInOrder) {
    const Outcome run = corvane({"script", "-"}, ils_approach_with_callout_on() + "advance 400\nsounds\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> said;
    double last = 0;
    for (const auto& [name, start] : heard(run)) {
        if (name == "caution_tone") continue;  // FUEL LOW at the start: 40 gallons in the centre tank
        said.push_back(name);
        EXPECT_GT(start, last) << name << ": one call-out a frame at most, in time order";
        last = start;
    }
    EXPECT_EQ(said, every_callout) << run.out;
}

// The approach's last 85 s recorded and replayed: played from the start it
// says every call-out again; a seek to its end (on the runway, every height
// passed on the way) says none, nor one back to its start (a climb).
TEST(CockpitSounds, ARecordingSaysTheCalloutsAndASeekPlaysNoStaleOnes) {
    TempDir folder;
    const std::string log = folder.file("approach.csv");
    const Outcome run = corvane({"script", "-"}, ils_approach_with_callout_on() + "advance 265\nrecord " + log +
                                                     "\nadvance 85\nrecord off\nsounds\n"
                                                     "replay " +
                                                     log +
                                                     "\nseek 84\nadvance 1\nsounds\n"
                                                     "seek 0\nadvance 1\nsounds\nadvance 84\nsounds\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<json> lines = run.lines();
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(lines[1]["sounds"], json::array()) << "the seek to the end";
    EXPECT_EQ(lines[2]["sounds"], json::array()) << "the seek back to the start";
    std::vector<std::string> said;
    for (const json& event : lines[3]["sounds"]) said.push_back(event["name"]);
    EXPECT_EQ(said, every_callout) << "played from the start";
}

// ---- The files ----------------------------------------------------------------------------

// Every sound the host names has its file, a short mono 16-bit WAV.
TEST(CockpitSounds, EverySoundHasItsFileMadeByTheBuild) {
    for (std::size_t i = 0; i < host::cockpit_sound_count; ++i) {
        const auto sound = static_cast<CockpitSound>(i);
        const std::string name(host::sound_name(sound));
        EXPECT_EQ(host::sound_named(name), sound);
        const std::string path = std::string(CORVANE_SOUNDS_DIR) + "/" + name + ".wav";
        const std::string bytes = read_file(path);
        ASSERT_GT(bytes.size(), 44u) << path;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF") << path;
        EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ") << path;
        std::uint16_t channels = 0, bits = 0;
        std::uint32_t rate = 0;
        std::memcpy(&channels, bytes.data() + 22, 2);
        std::memcpy(&rate, bytes.data() + 24, 4);
        std::memcpy(&bits, bytes.data() + 34, 2);
        EXPECT_EQ(channels, 1) << path;
        EXPECT_EQ(rate, 22050u) << path;
        EXPECT_EQ(bits, 16) << path;
        const double seconds = static_cast<double>(bytes.size() - 44) / (rate * 2);
        EXPECT_GT(seconds, 0.2) << path;
        EXPECT_LT(seconds, 1.5) << path;
    }
    EXPECT_FALSE(host::sound_named("gear_warning"));
}

}  // namespace
}  // namespace corvane_test

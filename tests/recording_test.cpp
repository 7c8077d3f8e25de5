// Recording the panel through `corvane script` as a user runs it: the tour
// recorded for a minute replays as it was flown (the tokens bit for bit at
// the recorded frames, the picture pixel for pixel), so do the knob states and
// named variables clicks change; a log cut in a row replays up to the row
// before; the record command's refusals.
//
// Sections: the rig; the tour; clicks; cut logs; refusals.
#include <cairo.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "replay/replay.hpp"
#include "run_corvane.hpp"

namespace corvane_test {
namespace {

using nlohmann::json;

// ---- The rig -----------------------------------------------------------------------------

const std::string default_panel = std::string(CORVANE_PANELS_DIR) + "/default.cfg";

// Runs a script through `corvane script -`; fails the test unless it ends well.
Outcome script(const std::string& text) {
    Outcome run = corvane({"script", "-"}, text);
    EXPECT_EQ(run.status, 0) << run.err;
    return run;
}

// The pixels of two PNGs that differ (their sizes must match).
long long differing_pixels(const std::string& a_path, const std::string& b_path) {
    cairo_surface_t* a = cairo_image_surface_create_from_png(a_path.c_str());
    cairo_surface_t* b = cairo_image_surface_create_from_png(b_path.c_str());
    long long differ = -1;
    const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
    if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS && cairo_surface_status(b) == CAIRO_STATUS_SUCCESS &&
        width == cairo_image_surface_get_width(b) && height == cairo_image_surface_get_height(b) && width > 0) {
        differ = 0;
        for (int y = 0; y < height; ++y) {
            const unsigned char* row_a = cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
            const unsigned char* row_b = cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
            for (int x = 0; x < width; ++x) differ += std::memcmp(row_a + x * 4, row_b + x * 4, 4) != 0;
        }
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return differ;
}

// The time of frame `frames` after the start of a recording: the frame times
// summed as the host sums them.
double frame_time(int frames) {
    double t = 0;
    for (int i = 0; i < frames; ++i) t += 1.0 / 18.0;
    return t;
}

// ---- The tour ------------------------------------------------------------------------------

// A minute of the tour recorded, then replayed: at 10, 30 and 59 s the
// replay's tokens are the live ones, which are the log's row of that frame,
// bit for bit; at 30 s the two pictures are one.
TEST(Recording, TheTourRecordedForAMinuteReplaysAsItWasFlown) {
    TempDir folder;
    const std::string log = folder.file("tour.csv");
    const std::string moments =
        "advance 10\ntokens\nadvance 20\ntokens\nrender " + folder.file("at30-%s.png") + "\nadvance 29\ntokens\n";
    auto with = [&](std::string text, const char* name) {
        text.replace(text.find("%s"), 2, name);
        return text;
    };
    const Outcome live = script("panel " + default_panel + "\nsim tour\nrecord " + log + "\n" + with(moments, "live"));
    const Outcome replay = script("panel " + default_panel + "\nreplay " + log + "\n" + with(moments, "replay"));
    const std::vector<json> live_tokens = live.lines(), replay_tokens = replay.lines();
    ASSERT_EQ(live_tokens.size(), 3u) << live.out;
    ASSERT_EQ(replay_tokens.size(), 3u) << replay.out;

    const corvane::replay::Recording recording = corvane::replay::read_recording_file(log);
    EXPECT_EQ(recording.format, corvane::replay::Format::corvane);
    EXPECT_EQ(recording.recorded_source, "model, scenario tour");
    EXPECT_EQ(recording.panel, default_panel);
    EXPECT_EQ(recording.rows, 1u + 59 * 18) << "a row at the start and one per frame";
    const int frames[] = {10 * 18, 30 * 18, 59 * 18};
    for (std::size_t m = 0; m < 3; ++m) {
        const json& tokens = live_tokens[m]["tokens"];
        EXPECT_GT(tokens.size(), 100u);
        EXPECT_EQ(replay_tokens[m]["tokens"], tokens) << "at frame " << frames[m];
        const double t = frame_time(frames[m]);
        for (const auto& [id, value] : tokens.items()) {
            const std::optional<double> recorded = recording.value_at(std::stoi(id), t);
            ASSERT_TRUE(recorded) << "token " << id;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*recorded), std::bit_cast<std::uint64_t>(value.get<double>()))
                << "token " << id << " at frame " << frames[m];
        }
    }
    EXPECT_EQ(differing_pixels(folder.file("at30-live.png"), folder.file("at30-replay.png")), 0);

    // Its mapping: every token from the log.
    const Outcome mapping = corvane({"replay", log, "--list-mapping"});
    EXPECT_EQ(mapping.status, 0) << mapping.err;
    EXPECT_EQ(mapping.out.rfind("format corvane\n", 0), 0u) << mapping.out;
    std::size_t token_lines = 0;
    for (const corvane::replay::MappingLine& line : corvane::replay::mapping_report(recording.format, &recording)) {
        ++token_lines;
        EXPECT_EQ(line.origin, corvane::replay::MappingLine::Origin::log) << line.token;
    }
    EXPECT_EQ(token_lines, live_tokens[0]["tokens"].size());
}

// ---- Clicks --------------------------------------------------------------------------------

// What only clicks change (the utilities panel's named variables and buttons,
// the autopilot's Mach mode and OFF), and a named variable written by hand,
// are in the picture of the replay too.
TEST(Recording, KnobStatesAndNamedVariablesReplayAsClicked) {
    TempDir folder;
    const std::string log = folder.file("clicks.csv");
    // Utilities: RADIO ALT, ANNUN TEST, BRAKE HELP, BARO SET; autopilot: MCH, OFF; and CALL OUT's
    // variable written as a script may.
    const std::string clicks =
        "click corvane_utils 395 76\nclick corvane_utils 564 75\nclick corvane_utils 56 76\n"
        "click corvane_utils 319 75\nclick Corvane_Autopilot 525 77\nclick Corvane_Autopilot 56 133\n"
        "var callout 1\n";
    const std::string after = "frame 3\nrender " + folder.file("soon-%s.png") + "\nframe 30\nrender " +
                              folder.file("later-%s.png") + "\ndump corvane_utils\n";
    auto with = [&](std::string text, const char* name) {
        for (std::size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, name);
        return text;
    };
    const Outcome live = script("panel " + default_panel + "\nsim cruise\nrecord " + log + "\nframe 2\n" + clicks +
                                with(after, "live") + "record off\n");
    const Outcome replay = script("panel " + default_panel + "\nreplay " + log + "\nframe 2\n" + with(after, "replay"));
    for (const char* moment : {"soon", "later"})
        EXPECT_EQ(differing_pixels(folder.file(std::string(moment) + "-live.png"),
                                   folder.file(std::string(moment) + "-replay.png")),
                  0)
            << moment;
    const json live_dump = live.lines().at(0), replay_dump = replay.lines().at(0);
    EXPECT_EQ(replay_dump["vars"], live_dump["vars"]);
    EXPECT_EQ(live_dump["vars"]["callout"], 1) << live.out;
    EXPECT_EQ(replay_dump["elements"], live_dump["elements"]);

    const corvane::replay::Recording recording = corvane::replay::read_recording_file(log);
    ASSERT_EQ(recording.presses.size(), 6u);
    EXPECT_EQ(recording.presses[5].module, "Corvane_Autopilot");
    EXPECT_EQ(recording.presses[5].x, 56) << "in the gauge's own pixels";
    EXPECT_EQ(recording.presses[5].y, 133);
    EXPECT_FALSE(recording.events.empty()) << "the buttons' and the OFF sequence's key events";
}

// ---- Cut logs --------------------------------------------------------------------------------

// A recorder killed while it wrote its last row: the replay ends on the row before.
TEST(Recording, ALogCutInARowReplaysUpToTheRowBefore) {
    TempDir folder;
    const std::string log = folder.file("cut.csv");
    const Outcome live = script("panel " + default_panel + "\nsim tour\nrecord " + log +
                                "\nadvance 1\ntokens\nadvance 0.05\ntokens\nrecord off\n");
    std::string text = read_file(log);
    const std::size_t last_row = text.rfind('\n', text.size() - 2) + 1;
    folder.write("cut.csv", text.substr(0, last_row + (text.size() - last_row) / 2));
    const Outcome replay = script("panel " + default_panel + "\nreplay " + log + "\nadvance 2\ntokens\n");
    ASSERT_EQ(live.lines().size(), 2u);
    EXPECT_EQ(replay.lines().at(0), live.lines().at(0)) << "the state of the row before the cut one";
    EXPECT_NE(replay.lines().at(0), live.lines().at(1));
}

// ---- Refusals --------------------------------------------------------------------------------

TEST(Recording, TheRecordCommandsRefusals) {
    TempDir folder;
    const struct {
        std::string script;
        std::string says;
    } cases[] = {
        {"load Corvane_DummyS\nrecord " + folder.file("a.csv") + "\n",
         "test:2: record needs a source (sim SCENARIO or replay LOG first)"},
        {"record off\n", "test:1: not recording (record FILE first)"},
        {"record\n", "usage: record FILE | record off"},
        {"sim cruise\nrecord " + folder.file("a.csv") + "\nrecord " + folder.file("b.csv") + "\n",
         "test:3: already recording to " + folder.file("a.csv")},
        {"sim cruise\nrecord " + folder.file("no/such/folder.csv") + "\n", "folder.csv: cannot create"},
        {"sim cruise\nrecord /dev/full\nframe 1\n", "/dev/full: cannot write: No space left on device"},
    };
    for (const auto& c : cases) {
        ScriptRun run;
        EXPECT_EQ(run.run(c.script), 2) << c.script;
        EXPECT_NE(run.err.str().find(c.says), std::string::npos) << c.script << run.err.str();
    }
}

}  // namespace
}  // namespace corvane_test

// The panel flown by the aircraft model: the host drives the attached source
// from its frame loop, module events reach it at once, and the script and
// command lines `sim`, `advance`, `control`, `tokens` and
// `render --scenario` work through the real modules and the real program.
//
// Sections: the road of one event, the script commands, the command line.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cli/script_sources.hpp"
#include "host/json_output.hpp"
#include "host/panel_host.hpp"
#include "host/script.hpp"
#include "realdata.hpp"
#include "run_corvane.hpp"
#include "sim/model.hpp"
#include "support.hpp"

namespace {

using namespace corvane_test;

// Runs script lines against a fresh host with the built modules.
struct ScriptedPanel {
    host::PanelHost host{gauges_dir};
    std::ostringstream out, err;
    host::ScriptRunner runner{host, corvane_cli::flight_sources(), out, err};

    int run(const std::string& script) {
        std::istringstream in(script);
        return runner.run(in, "test");
    }
    std::string text_of(const std::string& module, size_t element) { return host.get(module).text(element); }
    bool shows_text_starting(const std::string& module, const std::string& start) {
        const host::LoadedModule& loaded = host.get(module);
        for (size_t i = 0; i < loaded.texts.size(); ++i)
            if (!hidden(loaded, i) && loaded.text(i).rfind(start, 0) == 0) return true;
        return false;
    }
};

// ---- The road of one event ----------------------------------------------------

// The autopilot's HDG button: its hot spot (the 14th) sends 0x10106, the
// model engages heading mode, token 106 reads 1 at once, and after the next
// frame the caption is green and the HSI names the mode with the selected
// heading (270 in the runway scenario).
TEST(PanelFlight, HdgClickTravelsFromTheButtonThroughTheModelToTheCaptionAndTheHsi) {
    constexpr size_t hdg_caption = 5;
    constexpr int32_t grey_caption = 0x2300;
    ScriptedPanel panel;
    ASSERT_EQ(panel.run("load Corvane_Autopilot Tq3_HSI\nsim runway\nframe\n"), 0) << panel.err.str();
    host::LoadedModule& autopilot = panel.host.get("Corvane_Autopilot");
    ASSERT_EQ(panel.host.token(106), 0);
    ASSERT_EQ(autopilot.states[hdg_caption].bitmap, grey_caption);
    ASSERT_FALSE(panel.shows_text_starting("Tq3_HSI", "HDG 270"));
    panel.host.take_events(autopilot);

    panel.host.click(autopilot, 225, 78, 0);
    const std::vector<host::KeyEvent> sent = panel.host.take_events(autopilot);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x10106u);
    EXPECT_EQ(panel.host.token(106), 1) << "written at once, before any frame";

    panel.host.frame();
    EXPECT_EQ(autopilot.states[hdg_caption].bitmap, grey_caption + 1) << "green";
    EXPECT_TRUE(panel.shows_text_starting("Tq3_HSI", "HDG 270"));
    EXPECT_EQ(panel.host.source()->unknown_events(), 0u);
}

// The navigation source switch: the HSI's hot spot sends 0x10347, the model
// hands VOR 1 from NAV to GPS (token 848), and at the next frame the
// attitude indicator trades its localizer pointer for the GPS cross-track
// pointer while the HSI's data block turns to GPS and its course to DTK; a
// second click hands it back. Both gauges read the one token and agree.
TEST(PanelFlight, NavGpsSwitchIsSeenOnTheAttitudeIndicatorAndTheHsiTogether) {
    constexpr size_t localizer_pointer = 10, cross_track_pointer = 11;
    ScriptedPanel panel;
    ASSERT_EQ(panel.run("load Tq3_Attitude Tq3_HSI\nsim ils-approach\nframe 2\n"), 0) << panel.err.str();
    const host::LoadedModule& attitude = panel.host.get("Tq3_Attitude");
    host::LoadedModule& hsi = panel.host.get("Tq3_HSI");
    struct Step {
        double source;
        bool localizer, cross_track;
        const char* block;
        const char* course;
    };
    const Step steps[] = {
        {0, true, false, "VOR ", "CRS"}, {1, false, true, "GPS ", "DTK"}, {0, true, false, "VOR ", "CRS"}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(panel.host.token(848), step.source);
        EXPECT_EQ(!hidden(attitude, localizer_pointer), step.localizer);
        EXPECT_EQ(!hidden(attitude, cross_track_pointer), step.cross_track);
        EXPECT_TRUE(panel.shows_text_starting("Tq3_HSI", step.block));
        EXPECT_TRUE(panel.shows_text_starting("Tq3_HSI", step.course));
        panel.host.click(hsi, 200, 420, 0);
        panel.host.frame();
    }
}

// An event the model does not know is counted, and every module's dump
// shows the figure; without a source the dump has no such field.
TEST(PanelFlight, DumpShowsTheEventsTheSourceDidNotKnow) {
    ScriptedPanel panel;
    ASSERT_EQ(panel.run("load Corvane_Autopilot\ndump\n"), 0) << panel.err.str();
    EXPECT_FALSE(nlohmann::json::parse(panel.out.str()).contains("source"));
    panel.out.str("");
    ASSERT_EQ(panel.run("sim cruise\n"), 0) << panel.err.str();
    panel.host.source()->key_event(0x1FFFF, 0);
    panel.host.source()->key_event(0x1FFFE, 3);
    ASSERT_EQ(panel.run("dump\n"), 0);
    EXPECT_EQ(nlohmann::json::parse(panel.out.str())["source"]["unknown_events"], 2);
}

// ---- Controls through the panel ----------------------------------------------------

// The pedestal's hot spots (gauge points) and the EICAS gear captions.
constexpr int gear_button_x = 247, gear_button_y = 40;
constexpr int flap_detent_x = 310;
constexpr int both_throttles_x = 170, throttle_slot_top = 110;
constexpr size_t gear_captions[] = {54, 53, 55};  // nose, left, right
enum : int32_t { GearDown = 0, GearInTransit = 1, GearUp = 2 };

struct FlownPanel : ScriptedPanel {
    explicit FlownPanel(const std::string& scenario) {
        EXPECT_EQ(run("load Corvane_ThrottlePanel Corvane_EICAS Corvane_Autopilot\nsim " + scenario + "\nframe\n"), 0)
            << err.str();
    }
    host::LoadedModule& pedestal() { return host.get("Corvane_ThrottlePanel"); }
    int32_t gear(size_t leg) { return host.get("Corvane_EICAS").states[gear_captions[leg]].state; }
};

// Gear up on the approach: the legs leave DOWN one after another (nose,
// left, right, not together), each is in transit for 5 to 6.5 s, and all
// three read UP within ten seconds.
TEST(PanelFlight, GearCycleShowsEachLegTravellingOnTheEngineDisplay) {
    FlownPanel panel("ils-approach");
    for (size_t leg = 0; leg < 3; ++leg) ASSERT_EQ(panel.gear(leg), GearDown);
    panel.host.click(panel.pedestal(), gear_button_x, gear_button_y, 0);
    double left_down[3] = {-1, -1, -1}, up_at[3] = {-1, -1, -1};
    for (int frame = 1; frame <= 12 * 18; ++frame) {
        panel.host.frame();
        for (size_t leg = 0; leg < 3; ++leg) {
            if (left_down[leg] < 0 && panel.gear(leg) != GearDown) left_down[leg] = frame / 18.0;
            if (up_at[leg] < 0 && panel.gear(leg) == GearUp) up_at[leg] = frame / 18.0;
        }
    }
    for (size_t leg = 0; leg < 3; ++leg) {
        ASSERT_GT(up_at[leg], 0) << "leg " << leg << " never read UP";
        EXPECT_LE(up_at[leg], 10.0) << "leg " << leg;
        EXPECT_GE(up_at[leg] - left_down[leg], 5.0 - 0.2) << "leg " << leg;
        EXPECT_LE(up_at[leg] - left_down[leg], 6.5 + 0.2) << "leg " << leg;
    }
    EXPECT_LT(left_down[0], left_down[1]);
    EXPECT_LT(left_down[1], left_down[2]);
}

// A detent click sets the handle at once; the flaps follow at 2.5 degrees a
// second to the detent's angle (from 10 degrees in the runway scenario).
TEST(PanelFlight, FlapDetentClicksMoveTheHandleAtOnceAndTheFlapsAtTheirRate) {
    struct Case {
        int y;
        double handle, degrees;
    };
    const Case cases[] = {{120, 0, 0}, {147, 4096, 10}, {178, 8192, 20}, {208, 12288, 30}, {241, 16384, 40}};
    for (const Case& c : cases) {
        FlownPanel panel("runway");
        panel.host.click(panel.pedestal(), flap_detent_x, c.y, 0);
        EXPECT_EQ(panel.host.token(328), c.handle) << c.y;
        ASSERT_EQ(panel.run("advance 1\n"), 0);
        EXPECT_NEAR(panel.host.token(907), 10 + std::clamp(c.degrees - 10, -2.5, 2.5), 0.3) << c.y;
        ASSERT_EQ(panel.run("advance 14\n"), 0);
        EXPECT_NEAR(panel.host.token(907), c.degrees, 0.01) << c.y;
    }
}

// Both throttles dragged to the top of the slot: N1 climbs from idle with
// lag, not in one frame, and both engines reach full power.
TEST(PanelFlight, ThrottleDragRaisesN1WithLag) {
    FlownPanel panel("runway");
    const double idle = panel.host.token(626);
    panel.host.drag(panel.pedestal(), both_throttles_x, throttle_slot_top);
    std::vector<double> n1;
    for (int second = 0; second < 8; ++second) {
        ASSERT_EQ(panel.run("advance 1\n"), 0);
        n1.push_back(panel.host.token(626));
    }
    EXPECT_GT(n1[0], idle + 5) << "spooling after a second";
    EXPECT_LT(n1[0], n1[2] - 2) << "still spooling after a second";
    for (size_t i = 1; i < n1.size(); ++i) EXPECT_GE(n1[i], n1[i - 1] - 0.01);
    EXPECT_GT(n1.back(), 97);
    EXPECT_NEAR(panel.host.token(645), n1.back(), 0.5) << "engine 2 with engine 1";
}

// The autopilot's OFF button in cruise: once its disconnect sequence has
// run, the master and every mode the model flew are off.
TEST(PanelFlight, OffDisconnectSequenceLeavesTheAutopilotOff) {
    FlownPanel panel("cruise");
    ASSERT_EQ(panel.host.token(103), 1);
    panel.host.click(panel.host.get("Corvane_Autopilot"), 56, 133, 0);
    ASSERT_EQ(panel.run("advance 5\n"), 0);
    for (int token : {103, 104, 105, 106, 108, 112, 113, 114, 115, 117})
        EXPECT_EQ(panel.host.token(token), 0) << "token " << token;
    EXPECT_EQ(panel.host.source()->unknown_events(), 0u);
}

// The tour flies itself: at moments of its route and approach the
// autopilot's captions, the HSI's course readout and the engine display's
// gear say what the aircraft is doing, and after its restart the panel shows
// the take-off again.
TEST(PanelFlight, TheTourFliesItselfThroughTheModules) {
    enum : size_t { NavCaption = 4, HdgCaption = 5, AprCaption = 6, AltCaption = 12 };
    struct Caption {
        size_t element;
        int32_t grey;
    };
    const Caption captions[] = {{NavCaption, 0x3400}, {HdgCaption, 0x2300}, {AprCaption, 0x2800}, {AltCaption, 0x2000}};
    struct Moment {
        const char* what;
        double at_s;
        bool nav, hdg, apr, alt;
        const char* course;  // the HSI's course readout
        int32_t gear;        // the nose leg's caption
    };
    const Moment moments[] = {
        {"climbing, turning north for BIRCH", 60, true, false, false, true, "DTK 000", GearUp},
        {"descending on the downwind", 200, true, false, false, true, "DTK 270", GearUp},
        {"on the glideslope", 500, false, false, true, false, "CRS 090", GearDown},
        {"just after the restart", 583, false, true, false, true, "CRS 090", GearInTransit},
    };
    ScriptedPanel panel;
    ASSERT_EQ(panel.run("load Corvane_Autopilot Corvane_EICAS Tq3_HSI\nsim tour\nframe\n"), 0) << panel.err.str();
    const host::LoadedModule& autopilot = panel.host.get("Corvane_Autopilot");
    const host::LoadedModule& eicas = panel.host.get("Corvane_EICAS");
    double flown = 1 / 18.0;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        ASSERT_EQ(panel.run("advance " + std::to_string(m.at_s - flown) + "\n"), 0) << panel.err.str();
        flown = m.at_s;
        const bool lit[] = {m.nav, m.hdg, m.apr, m.alt};
        for (size_t i = 0; i < std::size(captions); ++i)
            EXPECT_EQ(autopilot.states[captions[i].element].bitmap, captions[i].grey + (lit[i] ? 1 : 0))
                << "caption " << captions[i].element;
        EXPECT_TRUE(panel.shows_text_starting("Tq3_HSI", m.course));
        EXPECT_EQ(eicas.states[gear_captions[0]].state, m.gear);
    }
    EXPECT_EQ(panel.host.source()->unknown_events(), 0u);
}

// ---- The script commands ---------------------------------------------------------

// `advance` runs one frame per 1/18 s, rounded to whole frames: the model's
// clock moves by the frames' time and the panel is drawn from it.
TEST(PanelFlight, AdvanceFliesTheModelOneFramePerEighteenthOfASecond) {
    struct Case {
        const char* seconds;
        int frames;
    };
    const Case cases[] = {{"0", 0}, {"0.02", 0}, {"0.03", 1}, {"1", 18}, {"10", 180}, {"60.5", 1089}};
    for (const Case& c : cases) {
        ScriptedPanel panel;
        ASSERT_EQ(panel.run("load Corvane_EICAS\nsim cruise\nadvance " + std::string(c.seconds) + "\n"), 0)
            << panel.err.str();
        const auto* model = dynamic_cast<const sim::Model*>(panel.host.source());
        ASSERT_NE(model, nullptr);
        EXPECT_NEAR(model->time(), c.frames / 18.0, 1e-9) << c.seconds;
        EXPECT_EQ(panel.host.token(626), model->token(626)) << "the panel reads the model's N1";
    }
}

// The same scenario and inputs give the same tokens, bit for bit.
TEST(PanelFlight, AScriptedFlightIsDeterministic) {
    const std::string flight =
        "load Corvane_Autopilot Corvane_EICAS Tq3_HSI\nsim runway\ncontrol throttle 1\nadvance 25\n"
        "control pitch 0.4\nadvance 10\nclick Corvane_Autopilot 225 78\nadvance 20\ntokens\n";
    std::string outputs[2];
    for (std::string& output : outputs) {
        ScriptedPanel panel;
        ASSERT_EQ(panel.run(flight), 0) << panel.err.str();
        output = panel.out.str();
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_GT(nlohmann::json::parse(outputs[0])["tokens"].size(), 100u);
}

// Each refused line stops the script with status 2 and says why.
TEST(PanelFlight, RefusesBadSourceCommandsWithTheLineAndTheReason) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"sim no-such-scenario\n", "no-such-scenario.scn"},
        {"sim\n", "usage: sim SCENARIO"},
        {"control pitch 0.5\n", "control needs a source"},
        {"sim cruise\ncontrol flaps 1\n", "unknown control 'flaps' (pitch, roll, yaw, throttle"},
        {"sim cruise\ncontrol pitch nan\n", "finite"},
        {"advance -1\n", "advance takes 0 to 10800 seconds"},
        {"advance 10801\n", "advance takes 0 to 10800 seconds"},
        {"advance nan\n", "advance takes 0 to 10800 seconds"},
        {"advance inf\n", "advance takes 0 to 10800 seconds"},
        {"tokens 61 x\n", "'x' is not a whole number"},
    };
    for (const Case& c : cases) {
        ScriptedPanel panel;
        EXPECT_EQ(panel.run(c.script), 2) << c.script;
        EXPECT_NE(panel.err.str().find(c.message), std::string::npos) << c.script << " said: " << panel.err.str();
    }
}

// ---- Recorded flights ---------------------------------------------------------------

const corvane_test::RealLogs real_logs =
    corvane_test::real_logs(std::filesystem::path(CORVANE_PANELS_DIR).parent_path());
const std::string g1000_log = real_logs.g1000;
const std::string simulator_log = real_logs.simulator;

struct LoggedReadout {
    const std::string* log;
    const char* time;  // as a user gives it to seek
    const char* module;
    size_t element;
    const char* text;
};

// At known times of both real logs the gauges show what the log recorded
// (one frame after the seek, 1/18 s later).
TEST(PanelReplay, KnownTimesOfTheRealLogsGiveTheLoggedReadouts) {
    const LoggedReadout cases[] = {
        {&g1000_log, "13:05:00", "Corvane_BckupAirspeed", 6, "146"},     // 145.87 kt
        {&g1000_log, "13:05:00", "Corvane_BckupAltimeter", 4, "04500"},  // 4500.1 ft
        {&g1000_log, "13:05:00", "Tq3_HSI", 7, "291"},                   // heading 291.3
        {&g1000_log, "13:05:00", "Corvane_EICAS", 26, "00161"},          // 26.87 gph of avgas, lb/h
        // The SR22T's tanks and oil in the turbine's limits: 42.25 of 46 gal
        // (7 low) of the wing tanks, 140 of 150; 178.15 deg F in its 100..240
        // onto 20.5..59.5 deg C; 46.08 psi in its 30..60 onto 45..62.
        {&g1000_log, "13:05:00", "Corvane_EICAS", 33, "0140"},
        {&g1000_log, "13:05:00", "Corvane_EICAS", 35, "0146"},  // 44.31 gal
        {&g1000_log, "13:05:00", "Corvane_EICAS", 16, "42"},
        {&g1000_log, "13:05:00", "Corvane_EICAS", 18, "54"},
        {&g1000_log, "13:05:00", "Corvane_Airspeed_PFD", 4, "0.24"},  // Mach of 146 kt at 4500 ft
        {&g1000_log, "13:05:00", "Tq3_HSI", 20, "066.5"},             // WptDst
        {&g1000_log, "13:05:00", "Tq3_HSI", 13, "HDG 291"},           // where the HDG turn ended
        {&g1000_log, "13:05:00", "Corvane_Autopilot", 17, "04500"},   // where ALT levelled
        {&g1000_log, "13:05:00", "Corvane_EICAS", 2, "095"},          // N1 from the model at the logged 88 % power
        {&g1000_log, "13:05:00", "Corvane_EICAS", 3, "095"},          // the second engine runs as the first
        {&g1000_log, "13:05:00", "Corvane_Clock", 1, "L 13"},
        {&g1000_log, "13:05:00", "Corvane_Clock", 2, ":05"},
        {&g1000_log, "12:49:30", "Corvane_EICAS", 2, "000"},                 // before the engine start
        {&simulator_log, "55.94519806", "Corvane_BckupAirspeed", 6, "041"},  // 41.4 kt
        {&simulator_log, "55.94519806", "Corvane_BckupAltimeter", 4, "00593"},
        {&simulator_log, "55.94519806", "Tq3_HSI", 7, "073"},
    };
    for (const LoggedReadout& c : cases) {
        if (!std::filesystem::exists(*c.log)) FAIL() << *c.log << " is missing (the sample flights are in samples/)";
        ScriptedPanel panel;
        ASSERT_EQ(panel.run("load " + std::string(c.module) + "\nreplay " + *c.log + "\nseek " + c.time + "\nframe\n"),
                  0)
            << panel.err.str();
        EXPECT_EQ(panel.text_of(c.module, c.element), c.text) << c.module << " at " << c.time;
    }
}

// A climb reads nose up on the attitude indicator: its sky/ground sprite
// stands at the logged pitch (positive nose up in both logs).
TEST(PanelReplay, AClimbReadsNoseUpOnTheAttitudeIndicator) {
    constexpr size_t sky_ground = 1;
    struct Case {
        const std::string* log;
        const char* time;
        double pitch;
    };
    for (const Case& c : {Case{&g1000_log, "13:00:30", 7.91}, Case{&simulator_log, "111.6126022", 15.43}}) {
        if (!std::filesystem::exists(*c.log)) FAIL() << *c.log << " is missing (the sample flights are in samples/)";
        ScriptedPanel panel;
        ASSERT_EQ(panel.run("load Tq3_Attitude\nreplay " + *c.log + "\nseek " + c.time + "\nframe\n"), 0)
            << panel.err.str();
        EXPECT_NEAR(panel.host.get("Tq3_Attitude").states[sky_ground].y, c.pitch, 0.5) << c.time;
    }
}

// Playback runs with the frames and stops at the end; a recording cannot
// answer the pilot, so module events are counted as unknown.
TEST(PanelReplay, PlaybackFollowsTheFramesAndCountsEventsItCannotAnswer) {
    TempDir folder;
    const std::string log = folder.write("short.csv",
                                         "Time,ABSOLUTE_TIME,Indicated_Altitude,Airspeed_Indicated\n"
                                         "0,63726135141,1000,100\n10,63726135151,2000,120\n");
    ScriptedPanel panel;
    ASSERT_EQ(panel.run("load Corvane_Autopilot\nreplay " + log + "\nadvance 5\n"), 0) << panel.err.str();
    EXPECT_NEAR(panel.host.token(74), 1500, 1);
    ASSERT_EQ(panel.run("advance 60\n"), 0);
    EXPECT_EQ(panel.host.token(74), 2000) << "held at the end";
    ASSERT_EQ(panel.run("seek 0\nclick Corvane_Autopilot 225 78\n"), 0);
    EXPECT_EQ(panel.host.token(74), 1000);
    EXPECT_EQ(panel.host.token(106), 0) << "the recording decides the modes";
    EXPECT_EQ(panel.host.source()->unknown_events(), 1u);
}

// The video of two seconds at 10 fps has 20 frames (read back with ffprobe);
// the PNG folder holds the same count, numbered.
TEST(PanelReplay, VideoHasDurationTimesFpsFrames) {
    if (!std::filesystem::exists(g1000_log)) FAIL() << g1000_log << " is missing (the sample flights are in samples/)";
    if (std::system("command -v ffprobe > /dev/null") != 0) GTEST_SKIP() << "ffprobe is not installed";
    TempDir folder;
    const std::string video = folder.file("clip.mp4");
    Outcome run = corvane({"--modules", gauges_dir, "replay", g1000_log, "--from", "13:05:00", "--to", "13:05:02",
                           "--fps", "10", "-o", video});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("frame 20/20"), std::string::npos) << run.err;
    const std::string count_file = folder.file("count");
    ASSERT_EQ(std::system(("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                           "-of csv=p=0 '" +
                           video + "' > '" + count_file + "'")
                              .c_str()),
              0);
    EXPECT_EQ(std::stoi(read_file(count_file)), 20);

    run = corvane({"--modules", gauges_dir, "replay", g1000_log, "--from", "100", "--to", "101", "--speed", "2",
                   "--fps", "4", "-o", folder.file("frames")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(folder.file("frames/frame-000002.png")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("frames/frame-000003.png")));
}

// Frame by frame, the video shows what the PNG frames of the same stretch
// show: the panel drawn where it changed, converted to YUV and encoded on
// another thread, in order. In a climbing turn the frames differ from one
// another by more than the encoding's loss: against its neighbour's PNG a
// frame scores about 40 dB or less, against its own about 49.
TEST(PanelReplay, VideoFramesAreThePanelsFrames) {
    if (!std::filesystem::exists(g1000_log)) FAIL() << g1000_log << " is missing (the sample flights are in samples/)";
    if (std::system("command -v ffmpeg > /dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    TempDir folder;
    const std::vector<std::string> stretch{"--from", "13:01:30", "--to", "13:01:32", "--fps", "10"};
    for (const std::string& output : {folder.file("clip.mp4"), folder.file("frames")}) {
        std::vector<std::string> arguments{"--modules", gauges_dir, "replay", g1000_log, "-o", output};
        arguments.insert(arguments.end(), stretch.begin(), stretch.end());
        const Outcome run = corvane(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const std::string stats = folder.file("psnr.log");
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -i '" + folder.file("clip.mp4") + "' -framerate 10 -i '" +
                           folder.file("frames") + "/frame-%06d.png' -lavfi '[1:v]format=yuv420p[png];[0:v][png]psnr=" +
                           "stats_file=" + stats + "' -f null -")
                              .c_str()),
              0);
    std::istringstream lines(read_file(stats));
    int frames = 0;
    for (std::string line; std::getline(lines, line); ++frames) {
        const size_t at = line.find("psnr_avg:");
        ASSERT_NE(at, std::string::npos) << line;
        const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
        EXPECT_TRUE(value == "inf" || std::stod(value) > 45) << line;
    }
    EXPECT_EQ(frames, 20);
}

TEST(PanelReplay, ReplayCommandRefusesBadOptions) {
    if (!std::filesystem::exists(g1000_log)) FAIL() << g1000_log << " is missing (the sample flights are in samples/)";
    TempDir folder;
    const std::vector<std::vector<std::string>> bad = {
        {"--fps", "0"},      {"--fps", "121"},      {"--speed", "0"},       {"--speed", "nan"},
        {"--format", "kml"}, {"--preset", "quick"}, {"--from", "99:00:00"}, {"--from", "200", "--to", "100"},
    };
    for (const auto& options : bad) {
        std::vector<std::string> arguments{"--modules", gauges_dir, "replay", g1000_log, "-o", folder.file("x.mp4")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        EXPECT_EQ(corvane(arguments).status, 2) << options[0] << " " << options[1];
    }
    // ffmpeg cannot write the video: a clear error and status 2, not a broken pipe.
    const Outcome unwritable = corvane({"--modules", gauges_dir, "replay", g1000_log, "--from", "100", "--to", "101",
                                        "-o", folder.file("no-such-folder/x.mp4")});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(unwritable.err.find("corvane replay: ffmpeg"), std::string::npos) << unwritable.err;
    const Outcome mapping = corvane({"--modules", gauges_dir, "replay", g1000_log, "--list-mapping"});
    EXPECT_EQ(mapping.status, 0) << mapping.err;
    EXPECT_FALSE(mapping.out.empty());
}

// corvane serve --replay refuses what it cannot play before it listens. The
// address given cannot be bound here, so a refusal that did not come would
// show as "cannot listen" instead of hanging the test.
TEST(PanelReplay, ServeRefusesALogItCannotPlay) {
    TempDir folder;
    const std::string text = folder.write("notes.csv", "just,some,text\n1,2,3\n");
    const std::string log = folder.write("short.csv",
                                         "Time,ABSOLUTE_TIME,Indicated_Altitude,Airspeed_Indicated\n"
                                         "0,63726135141,1000,100\n10,63726135151,2000,120\n");
    const struct {
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {{"--replay", "/nonexistent/log.csv"}, "/nonexistent/log.csv: cannot open"},
        {{"--replay", text}, "neither a G1000 data log, a simulator log nor a Corvane recording"},
        {{"--replay", log, "--format", "kml"}, "--format takes g1000, simulator or corvane, not 'kml'"},
        {{"--replay", log, "--scenario", "cruise"}, "excludes"},
        {{"--format", "g1000"}, "requires --replay"},
        {{"--skip-bad-rows"}, "requires --replay"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--modules", gauges_dir, "serve", "--bind", "203.0.113.1", "--port", "0"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome run = corvane(arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Cells that overflow once scaled, and times beyond any recording, stop the
// replay and the live panel with the cell's place (they once showed "-nan"
// on the EICAS, or made a recording 1e308 s long); skipped when asked, and
// counted.
TEST(PanelReplay, OverflowingCellsAndHugeTimesAreRefusedWithTheirPlace) {
    TempDir folder;
    const std::string oil = folder.write("oil.csv",
                                         "  Lcl Date, Lcl Time, UTCOfst, E1 OilP\n"
                                         "2022-04-17, 12:00:00,  +00:00,    60.0\n"
                                         "2022-04-17, 12:00:01,  +00:00,   1e308\n"
                                         "2022-04-17, 12:00:02,  +00:00,    62.0\n");
    const std::string time = folder.write("time.csv",
                                          "Time,ABSOLUTE_TIME,Indicated_Altitude,Airspeed_Indicated\n"
                                          "0,63726135141,1000,100\n1e308,63726135151,2000,120\n");
    Outcome run = corvane({"--modules", gauges_dir, "replay", oil, "--list-mapping"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "corvane replay: " + oil +
                           ":3: column 4 (E1 OilP): out of range: \"1e308\" gives inf (psi x 144 = lb/ft2), beyond "
                           "-2160 to 72000\n");
    run = corvane({"--modules", gauges_dir, "serve", "--bind", "203.0.113.1", "--port", "0", "--replay", time});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(time + ":3: column 1 (Time): out of range: \"1e308\" s"), std::string::npos) << run.err;
    run = corvane({"--modules", gauges_dir, "replay", oil, "--skip-bad-rows", "--list-mapping"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("skipped 1 bad rows; the first: " + oil + ":3: column 4 (E1 OilP)"), std::string::npos)
        << run.err;
}

TEST(PanelReplay, RefusesBadReplayCommandsWithTheReason) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"seek 10\n", "seek needs a recording"},
        {"sim cruise\nseek 10\n", "seek needs a recording"},
        {"replay /nonexistent/log.csv\n", "/nonexistent/log.csv"},
        {"replay\n", "usage: replay LOG"},
    };
    for (const Case& c : cases) {
        ScriptedPanel panel;
        EXPECT_EQ(panel.run(c.script), 2) << c.script;
        EXPECT_NE(panel.err.str().find(c.message), std::string::npos) << c.script << " said: " << panel.err.str();
    }
    if (!std::filesystem::exists(g1000_log)) FAIL() << g1000_log << " is missing (the sample flights are in samples/)";
    for (const char* time : {"99:00:00", "x", "25:61:00"}) {
        ScriptedPanel panel;
        EXPECT_EQ(panel.run("replay " + g1000_log + "\nseek " + time + "\n"), 2) << time;
    }
}

// ---- The command line --------------------------------------------------------------

TEST(PanelFlight, ScriptCommandPrintsTheTokensAsOneJsonLine) {
    const corvane_test::Outcome run =
        corvane({"--modules", gauges_dir, "script", "-"}, "sim cruise\nadvance 1\ntokens 769 61 99999\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 1u);
    const nlohmann::json& tokens = lines[0]["tokens"];
    EXPECT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens["769"], 1) << "powered in cruise";
    EXPECT_EQ(tokens["99999"], 0) << "a token nobody sets reads 0";
}

TEST(PanelFlight, RenderFliesTheScenarioBeforeDrawing) {
    TempDir folder;
    const std::string png = folder.file("cruise.png");
    const corvane_test::Outcome run = corvane({"--modules", gauges_dir, "render", "--module", "Corvane_EICAS",
                                               "--scenario", "cruise", "--at", "2", "-o", png});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(corvane_test::read_file(png).substr(1, 3), "PNG");
    for (const char* at : {"-1", "nan", "1e9", "x"}) {
        const corvane_test::Outcome bad = corvane({"--modules", gauges_dir, "render", "--module", "Corvane_EICAS",
                                                   "--scenario", "cruise", "--at", at, "-o", png});
        EXPECT_EQ(bad.status, 2) << at;
    }
}

// --compress best writes the same picture as the fast default, no larger;
// anything but fast or best is a usage error.
TEST(PanelFlight, RenderCompressBestIsTheSamePictureNoLarger) {
    TempDir folder;
    std::string pictures[2];
    const char* settings[2] = {"fast", "best"};
    for (int i = 0; i < 2; ++i) {
        const std::string png = folder.file(std::string(settings[i]) + ".png");
        const corvane_test::Outcome run = corvane({"--modules", gauges_dir, "render", "--module", "Tq3_Attitude",
                                                   "--scenario", "cruise", "--compress", settings[i], "-o", png});
        ASSERT_EQ(run.status, 0) << run.err;
        pictures[i] = png;
    }
    EXPECT_LE(std::filesystem::file_size(pictures[1]), std::filesystem::file_size(pictures[0]));
    cairo_surface_t* fast = cairo_image_surface_create_from_png(pictures[0].c_str());
    cairo_surface_t* best = cairo_image_surface_create_from_png(pictures[1].c_str());
    ASSERT_EQ(cairo_surface_status(fast), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(best), CAIRO_STATUS_SUCCESS);
    const int height = cairo_image_surface_get_height(fast), stride = cairo_image_surface_get_stride(fast);
    ASSERT_EQ(height, cairo_image_surface_get_height(best));
    ASSERT_EQ(stride, cairo_image_surface_get_stride(best));
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(fast), cairo_image_surface_get_data(best),
                          static_cast<size_t>(height) * stride),
              0);
    cairo_surface_destroy(fast);
    cairo_surface_destroy(best);
    const corvane_test::Outcome bad = corvane({"--modules", gauges_dir, "render", "--module", "Tq3_Attitude",
                                               "--compress", "smallest", "-o", folder.file("x.png")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--compress must be fast or best"), std::string::npos) << bad.err;
}

}  // namespace

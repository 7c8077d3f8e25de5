// What a hand does with the panel, through the real host and modules: every
// hot spot of every built module has a name in the host's table (and the
// table has no row too many), describe shows it; the held knob's step count
// over time; a wheel notch over either half of a knob is one step its way;
// a press on a hot spot hands a scenario's timetable over to the user.
#include "host/hand_controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "host/json_output.hpp"
#include "support.hpp"

namespace {

using namespace corvane_test;

// ---- names -------------------------------------------------------------------------

TEST(HotSpotNames, EveryHotSpotOfEveryBuiltModuleHasOneAndDescribeShowsIt) {
    host::PanelHost host(gauges_dir);
    host.set_probe_modules(false);
    int modules = 0, named = 0;
    for (const auto& entry : fs::directory_iterator(gauges_dir)) {
        if (entry.path().extension() != ".gau") continue;
        host::LoadedModule& module = *host.load({entry.path().stem().string()}).at(0);
        SCOPED_TRACE(module.name());
        const auto spots = host::hot_spots(*module.module);
        EXPECT_EQ(host::hot_spot_names(module.name()).size(), spots.size()) << "one row per hot spot, no more";
        const host::Json described = host::describe(*module.module, {});
        size_t index = 0;
        for (const auto& item : described["mouse"]) {
            if (item["kind"] != "hotspot") continue;
            const std::string name = host::hot_spot_name(module.name(), index++);
            EXPECT_FALSE(name.empty()) << "hot spot " << index - 1;
            EXPECT_EQ(item["name"], name);
            ++named;
        }
        ++modules;
    }
    EXPECT_EQ(modules, 17);
    EXPECT_EQ(named, 22 + 18 + 1 + 6);
}

TEST(HotSpotNames, ReadAsAUserWouldCallTheControl) {
    EXPECT_EQ(host::hot_spot_name("Corvane_Autopilot", 11), "Heading knob, decrease");
    EXPECT_EQ(host::hot_spot_name("Corvane_ThrottlePanel", 0), "Parking brake");
    EXPECT_EQ(host::hot_spot_name("Corvane_ThrottlePanel", 2), "Throttle 1");
    EXPECT_EQ(host::hot_spot_name("Corvane_ThrottlePanel", 8), "Flaps, 10");
    EXPECT_EQ(host::hot_spot_name("Corvane_ThrottlePanel", 18), "");  // beyond the table
    EXPECT_EQ(host::hot_spot_name("Corvane_Clock", 0), "");           // no hot spots
}

// ---- the held knob -------------------------------------------------------------------

struct HoldCase {
    double held_ms;
    std::int64_t steps;
};

TEST(HeldKnob, StepsOncePer100MsForHalfASecondThenSpeedsUpToTenPer100Ms) {
    const HoldCase cases[] = {
        {0, 0},
        {99, 0},
        {100, 1},
        {250, 2},
        {500, 5},
        {1000, 21},
        {1500, 60},
        {1600, 70},
        {1800, 90},
        {2500, 160},
        {-5, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 359910},
        {1e300, 359910},
    };
    for (const HoldCase& c : cases) EXPECT_EQ(host::held_steps(c.held_ms), c.steps) << c.held_ms << " ms";
    // The rate: 1 step a tick at first, 10 a tick once fast; never down.
    EXPECT_EQ(host::held_steps(400) - host::held_steps(300), 1);
    EXPECT_EQ(host::held_steps(2100) - host::held_steps(2000), 10);
    for (double t = 0; t < 3000; t += 7) EXPECT_LE(host::held_steps(t), host::held_steps(t + 7));
}

// ---- the wheel ------------------------------------------------------------------------

struct WheelCase {
    const char* module;
    int x, y;  // gauge pixels
    int notches;
    std::vector<std::uint32_t> events;
};

TEST(Wheel, ANotchOverEitherHalfOfAKnobIsOneStepItsWayElsewhereNothing) {
    const WheelCase cases[] = {
        {"Corvane_Autopilot", 210, 130, 1, {0x10157}},            // heading knob's decreasing half, wheel up
        {"Corvane_Autopilot", 238, 130, 1, {0x10157}},            // its increasing half
        {"Corvane_Autopilot", 238, 130, -2, {0x10158, 0x10158}},  // two notches down
        {"Corvane_Autopilot", 580, 130, 1, {0x10164}},            // altitude knob up
        {"Corvane_Autopilot", 220, 75, 1, {}},                    // the HDG button: no knob
        {"Corvane_Autopilot", 5, 5, 1, {}},                       // no hot spot
        {"Corvane_ThrottlePanel", 110, 400, 1, {0x102E7}},        // rudder trim, right
        {"Corvane_ThrottlePanel", 210, 420, -1, {0x10047}},       // elevator trim, nose down
        {"Corvane_ThrottlePanel", 110, 200, 1, {}},               // a throttle lever: no wheel
        {"Corvane_Autopilot", 238, 130, 50, std::vector<std::uint32_t>(20, 0x10157)},  // at most 20
    };
    host::PanelHost host(gauges_dir);
    host.set_probe_modules(false);
    host.load({"Corvane_Autopilot", "Corvane_ThrottlePanel"});
    host.set_token(769, 1);
    for (const WheelCase& c : cases) {
        host::LoadedModule& module = host.get(c.module);
        host.take_events(module);
        host.wheel(module, c.x, c.y, c.notches);
        std::vector<std::uint32_t> sent;
        for (const host::KeyEvent& event : host.take_events(module)) sent.push_back(event.id);
        EXPECT_EQ(sent, c.events) << c.module << " at " << c.x << "," << c.y << " by " << c.notches;
    }
}

// ---- handing over --------------------------------------------------------------------

TEST(HandOver, APressOnAHotSpotStopsTheTourButAFrameDoesNot) {
    ScriptRun run;
    ASSERT_EQ(run.run("load Corvane_ThrottlePanel\nsim tour\nadvance 1\n"), 0) << run.err.str();
    const auto status = [&] { return nlohmann::json::parse(run.host.source()->status_json()); };
    EXPECT_EQ(status()["timetable"], "running");
    ASSERT_EQ(run.run("click Corvane_ThrottlePanel 5 5\nadvance 1\n"), 0);  // outside every hot spot
    EXPECT_EQ(status()["timetable"], "running");
    // Both levers dragged to idle: the bottom of the middle slot.
    ASSERT_EQ(run.run("drag Corvane_ThrottlePanel 170 226\nadvance 20\n"), 0) << run.err.str();
    EXPECT_EQ(status()["timetable"], "handed over");
    EXPECT_EQ(status()["you_have_control"], true);
    EXPECT_EQ(run.host.token(128), 0) << "the lever stays at idle";
    EXPECT_EQ(run.host.token(332), 16384) << "the gear stays down";
    EXPECT_EQ(run.host.token(106), 1) << "the heading hold holds";
}

// ---- paths ------------------------------------------------------------------------------

TEST(Paths, AScriptsAndALayoutsRelativePathsAreTakenFromTheirOwnFolder) {
    TempDir dir;
    fs::create_directories(dir.path() / "cockpit" / "modules");
    fs::create_directories(dir.path() / "cockpit" / "panels");
    fs::copy_file(fs::path(gauges_dir) / "Corvane_Clock.gau", dir.path() / "cockpit" / "modules" / "Corvane_Clock.gau");
    // The layout names its module from its own folder, the script its layout and
    // its recording from its own.
    std::ofstream(dir.path() / "cockpit" / "panels" / "clock.cfg")
        << "[Window00]\nsize_mm=300,200\ngauge00=../modules/Corvane_Clock.gau!Corvane_Clock, 0, 0\n";
    std::ofstream(dir.path() / "cockpit" / "short.scn") << "name Short\nengines off\n";
    std::ofstream(dir.path() / "cockpit" / "flight.script")
        << "panel panels/clock.cfg\nsim short.scn\nrecord flight.csv\nadvance 1\nrender clock.png\n";
    // Run from another folder: the paths are the script's.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const int status = std::system(
        (corvane_binary + " --modules " + gauges_dir + " script cockpit/flight.script > out.txt 2> err.txt").c_str());
    fs::current_path(before);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "cockpit" / "clock.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "clock.png"));
    EXPECT_TRUE(fs::exists(dir.path() / "cockpit" / "flight.csv")) << "the recording beside the script";
    EXPECT_FALSE(fs::exists(dir.path() / "flight.csv"));
}

}  // namespace

// The FlightGear link as the panel's source: the real host loads the real
// modules, the link is attached to it, and a fake simulator on loopback
// sends recorded datagrams and records the property writes it receives. What
// is checked is what the gauges show in their dumps, frame by frame, with the
// host's own frame time (no timed assertions).
//
// Sections: the fixture; the stream in the gauges; a click on the panel as a
// property write and its answer; stale, then resumed data; recorded.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flightgear/link.hpp"
#include "host/json_output.hpp"
#include "host/panel_host.hpp"
#include "replay/recorder.hpp"
#include "replay/source.hpp"
#include "tests/flightgear_support.hpp"

namespace {

using namespace fg_test;
using Json = host::Json;

const std::string gauges_dir = CORVANE_GAUGES_DIR;

// Element numbers in the modules' chains.
constexpr std::size_t airspeed_speed_text = 3;      // Corvane_Airspeed_PFD: "%03.0f" of token 61
constexpr std::size_t autopilot_heading_text = 14;  // Corvane_Autopilot: selected heading
constexpr std::size_t pedestal_flap_knob = 5;       // Corvane_ThrottlePanel: slider of token 328
constexpr std::size_t pedestal_gear_knob = 6;       // Corvane_ThrottlePanel: icon, state 1 down (token 331)
// The pedestal's gear lever hot spot: its box is (237, 5) 20 x 62.
constexpr int gear_spot_x = 247, gear_spot_y = 36;

// ---- The fixture ------------------------------------------------------------------

// The amphibian's profile (the one with a gear lever), its link attached to
// a host with the modules that show what the checks read.
class FlightGearPanel : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned =
            std::make_unique<fg::Link>(*fg::find_profile("c172p-amphibious"), loopback_options(recorder.port()));
        link = owned.get();
        host.attach_source(std::move(owned));
        host.frame();
    }

    // Sends a datagram, lets the link take it without moving its clock, and
    // runs one frame of the panel on it.
    void fly(const std::string& datagram) {
        sender.send(datagram, link->udp_port());
        pump(*link, 1);
        host.frame(0);
    }

    // The element's entry in its module's dump.
    Json element(const std::string& module, std::size_t index) {
        const Json dump = host::dump(host, host.get(module));
        return dump.at("elements").at(index);
    }
    std::string text(const std::string& module, std::size_t index) {
        return element(module, index).at("text").get<std::string>();
    }
    Json status() const { return Json::parse(link->status_json()); }

    HttpRecorder recorder;
    UdpSender sender;
    host::PanelHost host{gauges_dir};
    std::vector<host::LoadedModule*> loaded =
        host.load({"Corvane_Airspeed_PFD", "Corvane_Autopilot", "Corvane_ThrottlePanel"});
    fg::Link* link = nullptr;  // owned by the host
};

// The sample's first datagram with the amphibian's gear down and locked.
std::string gear_down(std::map<std::string, std::string> changes = {}) {
    changes.emplace("gear_down_ctl", "1");
    return edited(0, changes);
}

// ---- The stream in the gauges -------------------------------------------------------

TEST_F(FlightGearPanel, GaugesShowTheStreamsValuesOnTheNextFrame) {
    EXPECT_TRUE(element("Corvane_Airspeed_PFD", airspeed_speed_text).at("hidden").get<bool>())
        << "unpowered until the first datagram";
    fly(gear_down());
    struct Case {
        const char* module;
        std::size_t element;
        const char* field;
        Json expected;
        const char* what;
    };
    const Case cases[] = {
        {"Corvane_Airspeed_PFD", airspeed_speed_text, "text", "102", "indicated airspeed 102.48 kt"},
        {"Corvane_Airspeed_PFD", airspeed_speed_text, "hidden", false, "powered by the 28 V bus"},
        {"Corvane_Autopilot", autopilot_heading_text, "text", "120", "heading bug 120"},
        {"Corvane_ThrottlePanel", pedestal_gear_knob, "state", 1, "gear lever down"},
        {"Corvane_ThrottlePanel", pedestal_flap_knob, "y", 0.33 * 12288, "flap handle at 10 deg"},
    };
    for (const Case& c : cases) {
        const Json value = element(c.module, c.element).at(c.field);
        if (c.expected.is_number())
            EXPECT_NEAR(value.get<double>(), c.expected.get<double>(), 1e-6) << c.what;
        else
            EXPECT_EQ(value, c.expected) << c.what;
    }
    const Json now = status();
    EXPECT_EQ(now.at("kind"), "flightgear");
    EXPECT_EQ(now.at("aircraft"), "c172p-amphibious");
    EXPECT_EQ(now.at("receiving"), true);
    EXPECT_EQ(now.at("stale"), false);
    EXPECT_EQ(now.at("datagrams"), 1);
    EXPECT_EQ(now.at("dropped"), 0);
}

// ---- A click on the panel as a property write, and its answer ------------------------

TEST_F(FlightGearPanel, GearLeverClickIsWrittenAndTheStreamsAnswerMovesTheLever) {
    fly(gear_down());
    host.click(host.get("Corvane_ThrottlePanel"), gear_spot_x, gear_spot_y, 0);
    ASSERT_TRUE(link->wait_writes_done(10000));
    const std::vector<RecordedWrite> expected{{"/json/controls/gear/gear-down-command", "{\"value\": false}"}};
    EXPECT_EQ(recorder.writes(), expected);
    EXPECT_EQ(host::dump(host, host.get("Corvane_ThrottlePanel")).at("source").at("unknown_events"), 0);

    // The lever moves when the simulator says so, not before.
    host.frame(0);
    EXPECT_EQ(element("Corvane_ThrottlePanel", pedestal_gear_knob).at("state"), 1) << "still down";
    fly(edited(1, {{"gear_down_ctl", "0"}, {"gear0_pos", "0.40"}}));
    EXPECT_EQ(element("Corvane_ThrottlePanel", pedestal_gear_knob).at("state"), 0) << "lever up";
}

// ---- Stale, then resumed data ---------------------------------------------------------

TEST_F(FlightGearPanel, StaleDataFreezesTheGaugesAndResumedDataIsFollowed) {
    fly(gear_down({{"ias_kt", "102.48"}, {"ap_hdg_bug_deg", "120.0"}}));
    const Json airspeed_before = host::dump(host, host.get("Corvane_Airspeed_PFD")).at("elements");
    const Json autopilot_before = host::dump(host, host.get("Corvane_Autopilot")).at("elements");

    // Three seconds of frames with nothing from the simulator.
    for (int frame = 0; frame < 54; ++frame) host.frame();
    const Json stale = status();
    EXPECT_EQ(stale.at("stale"), true);
    EXPECT_EQ(stale.at("receiving"), false);
    EXPECT_NEAR(stale.at("age").get<double>(), 3.0, 0.05);
    EXPECT_EQ(host::dump(host, host.get("Corvane_Airspeed_PFD")).at("elements"), airspeed_before)
        << "frozen at the last values, powered, never zeros";
    EXPECT_EQ(host::dump(host, host.get("Corvane_Autopilot")).at("elements"), autopilot_before);

    fly(edited(40, {{"gear_down_ctl", "1"}, {"ias_kt", "95.20"}, {"ap_hdg_bug_deg", "135.0"}}));
    EXPECT_EQ(text("Corvane_Airspeed_PFD", airspeed_speed_text), "095");
    EXPECT_EQ(text("Corvane_Autopilot", autopilot_heading_text), "135");
    const Json resumed = status();
    EXPECT_EQ(resumed.at("receiving"), true);
    EXPECT_EQ(resumed.at("stale"), false);
    EXPECT_EQ(resumed.at("age"), 0.0);
    EXPECT_EQ(resumed.at("datagrams"), 2);
}

// ---- Recorded -----------------------------------------------------------------------

// The recorder does not care what the source is: FlightGear's stream recorded
// frame by frame (a click on the gear lever among it) replays on a panel of the
// same modules with the same tokens and the same elements, frame for frame.
TEST_F(FlightGearPanel, ARecordingOfTheStreamReplaysAsItWasShown) {
    const std::string log = ::testing::TempDir() + "/flightgear-recording.csv";
    host.start_recording(corvane::replay::make_log_recorder, log,
                         {"modules of the test", "FlightGear, aircraft c172p-amphibious"});
    struct Shown {
        std::map<int32_t, double> tokens;
        Json elements;
    };
    auto shown = [](host::PanelHost& panel) {
        Shown now{panel.token_values(), Json::array()};
        for (const auto& module : panel.modules()) now.elements.push_back(host::dump(panel, *module).at("elements"));
        return now;
    };
    std::vector<Shown> live;
    for (std::size_t row = 0; row < 8; ++row) {
        sender.send(edited(row, {{"gear_down_ctl", row < 4 ? "1" : "0"}}), link->udp_port());
        pump(*link, 1);
        if (row == 3) host.click(host.get("Corvane_ThrottlePanel"), gear_spot_x, gear_spot_y, 0);
        host.frame();
        live.push_back(shown(host));
    }
    host.stop_recording();

    const corvane::replay::Recording recording = corvane::replay::read_recording_file(log);
    EXPECT_EQ(recording.recorded_source, "FlightGear, aircraft c172p-amphibious");
    EXPECT_EQ(recording.presses.size(), 1u);
    host::PanelHost replay{gauges_dir};
    replay.load({"Corvane_Airspeed_PFD", "Corvane_Autopilot", "Corvane_ThrottlePanel"});
    replay.attach_source(std::make_unique<corvane::replay::ReplaySource>(recording));
    replay.frame(0);  // as the fixture's first frame
    for (std::size_t frame = 0; frame < live.size(); ++frame) {
        replay.frame();
        const Shown replayed = shown(replay);
        EXPECT_EQ(replayed.tokens, live[frame].tokens) << "frame " << frame;
        EXPECT_EQ(replayed.elements, live[frame].elements) << "frame " << frame;
    }
    EXPECT_NE(live.front().tokens, live.back().tokens) << "the stream moved the panel";
    std::remove(log.c_str());
}

}  // namespace

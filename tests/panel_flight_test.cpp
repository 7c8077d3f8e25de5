// The panel flown by the aircraft model: the host drives the attached source
// from its frame loop, module events reach it at once, and the script and
// command lines `sim`, `advance`, `control`, `tokens` and
// `render --scenario` work through the real modules and the real program.
//
// Sections: the road of one event, the script commands, the command line.
#include <gtest/gtest.h>

#include <sstream>

#include "host/json_output.hpp"
#include "host/panel_host.hpp"
#include "host/script.hpp"
#include "run_corvane.hpp"
#include "sim/model.hpp"
#include "support.hpp"

namespace {

using namespace corvane_test;

// Runs script lines against a fresh host with the built modules.
struct ScriptedPanel {
    host::PanelHost host{gauges_dir};
    std::ostringstream out, err;
    host::ScriptRunner runner{host, out, err};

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

}  // namespace

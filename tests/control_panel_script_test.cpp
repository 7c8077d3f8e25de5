// The control panels through `corvane script`'s commands: a press held for
// repeats, a drag in a lever slot and the OFF button's delayed sequence reach
// the modules and come back as key events in the dump.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/script_sources.hpp"
#include "host/script.hpp"
#include "tests/control_panel_support.hpp"

namespace {
using namespace control_test;

TEST(ControlPanelScript, PressHoldDragAndTheDelayedSequenceReachTheDump) {
    host::PanelHost host{gauges_dir};
    std::ostringstream out, err;
    host::ScriptRunner runner(host, corvane_cli::flight_sources(), out, err);
    std::istringstream script(
        "load Corvane_ThrottlePanel Corvane_Autopilot\n"
        "set 769 1\n"
        "frame 1\n"
        "drag Corvane_ThrottlePanel 112 260\n"     // throttle 1 slot, y = 150
        "click Corvane_ThrottlePanel 150 400 2\n"  // rudder trim right, held for two repeats
        "click Corvane_Autopilot 50 130\n"         // OFF
        "frame 20\n"
        "dump\n");
    ASSERT_EQ(runner.run(script, "test"), 0) << err.str();
    const std::string dump = out.str();
    EXPECT_NE(dump.find(R"("events":[{"id":"0x1011c","value":-4802},{"id":"0x102e7","value":0},)"
                        R"({"id":"0x102e7","value":0},{"id":"0x102e7","value":0}])"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find(R"("events":[{"id":"0x100ff","value":0},{"id":"0x1011b","value":0},)"), std::string::npos)
        << dump;
}

}  // namespace

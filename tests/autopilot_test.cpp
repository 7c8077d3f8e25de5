// The autopilot panel driven through the real host: power, the mode buttons'
// captions, the readouts and their conditions, the hot spots in order with
// the events each sends, Mach mode and the speed knob, and the OFF button's
// delayed disconnect sequence frame by frame, with its cancel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/control_panel_support.hpp"

namespace {
using namespace control_test;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

enum : int32_t {
    Power = 769,
    FlightDirector = 792,
    Master = 103,
    AirspeedHold = 115,
    MachHold = 117,
    SelectedAirspeed = 116,
    SelectedMach = 118,
    SelectedAltitude = 109,
    SelectedVerticalSpeed = 120,
    SelectedCourse = 854,
    SelectedHeading = 107,
};

// Element numbers.
enum : size_t {
    FdIcon = 1,
    ApIcon = 2,
    OffIcon = 3,
    IasIcon = 10,
    MchIcon = 11,
    CourseText = 13,
    HeadingText = 14,
    AirspeedText = 15,
    MachText = 16,
    AltitudeText = 17,
    ClimbText = 18,
    DescentText = 19,
    VertSpeedCaption = 20,
    ElementCount = 21,
};

// Gauge points inside the buttons and knob halves.
struct Point {
    int32_t x, y;
};
constexpr Point fd{50, 25}, mch{520, 75}, ias{450, 75}, ap{50, 75}, off{50, 130};
constexpr Point speed_down{470, 130}, speed_up{500, 130};

// The disconnect sequence after the flight director's toggle.
const Events sequence_without_fd{{0x100FF, 0}, {0x1011B, 0}, {0x10117, 0}, {0x10116, 0}, {0x1011A, 0},
                                 {0x10119, 0}, {0x10216, 0}, {0x1022E, 0}, {0x10231, 0}, {0x10238, 0}};

class AutopilotTest : public ::testing::Test {
protected:
    host::PanelHost host{gauges_dir};
    host::LoadedModule& panel = *host.load({"Corvane_Autopilot"}).front();

    // Powered, one frame done (so the first draw is past).
    void SetUp() override {
        host.set_token(Power, 1);
        host.frame();
        take(host, panel);
    }
    void show(const std::vector<std::pair<int32_t, double>>& tokens) {
        for (const auto& [id, value] : tokens) host.set_token(id, value);
        host.frame();
    }
    Events click(Point at, int repeats = 0) {
        host.click(panel, at.x, at.y, repeats);
        return take(host, panel);
    }
    int32_t off_state() const { return panel.states[OffIcon].state; }
    bool hidden(size_t element) const { return is_hidden(panel, element); }
};

// ---- Power ---------------------------------------------------------------------------

struct PowerCase {
    double token;
    bool powered;
};
class AutopilotPowerTest : public AutopilotTest, public ::testing::WithParamInterface<PowerCase> {};

// Powered, everything shows but the readouts whose own condition fails (the
// Mach readout outside Mach mode, the descent readout at 0 fpm); unpowered,
// only the panel. Every element is lit either way.
TEST_P(AutopilotPowerTest, EverythingButThePanelShowsOnlyAtExactlyOne) {
    const auto [token, powered] = GetParam();
    show({{Power, token}});
    for (size_t i = 1; i < ElementCount; ++i) {
        const bool conditional = i == MachText || i == DescentText;
        EXPECT_EQ(hidden(i), !(powered && !conditional)) << "element " << i;
        EXPECT_TRUE(is_lit(panel, i)) << "element " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Autopilot, AutopilotPowerTest,
                         ::testing::Values(PowerCase{1, true}, PowerCase{0, false}, PowerCase{0.9999999, false},
                                           PowerCase{2, false}, PowerCase{-1, false}, PowerCase{nan_value, false}));

TEST_F(AutopilotTest, HotSpotsActWithoutPower) {
    show({{Power, 0}});
    EXPECT_EQ(click(fd), (Events{{0x102F0, 0}}));
    EXPECT_EQ(click(speed_up, 1), (Events{{0x10168, 0}, {0x10168, 0}}));
}

TEST_F(AutopilotTest, TokensAreRefreshedInTableOrder) {
    EXPECT_EQ(host.tokens_looked_up(panel, PANEL_SERVICE_PRE_UPDATE),
              (std::vector<int32_t>{123, 117, 115, 116, 118, 792, 109, 120, 103, 105, 769, 0, 854, 107}));
}

// ---- Mode buttons ------------------------------------------------------------------------

struct ButtonCase {
    size_t element;
    int32_t token;
    int32_t bitmap;  // the grey caption; the green one follows it
};
class ModeButtonTest : public AutopilotTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ModeButtonTest, CaptionIsGreenWhileItsOwnTokenReportsTheMode) {
    const ButtonCase& c = GetParam();
    show({{c.token, 1}});
    EXPECT_EQ(panel.states[c.element].bitmap, c.bitmap + 1);
    EXPECT_FALSE(hidden(c.element));
    show({{c.token, 0}});
    EXPECT_EQ(panel.states[c.element].bitmap, c.bitmap);
    show({{c.token, 1}, {Power, 0}});
    EXPECT_TRUE(hidden(c.element));
}

INSTANTIATE_TEST_SUITE_P(Autopilot, ModeButtonTest,
                         ::testing::Values(ButtonCase{1, 792, 0x2400}, ButtonCase{2, 103, 0x3200},
                                           ButtonCase{4, 105, 0x3400}, ButtonCase{5, 106, 0x2300},
                                           ButtonCase{6, 112, 0x2800}, ButtonCase{7, 113, 0x3300},
                                           ButtonCase{8, 104, 0x3000}, ButtonCase{9, 114, 0x3500},
                                           ButtonCase{10, 115, 0x1800}, ButtonCase{11, 117, 0x1500},
                                           ButtonCase{12, 108, 0x2000}));

// The caption has no token of its own: grey in every state of the panel.
TEST_F(AutopilotTest, VerticalSpeedCaptionIsAlwaysGrey) {
    for (int32_t token : {0, 120, 769}) host.set_token(token, 1);
    show({});
    EXPECT_EQ(panel.states[VertSpeedCaption].bitmap, 0x4300);
    EXPECT_FALSE(hidden(VertSpeedCaption));
}

// ---- Readouts ------------------------------------------------------------------------------

struct ReadoutCase {
    int32_t token;
    double value;
    size_t element;
    const char* text;
    bool shown;
};
class ReadoutTest : public AutopilotTest, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(ReadoutTest, FormatsTheNarrowedValueAndShowsByItsCondition) {
    const ReadoutCase& c = GetParam();
    show({{c.token, c.value}});
    EXPECT_EQ(panel.text(c.element), c.text);
    EXPECT_EQ(hidden(c.element), !c.shown);
}

// 16777217 narrows to 16777216 in single precision. The airspeed is raised
// to 0 before its sign would show. A climb and a descent share one place:
// each readout writes its text and only one shows.
INSTANTIATE_TEST_SUITE_P(Autopilot, ReadoutTest,
                         ::testing::Values(ReadoutCase{SelectedCourse, 5, CourseText, "005", true},
                                           ReadoutCase{SelectedCourse, 359.6, CourseText, "360", true},
                                           ReadoutCase{SelectedHeading, 90, HeadingText, "090", true},
                                           ReadoutCase{SelectedAirspeed, 185, AirspeedText, "185", true},
                                           ReadoutCase{SelectedAirspeed, -5, AirspeedText, "000", true},
                                           ReadoutCase{SelectedAltitude, 12500, AltitudeText, "12500", true},
                                           ReadoutCase{SelectedAltitude, 500, AltitudeText, "00500", true},
                                           ReadoutCase{SelectedAltitude, 16777217, AltitudeText, "16777216", true},
                                           ReadoutCase{SelectedVerticalSpeed, 0, ClimbText, "+0000", true},
                                           ReadoutCase{SelectedVerticalSpeed, 0, DescentText, "00000", false},
                                           ReadoutCase{SelectedVerticalSpeed, 500, ClimbText, "+0500", true},
                                           ReadoutCase{SelectedVerticalSpeed, 12.4, ClimbText, "+0012", true},
                                           ReadoutCase{SelectedVerticalSpeed, -500, DescentText, "-0500", true},
                                           ReadoutCase{SelectedVerticalSpeed, -1200, DescentText, "-1200", true},
                                           ReadoutCase{SelectedVerticalSpeed, -1200, ClimbText, "+-1200", false},
                                           ReadoutCase{SelectedVerticalSpeed, nan_value, ClimbText, "+ nan", false},
                                           ReadoutCase{SelectedVerticalSpeed, nan_value, DescentText, "  nan", false}));

struct SpeedCase {
    std::optional<Point> mode_click;  // MCH or IAS, or none (Mach mode 0)
    double airspeed_hold, mach_hold;
    bool airspeed_shown, mach_shown;
};
class SpeedReadoutTest : public AutopilotTest, public ::testing::WithParamInterface<SpeedCase> {};

// Mach mode picks the readout; a hold of the other kind hides it, so both may
// hide at once.
TEST_P(SpeedReadoutTest, MachModeAndTheHoldsChooseTheSpeedReadout) {
    const SpeedCase& c = GetParam();
    if (c.mode_click) click(*c.mode_click);
    show({{SelectedAirspeed, 160}, {SelectedMach, 0.456}, {AirspeedHold, c.airspeed_hold}, {MachHold, c.mach_hold}});
    EXPECT_EQ(!hidden(AirspeedText), c.airspeed_shown);
    EXPECT_EQ(!hidden(MachText), c.mach_shown);
    EXPECT_EQ(panel.text(AirspeedText), "160");
    EXPECT_EQ(panel.text(MachText), "0.46");
}

INSTANTIATE_TEST_SUITE_P(Autopilot, SpeedReadoutTest,
                         ::testing::Values(SpeedCase{std::nullopt, 0, 0, true, false},
                                           SpeedCase{mch, 0, 0, false, true}, SpeedCase{ias, 0, 0, true, false},
                                           SpeedCase{mch, 1, 0, false, false}, SpeedCase{ias, 0, 1, false, false},
                                           SpeedCase{mch, 0, 1, false, true}, SpeedCase{ias, 1, 0, true, false},
                                           SpeedCase{mch, 0.5, 0, false, true}));

// ---- Hot spots ---------------------------------------------------------------------------------

constexpr int32_t hand = 5, down = 2, up = 1;
constexpr uint32_t press = 0x20000000, hold = 0x20200000;

TEST_F(AutopilotTest, MouseListHasTheTooltipAndTwentyTwoHotSpotsInOrder) {
    EXPECT_STREQ(panel.module->tooltip(), "Autopilot");
    std::vector<int32_t> kinds{MOUSE_RECT_PARENT, MOUSE_RECT_TOOLTIP};
    kinds.insert(kinds.end(), 22, MOUSE_RECT_CHILD);
    kinds.insert(kinds.end(), {MOUSE_RECT_END_PARENT, MOUSE_RECT_EOL});
    EXPECT_EQ(entry_kinds(panel), kinds);
    EXPECT_EQ(hot_spots(panel),
              (std::vector<Spot>{
                  {25, 7, 62, 43, hand, press},   {494, 57, 62, 41, hand, press}, {456, 103, 30, 58, down, hold},
                  {487, 105, 29, 55, up, hold},   {420, 57, 61, 43, hand, press}, {569, 56, 62, 44, hand, press},
                  {569, 104, 31, 56, down, hold}, {601, 106, 26, 53, up, hold},   {674, 102, 28, 59, down, hold},
                  {704, 105, 26, 53, up, hold},   {25, 56, 62, 42, hand, press},  {196, 106, 30, 53, down, hold},
                  {225, 105, 26, 55, up, hold},   {195, 56, 61, 44, hand, press}, {123, 105, 28, 56, down, hold},
                  {152, 104, 25, 56, up, hold},   {120, 57, 60, 43, hand, press}, {269, 8, 62, 42, hand, press},
                  {269, 56, 63, 43, hand, press}, {344, 7, 62, 42, hand, press},  {344, 56, 63, 43, hand, press},
                  {26, 113, 60, 41, hand, press},
              }));
}

struct ClickCase {
    size_t spot;  // 1-based, in list order
    Events events;
};
class ClickTest : public AutopilotTest, public ::testing::WithParamInterface<ClickCase> {};

// A press, then two repeats while held, in the middle of the hot spot: a
// button sends its events once, a knob half three times.
TEST_P(ClickTest, PressAndHoldInTheMiddleSendsTheEvents) {
    const ClickCase& c = GetParam();
    const Spot spot = hot_spots(panel).at(c.spot - 1);
    const bool knob = spot.flags == hold;
    Events expected;
    for (int i = 0; i < (knob ? 3 : 1); ++i) expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(click({spot.x + spot.width / 2, spot.y + spot.height / 2}, 2), expected);
}

// Master token 0 (autopilot off) and Mach hold 0 (airspeed): as set up.
INSTANTIATE_TEST_SUITE_P(Autopilot, ClickTest,
                         ::testing::Values(ClickCase{1, {{0x102F0, 0}}}, ClickCase{2, {{0x1017B, 0}, {0x1022E, 0}}},
                                           ClickCase{3, {{0x10169, 0}}}, ClickCase{4, {{0x10168, 0}}},
                                           ClickCase{5, {{0x10163, 0}, {0x10231, 0}}}, ClickCase{6, {{0x10107, 0}}},
                                           ClickCase{7, {{0x10165, 0}}}, ClickCase{8, {{0x10164, 0}}},
                                           ClickCase{9, {{0x10167, 0}}}, ClickCase{10, {{0x10166, 0}}},
                                           ClickCase{11, {{0x10100, 0}}}, ClickCase{12, {{0x10158, 0}}},
                                           ClickCase{13, {{0x10157, 0}}}, ClickCase{14, {{0x10106, 0}}},
                                           ClickCase{15, {{0x1007E, 0}}}, ClickCase{16, {{0x1007F, 0}}},
                                           ClickCase{17, {{0x100C1, 0}}}, ClickCase{18, {{0x100BC, 0}}},
                                           ClickCase{19, {{0x100C0, 0}}}, ClickCase{20, {{0x100BF, 0}}},
                                           ClickCase{21, {{0x10101, 0}}}, ClickCase{22, {}}));

struct MasterCase {
    double master;
    Events events;
};
class ApButtonTest : public AutopilotTest, public ::testing::WithParamInterface<MasterCase> {};

TEST_P(ApButtonTest, EngagesWhenOffDisengagesWhenOnAndOtherwiseSendsNothing) {
    show({{Master, GetParam().master}});
    EXPECT_EQ(click(ap), GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(Autopilot, ApButtonTest,
                         ::testing::Values(MasterCase{0, {{0x10100, 0}}}, MasterCase{1, {{0x100FF, 0}}},
                                           MasterCase{0.5, {}}, MasterCase{2, {}}, MasterCase{-1, {}},
                                           MasterCase{nan_value, {}}));

struct SpeedKnobCase {
    std::optional<Point> mode_click;
    double mach_hold;
    uint32_t down_event, up_event;
};
class SpeedKnobTest : public AutopilotTest, public ::testing::WithParamInterface<SpeedKnobCase> {};

// The knob halves follow the simulator's Mach hold, not the panel's Mach mode.
TEST_P(SpeedKnobTest, HalvesFollowTheMachHoldToken) {
    const SpeedKnobCase& c = GetParam();
    if (c.mode_click) click(*c.mode_click);
    show({{MachHold, c.mach_hold}});
    EXPECT_EQ(click(speed_down), (Events{{c.down_event, 0}}));
    EXPECT_EQ(click(speed_up), (Events{{c.up_event, 0}}));
}

INSTANTIATE_TEST_SUITE_P(Autopilot, SpeedKnobTest,
                         ::testing::Values(SpeedKnobCase{mch, 0, 0x10169, 0x10168},
                                           SpeedKnobCase{ias, 1, 0x1017D, 0x1017C},
                                           SpeedKnobCase{std::nullopt, 1, 0x1017D, 0x1017C},
                                           SpeedKnobCase{mch, 0.5, 0x10169, 0x10168}));

// ---- The OFF button ------------------------------------------------------------------------------

struct OffCase {
    double flight_director;
    double power;
};
class OffSequenceTest : public AutopilotTest, public ::testing::WithParamInterface<OffCase> {};

// Armed by the click, the caption is green for twenty updates; the
// twentieth sends the sequence (the flight director's toggle first, only
// while it is exactly on); grey from the next update, and nothing more
// follows. Unpowered, the same happens behind a hidden caption.
TEST_P(OffSequenceTest, TwentyUpdatesAfterTheClickTheSequenceGoesOutOnce) {
    const auto [flight_director, power] = GetParam();
    show({{FlightDirector, flight_director}, {Power, power}});
    take(host, panel);
    EXPECT_EQ(off_state(), 0);
    EXPECT_EQ(click(off), Events{});
    for (int update = 1; update <= 19; ++update) {
        host.frame();
        EXPECT_EQ(off_state(), 1) << "update " << update;
        EXPECT_EQ(take(host, panel), Events{}) << "update " << update;
        EXPECT_EQ(hidden(OffIcon), power != 1);
    }
    host.frame();
    EXPECT_EQ(off_state(), 1);
    Events expected = sequence_without_fd;
    if (flight_director == 1) expected.insert(expected.begin(), {0x102F0, 0});
    EXPECT_EQ(take(host, panel), expected);

    host.frame();
    EXPECT_EQ(off_state(), 0);
    for (int update = 0; update < 40; ++update) host.frame();
    EXPECT_EQ(take(host, panel), Events{});
    EXPECT_EQ(off_state(), 0);
}

INSTANTIATE_TEST_SUITE_P(Autopilot, OffSequenceTest,
                         ::testing::Values(OffCase{1, 1}, OffCase{0, 1}, OffCase{0.5, 1}, OffCase{2, 1}, OffCase{1, 0},
                                           OffCase{0, 0}));

// A click while armed cancels: grey at the next update, no sequence. The
// cancel also returns the count to 0, so a later click arms a full count of
// twenty again.
TEST_F(AutopilotTest, ASecondClickCancelsAndALaterClickArmsAFreshCount) {
    click(off);
    for (int update = 0; update < 7; ++update) host.frame();
    click(off);
    host.frame();
    EXPECT_EQ(off_state(), 0);
    for (int update = 0; update < 40; ++update) host.frame();
    EXPECT_EQ(take(host, panel), Events{});

    click(off);
    for (int update = 1; update < 20; ++update) host.frame();
    EXPECT_EQ(take(host, panel), Events{});
    EXPECT_EQ(off_state(), 1);
    host.frame();
    EXPECT_EQ(take(host, panel), sequence_without_fd);
}

// Before the caption has counted once, a second click finds the count at 0
// and leaves OFF armed.
TEST_F(AutopilotTest, TwoClicksBeforeAnyUpdateKeepOffArmed) {
    click(off);
    click(off);
    for (int update = 0; update < 20; ++update) host.frame();
    EXPECT_EQ(take(host, panel), sequence_without_fd);
}

// The first draw forgets what clicks did before it: Mach mode and an armed
// OFF.
TEST(AutopilotFirstDraw, ClearsMachModeAndTheDisconnectRequest) {
    host::PanelHost host{gauges_dir};
    host::LoadedModule& panel = *host.load({"Corvane_Autopilot"}).front();
    host.set_token(Power, 1);
    host.click(panel, mch.x, mch.y, 0);
    host.click(panel, off.x, off.y, 0);
    take(host, panel);
    for (int update = 0; update < 30; ++update) host.frame();
    EXPECT_EQ(take(host, panel), Events{});
    EXPECT_EQ(panel.states[OffIcon].state, 0);
    EXPECT_FALSE(is_hidden(panel, AirspeedText));
    EXPECT_TRUE(is_hidden(panel, MachText));
}

}  // namespace

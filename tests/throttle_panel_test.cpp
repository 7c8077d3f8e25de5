// The throttle pedestal driven through the real host: levers and handles
// from their tokens with no flag ever touched, the hot spots in order, the
// values that drags in the slots and detent clicks send, and the trim
// controls that spring back when the time base reaches their end value.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/control_panel_support.hpp"

namespace {
using namespace control_test;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

enum : int32_t {
    ParkingBrake = 323,
    Throttle1 = 128,
    Throttle2 = 163,
    Spoiler = 325,
    GearLever = 331,
    WaterRudder = 903,
    FlapLever = 328,
    TimeBase = 1,
};

// Element numbers.
enum : size_t {
    BrakeHandle = 1,
    Throttle1Knob = 2,
    Throttle2Knob = 3,
    SpoilerKnob = 4,
    FlapKnob = 5,
    GearKnob = 6,
    WaterRudderKnob = 7,
    AileronSwitch = 8,
    RudderKnob = 9,
    ElevatorSwitch = 10,
    ElementCount = 11,
};

using Tokens = std::vector<std::pair<int32_t, double>>;

class ThrottlePanelTest : public ::testing::Test {
protected:
    host::PanelHost host{gauges_dir};
    host::LoadedModule& pedestal = *host.load({"Corvane_ThrottlePanel"}).front();

    void SetUp() override { host.frame(); }
    void show(const Tokens& tokens) {
        for (const auto& [id, value] : tokens) host.set_token(id, value);
        host.frame();
    }
    // y measured from the top of the hot spot's box, as its callback sees it.
    Events drag(const Spot& spot, int32_t y) {
        host.drag(pedestal, spot.x + spot.width / 2, spot.y + y);
        return take(host, pedestal);
    }
    Events click(int32_t x, int32_t y, int repeats = 0) {
        host.click(pedestal, x, y, repeats);
        return take(host, pedestal);
    }
    const host::ElementState& state(size_t element) const { return pedestal.states[element]; }
};

// ---- Elements ------------------------------------------------------------------------------

class UntouchedFlagsTest : public ThrottlePanelTest, public ::testing::WithParamInterface<Tokens> {};

// Power or not, whatever the levers read, every element keeps its declared
// flags: never lit, never hidden.
TEST_P(UntouchedFlagsTest, NoElementIsEverLitOrHidden) {
    show(GetParam());
    host.click(pedestal, 150, 400, 0);
    host.frame();
    for (size_t i = 1; i < ElementCount; ++i) EXPECT_EQ(image_flags(pedestal, i), 0x83u) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(ThrottlePanel, UntouchedFlagsTest,
                         ::testing::Values(Tokens{}, Tokens{{769, 1}},
                                           Tokens{{ParkingBrake, 30000},
                                                  {Throttle1, -11722},
                                                  {Spoiler, 20000},
                                                  {GearLever, 16384},
                                                  {WaterRudder, 1},
                                                  {FlapLever, 16384}},
                                           Tokens{{Throttle1, nan_value}, {Spoiler, nan_value}, {GearLever, inf}}));

TEST_F(ThrottlePanelTest, TokensAreRefreshedInTableOrder) {
    EXPECT_EQ(host.tokens_looked_up(pedestal, PANEL_SERVICE_PRE_UPDATE),
              (std::vector<int32_t>{323, 128, 329, 326, 331, 903, 328, 1}));
}

struct LeverCase {
    size_t element;
    int32_t token;
    double value;
    double y;         // the y value the callback returns
    double offset_y;  // pixels below the knob's place
};
class LeverTest : public ThrottlePanelTest, public ::testing::WithParamInterface<LeverCase> {};

TEST_P(LeverTest, KnobFollowsItsToken) {
    const LeverCase& c = GetParam();
    show({{c.token, c.value}});
    EXPECT_EQ(state(c.element).y, c.y);
    EXPECT_DOUBLE_EQ(state(c.element).offset_y, c.offset_y);
    EXPECT_EQ(state(c.element).x, 0);
    EXPECT_EQ(state(c.element).offset_x, 0);
}

// Throttles rise 116 px at 16384 and sink in reverse; spoiler and flap knobs
// sink 107 px at 16384, the spoiler's stopping at its ends, the flap's not;
// the water-rudder knob sits 56 px lower when down.
INSTANTIATE_TEST_SUITE_P(ThrottlePanel, LeverTest,
                         ::testing::Values(LeverCase{Throttle1Knob, Throttle1, 16384, 16384, -116},
                                           LeverCase{Throttle1Knob, Throttle1, 0, 0, 0},
                                           LeverCase{Throttle1Knob, Throttle1, -11722, -11722, 11722 * 116.0 / 16384},
                                           LeverCase{Throttle2Knob, Throttle2, 8192, 8192, -58},
                                           LeverCase{Throttle2Knob, Throttle2, 20000, 20000, -20000 * 116.0 / 16384},
                                           LeverCase{SpoilerKnob, Spoiler, 8192, 8192, 53.5},
                                           LeverCase{SpoilerKnob, Spoiler, 20000, 16384, 107},
                                           LeverCase{SpoilerKnob, Spoiler, -50, 0, 0},
                                           LeverCase{FlapKnob, FlapLever, 16384, 16384, 107},
                                           LeverCase{FlapKnob, FlapLever, 20000, 20000, 20000 * 107.0 / 16384},
                                           LeverCase{FlapKnob, FlapLever, -50, -50, -50 * 107.0 / 16384},
                                           LeverCase{WaterRudderKnob, WaterRudder, 1, 1, 56},
                                           LeverCase{WaterRudderKnob, WaterRudder, 0, 0, 0}));

struct HandleCase {
    size_t element;
    int32_t token;
    double value;
    int32_t bitmap;
};
class HandleTest : public ThrottlePanelTest, public ::testing::WithParamInterface<HandleCase> {};

TEST_P(HandleTest, HandleShowsItsPosition) {
    const HandleCase& c = GetParam();
    show({{c.token, c.value}});
    EXPECT_EQ(state(c.element).bitmap, c.bitmap);
}

// Set above 25000; down above 16300 (between 20 and 16300 the gear icon's
// own source value, 0).
INSTANTIATE_TEST_SUITE_P(
    ThrottlePanel, HandleTest,
    ::testing::Values(
        HandleCase{BrakeHandle, ParkingBrake, 25000, 0x1100}, HandleCase{BrakeHandle, ParkingBrake, 25001, 0x1101},
        HandleCase{BrakeHandle, ParkingBrake, 32767, 0x1101}, HandleCase{BrakeHandle, ParkingBrake, nan_value, 0x1100},
        HandleCase{GearKnob, GearLever, 16300, 0x1600}, HandleCase{GearKnob, GearLever, 16301, 0x1601},
        HandleCase{GearKnob, GearLever, 16384, 0x1601}, HandleCase{GearKnob, GearLever, 19, 0x1600},
        HandleCase{GearKnob, GearLever, 20, 0x1600}, HandleCase{GearKnob, GearLever, 8000, 0x1600},
        HandleCase{GearKnob, GearLever, -100, 0x1600}, HandleCase{GearKnob, GearLever, nan_value, 0x1600}));

// ---- Hot spots -------------------------------------------------------------------------------

constexpr int32_t hand = 5, down = 2, up = 1;
constexpr uint32_t press = 0x20000000, dragged = 0x00800000, hold = 0x20200000;

TEST_F(ThrottlePanelTest, MouseListHasTheTooltipAndEighteenHotSpotsInOrder) {
    EXPECT_STREQ(pedestal.module->tooltip(), "Throttle Panel");
    std::vector<int32_t> kinds{MOUSE_RECT_PARENT, MOUSE_RECT_TOOLTIP};
    kinds.insert(kinds.end(), 18, MOUSE_RECT_CHILD);
    kinds.insert(kinds.end(), {MOUSE_RECT_END_PARENT, MOUSE_RECT_EOL});
    EXPECT_EQ(entry_kinds(pedestal), kinds);
    EXPECT_EQ(hot_spots(pedestal), (std::vector<Spot>{
                                       {42, 4, 78, 52, hand, press},
                                       {1, 130, 49, 140, hand, dragged},
                                       {90, 110, 45, 200, hand, dragged},
                                       {205, 110, 45, 200, hand, dragged},
                                       {136, 110, 68, 200, hand, dragged},
                                       {285, 106, 64, 28, hand, press},
                                       {237, 5, 20, 62, hand, press},
                                       {293, 345, 45, 106, hand, press},
                                       {285, 134, 57, 27, hand, press},
                                       {283, 165, 59, 27, hand, press},
                                       {282, 193, 62, 31, hand, press},
                                       {283, 228, 61, 27, hand, press},
                                       {99, 367, 32, 68, down, hold},
                                       {132, 366, 32, 69, up, hold},
                                       {19, 386, 30, 57, down, hold},
                                       {50, 385, 25, 59, up, hold},
                                       {192, 373, 39, 29, up, hold},
                                       {191, 407, 39, 32, down, hold},
                                   }));
}

struct DragCase {
    size_t spot;  // 1-based, in list order
    int32_t y;
    Events events;
};
class DragTest : public ThrottlePanelTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTest, DraggingInASlotSendsThePositionUnderThePointer) {
    const DragCase& c = GetParam();
    EXPECT_EQ(drag(hot_spots(pedestal).at(c.spot - 1), c.y), c.events);
}

// Spoiler: 192 per pixel, 0 to 16384. Throttles: (116 - y) x 141.24 toward
// zero, unclamped: 16383 at the top, 0 at IDLE, reverse below.
INSTANTIATE_TEST_SUITE_P(ThrottlePanel, DragTest,
                         ::testing::Values(DragCase{2, 0, {{0x100FA, 0}}}, DragCase{2, 50, {{0x100FA, 9600}}},
                                           DragCase{2, 85, {{0x100FA, 16320}}}, DragCase{2, 86, {{0x100FA, 16384}}},
                                           DragCase{2, 100, {{0x100FA, 16384}}}, DragCase{2, 139, {{0x100FA, 16384}}},
                                           DragCase{3, 0, {{0x1011C, 16383}}}, DragCase{3, 116, {{0x1011C, 0}}},
                                           DragCase{3, 115, {{0x1011C, 141}}}, DragCase{3, 117, {{0x1011C, -141}}},
                                           DragCase{3, 150, {{0x1011C, -4802}}}, DragCase{3, 199, {{0x1011C, -11722}}},
                                           DragCase{4, 0, {{0x1011D, 16383}}}, DragCase{4, 150, {{0x1011D, -4802}}},
                                           DragCase{5, 50, {{0x1011C, 9321}, {0x1011D, 9321}}},
                                           DragCase{5, 150, {{0x1011C, -4802}, {0x1011D, -4802}}}));

struct ClickCase {
    int32_t x, y;
    Events events;
};
class PressTest : public ThrottlePanelTest, public ::testing::WithParamInterface<ClickCase> {};

// A press and two repeats: press-only hot spots act once; the slots want
// drags and ignore presses.
TEST_P(PressTest, PressSendsTheEventOnce) {
    const ClickCase& c = GetParam();
    EXPECT_EQ(click(c.x, c.y, 2), c.events);
}

INSTANTIATE_TEST_SUITE_P(ThrottlePanel, PressTest,
                         ::testing::Values(ClickCase{80, 30, {{0x100D8, 0}}}, ClickCase{247, 40, {{0x10022, 0}}},
                                           ClickCase{315, 400, {{0x103B2, 0}}}, ClickCase{310, 120, {{0x100A2, 0}}},
                                           ClickCase{310, 147, {{0x100A2, 4096}}},
                                           ClickCase{310, 178, {{0x100A2, 8192}}},
                                           ClickCase{310, 208, {{0x100A2, 12288}}},
                                           ClickCase{310, 241, {{0x100A2, 16384}}}, ClickCase{110, 200, {}},
                                           ClickCase{25, 200, {}}, ClickCase{170, 200, {}}));

TEST_F(ThrottlePanelTest, DraggingOverAButtonSendsNothing) {
    host.drag(pedestal, 80, 30);
    host.drag(pedestal, 310, 147);
    EXPECT_EQ(take(host, pedestal), Events{});
}

// ---- Trims ------------------------------------------------------------------------------------

struct TrimCase {
    int32_t x, y;  // a point in the half
    size_t element;
    int32_t position;
    uint32_t event;
};
class TrimTest : public ThrottlePanelTest, public ::testing::WithParamInterface<TrimCase> {};

// Each half deflects its control (a press, and the event again on every
// repeat while held) until the time base reads exactly its value at the
// click plus 10.
TEST_P(TrimTest, DeflectsOnTheClickAndSpringsBackTenLater) {
    const TrimCase& c = GetParam();
    show({{TimeBase, 500}});
    EXPECT_EQ(click(c.x, c.y, 2), (Events{{c.event, 0}, {c.event, 0}, {c.event, 0}}));
    for (double time : {500.0, 505.0, 509.0, 511.0}) {
        show({{TimeBase, time}});
        EXPECT_EQ(state(c.element).state, c.position) << "time " << time;
    }
    show({{TimeBase, 510}});
    EXPECT_EQ(state(c.element).state, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ThrottlePanel, TrimTest,
    ::testing::Values(TrimCase{110, 400, RudderKnob, 1, 0x102E6}, TrimCase{150, 400, RudderKnob, 2, 0x102E7},
                      TrimCase{30, 410, AileronSwitch, 1, 0x102E4}, TrimCase{60, 410, AileronSwitch, 2, 0x102E5},
                      TrimCase{210, 385, ElevatorSwitch, 2, 0x1004F}, TrimCase{210, 420, ElevatorSwitch, 1, 0x10047}));

struct TimeBaseCase {
    double at_click;
    std::vector<double> later;  // time-base values, one update each
    bool centred;               // after the last of them
};
class TimeBaseTest : public ThrottlePanelTest, public ::testing::WithParamInterface<TimeBaseCase> {};

// The end value is the time base at the click plus 10, toward zero; only an
// exact match returns the control.
TEST_P(TimeBaseTest, ReturnsOnlyWhenTheTimeBaseReadsTheEndValueExactly) {
    const TimeBaseCase& c = GetParam();
    show({{TimeBase, c.at_click}});
    click(150, 400);
    for (double time : c.later) show({{TimeBase, time}});
    EXPECT_EQ(state(RudderKnob).state, c.centred ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(ThrottlePanel, TimeBaseTest,
                         ::testing::Values(TimeBaseCase{500, {510}, true}, TimeBaseCase{500.5, {510.0}, true},
                                           TimeBaseCase{500.5, {510.5}, false},
                                           TimeBaseCase{500.5, {509.99, 510.01, 511}, false},
                                           TimeBaseCase{500.9, {510.5, 510}, true}, TimeBaseCase{-3.5, {6}, true},
                                           TimeBaseCase{-3.5, {7}, false}, TimeBaseCase{0, {10}, true},
                                           TimeBaseCase{nan_value, {nan_value, 10, 20}, false},
                                           TimeBaseCase{nan_value, {0}, true},
                                           TimeBaseCase{1e12, {1e12 + 10, 2147483647}, true}));

// A further click before the end moves the end value 10 onward again.
TEST_F(ThrottlePanelTest, AFurtherClickMovesTheEndValueOnward) {
    show({{TimeBase, 500}});
    click(150, 400);
    show({{TimeBase, 505}});
    click(150, 400);
    show({{TimeBase, 510}});
    EXPECT_EQ(state(RudderKnob).state, 2);
    show({{TimeBase, 515}});
    EXPECT_EQ(state(RudderKnob).state, 0);
}

// The three controls keep their own end values.
TEST_F(ThrottlePanelTest, TrimControlsSpringBackIndependently) {
    show({{TimeBase, 100}});
    click(150, 400);  // rudder right, end 110
    show({{TimeBase, 103}});
    click(30, 410);   // aileron left, end 113
    click(210, 385);  // elevator up, end 113
    show({{TimeBase, 110}});
    EXPECT_EQ(state(RudderKnob).state, 0);
    EXPECT_EQ(state(AileronSwitch).state, 1);
    EXPECT_EQ(state(ElevatorSwitch).state, 2);
    show({{TimeBase, 113}});
    EXPECT_EQ(state(AileronSwitch).state, 0);
    EXPECT_EQ(state(ElevatorSwitch).state, 0);
}

// Clicks before the first draw are forgotten there.
TEST(ThrottlePanelFirstDraw, CentresEveryTrimControl) {
    host::PanelHost host{gauges_dir};
    host::LoadedModule& pedestal = *host.load({"Corvane_ThrottlePanel"}).front();
    host.set_token(TimeBase, 0);
    for (auto [x, y] : {std::pair{150, 400}, {30, 410}, {210, 385}}) host.click(pedestal, x, y, 0);
    host.frame();
    host.frame();
    for (size_t element : {AileronSwitch, RudderKnob, ElevatorSwitch})
        EXPECT_EQ(pedestal.states[element].state, 0) << "element " << element;
}

}  // namespace

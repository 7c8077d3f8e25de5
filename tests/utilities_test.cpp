// corvane_utils driven through the real host: the named variables it
// publishes, sets at its first draw and withdraws at pre-kill; the buttons'
// states and the power rule; the hot spots and their toggles from any value;
// the brake-help automation's event sequences; the SET count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/panel_host.hpp"

// Key events compare and print by id and value.
namespace host {
inline bool operator==(const KeyEvent& a, const KeyEvent& b) { return a.id == b.id && a.value == b.value; }
inline void PrintTo(const KeyEvent& event, std::ostream* out) {
    *out << "{0x" << std::hex << event.id << std::dec << ", " << event.value << "}";
}
}  // namespace host

namespace {

const std::string gauges_dir = CORVANE_GAUGES_DIR;
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

enum : int32_t { Vor1Source = 848, BrakeEnable = 60, Brakes = 322, GroundSpeed = 832, Power = 769 };

// Element numbers.
enum : size_t { Captions = 1, BrakeHelpKey, NavKey, GpsKey, SetKey, RadioAltKey, CallOutKey, TestKey, Elements };

// A point inside each hot spot.
struct Point {
    int32_t x, y;
};
constexpr Point vor_input{150, 70}, baro_set{300, 70}, radio_alt{390, 70}, brake_help{50, 70}, lamp_test{560, 70},
    call_out{460, 70};

constexpr uint32_t spoilers_set = 0x100FA, throttle1_set = 0x1011C, throttle2_set = 0x1011D;

using Events = std::vector<host::KeyEvent>;
const Events brakes_on{{spoilers_set, 16384}, {throttle1_set, -4096}, {throttle2_set, -4096}};
const Events brakes_off{{spoilers_set, 0}, {throttle1_set, 0}, {throttle2_set, 0}};

using Variables = std::map<std::string, int32_t>;

class UtilitiesTest : public ::testing::Test {
protected:
    host::PanelHost host{gauges_dir};
    host::LoadedModule& utils = *host.load({"corvane_utils"}).front();

    void frame(int count = 1) {
        for (int i = 0; i < count; ++i) host.frame();
    }
    void click(Point at) { host.click(utils, at.x, at.y, 0); }
    Events events() { return host.take_events(utils); }
    bool hidden(size_t element) const {
        return (utils.module->elements()[element]->image_flags & IMAGE_FLAG_HIDDEN) != 0;
    }
    const host::ElementState& state(size_t element) const { return utils.states[element]; }
    int32_t variable(const std::string& name) const { return host.named_variables().at(name); }
};

// ---- Named variables ---------------------------------------------------------------------

TEST_F(UtilitiesTest, PublishesItsVariablesAtZeroAndSetsThemAtTheFirstDraw) {
    EXPECT_EQ(host.named_variables(), (Variables{{"callout", 0}, {"ra_mode_r", 0}, {"testbutton", 0}}));
    host.write_named_variable("testbutton", 1);
    host.write_named_variable("callout", 1);
    frame();
    EXPECT_EQ(host.named_variables(), (Variables{{"callout", 0}, {"ra_mode_r", 1}, {"testbutton", 0}}));
}

TEST_F(UtilitiesTest, PreKillWithdrawsTheThreeNames) {
    frame();
    host.service(utils, PANEL_SERVICE_PRE_KILL);
    EXPECT_TRUE(host.named_variables().empty());
    EXPECT_FALSE(host.write_named_variable("ra_mode_r", 1));
}

TEST_F(UtilitiesTest, TokensAreRefreshedInTableOrder) {
    EXPECT_EQ(host.tokens_looked_up(utils, PANEL_SERVICE_PRE_UPDATE), (std::vector<int32_t>{848, 60, 322, 832, 769}));
}

// ---- Power and the buttons -------------------------------------------------------------------

struct PowerCase {
    double token;
    bool shown;  // the power flag (integer part) equals 1
};
class UtilitiesPower : public UtilitiesTest, public ::testing::WithParamInterface<PowerCase> {};

// Every element but the SET key shows only at power flag 1; SET is never
// hidden.
TEST_P(UtilitiesPower, ButtonsShowAtPowerFlagOne) {
    host.set_token(Power, GetParam().token);
    frame();
    for (size_t i = Captions; i < Elements; ++i) {
        EXPECT_EQ(hidden(i), i != SetKey && !GetParam().shown) << "element " << i;
        EXPECT_TRUE(utils.module->elements()[i]->image_flags & IMAGE_FLAG_LIT) << "element " << i;
    }
    EXPECT_EQ(state(Captions).bitmap, 0x2500);
}

INSTANTIATE_TEST_SUITE_P(Utilities, UtilitiesPower,
                         ::testing::Values(PowerCase{1, true}, PowerCase{1.7, true}, PowerCase{0.99, false},
                                           PowerCase{2, false}, PowerCase{0, false}, PowerCase{-1, false},
                                           PowerCase{nan_value, false}));

// NAV is lit (its only bitmap, state 0) while VOR 1 takes NAV; GPS while it
// takes GPS. A source value that is no state shows neither.
struct SourceCase {
    double token;
    std::optional<int32_t> nav, gps;
};
class VorSource : public UtilitiesTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(VorSource, NavAndGpsFollowToken848) {
    host.set_token(Power, 1);
    host.set_token(Vor1Source, GetParam().token);
    frame();
    EXPECT_EQ(state(NavKey).bitmap, GetParam().nav);
    EXPECT_EQ(state(GpsKey).bitmap, GetParam().gps);
}

INSTANTIATE_TEST_SUITE_P(Utilities, VorSource,
                         ::testing::Values(SourceCase{0, 0x1400, 0x2000}, SourceCase{1, std::nullopt, 0x2001},
                                           SourceCase{2, std::nullopt, std::nullopt}));

// ---- Hot spots ---------------------------------------------------------------------------------

TEST_F(UtilitiesTest, HotSpotsInOrderWithTheirBoxesCursorsAndFlags) {
    struct Spot {
        PIXBOX box;
        int32_t cursor;
    };
    const std::vector<Spot> expected{{{120, 54, 135, 43}, CURSOR_HAND}, {{289, 54, 61, 42}, CURSOR_HAND},
                                     {{365, 56, 60, 39}, CURSOR_HAND},  {{26, 56, 61, 40}, CURSOR_HAND},
                                     {{534, 54, 60, 43}, CURSOR_HAND},  {{440, 55, 60, 41}, CURSOR_NORMAL}};
    const auto& mouse = utils.module->mouse();
    ASSERT_EQ(mouse.size(), expected.size() + 3);  // parent, spots, end of parent, end of list
    EXPECT_EQ(mouse[0]->rect_type, MOUSE_RECT_PARENT);
    for (size_t i = 0; i < expected.size(); ++i) {
        const MOUSERECT& spot = *mouse[i + 1];
        EXPECT_EQ(spot.rect_type, MOUSE_RECT_CHILD) << i;
        EXPECT_EQ(spot.box.x, expected[i].box.x) << i;
        EXPECT_EQ(spot.box.y, expected[i].box.y) << i;
        EXPECT_EQ(spot.box.width, expected[i].box.width) << i;
        EXPECT_EQ(spot.box.height, expected[i].box.height) << i;
        EXPECT_EQ(spot.cursor, expected[i].cursor) << i;
        EXPECT_EQ(spot.mouse_flags, MOUSE_LEFTSINGLE) << i;
    }
    EXPECT_EQ(utils.module->tooltip(), nullptr);
}

// The source and BARO SET buttons send their events, powered or not.
TEST_F(UtilitiesTest, ButtonsSendTheirEventsWithoutPower) {
    frame();
    click(vor_input);
    click(baro_set);
    EXPECT_EQ(events(), (Events{{0x10347, 0}, {0x10030, 0}}));
}

// RADIO ALT turns anything but 1 into 1; the lamp test and call-out turn 0
// into 1 and anything else into 0. Clicks act without power.
struct ToggleCase {
    const char* variable;
    Point button;
    int32_t before, after;
};
class Toggle : public UtilitiesTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggle, TurnsTheVariable) {
    const ToggleCase& c = GetParam();
    frame();
    ASSERT_TRUE(host.write_named_variable(c.variable, c.before));
    click(c.button);
    EXPECT_EQ(variable(c.variable), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Utilities, Toggle,
    ::testing::Values(ToggleCase{"ra_mode_r", radio_alt, 1, 0}, ToggleCase{"ra_mode_r", radio_alt, 0, 1},
                      ToggleCase{"ra_mode_r", radio_alt, 2, 1}, ToggleCase{"ra_mode_r", radio_alt, -1, 1},
                      ToggleCase{"testbutton", lamp_test, 0, 1}, ToggleCase{"testbutton", lamp_test, 1, 0},
                      ToggleCase{"testbutton", lamp_test, 2, 0}, ToggleCase{"callout", call_out, 0, 1},
                      ToggleCase{"callout", call_out, 1, 0}, ToggleCase{"callout", call_out, -3, 0}));

// The keys of the named variables show the variable's value as their state:
// lit at 1, dark at 0, nothing at a value that is no state.
TEST_F(UtilitiesTest, KeysFollowTheirVariables) {
    host.set_token(Power, 1);
    frame(2);  // the first draw comes after the first frame's elements
    EXPECT_EQ(state(RadioAltKey).bitmap, 0x1201);
    EXPECT_EQ(state(TestKey).bitmap, 0x2200);
    click(lamp_test);
    click(call_out);
    host.write_named_variable("ra_mode_r", 2);
    frame();
    EXPECT_EQ(state(TestKey).bitmap, 0x2201);
    EXPECT_EQ(state(CallOutKey).bitmap, 0x1901);
    EXPECT_EQ(state(RadioAltKey).bitmap, std::nullopt);
}

// ---- Brake help ------------------------------------------------------------------------------

// One update of a sequence: tokens to set before it (on top of the
// previous step's), whether BRAKE HELP is clicked before it, and the events
// that update sends.
struct Step {
    std::vector<std::pair<int32_t, double>> tokens;
    bool click_brake_help;
    Events sent;
};
struct BrakeCase {
    const char* name;
    std::vector<Step> steps;
};
class BrakeHelp : public UtilitiesTest, public ::testing::WithParamInterface<BrakeCase> {};

TEST_P(BrakeHelp, SendsTheSequence) {
    frame();  // the first draw disarms
    events();
    int update = 0;
    for (const Step& step : GetParam().steps) {
        for (const auto& [id, value] : step.tokens) host.set_token(id, value);
        if (step.click_brake_help) click(brake_help);
        host.service(utils, PANEL_SERVICE_PRE_UPDATE);
        EXPECT_EQ(events(), step.sent) << "update " << update;
        ++update;
    }
}

const std::vector<std::pair<int32_t, double>> braking{{Power, 1}, {BrakeEnable, 1}, {Brakes, 11}, {GroundSpeed, 6}};

INSTANTIATE_TEST_SUITE_P(
    Utilities, BrakeHelp,
    ::testing::Values(
        BrakeCase{"HoldsThenReleasesOnce",
                  {{braking, true, brakes_on},
                   {{}, false, brakes_on},
                   {{{GroundSpeed, 5}}, false, brakes_off},
                   {{}, false, {}}}},
        BrakeCase{"DisarmedDoesNothing", {{braking, false, {}}, {{}, false, {}}}},
        BrakeCase{"BrakesAtTenDoNothing", {{{{Brakes, 10}, {BrakeEnable, 1}, {GroundSpeed, 6}}, true, {}}}},
        BrakeCase{"SpeedAtFiveDoesNothing", {{{{Brakes, 11}, {BrakeEnable, 1}, {GroundSpeed, 5}}, true, {}}}},
        BrakeCase{"EnableMustBeExactlyOne", {{{{Brakes, 11}, {BrakeEnable, 0.5}, {GroundSpeed, 6}}, true, {}}}},
        BrakeCase{"ActsWithoutPower",
                  {{{{Power, 0}, {BrakeEnable, 1}, {Brakes, 11}, {GroundSpeed, 6}}, true, brakes_on}}},
        BrakeCase{"DisarmingReleasesOnce", {{braking, true, brakes_on}, {{}, true, brakes_off}, {{}, false, {}}}},
        BrakeCase{"ReleasedBrakesLetGo", {{braking, true, brakes_on}, {{{Brakes, 0}}, false, brakes_off}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- BARO SET ----------------------------------------------------------------------------------

// SET is lit for ten updates of its key after a click and dark at the
// eleventh; without power the count waits; a second click while lit sends
// the event again but does not restart the count.
TEST_F(UtilitiesTest, SetShowsForTenUpdates) {
    host.set_token(Power, 1);
    frame();
    click(baro_set);
    for (int i = 1; i <= 10; ++i) {
        frame();
        EXPECT_EQ(state(SetKey).state, 1) << "update " << i;
        if (i == 5) click(baro_set);
    }
    frame();
    EXPECT_EQ(state(SetKey).state, 0);
    EXPECT_EQ(state(SetKey).bitmap, 0x2100);
    EXPECT_EQ(events(), (Events{{0x10030, 0}, {0x10030, 0}}));
}

TEST_F(UtilitiesTest, SetWaitsForPower) {
    frame();
    click(baro_set);
    frame(15);
    EXPECT_EQ(state(SetKey).state, 0);
    EXPECT_FALSE(hidden(SetKey));
    host.set_token(Power, 1);
    frame(10);
    EXPECT_EQ(state(SetKey).state, 1);
    frame();
    EXPECT_EQ(state(SetKey).state, 0);
}

}  // namespace

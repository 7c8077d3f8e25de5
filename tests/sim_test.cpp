// The embedded aircraft model through its public interface: autopilot
// heading and altitude capture, an ILS approach flown by APR, gear cycle
// timing, flap detents and rate, throttle to N1 spool, fuel burned against
// the flow, the disconnect sequence, the NAV/GPS source, the trimmed
// attitude held without input, the engine start, key events and tokens
// against what the gauges read, scenario errors and determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/json_output.hpp"
#include "host/panel_host.hpp"
#include "host/token_ranges.hpp"
#include "sim/model.hpp"

namespace {

namespace fs = std::filesystem;
using sim::Model;

// Drives sim::Model only from outside. Each test builds a model from a named scenario file or from
// inline scenario text. It feeds the model key events by id, named controls and scheduled inputs,
// advances it in 1/18 s frames or in the model's own step_s, and reads gauge tokens by number. The
// helpers scenario, fly and send carry almost every test. The Tour struct flies one loop of the
// tour scenario once and keeps a sample per frame, which all Tour tests share through a
// function-local static. Start sweeps build scenario text from a table of statement values, and
// determinism compares two recorded runs byte for byte.
const fs::path scenarios_dir = CORVANE_SCENARIOS_DIR;
const std::string gauges_dir = CORVANE_GAUGES_DIR;
constexpr double frame_s = 1.0 / 18.0;

// Token ids the tests read.
enum : int {
    // Numbers that the model and the gauges share for each quantity. Tests read them only through
    // Model::token, and some tests below use further ids by bare number.
    Ias = 61,
    Altitude = 74,
    Pitch = 78,
    Bank = 80,
    Heading = 84,
    VerticalSpeedFps = 556,
    RadioHeightM = 614,
    ApMaster = 103,
    Lvl = 104,
    NavMode = 105,
    HdgMode = 106,
    SelHeading = 107,
    AltMode = 108,
    SelAltitude = 109,
    AprMode = 112,
    BcMode = 113,
    YawDamper = 114,
    IasHold = 115,
    MachHold = 117,
    FlightDirector = 792,
    LocDeviation = 40,
    GsDeviation = 41,
    GsReceived = 44,
    NavReceived = 49,
    GpsSource = 848,
    Course = 854,
    CrossTrack = 837,
    GearNose = 332,
    GearLeft = 333,
    GearRight = 334,
    GearLever = 331,
    FlapHandle = 328,
    FlapAngle = 907,
    N1Left = 626,
    N1Right = 645,
    ThrottleLeft = 128,
    ThrottleRight = 163,
    FuelFlowLeft = 638,
    FuelFlowRight = 657,
    FuelTotal = 791,
    TankRight = 303,
    TankLeft = 304,
    TankCentre = 305,
    Power = 769,
    StarterLeft = 563,
    ParkingBrake = 323,
    WaterRudder = 903,
    Tick = 1,
    SelVs = 120,
    StallWarning = 67,
    OverspeedWarning = 68,
};

// Key events.
enum : std::uint32_t {
    // Ids that Model::key_event takes. FlapsSet, the throttles and 0x100FA carry a position in the
    // value argument; the tests send the others with 0.
    GearToggle = 0x10022,
    FlapsSet = 0x100A2,
    ApOn = 0x10100,
    ApOff = 0x100FF,
    HdgToggle = 0x10106,
    HeadingUp = 0x10157,
    HeadingDown = 0x10158,
    AltToggle = 0x10107,
    AltitudeUp = 0x10164,
    AltitudeDown = 0x10165,
    VsUp = 0x10166,
    VsDown = 0x10167,
    NavGpsToggle = 0x10347,
    NavToggle = 0x100C1,
    Throttle1 = 0x1011C,
    Throttle2 = 0x1011D,
    FdToggle = 0x102F0,
};

// Turns a bare name such as cruise into scenarios_dir/cruise.scn through scenario_path.
// load_scenario throws ScenarioError when the file cannot be read or parsed, which fails the
// calling test.
Model scenario(const std::string& name) { return Model(sim::load_scenario(sim::scenario_path(name, scenarios_dir))); }

// Flies frame by frame at 18 frames per second, calling `each` after every frame.
void fly(Model& model, double seconds, const std::function<void()>& each = {}) {
    // Rounded to whole frames: 180 s gives 3240 frames. A duration under half a frame gives 0
    // frames, and the model is not advanced at all.
    int frames = static_cast<int>(std::lround(seconds / frame_s));
    for (int i = 0; i < frames; ++i) {
        model.advance(frame_s);
        // each runs after the frame has been advanced, so it sees the end-of-frame state, and
        // m.time() read inside it already includes that frame.
        if (each) each();
    }
}

// Sends the same event `times` times without advancing the model between them. A count of 0 sends
// nothing, and the click tables rely on that.
void send(Model& model, std::uint32_t event, int times = 1, std::int32_t value = 0) {
    for (int i = 0; i < times; ++i) model.key_event(event, value);
}

// Signed difference a - b folded into -180 to 180 by std::remainder, positive when a lies
// clockwise of b. For example, heading_error(10, 350) = remainder(-340, 360) = 20, and
// heading_error(350, 10) = -20.
double heading_error(double a, double b) { return std::remainder(a - b, 360.0); }

// ---- Autopilot captures --------------------------------------------------------

struct HeadingCase {
    const char* name;
    int clicks;  // + right, - left, one degree each
    // Expected selected heading after the clicks, wrapped into 0 to 360: 90 - 100 gives 350.
    double target;
};

class HeadingCapture : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(HeadingCapture, TurnsTheShortWayBankLimitedAndHolds) {
    const HeadingCase& c = GetParam();
    Model m = scenario("cruise");  // heading 090, HDG and ALT engaged
    // The clicks go in before any frame, so the selection is in place when the turn starts; abs
    // turns the signed count into a repeat count.
    send(m, c.clicks > 0 ? HeadingUp : HeadingDown, std::abs(c.clicks));
    ASSERT_DOUBLE_EQ(m.token(SelHeading), c.target);
    // first_change stays 0 until the heading has moved more than 1 degree from 090. Zero can stand
    // for "not yet" because any stored value has a magnitude above 1.
    double max_bank = 0, first_change = 0;
    fly(m, 180, [&] {
        max_bank = std::max(max_bank, std::abs(m.token(Bank)));
        if (first_change == 0 && std::abs(heading_error(m.token(Heading), 90)) > 1)
            first_change = heading_error(m.token(Heading), 90);
    });
    // The sign of the first change shows the direction of the turn. For left175 the target is 275,
    // and heading_error(275, 90) = remainder(185, 360) = -175, so a left turn is shorter by 10
    // degrees than a right one.
    EXPECT_EQ(first_change > 0, c.clicks > 0) << "turns toward the selected heading the short way";
    EXPECT_LE(max_bank, 25.5) << "bank-limited";
    EXPECT_GT(max_bank, 10) << "a real turn, not a crawl";
    // After 180 s every case, even the 175 degree turn, must have rolled out within 1 degree of
    // the target with the wings level.
    EXPECT_NEAR(heading_error(m.token(Heading), c.target), 0, 1.0);
    EXPECT_NEAR(m.token(Bank), 0, 1.0);
    EXPECT_NEAR(m.token(Altitude), 9500, 100) << "altitude held through the turn";
}

// The lambda names each instance after its case, so a failure reads as
// Model/HeadingCapture.TurnsTheShortWayBankLimitedAndHolds/left100.
INSTANTIATE_TEST_SUITE_P(Model, HeadingCapture,
                         ::testing::Values(HeadingCase{"right90", 90, 180}, HeadingCase{"left100", -100, 350},
                                           HeadingCase{"right10", 10, 100}, HeadingCase{"left175", -175, 275}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct AltitudeCase {
    const char* name;
    int altitude_clicks;  // 100 ft each
    int vs_clicks;        // 100 ft/min each, from the selected 500
    double target, rate_fpm;
};

class AltitudeCapture : public ::testing::TestWithParam<AltitudeCase> {};

TEST_P(AltitudeCapture, ClimbsOrDescendsAtTheSelectedRateAndLevelsOff) {
    const AltitudeCase& c = GetParam();
    Model m = scenario("cruise");
    send(m, c.altitude_clicks > 0 ? AltitudeUp : AltitudeDown, std::abs(c.altitude_clicks));
    // With vs_clicks at 0 the repeat count is 0 and nothing is sent, so descendAtSlowRate keeps
    // the scenario's selected 500 ft/min.
    send(m, c.vs_clicks > 0 ? VsUp : VsDown, std::abs(c.vs_clicks));
    ASSERT_DOUBLE_EQ(m.token(SelAltitude), c.target);
    fly(m, 30);
    // The vertical speed token is in feet per second, so it is multiplied by 60 and compared as a
    // magnitude within 15 percent: a 1000 ft/min case allows 850 to 1150.
    EXPECT_NEAR(std::abs(m.token(VerticalSpeedFps) * 60), c.rate_fpm, 0.15 * c.rate_fpm) << "at the selected rate";
    double overshoot = 0;
    // Time allowed is the ideal time at the selected rate plus 1.5 min for the capture. For
    // climb1500 that is 1500 / 1000 + 1.5 = 3 min; 30 s are already flown, so 150 s remain.
    double minutes = std::abs(c.target - 9500) / c.rate_fpm + 1.5;
    fly(m, minutes * 60 - 30, [&] {
        // beyond is positive only past the target in the direction of travel. For the 7500 ft
        // descent, 7450 ft gives (7450 - 7500) * -1 = 50.
        double beyond = (m.token(Altitude) - c.target) * (c.target > 9500 ? 1 : -1);
        overshoot = std::max(overshoot, beyond);
    });
    EXPECT_NEAR(m.token(Altitude), c.target, 20);
    EXPECT_LT(overshoot, 60) << "captures without a large overshoot";
    EXPECT_NEAR(m.token(VerticalSpeedFps) * 60, 0, 100);
    // ALT must read engaged at the end, after the level-off.
    EXPECT_EQ(m.token(AltMode), 1);
}

// Clicks count from the cruise scenario's 9500 ft and 500 ft/min. Fifteen AltitudeUp clicks give
// 11000 ft, and ten VsUp clicks give 500 + 1000 = 1500 ft/min for the 7500 ft descent.
INSTANTIATE_TEST_SUITE_P(Model, AltitudeCapture,
                         ::testing::Values(AltitudeCase{"climb1500", 15, 5, 11000, 1000},
                                           AltitudeCase{"descend2000", -20, 10, 7500, 1500},
                                           AltitudeCase{"descendAtSlowRate", -5, 0, 9000, 500}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// One dot on the deviation scales is 24 px: 47 units of the localizer
// (64.5 px full scale) and 45 of the glideslope (0.5333 px per unit).
constexpr double loc_dot = 127 * 24 / 64.5, gs_dot = 24 / 0.533333333333333;

TEST(Model, IlsApproachFlownByAprStaysWithinADotDownTo200Feet) {
    Model m = scenario("ils-approach");
    ASSERT_EQ(m.token(NavReceived), 1);
    ASSERT_EQ(m.token(GsReceived), 1) << "localizer and glideslope alive ten miles out";
    ASSERT_EQ(m.token(AprMode), 1);
    bool established = false;
    double worst_loc = 0, worst_gs = 0, established_at = 0;
    // The loop stops at 600 s or as soon as the radio height, read in metres, falls to 200 ft
    // (3.28084 ft per metre). The expectation after the loop checks that it was the height that
    // stopped it.
    for (int frame = 0; frame < 18 * 600 && m.token(RadioHeightM) * 3.28084 > 200; ++frame) {
        m.advance(frame_s);
        double loc = std::abs(m.token(LocDeviation)), gs = std::abs(m.token(GsDeviation));
        // The approach counts as established at the first frame with both deviations inside a dot
        // (47.26 localizer units, 45 glideslope units). Worst values are kept only from then on,
        // so the capture itself may pass outside a dot. The comma operators keep both assignments
        // in one statement.
        if (!established && loc < loc_dot && gs < gs_dot) established = true, established_at = m.time();
        if (established) worst_loc = std::max(worst_loc, loc), worst_gs = std::max(worst_gs, gs);
    }
    ASSERT_TRUE(established);
    // established_at is model time counted from the scenario start, because no frames were flown
    // before the loop.
    EXPECT_LT(established_at, 90) << "captured well before the outer marker";
    EXPECT_LE(m.token(RadioHeightM) * 3.28084, 200) << "reached 200 ft";
    EXPECT_LT(worst_loc, loc_dot);
    EXPECT_LT(worst_gs, gs_dot);
    EXPECT_EQ(m.token(AltMode), 0) << "glideslope capture ends altitude mode";
    EXPECT_NEAR(m.token(Ias), 115, 5) << "speed held on the glide path";
}

// ---- Gear, flaps, throttles -------------------------------------------------------

TEST(Model, GearLegsTravelForSecondsOneAfterAnother) {
    // The gear starts down, so the first pass raises it (target 0) and the second lowers it again
    // (target 16384).
    Model m = scenario("ils-approach");  // gear down, engines running
    const int legs[] = {GearNose, GearLeft, GearRight};
    for (double target : {0.0, 16384.0}) {
        send(m, GearToggle);
        EXPECT_EQ(m.token(GearLever), target);
        double started[3] = {-1, -1, -1}, arrived[3] = {-1, -1, -1};
        // from is the other end of travel: 16384 when raising and 0 when lowering. A leg has
        // started as soon as its position differs from it.
        double from = 16384 - target;
        double t0 = m.time();
        // Times are taken relative to t0, when the lever moved. started and arrived hold -1 until
        // first seen, so a leg that never arrives fails the ASSERT below.
        fly(m, 15, [&] {
            for (int i = 0; i < 3; ++i) {
                double p = m.token(legs[i]);
                if (started[i] < 0 && p != from) started[i] = m.time() - t0;
                if (arrived[i] < 0 && p == target) arrived[i] = m.time() - t0;
            }
        });
        for (int i = 0; i < 3; ++i) {
            ASSERT_GE(arrived[i], 0) << "leg " << i << " arrives";
            // Each leg must take at least 4 s from leaving its stop to arriving, and must be home
            // within 10 s of the lever moving.
            EXPECT_GE(arrived[i] - started[i], 4.0) << "leg " << i << " travels for several seconds";
            EXPECT_LE(arrived[i], 10.0);
        }
        // Strict order for both starts and arrivals: nose first, then left, then right.
        EXPECT_LT(started[0], started[1]);
        EXPECT_LT(started[1], started[2]);
        EXPECT_LT(arrived[0], arrived[1]);
        EXPECT_LT(arrived[1], arrived[2]) << "the legs do not move together";
    }
}

// On the runway the lever refuses the toggle outright. Ten seconds later the lever and the nose
// leg both still read down.
TEST(Model, GearLeverIsLockedDownOnARunway) {
    Model runway = scenario("runway");
    send(runway, GearToggle);
    fly(runway, 10);
    EXPECT_EQ(runway.token(GearLever), 16384);
    EXPECT_EQ(runway.token(GearNose), 16384);
}

struct FlapCase {
    std::int32_t from, to;
};

class FlapDetents : public ::testing::TestWithParam<FlapCase> {};

TEST_P(FlapDetents, HandleAtOnceAngleFollowsAtTwoAndAHalfDegreesPerSecond) {
    const FlapCase& c = GetParam();
    Model m = scenario("ils-approach");
    // The first FlapsSet puts the flaps at the case's starting detent, and 20 s lets them get
    // there. The longest run, 40 degrees at 2.5 deg/s, takes 16 s.
    send(m, FlapsSet, 1, c.from);
    fly(m, 20);
    // The handle uses 409.6 units per degree, so 16384 is 40 degrees and 4096 is 10. The angle
    // token reads degrees.
    ASSERT_DOUBLE_EQ(m.token(FlapAngle), c.from / 409.6);
    send(m, FlapsSet, 1, c.to);
    // The handle token changes at once, before any frame is flown.
    EXPECT_EQ(m.token(FlapHandle), c.to);
    // Travel time at 2.5 deg/s: 0 to 4096 is 10 degrees, taking 4 s; 16384 to 0 is 40 degrees,
    // taking 16 s.
    double travel_s = std::abs(c.to - c.from) / 409.6 / 2.5;
    fly(m, travel_s - 0.5);
    // Half a second before the end, the angle is 0.5 * 2.5 = 1.25 degrees short on the side it
    // comes from. That gives 8.75 for 0 to 10 degrees and 1.25 for 40 to 0.
    EXPECT_NEAR(m.token(FlapAngle), c.to / 409.6 - (c.to > c.from ? 1.25 : -1.25), 0.2) << "still moving";
    fly(m, 1);
    // One more second runs 0.5 s past the travel time, and the angle must stop exactly on the
    // detent rather than pass it.
    EXPECT_DOUBLE_EQ(m.token(FlapAngle), c.to / 409.6);
}

INSTANTIATE_TEST_SUITE_P(Model, FlapDetents,
                         ::testing::Values(FlapCase{0, 4096}, FlapCase{4096, 8192}, FlapCase{8192, 12288},
                                           FlapCase{12288, 16384}, FlapCase{16384, 0}, FlapCase{0, 16384}));

// Values outside the handle's range are clamped to 0 to 16384 rather than refused.
TEST(Model, FlapHandleClampsOutOfRangeValues) {
    Model m = scenario("runway");
    send(m, FlapsSet, 1, 99999);
    EXPECT_EQ(m.token(FlapHandle), 16384);
    send(m, FlapsSet, 1, -5);
    EXPECT_EQ(m.token(FlapHandle), 0);
}

struct ThrottleCase {
    const char* name;
    std::uint32_t event;
    int lever, n1, other_n1;
};

class ThrottleSpool : public ::testing::TestWithParam<ThrottleCase> {};

TEST_P(ThrottleSpool, N1FollowsTheLeverWithLag) {
    const ThrottleCase& c = GetParam();
    Model m = scenario("runway");  // idle, parking brake off
    // The runway scenario starts with the parking brake off, and the named brake control is
    // applied before the run-up.
    m.control("brake", 1);
    // Idle reads 55 percent N1, and lever value 16384 is full forward.
    ASSERT_NEAR(m.token(c.n1), 55, 0.1);
    send(m, c.event, 1, 16384);
    EXPECT_EQ(m.token(c.lever), 16384);
    fly(m, 0.5);
    double early = m.token(c.n1);
    // Half a second after full throttle, N1 must lie between 56 and 75: it responds at once but
    // spools with lag, and it is still under 99 at 2 s.
    EXPECT_GT(early, 56) << "moving at once";
    EXPECT_LT(early, 75) << "but not there yet";
    fly(m, 1.5);
    EXPECT_GT(m.token(c.n1), early);
    EXPECT_LT(m.token(c.n1), 99);
    fly(m, 10);
    EXPECT_NEAR(m.token(c.n1), 100, 0.5);
    // Each event moves only its own engine's lever, so the other engine's N1 stays at idle.
    EXPECT_NEAR(m.token(c.other_n1), 55, 0.1) << "the other engine stays at idle";
    send(m, c.event, 1, 0);
    fly(m, 0.5);
    // Spooling down also lags: N1 is still above 80 half a second after the lever comes back, and
    // back at idle within 12.5 s.
    EXPECT_GT(m.token(c.n1), 80) << "spools down with lag too";
    fly(m, 12);
    EXPECT_NEAR(m.token(c.n1), 55, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Model, ThrottleSpool,
                         ::testing::Values(ThrottleCase{"engine1", Throttle1, ThrottleLeft, N1Left, N1Right},
                                           ThrottleCase{"engine2", Throttle2, ThrottleRight, N1Right, N1Left}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Model, ThrottleLeverStopsAtFullReverseAndReverserDeploys) {
    Model m = scenario("runway");
    send(m, Throttle1, 1, -11722);  // the bottom of the throttle slot
    // -11722 lies past the stop, and the lever token holds at -4096.
    EXPECT_EQ(m.token(ThrottleLeft), -4096);
    fly(m, 3);
    EXPECT_EQ(m.token(641), 1);
    EXPECT_EQ(m.token(660), 0);
}

// ---- Fuel -------------------------------------------------------------------------

TEST(Model, FuelBurnedEqualsTheIntegralOfTheFlow) {
    Model m = scenario("cruise");
    double start = m.token(FuelTotal), centre = m.token(TankCentre), left = m.token(TankLeft);
    double burned = 0;
    // Stepping by step_s, 72 steps per second, gives one flow reading per model step instead of
    // one per frame.
    for (int i = 0; i < 72 * 600; ++i) {  // ten minutes, step by step
        m.advance(Model::step_s);
        // Flow is summed in pounds per hour (as the expectation below says), so each step adds
        // flow * step_s / 3600.
        burned += (m.token(FuelFlowLeft) + m.token(FuelFlowRight)) * Model::step_s / 3600;
    }
    EXPECT_GT(burned, 100) << "about 850 pounds an hour in cruise";
    // The fuel drop must match the summed flow to one part in a million, so the flow read after a
    // step must agree with what that step burned to that precision.
    EXPECT_NEAR(start - m.token(FuelTotal), burned, 1e-6 * burned);
    // The three tank tokens, scaled by 6.7, must add up to the total to within 1e-9.
    double tanks = (m.token(TankLeft) + m.token(TankCentre) + m.token(TankRight)) * 6.7;
    EXPECT_NEAR(tanks, m.token(FuelTotal), 1e-9);
    // In ten minutes only the centre tank goes down, and the left tank is compared for exact
    // equality, so it must not be drawn from at all.
    EXPECT_LT(m.token(TankCentre), centre) << "the centre tank feeds first";
    EXPECT_EQ(m.token(TankLeft), left);
}

TEST(Model, EnginesStopWhenTheTanksRunDry) {
    // Inline text for an airborne start with 0.05 in one tank. Five seconds empties it and shuts
    // off the flow, and N1 runs down below 30 percent in the next 20 s.
    Model m(sim::parse_scenario("altitude 3000\nairspeed 150\nengines running\nbattery on\nfuel 0 0.05 0\n", "dry"));
    fly(m, 5);
    EXPECT_EQ(m.token(FuelTotal), 0);
    EXPECT_EQ(m.token(FuelFlowLeft), 0);
    fly(m, 20);
    EXPECT_LT(m.token(N1Left), 30);
}

// ---- Autopilot events --------------------------------------------------------------

TEST(Model, DisconnectSequenceLeavesEverythingOff) {
    Model m = scenario("cruise");
    // With NAV engaged in place of HDG, the disconnect sequence has to clear a different lateral
    // mode than the one the scenario starts with.
    send(m, NavToggle);  // a lateral mode more: NAV replaces HDG
    ASSERT_EQ(m.token(NavMode), 1);
    ASSERT_EQ(m.token(HdgMode), 0);
    // Each id is sent once with value 0 and no frame between them. The 30 s afterwards give any
    // mode that would come back on time to show.
    for (std::uint32_t id :
         {0x102F0u, 0x100FFu, 0x1011Bu, 0x10117u, 0x10116u, 0x1011Au, 0x10119u, 0x10216u, 0x1022Eu, 0x10231u, 0x10238u})
        m.key_event(id, 0);
    fly(m, 30);
    for (int token :
         {ApMaster, Lvl, NavMode, HdgMode, AltMode, AprMode, BcMode, YawDamper, IasHold, MachHold, FlightDirector})
        EXPECT_EQ(m.token(token), 0) << "token " << token;
    // unknown_events still at 0 shows the model recognised every id in the sequence.
    EXPECT_EQ(m.unknown_events(), 0u);
}

TEST(Model, LateralModesReplaceOneAnother) {
    // Lateral modes exclude each other: engaging NAV clears HDG, engaging HDG clears NAV, and a
    // second HDG toggle leaves HDG off.
    Model m = scenario("cruise");  // HDG on
    send(m, NavToggle);
    EXPECT_EQ(m.token(NavMode), 1);
    EXPECT_EQ(m.token(HdgMode), 0);
    send(m, HdgToggle);
    EXPECT_EQ(m.token(HdgMode), 1);
    EXPECT_EQ(m.token(NavMode), 0);
    send(m, HdgToggle);
    EXPECT_EQ(m.token(HdgMode), 0);
}

TEST(Model, WingLevellerRollsOutOfABank) {
    Model m = scenario("cruise");
    send(m, ApOff);
    // Full left roll for 2 s, then neutral for 2 s, leaves a bank above 20 degrees; a positive
    // bank reads left wing down.
    m.control("roll", -1);
    fly(m, 2);
    m.control("roll", 0);
    fly(m, 2);
    ASSERT_GT(m.token(Bank), 20) << "left wing down";
    // LVL is selected before the autopilot is engaged. With ApOn the wing leveller is the active
    // lateral mode and HDG stays off.
    send(m, 0x100BF);  // LVL
    send(m, ApOn);
    EXPECT_EQ(m.token(Lvl), 1);
    EXPECT_EQ(m.token(HdgMode), 0);
    fly(m, 10);
    EXPECT_NEAR(m.token(Bank), 0, 0.5);
}

struct StepCase {
    const char* name;
    std::uint32_t event;
    int token;
    double change;  // of the token per event
};

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, EachEventMovesItsTokenByOneStep) {
    const StepCase& c = GetParam();
    Model m = scenario("runway");
    double before = m.token(c.token);
    send(m, c.event, 3);
    // Three events with no frame between them must change the token by exactly three steps, to
    // within 1e-9, so each step is added as given.
    EXPECT_NEAR(m.token(c.token) - before, 3 * c.change, 1e-9);
}

// Trim steps are in radians: 0.25 degree is 0.0043633 rad, and 0.2 degree is 0.0034907 rad.
constexpr double quarter_degree = 0.25 * 3.14159265358979323846 / 180, fifth = 0.2 * 3.14159265358979323846 / 180;

// headingUp and altitudeUp check the same one-degree and 100 ft clicks that the capture tests
// count on, and courseDown and courseUp are adjacent ids moving the course one degree each way.
INSTANTIATE_TEST_SUITE_P(
    Model, Steps,
    ::testing::Values(StepCase{"elevatorTrimUp", 0x1004F, 783, quarter_degree},
                      StepCase{"elevatorTrimDown", 0x10047, 783, -quarter_degree},
                      StepCase{"aileronTrimLeft", 0x102E4, 785, -fifth},
                      StepCase{"aileronTrimRight", 0x102E5, 785, fifth},
                      StepCase{"rudderTrimLeft", 0x102E6, 787, -fifth},
                      StepCase{"rudderTrimRight", 0x102E7, 787, fifth}, StepCase{"courseDown", 0x1007E, Course, -1},
                      StepCase{"courseUp", 0x1007F, Course, 1}, StepCase{"headingUp", HeadingUp, SelHeading, 1},
                      StepCase{"altitudeUp", AltitudeUp, SelAltitude, 100}, StepCase{"vsDown", VsDown, 120, -100},
                      StepCase{"iasUp", 0x10168, 116, 1}, StepCase{"iasDown", 0x10169, 116, -1},
                      StepCase{"machUp", 0x1017C, 118, 0.01}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct ToggleCase {
    const char* name;
    std::uint32_t event;
    int token;
    double off, on;
};

class Toggles : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(Toggles, EachEventFlipsItsToken) {
    const ToggleCase& c = GetParam();
    Model m = scenario("runway");
    // The starting value comes from the runway scenario. Flipping twice must restore it exactly,
    // so each event toggles rather than sets.
    ASSERT_EQ(m.token(c.token), c.off);
    send(m, c.event);
    EXPECT_EQ(m.token(c.token), c.on);
    send(m, c.event);
    EXPECT_EQ(m.token(c.token), c.off);
}

// The flight director is on in the runway scenario, so its off value here is 1 and its on value 0.
// The parking brake reads 32767 when set.
INSTANTIATE_TEST_SUITE_P(Model, Toggles,
                         ::testing::Values(ToggleCase{"parkingBrake", 0x100D8, ParkingBrake, 0, 32767},
                                           ToggleCase{"waterRudder", 0x103B2, WaterRudder, 0, 1},
                                           ToggleCase{"flightDirector", FdToggle, FlightDirector, 1, 0},
                                           ToggleCase{"yawDamper", 0x10101, YawDamper, 0, 1},
                                           ToggleCase{"altitudeMode", AltToggle, AltMode, 0, 1},
                                           ToggleCase{"airspeedHold", 0x10163, IasHold, 0, 1},
                                           ToggleCase{"machHold", 0x1017B, MachHold, 0, 1},
                                           ToggleCase{"approach", 0x100BC, AprMode, 0, 1},
                                           ToggleCase{"backCourse", 0x100C0, BcMode, 0, 1},
                                           ToggleCase{"navGps", NavGpsToggle, GpsSource, 0, 1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Model, SpoilersFollowTheHandleInAboutASecond) {
    Model m = scenario("runway");
    // Event 0x100FA takes the handle position as its value. Token 325 follows at once, while 326
    // and 327 move together over about a second.
    send(m, 0x100FA, 1, 16384);
    EXPECT_EQ(m.token(325), 16384);
    fly(m, 0.5);
    // After 0.5 s the surfaces must be partway out, between 4000 and 12000 of 16384, and fully out
    // by 1.5 s.
    EXPECT_GT(m.token(326), 4000);
    EXPECT_LT(m.token(326), 12000);
    EXPECT_EQ(m.token(326), m.token(327));
    fly(m, 1);
    EXPECT_EQ(m.token(327), 16384);
    // A negative value clamps the handle to 0.
    send(m, 0x100FA, 1, -100);
    EXPECT_EQ(m.token(325), 0);
}

TEST(Model, TrimmedAttitudeIsHeldWithoutInput) {
    Model m = scenario("cruise");
    send(m, ApOff);
    send(m, 0x1022E);  // no autothrottle either
    double pitch = m.token(Pitch), bank = m.token(Bank), heading = m.token(Heading);
    // Two minutes without input must keep the attitude within 0.3 degrees, the heading within 0.5,
    // the altitude within 100 ft of 9500 and the speed within 5 kt of 180, so the cruise scenario
    // must start in trim.
    fly(m, 120);
    EXPECT_NEAR(m.token(Pitch), pitch, 0.3);
    EXPECT_NEAR(m.token(Bank), bank, 0.3);
    EXPECT_NEAR(m.token(Heading), heading, 0.5);
    EXPECT_NEAR(m.token(Altitude), 9500, 100);
    EXPECT_NEAR(m.token(Ias), 180, 5);
}

TEST(Model, PilotInputsBankAndPitchTheAircraft) {
    Model m = scenario("cruise");
    send(m, ApOff);
    // control returns true for a name it accepts. Full right roll is held for 1.5 s, then centred.
    ASSERT_TRUE(m.control("roll", 1));
    fly(m, 1.5);
    ASSERT_TRUE(m.control("roll", 0));
    fly(m, 3);
    // A right bank reads negative, the opposite sign to the left-wing-down bank in the wing
    // leveller test.
    EXPECT_LT(m.token(Bank), -15) << "right wing down reads negative";
    double heading = m.token(Heading);
    fly(m, 5);
    // A rising heading (heading_error positive) means the nose moved clockwise, that is, a right
    // turn.
    EXPECT_GT(heading_error(m.token(Heading), heading), 5) << "a right bank turns right";
    // control returns false both for a name the model does not take and for a NaN value.
    EXPECT_FALSE(m.control("elevator", 1));
    EXPECT_FALSE(m.control("pitch", std::nan("")));
}

TEST(Model, NavGpsSourceToggles) {
    Model m = scenario("cruise");  // selected course 075, GPS leg START -> KILO
    ASSERT_EQ(m.token(GpsSource), 0);
    EXPECT_EQ(m.token(Course), 75);
    send(m, NavGpsToggle);
    EXPECT_EQ(m.token(GpsSource), 1);
    // The course token shows whole degrees, so the track of 80.5 reads 81.
    EXPECT_EQ(m.token(Course), 81) << "the leg's desired track, 80.5 degrees";
    send(m, NavGpsToggle);
    EXPECT_EQ(m.token(GpsSource), 0);
    // Switching back restores the selected course of 75; the GPS track does not overwrite it.
    EXPECT_EQ(m.token(Course), 75);
}

TEST(Model, NavModeFlysTheGpsLegWhenGpsDrives) {
    Model m = scenario("cruise");
    send(m, NavGpsToggle);
    send(m, NavToggle);
    fly(m, 240);
    // After 4 min in NAV with GPS driving, the cross track must be under 150 m.
    EXPECT_LT(std::abs(m.token(CrossTrack)), 150) << "on the leg, metres";
    // Token 836 is read in radians and turned into degrees at 57.29578 per radian.
    EXPECT_NEAR(m.token(836) * 57.29578, 80.5, 3) << "ground track along the leg";
}

struct DeviationCase {
    const char* name;
    const char* where;  // position and altitude statements
    int token;
    int sign;  // of the token: + the course lies right / the glide path below
};

class DeviationSense : public ::testing::TestWithParam<DeviationCase> {};

TEST_P(DeviationSense, PointersShowWhereTheCourseLies) {
    const DeviationCase& c = GetParam();
    // Every case shares a localizer at the origin with course 90, a VOR and a two-waypoint route.
    // Only the position, the altitude and the tuned source change between cases.
    std::string text = std::string(c.where) +
                       "\nairspeed 140\nengines running\nbattery on\nheading 90\nselect course 90\n"
                       "ils LOC 0 0 90 0\nvor VOR 20 0 0\nwaypoint A 0 0\nwaypoint B 30 0\n";
    // A token of 0 in the table marks a VOR case: it tunes nav1 to the VOR and reads LocDeviation.
    // CrossTrack cases switch the source to GPS instead of tuning nav1.
    text += c.token == CrossTrack ? "nav_source gps\n" : std::string("nav1 ") + (c.token == 0 ? "VOR" : "LOC") + "\n";
    Model m(sim::parse_scenario(text, c.name));
    int token = c.token == 0 ? LocDeviation : c.token;
    // Only the sign is compared: 1, -1, or 0 for exactly zero. The streamed value shows the raw
    // reading on failure.
    EXPECT_EQ(m.token(token) > 0 ? 1 : m.token(token) < 0 ? -1 : 0, c.sign) << m.token(token);
}

INSTANTIATE_TEST_SUITE_P(
    Model, DeviationSense,
    ::testing::Values(DeviationCase{"locLeftOfCourse", "position -8 0.3\naltitude 2500", LocDeviation, 1},
                      DeviationCase{"locRightOfCourse", "position -8 -0.3\naltitude 2500", LocDeviation, -1},
                      DeviationCase{"aboveGlidePath", "position -8 0\naltitude 3000", GsDeviation, 1},
                      DeviationCase{"belowGlidePath", "position -8 0\naltitude 2000", GsDeviation, -1},
                      DeviationCase{"vorToLeft", "position 0 1\naltitude 3000", 0, 1},
                      DeviationCase{"vorFromRight", "position 30 -1\naltitude 3000", 0, -1},
                      DeviationCase{"gpsLeftOfLeg", "position 5 1\naltitude 3000", CrossTrack, 1},
                      DeviationCase{"gpsRightOfLeg", "position 5 -1\naltitude 3000", CrossTrack, -1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct WarningCase {
    const char* name;
    const char* state;
    double stall, overspeed, limit_kt;
};

class SpeedWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(SpeedWarnings, StallAndOverspeedFollowTheSpeedAndConfiguration) {
    const WarningCase& c = GetParam();
    // Each state is added to a fixed airborne prefix and checked before any frame, so the warnings
    // must be right from the first moment.
    Model m(sim::parse_scenario(std::string("altitude 5000\nengines running\nbattery on\n") + c.state, c.name));
    EXPECT_EQ(m.token(67), c.stall);
    EXPECT_EQ(m.token(68), c.overspeed);
    // Token 63 carries the limit speed times 128: 200 kt reads 25600, and with full flaps the 120
    // kt limit reads 15360.
    EXPECT_EQ(m.token(63), c.limit_kt * 128);
}

// Full flaps clear the stall warning at 84 kt but lower the limit, so 130 kt overspeeds. Gear down
// sets a 150 kt limit that 145 kt stays under.
INSTANTIATE_TEST_SUITE_P(Model, SpeedWarnings,
                         ::testing::Values(WarningCase{"cruise", "airspeed 180", 0, 0, 200},
                                           WarningCase{"pastVmo", "airspeed 210", 0, 1, 200},
                                           WarningCase{"slowClean", "airspeed 84", 1, 0, 200},
                                           WarningCase{"slowWithFullFlaps", "airspeed 84\nflaps 40", 0, 0, 120},
                                           WarningCase{"fullFlapsTooFast", "airspeed 130\nflaps 40", 0, 1, 120},
                                           WarningCase{"gearDown", "airspeed 145\ngear down", 0, 0, 150}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- Engine start and power ------------------------------------------------------------

// Cold and dark waits for the crew: the battery, each engine's fuel lever
// and starter are inputs, by name (control) or as the systems' key events.
// Each case works some of them on engine 1 and then, once it has run 40 s,
// on engine 2; a step the case leaves out must keep that engine from idle.
struct StartCase {
    const char* name;
    bool battery, fuel, starter;
    bool by_events;  // the systems' key events instead of control()
    bool idles;      // both engines reach idle
};

class ColdAndDarkStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ColdAndDarkStart, ReachesIdleOnlyWithBatteryFuelAndStarter) {
    const StartCase& c = GetParam();
    Model m = scenario("cold-and-dark");
    // Thirty seconds of cold and dark must change nothing: no power and both N1 at 0.
    fly(m, 30);  // nothing happens by itself
    EXPECT_EQ(m.token(Power), 0);
    EXPECT_EQ(m.token(N1Left), 0);
    EXPECT_EQ(m.token(N1Right), 0);
    using namespace sim::systems_events;
    // input works one step either by its systems key event, sent once, or by control set to 1,
    // which must accept the name.
    auto input = [&](std::string_view name, std::uint32_t event) {
        if (c.by_events)
            m.key_event(event, 0);
        else
            EXPECT_TRUE(m.control(name, 1)) << name;
    };
    if (c.battery) input("battery", battery);
    fly(m, 1);
    // Power must follow the battery within the one second flown.
    EXPECT_EQ(m.token(Power), c.battery ? 1 : 0);
    // Per-engine token tables: index 0 for engine 1, index 1 for engine 2.
    const int n1_token[] = {N1Left, N1Right}, starter_token[] = {StarterLeft, 573};
    const std::string_view fuel_names[] = {"fuel1", "fuel2"}, starter_names[] = {"starter1", "starter2"};
    const std::uint32_t fuel_events[] = {fuel1, fuel2}, starter_events[] = {starter1, starter2};
    for (int engine = 0; engine < 2; ++engine) {
        if (c.fuel) input(fuel_names[engine], fuel_events[engine]);
        if (c.starter) input(starter_names[engine], starter_events[engine]);
        // The measures reset for each engine, so engine 2's peak and time to idle do not include
        // engine 1's start.
        double seconds_to_idle = -1, peak_itt_c = -100, peak_n1 = 0;
        int frames = 0;
        fly(m, 40, [&] {
            ++frames;
            peak_n1 = std::max(peak_n1, m.token(n1_token[engine]));
            // Token 631 or 650 is read in degrees Rankine and converted to Celsius: subtracting
            // 459.7 gives Fahrenheit, then (F - 32) / 1.8. For example, 1571.7 R gives 1112 F,
            // which is 600 C.
            peak_itt_c = std::max(peak_itt_c, (m.token(engine ? 650 : 631) - 459.7 - 32) / 1.8);
            // Idle counts from 54 percent. frames counts only within this engine's 40 s, so the
            // time runs from this engine's own inputs.
            if (seconds_to_idle < 0 && m.token(n1_token[engine]) >= 54) seconds_to_idle = frames * frame_s;
        });
        // SCOPED_TRACE tags every expectation that follows in this iteration with the engine
        // number.
        SCOPED_TRACE("engine " + std::to_string(engine + 1));
        if (c.idles) {
            EXPECT_NEAR(m.token(n1_token[engine]), 55, 1);
            EXPECT_GT(peak_itt_c, 600) << "light-off";
            EXPECT_EQ(m.token(starter_token[engine]), 0) << "the starter drops out by itself";
            EXPECT_EQ(m.token(engine ? 576 : 566), 1) << "generator online";
            // The start takes the model's time: the starter's spool, light-off
            // at 13 %, then the engine's own spool to idle.
            EXPECT_GT(seconds_to_idle, 10);
            EXPECT_LT(seconds_to_idle, 30);
            // RecordProperty writes the measured time into the test report, under one key per
            // engine.
            RecordProperty(engine ? "engine2_seconds_to_idle" : "engine1_seconds_to_idle",
                           std::to_string(seconds_to_idle));
        } else {
            // Whatever step is missing must keep N1 under 30 and the converted temperature under
            // 100 C for the whole 40 s.
            EXPECT_LT(peak_n1, 30) << "no light-off";
            EXPECT_LT(peak_itt_c, 100);
        }
    }
    if (c.idles) {
        // Checked only once both engines run: token 751 above 0.
        EXPECT_GT(m.token(751), 0) << "the generators charge the battery";
        // The fuel lever to cut-off stops the engine.
        input("fuel1", fuel1);
        // Sent a second time, the fuel1 key event moves the lever back. By name, input only sets 1
        // again, so the explicit 0 is what cuts the fuel.
        if (!c.by_events) m.control("fuel1", 0);
        fly(m, 20);
        // Cutting engine 1 must leave engine 2 at idle.
        EXPECT_LT(m.token(N1Left), 20);
        EXPECT_NEAR(m.token(N1Right), 55, 1);
    }
}

// Only the two full cases start. Since noBattery uses controls and noStarter uses key events, each
// way of input is seen both succeeding and failing.
INSTANTIATE_TEST_SUITE_P(Model, ColdAndDarkStart,
                         ::testing::Values(StartCase{"byControls", true, true, true, false, true},
                                           StartCase{"byKeyEvents", true, true, true, true, true},
                                           StartCase{"noBattery", false, true, true, false, false},
                                           StartCase{"noFuel", true, false, true, false, false},
                                           StartCase{"noStarter", true, true, false, true, false},
                                           StartCase{"nothing", false, false, false, false, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The scenario's timetable hands over to the user: once a control is
// moved, nothing scheduled happens any more (the tour's gear, flaps, modes
// and its loop), the status says so, what the autopilot holds keeps holding,
// and a new model of the same scenario has its timetable again.
TEST(Model, TheTourHandsOverWhenTheUserMovesAControl) {
    Model m = scenario("tour");
    // A freshly built tour reports a running timetable, and its status JSON holds the two matching
    // fields side by side in that order.
    EXPECT_EQ(m.timetable(), Model::Timetable::running);
    EXPECT_NE(m.status_json().find(R"("timetable":"running","you_have_control":false)"), std::string::npos);
    fly(m, 1);
    // user_took_control is called, then both levers are moved by their key events; the
    // expectations that follow come after both.
    m.user_took_control();
    send(m, Throttle1, 1, 0);  // the throttle to idle, by the lever's key event
    send(m, Throttle2, 1, 0);
    EXPECT_EQ(m.timetable(), Model::Timetable::handed_over);
    EXPECT_NE(m.status_json().find(R"("timetable":"handed over","you_have_control":true)"), std::string::npos);
    // Moving the levers also turns off the airspeed hold.
    EXPECT_EQ(m.token(IasHold), 0) << "the moved lever takes the throttles from the autothrottle";
    fly(m, 60);
    EXPECT_EQ(m.token(GearNose), 16384) << "the gear stays down (the tour raised it at 3 s)";
    EXPECT_EQ(m.token(FlapHandle), 4096) << "flaps stay at 10 (the tour raised them at 15 s)";
    EXPECT_EQ(m.token(ThrottleLeft), 0) << "the lever stays where it was put";
    EXPECT_EQ(m.token(HdgMode), 1) << "the heading hold keeps holding";
    EXPECT_EQ(m.token(AltMode), 1);
    EXPECT_EQ(m.token(NavMode), 0) << "the tour's NAV at 25 s never comes";
    EXPECT_NEAR(heading_error(m.token(Heading), 90), 0, 2);
    // Another ten minutes passes the tour's restart time. m.time() keeps counting past 600 only if
    // no restart happened.
    fly(m, 600);
    EXPECT_GT(m.time(), 600) << "no restart at 577 s";

    // A new Model from the same file starts with its timetable running again, so the hand-over of
    // m does not carry over to it.
    Model again = scenario("tour");  // a restart
    EXPECT_EQ(again.timetable(), Model::Timetable::running);
    fly(again, 20);
    // By 20 s the fresh tour has raised the gear and flaps as scheduled.
    EXPECT_EQ(again.token(GearNose), 0);
    EXPECT_EQ(again.token(FlapHandle), 0);
}

TEST(Model, APilotInputHandsOverAndAScenarioWithoutATimetableHasNone) {
    Model tour = scenario("tour");
    // Moving a named control, even to 0, hands the tour over; control returns true.
    EXPECT_TRUE(tour.control("roll", 0));
    EXPECT_EQ(tour.timetable(), Model::Timetable::handed_over);
    Model cruise = scenario("cruise");
    // cruise has no timetable, so user_took_control leaves it at none and the status keeps
    // you_have_control false.
    cruise.user_took_control();
    EXPECT_EQ(cruise.timetable(), Model::Timetable::none);
    EXPECT_NE(cruise.status_json().find(R"("you_have_control":false)"), std::string::npos);
    // A module's own key event (a gauge's automatic rule) is no hand-over.
    Model tour2 = scenario("tour");
    // HeadingUp stands here for a key event that a gauge sends by itself, which does not end the
    // timetable.
    send(tour2, HeadingUp);
    EXPECT_EQ(tour2.timetable(), Model::Timetable::running);
}

// ---- Events and tokens against the gauges -------------------------------------------------

// Every event id a gauge sends, from its hot spots and its automatic rules.
constexpr std::uint32_t events_sent[] = {
    0x10022, 0x10030, 0x10047, 0x1004F, 0x1007E, 0x1007F, 0x100A2, 0x100BC, 0x100BF, 0x100C0, 0x100C1, 0x100D8,
    0x100FA, 0x100FF, 0x10100, 0x10101, 0x10106, 0x10107, 0x10116, 0x10117, 0x10119, 0x1011A, 0x1011B, 0x1011C,
    0x1011D, 0x10157, 0x10158, 0x10163, 0x10164, 0x10165, 0x10166, 0x10167, 0x10168, 0x10169, 0x1017B, 0x1017C,
    0x1017D, 0x10216, 0x1022E, 0x10231, 0x10238, 0x102E4, 0x102E5, 0x102E6, 0x102E7, 0x102F0, 0x10347, 0x103B2};

TEST(Model, KnowsEveryEventTheGaugesSendAndCountsOthers) {
    std::set<std::uint32_t> known;
    // Model::events() is the model's table of known ids, and every id a gauge sends must be in it.
    for (const sim::EventRow& row : Model::events()) known.insert(row.id);
    for (std::uint32_t id : events_sent) EXPECT_TRUE(known.count(id)) << std::hex << id;
    Model m = scenario("cruise");
    // Sending every id to a live model checks the same thing from the other side: none may be
    // counted as unknown.
    for (std::uint32_t id : events_sent) m.key_event(id, 0);
    EXPECT_EQ(m.unknown_events(), 0u);
    // Two ids outside the table, one with a value, raise the count to exactly 2. Unknown ids are
    // counted rather than thrown on.
    m.key_event(0x10001, 0);
    m.key_event(0x1FFFF, 5);
    EXPECT_EQ(m.unknown_events(), 2u);
}

// Every token a gauge of the panel reads, from the gauges' token tables,
// the icons' own tokens and the sliders' tokens.
constexpr int tokens_read[] = {
    0,   1,   3,   4,   5,   6,   7,   20,  22,  31,  32,  35,  36,  39,  40,  41,  44,  49,  50,  58,  59,  60,  61,
    63,  64,  67,  68,  69,  74,  75,  76,  78,  80,  84,  86,  103, 104, 105, 106, 107, 108, 109, 112, 113, 114, 115,
    116, 117, 118, 119, 120, 123, 128, 163, 275, 303, 304, 305, 322, 323, 325, 326, 327, 328, 329, 331, 332, 333, 334,
    343, 344, 349, 350, 351, 354, 378, 382, 556, 561, 562, 563, 564, 566, 567, 571, 572, 573, 574, 576, 577, 614, 626,
    627, 631, 638, 641, 645, 646, 650, 657, 660, 732, 734, 745, 746, 747, 751, 752, 761, 762, 763, 764, 769, 773, 783,
    785, 787, 791, 792, 793, 794, 800, 824, 832, 834, 835, 836, 837, 848, 854, 868, 887, 888, 903, 907};

// Union of the tokens the model computes and those it holds at a constant value; a gauge token is
// covered if it is in either set.
std::set<int> model_tokens() {
    std::set<int> ids;
    for (const sim::TokenRow& row : Model::driven_tokens()) ids.insert(row.id);
    for (const sim::ConstantToken& row : Model::constant_tokens()) ids.insert(row.id);
    return ids;
}

TEST(Model, DrivesOrHoldsEveryTokenTheGaugesRead) {
    std::set<int> ids = model_tokens();
    // A static check against the list above, followed by a live one: after 5 s of the approach
    // every token is finite, and every constant must carry a non-empty reason.
    for (int id : tokens_read) EXPECT_TRUE(ids.count(id)) << "token " << id;
    Model m = scenario("ils-approach");
    fly(m, 5);
    for (const host::TokenValue& t : m.tokens()) EXPECT_TRUE(std::isfinite(t.value)) << "token " << t.id;
    for (const sim::ConstantToken& row : Model::constant_tokens()) EXPECT_FALSE(row.reason.empty());
}

// The same, read from every module that is built: the tokens `describe`
// lists, so a token a new gauge reads cannot be forgotten.
TEST(Model, DrivesOrHoldsEveryTokenOfTheBuiltModules) {
    // Builds the same check from the gauge modules themselves. Each .gau file in gauges_dir is
    // loaded alone by its stem, and describe lists the tokens it reads.
    std::set<int> ids = model_tokens();
    host::PanelHost host(gauges_dir);
    int modules = 0;
    for (const auto& entry : fs::directory_iterator(gauges_dir)) {
        if (entry.path().extension() != ".gau") continue;
        // load takes a list of names and returns the loaded modules, and exactly one is expected
        // back for the single name.
        auto loaded = host.load({entry.path().stem().string()});
        ASSERT_EQ(loaded.size(), 1u);
        host::LoadedModule& module = *loaded[0];
        // The tokens read are the module's own list plus any token or tokens field of its
        // elements.
        auto described = host::describe(*module.module, host.tokens_looked_up(module, 6));
        std::vector<int> read = described["tokens"].get<std::vector<int>>();
        for (const auto& element : described["elements"]) {
            if (element.contains("token")) read.push_back(element["token"].get<int>());
            if (element.contains("tokens"))
                for (int id : element["tokens"].get<std::vector<int>>()) read.push_back(id);
        }
        for (int id : read) EXPECT_TRUE(ids.count(id)) << module.name() << " reads token " << id;
        ++modules;
    }
    // At least one module must have been found, so an empty or wrong gauges_dir fails instead of
    // passing with nothing checked.
    EXPECT_GT(modules, 0);
}

// ---- Scenarios --------------------------------------------------------------------------

struct ScenarioCase {
    const char* file;
    double power, on_surface, gear;
};

class Scenarios : public ::testing::TestWithParam<ScenarioCase> {};

TEST_P(Scenarios, LoadAndFlyAMinute) {
    const ScenarioCase& c = GetParam();
    Model m = scenario(c.file);
    // Token 60 reads 1 on the surface. The gear is checked on the nose leg: 0 up, 16384 down.
    EXPECT_EQ(m.token(60), c.on_surface);
    EXPECT_EQ(m.token(GearNose), c.gear);
    fly(m, 60);
    // After 60 s, power reads 0 only in cold and dark and 1 in every other scenario.
    EXPECT_EQ(m.token(Power), c.power);
    for (const host::TokenValue& t : m.tokens()) ASSERT_TRUE(std::isfinite(t.value)) << c.file << " token " << t.id;
    // Tick reads 18 * 60 = 1080 after 60 s of 1/18 s frames.
    EXPECT_EQ(m.token(Tick), 18 * 60);
}

INSTANTIATE_TEST_SUITE_P(Model, Scenarios,
                         ::testing::Values(ScenarioCase{"cold-and-dark", 0, 1, 0}, ScenarioCase{"runway", 1, 1, 16384},
                                           ScenarioCase{"cruise", 1, 0, 0}, ScenarioCase{"ils-approach", 1, 0, 16384},
                                           ScenarioCase{"tour", 1, 0, 16384}));

TEST(Model, ClockRunsWithSimulatedTime) {
    // The scenario time is UTC, so 23:59:30 UTC at offset -5 is 18:59:30 local. After 45 s it is
    // 00:00:15 UTC in the next day and year, while local time is 19:00:15, still 31 December.
    Model m(sim::parse_scenario("time 2026-12-31 23:59:30\nutc_offset -5\n", "clock"));
    EXPECT_EQ(m.token(3), 18);  // local
    EXPECT_EQ(m.token(6), 23);  // UTC
    EXPECT_EQ(m.token(5), 30);
    EXPECT_EQ(m.token(747), 2026);
    fly(m, 45);
    EXPECT_EQ(m.token(6), 0);
    EXPECT_EQ(m.token(7), 0);
    EXPECT_EQ(m.token(5), 15);
    EXPECT_EQ(m.token(3), 19);
    EXPECT_EQ(m.token(745), 31) << "local date: still the last day of the year";
    EXPECT_EQ(m.token(746), 12);
}

struct BadScenario {
    const char* name;
    const char* text;
    const char* message;
};

class ScenarioErrors : public ::testing::TestWithParam<BadScenario> {};

TEST_P(ScenarioErrors, NameTheFileLineAndFault) {
    const BadScenario& c = GetParam();
    try {
        // parse_scenario must throw ScenarioError, and reaching FAIL means the text was accepted.
        // An exception of any other type is not caught here and fails the test through GoogleTest.
        sim::parse_scenario(c.text, "bad.scn");
        FAIL() << "accepted";
    } catch (const sim::ScenarioError& e) {
        // Messages are compared in full: the file name given to parse_scenario, then the line
        // counted from 1, then the fault.
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Model, ScenarioErrors,
    ::testing::Values(
        BadScenario{"unknown", "altitude 100\nfly high\n", "bad.scn:2: unknown statement 'fly'"},
        BadScenario{"notANumber", "# c\n\naltitude ten\n", "bad.scn:3: 'ten' is not a number"},
        BadScenario{"trailingJunk", "heading 90x\n", "bad.scn:1: '90x' is not a number"},
        BadScenario{"nan", "heading nan\n", "bad.scn:1: 'nan' is not a number"},
        BadScenario{"outOfRange", "airspeed 900\n", "bad.scn:1: '900' is out of range 0 to 250"},
        BadScenario{"tooMany", "position 1 2 3\n", "bad.scn:1: 'position' takes 2 arguments, got 3"},
        BadScenario{"choice", "gear sideways\n", "bad.scn:1: 'sideways' is neither 'down' nor 'up'"},
        BadScenario{"mode", "modes hdg warp\n", "bad.scn:1: unknown autopilot mode 'warp'"},
        BadScenario{"undeclaredNavaid", "vor A 0 0 0\nnav1 B\n", "bad.scn:2: navaid 'B' is not declared"},
        BadScenario{"duplicateNavaid", "vor A 0 0 0\nvor A 1 1 0\n", "bad.scn:2: navaid 'A' is declared twice"},
        BadScenario{"control", "at 5 control flaps 1\n", "bad.scn:1: unknown control 'flaps'"},
        BadScenario{"eventId", "at 5 event 0x20000 0\n",
                    "bad.scn:1: '0x20000' is not a key event id (0x10000 to 0x1FFFF)"},
        BadScenario{"engine", "at 5 start 3\n", "bad.scn:1: '3' is out of range 1 to 2"},
        BadScenario{"input", "at 5 dance\n",
                    "bad.scn:1: unknown input 'dance' (control, event, start, stop, battery, select, mode, autopilot, "
                    "flight_director, gear, flaps, nav_source, restart)"},
        BadScenario{"scheduledMode", "at 5 mode warp on\n", "bad.scn:1: unknown autopilot mode 'warp'"},
        BadScenario{"scheduledModeSwitch", "at 5 mode hdg maybe\n", "bad.scn:1: 'maybe' is neither 'on' nor 'off'"},
        BadScenario{"scheduledSelection", "at 5 select speed 120\n", "bad.scn:1: unknown selection 'speed'"},
        BadScenario{"scheduledSelectionRange", "at 5 select altitude 90000\n",
                    "bad.scn:1: '90000' is out of range -1000 to 50000"},
        BadScenario{"scheduledGear", "at 5 gear\n", "bad.scn:1: 'at ... gear' takes 1 argument, got 0"},
        BadScenario{"scheduledFlaps", "at 5 flaps 45\n", "bad.scn:1: '45' is out of range 0 to 40"},
        BadScenario{"scheduledSource", "at 5 nav_source adf\n", "bad.scn:1: 'adf' is neither 'gps' nor 'nav'"},
        BadScenario{"decisionHeight", "decision_height 3000\n", "bad.scn:1: '3000' is out of range 0 to 2500"},
        BadScenario{"restartArgument", "at 5 restart now\n", "bad.scn:1: 'at ... restart' takes 0 arguments, got 1"},
        BadScenario{"restartAtZero", "at 0 restart\n", "bad.scn:1: 'restart' needs a time after 0"},
        BadScenario{"afterRestart", "at 300 restart\n# later\nat 400 gear up\n",
                    "bad.scn:3: nothing can follow the restart at 300 s (line 1)"},
        BadScenario{"twoRestarts", "at 300 restart\nat 300 restart\n",
                    "bad.scn:2: nothing can follow the restart at 300 s (line 1)"},
        BadScenario{"date", "time 2026-02-30 10:00:00\n", "bad.scn:1: bad date or time '2026-02-30'"},
        BadScenario{"clock", "time 2026-02-03 25:00:00\n", "bad.scn:1: bad date or time '25:00:00'"},
        BadScenario{"notALeapYear", "time 2023-02-29 10:00:00\n", "bad.scn:1: bad date or time '2023-02-29'"},
        BadScenario{"centuryNotALeapYear", "time 2100-02-29 10:00:00\n", "bad.scn:1: bad date or time '2100-02-29'"},
        BadScenario{"duplicateKey", "airspeed 100\naltitude 500\nairspeed 120\n",
                    "bad.scn:3: 'airspeed' is given twice (first on line 1)"},
        BadScenario{"duplicateSelection", "select vs 500\nselect ias 120\n# again\nselect vs 700\n",
                    "bad.scn:4: 'select vs' is given twice (first on line 1)"},
        BadScenario{"duplicateTuning", "vor A 0 0 0\nvor B 1 1 0\nnav1 A\nnav1 B\n",
                    "bad.scn:4: 'nav1' is given twice (first on line 3)"},
        BadScenario{"duplicateModes", "modes hdg\nmodes alt\n", "bad.scn:2: 'modes' is given twice (first on line 1)"},
        BadScenario{"longWord", "heading 1234567890123456789012345678901234567890x\n",
                    "bad.scn:1: '1234567890123456789012345678901234567890...' (41 bytes) is not a number"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The decision height the model gives the host for its "minimums" call-out:
// the scenario's, else 200 ft.
TEST(Model, GivesTheScenariosDecisionHeight) {
    // An explicit 0 is kept. Only a scenario without the statement falls back to 200 ft.
    EXPECT_EQ(Model(sim::parse_scenario("decision_height 150\n", "dh.scn")).decision_height_ft(), 150);
    EXPECT_EQ(Model(sim::parse_scenario("decision_height 0\n", "dh.scn")).decision_height_ft(), 0);
    EXPECT_EQ(Model(sim::parse_scenario("", "dh.scn")).decision_height_ft(), 200);
}

// Statements that add (navaids, waypoints, inputs in time) repeat; 29
// February stands in a leap year.
TEST(Model, RepeatedStatementsThatAddAndLeapDays) {
    // Statements that add may repeat without a duplicate error: both VORs, both waypoints and both
    // scheduled gear inputs are kept. 2024 and 2000 are leap years, which together with the 2100
    // error above follows the Gregorian rule.
    sim::Scenario s = sim::parse_scenario(
        "time 2024-02-29 12:00:00\nvor A 0 0 0\nvor B 1 1 0\nwaypoint W 0 0\nwaypoint X 1 1\nselect vs 500\n"
        "select ias 120\nat 1 gear down\nat 2 gear up\n",
        "fine.scn");
    EXPECT_EQ(s.navaids.size(), 2u);
    EXPECT_EQ(s.route.size(), 2u);
    EXPECT_EQ(s.schedule.size(), 2u);
    EXPECT_EQ(s.initial.day, 29);
    EXPECT_NO_THROW(sim::parse_scenario("time 2000-02-29 12:00:00\n", "y2k.scn"));
}

TEST(Model, OversizedScenarioFileIsRefused) {
    try {
        // /dev/zero never ends, so the loader must stop at its limit of 1048576 bytes and refuse
        // the file instead of reading on.
        sim::load_scenario("/dev/zero");
        FAIL() << "accepted";
    } catch (const sim::ScenarioError& e) {
        EXPECT_EQ(std::string(e.what()), "/dev/zero: the file is larger than a scenario may be (1048576 bytes)");
    }
}

TEST(Model, MissingScenarioFileIsNamed) {
    try {
        // Only the part holding the file name and "cannot be read" is checked; the full message is
        // printed on failure.
        sim::load_scenario(scenarios_dir / "no-such.scn");
        FAIL() << "accepted";
    } catch (const sim::ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such.scn: cannot be read"), std::string::npos) << e.what();
    }
}

TEST(Model, ScenarioNamesAndPaths) {
    // A bare name gets the directory and .scn. A name already ending in .scn, or one holding a
    // slash, is used as a path as it stands.
    EXPECT_EQ(sim::scenario_path("cruise", "/s"), fs::path("/s/cruise.scn"));
    EXPECT_EQ(sim::scenario_path("my.scn", "/s"), fs::path("my.scn"));
    EXPECT_EQ(sim::scenario_path("tmp/flight", "/s"), fs::path("tmp/flight"));
}

TEST(Model, ScheduledInputsActAtTheirTime) {
    // A runway start with the engines running; at 2 s the parking brake event is sent, and at 3 s
    // throttle1 is set to half.
    Model m(
        sim::parse_scenario("surface runway 0\nengines running\nbattery on\n"
                            "at 2 event 0x100D8 0\nat 3 control throttle1 0.5\n",
                            "schedule"));
    // 1.9 s rounds to 34 frames, which end at 1.889 s, before the 2 s input. The next 0.2 s adds 4
    // frames, ending at 2.111 s, after it.
    fly(m, 1.9);
    EXPECT_EQ(m.token(ParkingBrake), 0);
    fly(m, 0.2);
    EXPECT_EQ(m.token(ParkingBrake), 32767);
    EXPECT_EQ(m.token(ThrottleLeft), 0);
    fly(m, 1);
    // Half throttle reads 8192, half of 16384, by 3.111 s.
    EXPECT_EQ(m.token(ThrottleLeft), 8192);
}

// What a crew sets on a flight, scheduled in the scenario: each input moves
// its token at its time and not before. From the cruise (HDG, ALT, IAS, Y/D;
// the autopilot and flight director on; gear up, flaps 0, NAV source).
struct ActionCase {
    const char* name;
    const char* input;
    int token;
    double before, after;
};

class ScheduledActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(ScheduledActions, SetTheirTokenAtTheirTime) {
    const ActionCase& c = GetParam();
    // The cruise file is loaded as a Scenario and its schedule is replaced with the single input
    // parsed from "at 2 ...", so only that input runs.
    sim::Scenario scenario = sim::load_scenario(sim::scenario_path("cruise", scenarios_dir));
    sim::Scenario extra = sim::parse_scenario(std::string("at 2 ") + c.input + "\n", "actions");
    scenario.schedule = extra.schedule;
    Model m(std::move(scenario));
    // Same rounding as above: the token is read at 1.889 s, before the input, and at 2.111 s,
    // after it.
    fly(m, 1.9);
    EXPECT_EQ(m.token(c.token), c.before);
    fly(m, 0.2);
    EXPECT_EQ(m.token(c.token), c.after);
}

// selectHeadingFullCircle stores 360 as 0, and flaps 17 goes to the nearest detent, 20 degrees,
// which is 8192. Inputs that repeat the current state leave the token as it was.
INSTANTIATE_TEST_SUITE_P(
    Model, ScheduledActions,
    ::testing::Values(ActionCase{"selectAltitude", "select altitude 6000", SelAltitude, 9500, 6000},
                      ActionCase{"selectHeading", "select heading 270", SelHeading, 90, 270},
                      ActionCase{"selectHeadingFullCircle", "select heading 360", SelHeading, 90, 0},
                      ActionCase{"selectVs", "select vs -800", SelVs, 500, -800},
                      ActionCase{"selectIas", "select ias 150", 116, 180, 150},
                      ActionCase{"selectCourse", "select course 120", Course, 75, 120},
                      ActionCase{"modeOn", "mode apr on", AprMode, 0, 1},
                      ActionCase{"lateralModeReplacesHdg", "mode nav on", HdgMode, 1, 0},
                      ActionCase{"lateralModeOnTwiceStaysOn", "mode hdg on", HdgMode, 1, 1},
                      ActionCase{"modeOff", "mode alt off", AltMode, 1, 0},
                      ActionCase{"verticalModeLeavesLateral", "mode alt off", HdgMode, 1, 1},
                      ActionCase{"autothrottleOff", "mode ias off", IasHold, 1, 0},
                      ActionCase{"autopilotOff", "autopilot off", ApMaster, 1, 0},
                      ActionCase{"autopilotOnTwiceStaysOn", "autopilot on", ApMaster, 1, 1},
                      ActionCase{"flightDirectorOff", "flight_director off", FlightDirector, 1, 0},
                      ActionCase{"gearDown", "gear down", GearLever, 0, 16384},
                      ActionCase{"gearUpAgainNothing", "gear up", GearLever, 0, 0},
                      ActionCase{"flapsDetent", "flaps 20", FlapHandle, 0, 8192},
                      ActionCase{"flapsNearestDetent", "flaps 17", FlapHandle, 0, 8192},
                      ActionCase{"navSourceGps", "nav_source gps", GpsSource, 0, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Model, ScheduledGearStaysDownOnARunway) {
    sim::Scenario scenario = sim::load_scenario(sim::scenario_path("runway", scenarios_dir));
    // The schedule is replaced as above with gear up at 1 s; after 2 s the lever still reads down.
    scenario.schedule = sim::parse_scenario("at 1 gear up\n", "gear").schedule;
    Model m(std::move(scenario));
    fly(m, 2);
    EXPECT_EQ(m.token(GearLever), 16384) << "weight on wheels locks the lever";
}

// A restart takes the flight back to the scenario's first moment: one step
// after it, the model is a fresh model, bit for bit, and the schedule plays
// again from its start.
TEST(Model, RestartStartsTheScenarioAgainBitForBit) {
    // A level start with HDG and ALT engaged, inputs scheduled at 2 s and 3 s, and a restart at 10
    // s.
    const std::string text =
        "position 0 0\naltitude 3000\nairspeed 150\nheading 90\nengines running\nbattery on\n"
        "autopilot on\nmodes hdg alt\nselect altitude 3000\nselect heading 90\n"
        "at 2 select heading 180\nat 3 gear down\nat 10 restart\n";
    Model looped(sim::parse_scenario(text, "loop")), fresh(sim::parse_scenario(text, "loop"));
    const int steps_to_restart = 10 * 72 + 1;  // the restart spends the step it is found in
    // Stepping by step_s, 720 steps reach 10 s, and the 721st finds the restart and leaves the
    // time at 0.
    for (int i = 0; i < steps_to_restart; ++i) looped.advance(Model::step_s);
    EXPECT_EQ(looped.time(), 0);
    EXPECT_EQ(looped.token(SelHeading), 90);
    EXPECT_EQ(looped.token(GearNose), 0) << "the gear is up again at once";
    // Both models then fly 162 frames, 9 s, side by side. Every token id and value must match
    // exactly at each frame, which covers the 2 s and 3 s inputs played again.
    for (int frame = 0; frame < 18 * 9; ++frame) {
        looped.advance(frame_s);
        fresh.advance(frame_s);
        auto a = looped.tokens(), b = fresh.tokens();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(a[i].id == b[i].id && a[i].value == b[i].value) << "frame " << frame << " token " << a[i].id;
    }
    EXPECT_EQ(looped.token(SelHeading), 180) << "the schedule played again";
    EXPECT_GT(looped.token(GearNose), 0);
}

// ---- The tour: the demonstration flight --------------------------------------------------

// One loop of the tour, frame by frame, up to its restart.
struct TourSample {
    // One record per frame: the radio height converted to feet, course and cross track as the
    // tokens give them, flags for the modes, a flag that all three legs are down, either warning,
    // and the flap angle in degrees.
    double t, altitude, heading, radio_height_ft, course, cross_track_m, loc, gs;
    bool gps, nav, apr, alt_mode, gear_down, warning;
    double flaps;
};

struct Tour {
    // Loaded as a member initialiser, before the constructor body reads its schedule.
    sim::Scenario scenario = sim::load_scenario(sim::scenario_path("tour", scenarios_dir));
    double restart_s = 0;
    std::vector<TourSample> samples;

    Tour() {
        // restart_s takes the time of the last Restart in the schedule. Without a restart it stays
        // 0, and then no frame is flown.
        for (const sim::ScheduledInput& in : scenario.schedule)
            if (in.kind == sim::ScheduledInput::Kind::Restart) restart_s = in.at_s;
        Model m(scenario);
        // A frame is flown only if it ends before the restart time, so no sample falls at or after
        // the restart and the samples cover exactly one loop.
        while (m.time() + frame_s < restart_s) {
            m.advance(frame_s);
            samples.push_back({m.time(), m.token(Altitude), m.token(Heading), m.token(RadioHeightM) / 0.3048,
                               m.token(Course), m.token(CrossTrack), m.token(LocDeviation), m.token(GsDeviation),
                               m.token(GpsSource) == 1, m.token(NavMode) == 1, m.token(AprMode) == 1,
                               m.token(AltMode) == 1,
                               m.token(GearNose) == 16384 && m.token(GearLeft) == 16384 && m.token(GearRight) == 16384,
                               m.token(StallWarning) != 0 || m.token(OverspeedWarning) != 0, m.token(FlapAngle)});
        }
    }
    // The first sample for which `is` holds, or nullptr.
    template <class Is>
    const TourSample* first(Is is) const {
        // Pointers into samples stay valid because the vector is never changed after construction.
        auto found = std::find_if(samples.begin(), samples.end(), is);
        return found == samples.end() ? nullptr : &*found;
    }
};

// A function-local static built on its first call and then shared by every Tour test, so the tour
// is flown once per test run. C++ runs its initialisation exactly once, even with threads.
const Tour& tour() {
    static const Tour flown;
    return flown;
}

TEST(Tour, LoopsEverySixToTenMinutes) {
    ASSERT_GT(tour().restart_s, 0) << "the schedule ends with a restart";
    // The loop must last between 360 and 600 s.
    EXPECT_GE(tour().restart_s, 360);
    EXPECT_LE(tour().restart_s, 600);
}

// From 500 ft after take-off to 4000 ft at the selected 1800 ft/min, levelled
// off without overshooting, and held until the descent is selected.
TEST(Tour, ClimbsToItsCruiseAltitudeAndHoldsIt) {
    // The first frame above 3990 ft marks reaching 4000 ft, and it must come before 150 s.
    const TourSample* level = tour().first([](const TourSample& s) { return s.altitude > 3990; });
    ASSERT_NE(level, nullptr) << "never reached 4000 ft";
    EXPECT_LT(level->t, 150) << "about two minutes' climb";
    // The highest sample of the whole loop; staying under 4030 ft bounds the level-off overshoot
    // to less than 30 ft.
    const TourSample* top =
        &*std::max_element(tour().samples.begin(), tour().samples.end(),
                           [](const TourSample& a, const TourSample& b) { return a.altitude < b.altitude; });
    EXPECT_LT(top->altitude, 4030) << "no overshoot";
    for (const TourSample& s : tour().samples) {
        // For 20 s after levelling off, each sample must be within 15 ft of 4000.
        if (s.t > level->t && s.t < level->t + 20) {
            ASSERT_NEAR(s.altitude, 4000, 15) << "held at " << s.t << " s";
        }
    }
    // samples[i] holds time (i + 1) / 18 s, so indexes 1080 and 540 are 30 s apart. The difference
    // doubled is feet per minute: 900 ft in 30 s gives 1800.
    const double climb_fpm = (tour().samples[18 * 60].altitude - tour().samples[18 * 30].altitude) * 2;
    EXPECT_NEAR(climb_fpm, 1800, 100);
}

// NAV on the GPS flight plan: each leg becomes the desired track in the
// route's order, and the aircraft turns onto it (heading within a few
// degrees of the leg's track: the wind is light) before the next waypoint.
// The waypoints are flown by: the turn starts early enough that the
// aircraft rolls out on the new leg instead of overshooting it.
TEST(Tour, TurnsOntoEachLegOfTheRouteInOrder) {
    // The expected tracks are taken from whatever route the tour file holds, so they always match
    // its waypoints.
    const auto& route = tour().scenario.route;
    ASSERT_GE(route.size(), 4u);
    std::vector<double> expected;
    for (std::size_t i = 1; i < route.size(); ++i) {
        // atan2(east, north) gives the bearing clockwise from north: a leg 1000 m east and 1000 m
        // north gives 45 degrees. A leg due west gives -90, which adding 360 and fmod turn into
        // 270.
        double track =
            std::atan2(route[i].east_m - route[i - 1].east_m, route[i].north_m - route[i - 1].north_m) * 180 / M_PI;
        // Rounded to whole degrees, as the course token shows them.
        expected.push_back(std::round(std::fmod(track + 360, 360)));
    }
    struct Leg {
        double track, heading_at_end, first_cross_track_m, overshoot_m;
    };
    std::vector<Leg> legs;
    // Only samples with the GPS source and NAV mode on count. A new leg begins at each sample
    // whose course differs from the last leg's, and that sample's cross track fixes the side the
    // leg began on.
    for (const TourSample& s : tour().samples) {
        if (!s.gps || !s.nav) continue;
        if (legs.empty() || s.course != legs.back().track) legs.push_back({s.course, s.heading, s.cross_track_m, 0});
        Leg& leg = legs.back();
        // Overwritten at every sample, so it ends as the heading at the leg's last sample.
        leg.heading_at_end = s.heading;
        // Beyond the line on the far side from where the leg began.
        if (leg.first_cross_track_m * s.cross_track_m < 0)
            leg.overshoot_m = std::max(leg.overshoot_m, std::abs(s.cross_track_m));
    }
    // There must be exactly as many legs as route segments; a course that flickered would add
    // extra legs and fail here.
    ASSERT_EQ(legs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(legs[i].track, expected[i]) << "leg " << i;
        // The heading must be within 6 degrees of the track at the leg's end, folded through
        // heading_error.
        EXPECT_LT(std::abs(heading_error(legs[i].heading_at_end, expected[i])), 6) << "leg " << i;
        EXPECT_LT(legs[i].overshoot_m, 200) << "leg " << i;
    }
}

// Approach mode over the last waypoint: the localizer is captured first,
// the glideslope (from below) after it, which ends altitude mode; the gear is
// down and the flaps at 20 by then; the beam is flown within a dot down to
// the restart at about 200 ft, with no stall or overspeed warning anywhere.
TEST(Tour, CapturesTheLocalizerThenTheGlideslopeAndFliesTheBeam) {
    // Localizer capture is the first sample in APR within half a dot, 23.6 units.
    const TourSample* localizer =
        tour().first([](const TourSample& s) { return s.apr && std::abs(s.loc) < loc_dot / 2; });
    ASSERT_NE(localizer, nullptr) << "localizer never captured";
    // Glideslope capture is taken as the first sample in APR with ALT off, since the capture ends
    // altitude mode.
    const TourSample* glideslope = tour().first([](const TourSample& s) { return s.apr && !s.alt_mode; });
    ASSERT_NE(glideslope, nullptr) << "glideslope never captured";
    EXPECT_LT(localizer->t, glideslope->t);
    EXPECT_TRUE(glideslope->gear_down);
    // flaps holds the angle in degrees, compared exactly to 20.
    EXPECT_EQ(glideslope->flaps, 20);
    EXPECT_GT(glideslope->altitude, 1400) << "captured from the approach altitude";
    for (const TourSample& s : tour().samples) {
        // Ten seconds after glideslope capture are left for settling; from then on each sample
        // must be within a dot on both scales.
        if (s.t < glideslope->t + 10) continue;
        ASSERT_LT(std::abs(s.loc), loc_dot) << "at " << s.t << " s";
        ASSERT_LT(std::abs(s.gs), gs_dot) << "at " << s.t << " s";
    }
    const TourSample& last = tour().samples.back();
    // The last sample, just before the restart, must be within 30 ft of 200 ft radio height.
    EXPECT_NEAR(last.radio_height_ft, 200, 30) << "the minimum";
    for (const TourSample& s : tour().samples) {
        ASSERT_FALSE(s.warning) << "stall or overspeed at " << s.t << " s";
        // No sample anywhere in the loop may be below 150 ft.
        ASSERT_GT(s.radio_height_ft, 150) << "at " << s.t << " s";
    }
}

// At its restart the tour is back at its first moment: just after take-off,
// heading 090, HDG mode, NAV source, and it climbs away again.
TEST(Tour, RestartsFromTheBeginning) {
    Model m = scenario("tour");
    const double start_altitude = m.token(Altitude);
    // Flying the restart time plus 4 s passes the restart, so model time has started again and
    // reads under 4.5 s.
    fly(m, tour().restart_s + 4);
    EXPECT_LT(m.time(), 4.5);
    // After 4 s of climb the aircraft is about 50 ft above its start, with 60 ft allowed either
    // way.
    EXPECT_NEAR(m.token(Altitude), start_altitude + 50, 60);
    EXPECT_NEAR(m.token(Heading), 90, 0.5);
    EXPECT_EQ(m.token(HdgMode), 1);
    EXPECT_EQ(m.token(AprMode), 0);
    EXPECT_EQ(m.token(GpsSource), 0);
    EXPECT_EQ(m.token(SelAltitude), 4000);
    EXPECT_GT(m.token(VerticalSpeedFps), 20) << "climbing away";
}

// ---- Bounded starts: every scenario in range flies ------------------------------------------

// An airborne start too slow to fly level (the wing would need more than
// 1 degree short of the stall) is raised to a speed clear of the stall
// warning and says so, at the line of its airspeed or, without one, of its
// altitude. A start the wing can carry is flown as stated.
TEST(BoundedStart, BelowFlyingSpeedStartsClearOfTheStallAndSaysSo) {
    // Each case gives scenario text, the expected start speed and the warning text. nullptr means
    // one warning is still expected, but its text and the speed are not compared.
    const struct {
        const char* text;
        double start_kt;
        const char* warning;
    } cases[] = {
        {"altitude 5000\n", 88,
         "slow.scn:1: 0 kt at 5000 ft is too slow to fly level there with flaps 0 (at least 83 kt); it starts at 88 "
         "kt, clear of the stall warning"},
        {"altitude 5000\nairspeed 60\nengines running\n", 88,
         "slow.scn:2: 60 kt at 5000 ft is too slow to fly level there with flaps 0 (at least 83 kt); it starts at 88 "
         "kt, clear of the stall warning"},
        {"altitude 5000\nairspeed 60\nflaps 40\n", 76,
         "slow.scn:2: 60 kt at 5000 ft is too slow to fly level there with flaps 40 (at least 73 kt); it starts at 76 "
         "kt, clear of the stall warning"},
        {"fuel 0 0 0\naltitude 40000\nairspeed 30\n", 0, nullptr},
    };
    for (const auto& c : cases) {
        Model m(sim::parse_scenario(c.text, "slow.scn"));
        // Exactly one warning for each slow start.
        ASSERT_EQ(m.warnings().size(), 1u) << c.text;
        if (c.warning) {
            EXPECT_EQ(m.warnings()[0], c.warning);
            // The start speed is compared exactly: 88 kt clean and 76 kt with flaps 40 at 5000 ft.
            EXPECT_EQ(m.token(Ias), c.start_kt) << c.text;
        }
        EXPECT_EQ(m.token(60), 0) << "still airborne";
        // At the first moment the pitch lies between 5 and 15 degrees with no stall warning. After
        // 5 s it stays within 25 degrees, and no value has been held to its range.
        EXPECT_GT(m.token(Pitch), 5) << c.text;
        EXPECT_LT(m.token(Pitch), 15) << "below the stall angle: " << c.text;
        EXPECT_EQ(m.token(StallWarning), 0) << c.text;
        fly(m, 5);
        EXPECT_EQ(m.range_faults(), 0u) << c.text;
        EXPECT_LT(std::abs(m.token(Pitch)), 25) << c.text;
    }
    // Fast enough, and on the surface, the start is as stated.
    const struct {
        const char* text;
        double ias_kt;
    } as_stated[] = {
        {"altitude 5000\nairspeed 84\n", 84}, {"airspeed 0\n", 0}, {"surface runway 2000\naltitude 2000\n", 0}};
    for (const auto& c : as_stated) {
        Model m(sim::parse_scenario(c.text, "fine.scn"));
        EXPECT_TRUE(m.warnings().empty()) << c.text;
        EXPECT_NEAR(m.token(Ias), c.ias_kt, 1e-9) << c.text;
    }
    // A restart starts the same way again, with the same single warning.
    Model looping(sim::parse_scenario("altitude 5000\nat 1 restart\n", "loop.scn"));
    // Two seconds passes the restart at 1 s. The warnings list still holds one entry, not one per
    // start.
    fly(looping, 2);
    EXPECT_EQ(looping.warnings().size(), 1u);
    EXPECT_GT(looping.token(Ias), 85) << "a second after the restart at 88 kt";
}

// The start values' ranges and corners, each start flown for a few seconds
// with the pilot's inputs at their stops: every token the model writes is
// finite and within its physical range (the model counts any value it had
// to hold to it), and the pitch stays an attitude.
struct StartValue {
    const char* statement;
    std::vector<const char*> values;  // "" leaves the statement out
};
// Index 0 of each list is the value used whenever that statement is not being varied; where it is
// "", the statement is left out by default.
const std::vector<StartValue> start_values = {
    {"altitude", {"", "-1000", "0", "40", "5000", "25000", "40000"}},
    {"surface", {"", "water -1000", "water 0", "runway 2000", "runway 15000"}},
    {"airspeed", {"", "0", "30", "60", "87", "150", "250"}},
    {"heading", {"0", "179.5", "360"}},
    {"engines", {"running", "off"}},
    {"battery", {"on", "off"}},
    {"throttle", {"", "-0.25", "0", "1"}},
    {"fuel", {"0 0 0", "1 0 0", "150 100 150", "180 120 180"}},
    {"flaps", {"0", "20", "40"}},
    {"gear", {"up", "down"}},
    {"elevator_trim", {"", "-15", "15"}},
    {"wind", {"0 0", "90 50", "360 100"}},
    {"temperature_deviation", {"-40", "0", "40"}},
    {"qnh", {"27", "29.92", "32"}},
    {"altimeter", {"", "27", "32"}},
    {"autopilot", {"on", "off"}},
    {"modes", {"", "hdg alt ias yd", "lvl mach", "apr"}},
    {"select altitude", {"-1000", "50000"}},
    {"select vs", {"-6000", "0", "6000"}},
    {"select ias", {"0", "400"}},
    {"select mach", {"0", "1"}},
    {"time", {"1900-01-01 00:00:00", "2199-12-31 23:59:59"}},
    {"utc_offset", {"-12", "14"}},
};

// Starts from a fixed block with a VOR, an ILS, two waypoints and both radios tuned, then adds one
// line per statement with value pick[i]. A value whose first character is the terminator, the
// empty string, adds no line. pick needs one index in range for each statement.
std::string start_text(const std::vector<std::size_t>& pick) {
    std::string text = "vor V 0 5 100\nils I 0 -10 0 0\nwaypoint A 0 0\nwaypoint B 20 20\nnav1 I\nnav2 V\n";
    for (std::size_t i = 0; i < start_values.size(); ++i)
        if (*start_values[i].values[pick[i]])
            text += std::string(start_values[i].statement) + " " + start_values[i].values[pick[i]] + "\n";
    return text;
}

// Parses the text, where any ScenarioError fails the test. It then sets the four named controls,
// flies 72 frames (4 s), and checks after each frame that every token is finite and the pitch is
// within 25.5 degrees. Finally range_faults must be 0, and the first fault is printed if not.
void expect_flies(const std::string& text, std::array<double, 4> inputs) {
    SCOPED_TRACE(text);
    Model m(sim::parse_scenario(text, "sweep.scn"));
    EXPECT_LE(std::abs(m.token(Pitch)), 25);
    const char* controls[] = {"pitch", "roll", "yaw", "throttle"};
    // control's return value is ignored here; the tests pass only -1, 0 or 1.
    for (std::size_t i = 0; i < inputs.size(); ++i) m.control(controls[i], inputs[i]);
    for (int frame = 0; frame < 18 * 4; ++frame) {
        m.advance(frame_s);
        for (const host::TokenValue& t : m.tokens()) ASSERT_TRUE(std::isfinite(t.value)) << "token " << t.id;
        ASSERT_LE(std::abs(m.token(Pitch)), 25.5);
    }
    EXPECT_EQ(m.range_faults(), 0u) << "token " << m.first_range_fault().token << " was " << m.first_range_fault().value
                                    << " at " << m.first_range_fault().time_s << " s";
}

TEST(BoundedStart, EveryStartInRangeFliesWithTokensInTheirRanges) {
    // Each value of each statement once, on the defaults.
    for (std::size_t i = 0; i < start_values.size(); ++i)
        for (std::size_t v = 0; v < start_values[i].values.size(); ++v) {
            // Every pick is 0 except statement i, which is set to value v, so each value is seen
            // once with the others at their defaults.
            std::vector<std::size_t> pick(start_values.size(), 0);
            pick[i] = v;
            expect_flies(start_text(pick), {0, 0, 0, 0});
        }
    // Then mixed: every statement's value drawn at random (a fixed seed), the
    // inputs at their stops or centred.
    std::mt19937 random(23);
    // Up to 600 random starts, stopping at the first failure so that one fault is not reported
    // hundreds of times. The fixed seed makes the same starts on every run.
    for (int n = 0; n < 600 && !::testing::Test::HasFailure(); ++n) {
        std::vector<std::size_t> pick;
        for (const StartValue& value : start_values)
            pick.push_back(std::uniform_int_distribution<std::size_t>(0, value.values.size() - 1)(random));
        std::array<double, 4> inputs;
        // Each input is -1, 0 or 1: at a stop or centred.
        for (double& input : inputs) input = std::uniform_int_distribution<int>(-1, 1)(random);
        expect_flies(start_text(pick), inputs);
    }
}

// A VOR coming into range (its distance from 0 to 120 nm in one step) is no
// motion: the DME speed stays the aircraft's speed toward it.
TEST(BoundedStart, DmeSpeedOfAStationComingIntoRange) {
    // A VOR placed 120.05 out is not received at the start, and is received within 5 s at 250 kt.
    Model m(
        sim::parse_scenario("altitude 9000\nairspeed 250\nengines running\nvor V 0 120.05 0\nnav1 V\n", "range.scn"));
    EXPECT_EQ(m.token(NavReceived), 0);
    fly(m, 5);
    ASSERT_EQ(m.token(NavReceived), 1);
    // Token 32 must stay under 400 kt: the jump from no station to one in range is not taken as
    // closing speed.
    EXPECT_LT(m.token(32), 400) << "knots";
    EXPECT_EQ(m.range_faults(), 0u);
}

// Every driven and held token has its physical range, and the model's own
// table names each quantity once.
TEST(BoundedStart, EveryTokenHasAPhysicalRange) {
    // token_range returns nullptr for an id without a range. Every driven token needs a range, and
    // every constant must lie within its own.
    for (const sim::TokenRow& row : Model::driven_tokens()) EXPECT_NE(host::token_range(row.id), nullptr) << row.id;
    for (const sim::ConstantToken& row : Model::constant_tokens()) {
        const host::TokenRange* range = host::token_range(row.id);
        ASSERT_NE(range, nullptr) << row.id;
        EXPECT_TRUE(host::within_range(*range, row.value)) << row.id;
    }
}

// ---- Determinism ------------------------------------------------------------------------

std::vector<double> flight_record(const std::string& name) {
    // Records every token's value at every frame for 90 s. The inputs are a small roll, 30 heading
    // clicks at the start, and flaps 8192 with a pitch input at frame 300.
    Model m = scenario(name);
    std::vector<double> record;
    m.control("roll", 0.2);
    send(m, HeadingUp, 30);
    for (int frame = 0; frame < 18 * 90; ++frame) {
        m.advance(frame_s);
        // The comma operator makes both calls the body of the if.
        if (frame == 300) send(m, 0x100A2, 1, 8192), m.control("pitch", 0.1);
        // Each frame's tokens are appended in the order tokens() returns them, so the two records
        // line up only if that order is the same in both runs.
        for (const host::TokenValue& t : m.tokens()) record.push_back(t.value);
    }
    return record;
}

class Determinism : public ::testing::TestWithParam<const char*> {};

TEST_P(Determinism, SameScenarioAndInputsGiveTheSameTokensBitForBit) {
    // Two separate models of the same scenario with the same inputs.
    std::vector<double> a = flight_record(GetParam()), b = flight_record(GetParam());
    ASSERT_EQ(a.size(), b.size());
    // memcmp compares bytes, which is stricter than ==: 0.0 against -0.0 would differ here, though
    // the two compare equal as doubles.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
}

// The same five scenarios that the Scenarios suite loads.
INSTANTIATE_TEST_SUITE_P(Model, Determinism,
                         ::testing::Values("cold-and-dark", "runway", "cruise", "ils-approach", "tour"));

}  // namespace

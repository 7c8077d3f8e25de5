// The HSI driven through the real host: the two power flags and the dash
// flags, the first draw, card and pointer angles across north, NAV and GPS
// switching by token 848, the navigation data block's readouts (guards, caps,
// undefined quotients), the deviation bars, the marker beacons, the source
// switch from a click (also through the script's `click`, whose hot spot lies
// below the drawn area), and what the renderer makes of the card, the bar and
// the labels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/script_sources.hpp"
#include "host/fonts.hpp"
#include "host/panel_host.hpp"
#include "host/render.hpp"
#include "host/script.hpp"
#include "pixels.hpp"

namespace {
using corvane_test::Pixel;
using corvane_test::pixel_at;

const std::string gauges_dir = CORVANE_GAUGES_DIR;
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Token ids.
enum : int32_t {
    Power = 769,
    SecondPower = 773,
    Heading = 84,
    Course = 854,
    SelectedHeading = 107,
    Nav1Distance = 31,
    Nav1Speed = 32,
    AdfBearing = 39,
    Nav2Distance = 35,
    Nav2Speed = 36,
    Nav2Bearing = 59,
    Nav1Deviation = 40,
    VorSource = 848,
    AdfAvailable = 20,
    Nav2Available = 58,
    Nav1Available = 49,
    GpsDistance = 835,
    GroundSpeed = 832,
    GpsTrack = 836,
    CrossTrack = 837,
    MarkerBeacon = 354,
    HeadingHold = 106,
};

// Element numbers.
enum : size_t {
    Card = 1,
    HeadingMarker,
    Lubber,
    AdfPointer,
    GpsTrackPointer,
    Nav2Pointer,
    HeadingText,
    CourseArrow,
    CrsText,
    DtkText,
    NavBar,
    GpsBar,
    AutopilotHeading,
    HdgOff,
    VorLabel,
    OneLabel,
    GpsLabel,
    NmLabel,
    Nav1DistanceText,
    GpsDistanceText,
    KtLabel,
    Nav1SpeedText,
    GpsSpeedText,
    MinLabel,
    Nav1TimeText,
    GpsTimeText,
    AdfLabel,
    GpsTrkLabel,
    Vor2Label,
    TwoLabel,
    Nav2NmLabel,
    Nav2DistanceText,
    Nav2KtLabel,
    Nav2SpeedText,
    Nav2MinLabel,
    Nav2TimeText,
    Beacons,
    Nav1DistanceDashes,
    Nav1SpeedDashes,
    Nav1TimeDashes,
    Nav2DistanceDashes,
    Nav2SpeedDashes,
    Nav2TimeDashes,
    ElementCount
};

using Tokens = std::vector<std::pair<int32_t, double>>;
using Elements = std::set<size_t>;

const Elements nav1_dashes{Nav1DistanceDashes, Nav1SpeedDashes, Nav1TimeDashes};
const Elements nav2_dashes{Nav2DistanceDashes, Nav2SpeedDashes, Nav2TimeDashes};
const Elements nav1_values{Nav1DistanceText, Nav1SpeedText, Nav1TimeText};
const Elements nav2_values{Nav2DistanceText, Nav2SpeedText, Nav2TimeText};

// Both receivers and the ADF have a signal, heading hold is on: with both
// power flags at 1 only the dashes and "HDG OFF" stay hidden.
const Tokens receiving{{Power, 1},       {SecondPower, 1},   {Nav1Available, 1}, {Nav2Available, 1}, {AdfAvailable, 1},
                       {HeadingHold, 1}, {Nav1Distance, 10}, {Nav1Speed, 120},   {Nav2Distance, 20}, {Nav2Speed, 150}};

class HsiTest : public ::testing::Test {
protected:
    host::PanelHost host{gauges_dir};
    host::LoadedModule& hsi = *host.load({"Tq3_HSI"}).front();

    // Sets the tokens (over the receiving state) and runs a frame.
    void show(const Tokens& tokens, const Tokens& base = receiving) {
        for (const auto& [id, value] : base) host.set_token(id, value);
        for (const auto& [id, value] : tokens) host.set_token(id, value);
        host.frame();
    }
    bool hidden(size_t element) const {
        return (hsi.module->elements()[element]->image_flags & IMAGE_FLAG_HIDDEN) != 0;
    }
    Elements shown() const {
        Elements elements;
        for (size_t i = 1; i < ElementCount; ++i)
            if (!hidden(i)) elements.insert(i);
        return elements;
    }
    std::string text(size_t element) const { return hsi.text(element); }
    const host::ElementState& state(size_t element) const { return hsi.states[element]; }
};

Elements all_but(const Elements& left_out) {
    Elements elements;
    for (size_t i = 1; i < ElementCount; ++i)
        if (!left_out.count(i)) elements.insert(i);
    return elements;
}

Elements joined(std::initializer_list<Elements> sets) {
    Elements elements;
    for (const Elements& set : sets) elements.insert(set.begin(), set.end());
    return elements;
}

// ---- Structure -------------------------------------------------------------------------

TEST_F(HsiTest, TokensAreRefreshedInTableOrder) {
    EXPECT_EQ(host.tokens_looked_up(hsi, PANEL_SERVICE_PRE_UPDATE),
              (std::vector<int32_t>{86,  769, 84,  854, 107, 31, 32,  22,  39, 50,  35,  36,  59,  41, 40,
                                    773, 44,  848, 20,  58,  49, 835, 832, 0,  834, 836, 837, 354, 106}));
}

TEST_F(HsiTest, ChainAndMouseList) {
    ASSERT_EQ(hsi.module->elements().size(), static_cast<size_t>(ElementCount));
    EXPECT_EQ(hsi.module->width(), 430);
    EXPECT_EQ(hsi.module->height(), 310);

    const std::vector<MOUSERECT*>& mouse = hsi.module->mouse();
    ASSERT_EQ(mouse.size(), 5u);
    EXPECT_EQ(mouse[1]->rect_type, MOUSE_RECT_TOOLTIP);
    EXPECT_STREQ(mouse[1]->action.tooltip, "HSI");
    const MOUSERECT& spot = *mouse[2];
    EXPECT_EQ(spot.rect_type, MOUSE_RECT_CHILD);
    EXPECT_EQ(spot.box.x, 189);
    EXPECT_EQ(spot.box.y, 407);
    EXPECT_EQ(spot.box.width, 36);
    EXPECT_EQ(spot.box.height, 34);
    EXPECT_EQ(spot.cursor, CURSOR_HAND);
    EXPECT_EQ(spot.mouse_flags, MOUSE_LEFTSINGLE);
}

// ---- Power and dash flags ------------------------------------------------------------------

struct PowerCase {
    const char* name;
    Tokens tokens;
    Elements shown;
    int32_t lubber_state;
};

class PowerTest : public HsiTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerTest, TheTwoPowerFlagsAndTheDashFlagsGateTheElements) {
    const PowerCase& c = GetParam();
    show(c.tokens);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(state(Lubber).state, c.lubber_state);
    EXPECT_EQ(state(Lubber).bitmap, 0x1800 + c.lubber_state);
}

// P is the integer part of token 769 and Q of 773; "both" wants them not 0,
// the dash flags and "HDG OFF" want them exactly 1. The lubber icon is never
// hidden: it blanks itself (state 1) unless P = 1.
const Elements nav_only{AdfPointer, CrsText, NavBar, VorLabel, OneLabel, AdfLabel};
const Elements gps_only{GpsTrackPointer, DtkText,      GpsBar,      GpsLabel,
                        GpsDistanceText, GpsSpeedText, GpsTimeText, GpsTrkLabel};
const Elements dashes_and_off = joined({nav1_dashes, nav2_dashes, {HdgOff}});

INSTANTIATE_TEST_SUITE_P(
    Hsi, PowerTest,
    ::testing::Values(
        PowerCase{"FullyPowered", {}, all_but(joined({gps_only, dashes_and_off})), 0},
        PowerCase{"TruncatedToOne", {{Power, 1.9}, {SecondPower, 1.5}}, all_but(joined({gps_only, dashes_and_off})), 0},
        PowerCase{"SecondPowerOff", {{SecondPower, 0}}, {Card, Lubber}, 0},
        PowerCase{"SecondPowerBelowOne", {{SecondPower, 0.9}}, {Card, Lubber}, 0},
        PowerCase{"PowerOff", {{Power, 0}}, {Lubber}, 1},
        PowerCase{"PowerNotANumber", {{Power, nan_value}}, {Lubber}, 1},
        PowerCase{"PowerNegative", {{Power, -1}}, all_but(joined({gps_only, dashes_and_off})), 1},
        PowerCase{"PowerTwo", {{Power, 2}}, all_but(joined({gps_only, dashes_and_off})), 1},
        PowerCase{"HeadingHoldOff",
                  {{HeadingHold, 0}},
                  all_but(joined({gps_only, nav1_dashes, nav2_dashes, {HeadingMarker, AutopilotHeading}})),
                  0},
        // "HDG OFF" wants token 773 itself at 1, not only Q = 1.
        PowerCase{"HeadingHoldOffSecondPowerOnePointFive",
                  {{HeadingHold, 0}, {SecondPower, 1.5}},
                  all_but(joined({gps_only, dashes_and_off, {HeadingMarker, AutopilotHeading}})),
                  0},
        PowerCase{"HeadingHoldOffPowerTwo",
                  {{HeadingHold, 0}, {Power, 2}},
                  all_but(joined({gps_only, dashes_and_off, {HeadingMarker, AutopilotHeading}})),
                  1},
        // NAV 1 without a signal on NAV: dashes instead of the values and no
        // bar; the course arrow and CRS stay.
        PowerCase{"Nav1Lost",
                  {{Nav1Available, 0}},
                  all_but(joined({gps_only, nav2_dashes, nav1_values, {HdgOff, NavBar}})),
                  0},
        // P = 2 passes "both" but not the dash flag: the values go, no dashes.
        PowerCase{"Nav1LostPowerTwo",
                  {{Nav1Available, 0}, {Power, 2}},
                  all_but(joined({gps_only, dashes_and_off, nav1_values, {NavBar}})),
                  1},
        PowerCase{"Nav1LostSecondPowerTwo",
                  {{Nav1Available, 0}, {SecondPower, 2}},
                  all_but(joined({gps_only, dashes_and_off, nav1_values, {NavBar}})),
                  0},
        // On GPS the green block shows GPS whatever NAV 1 says.
        PowerCase{"Nav1LostOnGps",
                  {{Nav1Available, 0}, {VorSource, 1}},
                  all_but(joined({nav_only, nav1_values, dashes_and_off})),
                  0},
        PowerCase{"Nav2Lost",
                  {{Nav2Available, 0}},
                  all_but(joined({gps_only, nav1_dashes, nav2_values, {HdgOff, Nav2Pointer}})),
                  0},
        PowerCase{"Nav2LostPowerTwo",
                  {{Nav2Available, 0}, {Power, 2}},
                  all_but(joined({gps_only, dashes_and_off, nav2_values, {Nav2Pointer}})),
                  1},
        PowerCase{"AdfLost", {{AdfAvailable, 0}}, all_but(joined({gps_only, dashes_and_off, {AdfPointer}})), 0}),
    [](const auto& test) { return std::string(test.param.name); });

// NAV is token 848 not 1, GPS is token 848 not 0: 0.5 shows both sets.
struct SourceCase {
    double source;
    bool nav, gps;
};

class SourceTest : public HsiTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceTest, Token848ChoosesTheNavOrTheGpsSet) {
    const auto [source, nav, gps] = GetParam();
    show({{VorSource, source}});
    for (size_t element : joined({nav_only, nav1_values})) EXPECT_EQ(hidden(element), !nav) << "element " << element;
    for (size_t element : gps_only) EXPECT_EQ(hidden(element), !gps) << "element " << element;
    for (size_t element : nav1_dashes) EXPECT_TRUE(hidden(element)) << "element " << element;
}

// On GPS, the NAV set stays hidden whatever the ADF and NAV 1 say.
TEST_F(HsiTest, OnGpsTheNavSetStaysHiddenWithSignals) {
    show({{VorSource, 1}, {AdfAvailable, 1}, {Nav1Available, 1}});
    for (size_t element : nav_only) EXPECT_TRUE(hidden(element)) << "element " << element;
    EXPECT_EQ(text(GpsLabel).substr(0, 3), "GPS");
    EXPECT_EQ(text(GpsTrkLabel).substr(0, 7), "GPS TRK");
}

INSTANTIATE_TEST_SUITE_P(Hsi, SourceTest,
                         ::testing::Values(SourceCase{0, true, false}, SourceCase{1, false, true},
                                           SourceCase{0.5, true, true}, SourceCase{2, true, true},
                                           SourceCase{nan_value, true, true}));

// The first draw sets all four flags to 0: drawn before the next update, the
// gauge is dark and no dashes show, though the tokens say otherwise.
TEST_F(HsiTest, TheFirstDrawClearsTheFlagsUntilTheNextUpdate) {
    for (const auto& [id, value] : receiving) host.set_token(id, value);
    host.set_token(Nav1Available, 0);
    host.set_token(Nav2Available, 0);
    host.service(hsi, PANEL_SERVICE_PRE_UPDATE);
    host.service(hsi, PANEL_SERVICE_PRE_DRAW);
    host.update(hsi);
    EXPECT_EQ(shown(), Elements{Lubber});
    EXPECT_EQ(state(Lubber).state, 1);

    host.frame();
    EXPECT_EQ(shown(), all_but(joined({gps_only, nav1_values, nav2_values, {HdgOff, NavBar, Nav2Pointer}})));
}

// ---- Needles ---------------------------------------------------------------------------------

// Angles are degrees clockwise from straight up. A full-turn table's last
// point lies one pixel left of the top, half a degree short of a full turn,
// so a needle stands within 0.6 degree of its bearing (about a pixel at the
// card's rim).
double bearing_error(double angle, double bearing) {
    double difference = std::fmod(angle - bearing, 360.0);
    if (difference > 180) difference -= 360;
    if (difference < -180) difference += 360;
    return std::abs(difference);
}

struct NeedleCase {
    size_t element;
    Tokens tokens;
    double value;    // the callback's result, not brought into 0 ... 359
    double bearing;  // where the needle stands
};

class NeedleTest : public HsiTest, public ::testing::WithParamInterface<NeedleCase> {};

TEST_P(NeedleTest, StandsOnItsBearingAcrossNorth) {
    const NeedleCase& c = GetParam();
    show(c.tokens);
    EXPECT_DOUBLE_EQ(state(c.element).value, c.value);
    EXPECT_LT(bearing_error(state(c.element).angle, c.bearing), 0.6) << "angle " << state(c.element).angle;
    EXPECT_FALSE(hidden(c.element));
}

INSTANTIATE_TEST_SUITE_P(
    Hsi, NeedleTest,
    ::testing::Values(
        // The card's N turns to 360 - heading: heading 0 puts it at the top,
        // heading 90 at the left (E at the top).
        NeedleCase{Card, {{Heading, 0}}, 360, 0}, NeedleCase{Card, {{Heading, 359.5}}, 0.5, 0.5},
        NeedleCase{Card, {{Heading, 90}}, 270, 270}, NeedleCase{Card, {{Heading, 1}}, 359, 359},
        NeedleCase{Card, {{Heading, -30}}, 390, 30}, NeedleCase{Card, {{Heading, 720}}, -360, 0},
        NeedleCase{HeadingMarker, {{SelectedHeading, 10}, {Heading, 350}}, -340, 20},
        NeedleCase{HeadingMarker, {{SelectedHeading, 350}, {Heading, 10}}, 340, 340},
        NeedleCase{HeadingMarker, {{SelectedHeading, 0}, {Heading, 359}}, -359, 1},
        NeedleCase{CourseArrow, {{Course, 5}, {Heading, 355}}, -350, 10},
        NeedleCase{CourseArrow, {{Course, 355}, {Heading, 5}}, 350, 350},
        NeedleCase{AdfPointer, {{AdfBearing, -60}}, -60, 300}, NeedleCase{AdfPointer, {{AdfBearing, 360}}, 360, 0},
        NeedleCase{Nav2Pointer, {{Nav2Bearing, 200}}, 200, 200},
        NeedleCase{Nav2Pointer, {{Nav2Bearing, -340}}, -340, 20},
        // GPS ground track in radians (x 57.2978) less the heading.
        NeedleCase{GpsTrackPointer,
                   {{VorSource, 1}, {GpsTrack, 0.2}, {Heading, 350}},
                   0.2 * 57.2978 - 350,
                   0.2 * 57.2978 + 10},
        NeedleCase{
            GpsTrackPointer, {{VorSource, 1}, {GpsTrack, 6}, {Heading, 10}}, 6 * 57.2978 - 10, 6 * 57.2978 - 10}));

// ---- Deviation bars ----------------------------------------------------------------------------

struct BarCase {
    size_t element;
    Tokens tokens;
    double y, rotation;
};

class BarTest : public HsiTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarTest, BarFollowsTheDeviationAlongTheCourse) {
    const BarCase& c = GetParam();
    show(c.tokens);
    EXPECT_EQ(state(c.element).x, 0);
    EXPECT_DOUBLE_EQ(state(c.element).y, c.y);
    EXPECT_DOUBLE_EQ(state(c.element).rotation, c.rotation);
    EXPECT_FALSE(hidden(c.element));
}

// NAV 1's deviation as it comes; the GPS cross-track held to +-3000.
INSTANTIATE_TEST_SUITE_P(
    Hsi, BarTest,
    ::testing::Values(BarCase{NavBar, {{Nav1Deviation, 127}, {Course, 30}, {Heading, 10}}, 127, -70},
                      BarCase{NavBar, {{Nav1Deviation, -200}, {Course, 10}, {Heading, 350}}, -200, -430},
                      BarCase{GpsBar, {{VorSource, 1}, {CrossTrack, 5000}}, 3000, -90},
                      BarCase{GpsBar, {{VorSource, 1}, {CrossTrack, -5000}}, -3000, -90},
                      BarCase{GpsBar, {{VorSource, 1}, {CrossTrack, -1500}, {Course, 90}}, -1500, 0}));

// ---- Top line --------------------------------------------------------------------------------

struct TextCase {
    size_t element;
    Tokens tokens;
    const char* text;
};

class TextTest : public HsiTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextTest, ReadsTheTokens) {
    const TextCase& c = GetParam();
    show(c.tokens);
    EXPECT_EQ(text(c.element), c.text);
    EXPECT_FALSE(hidden(c.element));
}

INSTANTIATE_TEST_SUITE_P(Top, TextTest,
                         ::testing::Values(TextCase{HeadingText, {{Heading, 5}}, "005"},
                                           TextCase{HeadingText, {{Heading, 359.4}}, "359"},
                                           TextCase{CrsText, {{Course, 42}}, "CRS 042"},
                                           TextCase{DtkText, {{Course, 42}, {VorSource, 1}}, "DTK 042"},
                                           TextCase{AutopilotHeading, {{SelectedHeading, 5}}, "HDG 005"}));

// Distance, speed and time to go: narrowed to single precision, capped, held
// at 0 from below. NAV 1's time is 0 unless distance and speed are both at
// least 1; NAV 2's and the GPS's divide as they are, so a standstill reads as
// the cap and nothing over nothing shows dashes, as does a token that is not
// a number.
INSTANTIATE_TEST_SUITE_P(
    Nav1, TextTest,
    ::testing::Values(TextCase{Nav1DistanceText, {{Nav1Distance, 12.34}, {Nav1Speed, 180}}, "12.3"},
                      TextCase{Nav1SpeedText, {{Nav1Distance, 12.34}, {Nav1Speed, 180}}, "180"},
                      TextCase{Nav1TimeText, {{Nav1Distance, 12.34}, {Nav1Speed, 180}}, "04"},
                      TextCase{Nav1DistanceText, {{Nav1Distance, 150}}, "99.9"},
                      TextCase{Nav1DistanceText, {{Nav1Distance, -3}}, "00.0"},
                      TextCase{Nav1SpeedText, {{Nav1Speed, 1500}}, "999"},
                      TextCase{Nav1TimeText, {{Nav1Distance, 30}, {Nav1Speed, 10}}, "99"},
                      TextCase{Nav1TimeText, {{Nav1Distance, 0.6}, {Nav1Speed, 180}}, "00"},
                      TextCase{Nav1DistanceText, {{Nav1Distance, 0.6}, {Nav1Speed, 180}}, "00.6"},
                      TextCase{Nav1TimeText, {{Nav1Distance, 20}, {Nav1Speed, 0.5}}, "00"},
                      TextCase{Nav1TimeText, {{Nav1Distance, 20}, {Nav1Speed, 0}}, "00"},
                      TextCase{Nav1TimeText, {{Nav1Distance, 1}, {Nav1Speed, 1}}, "60"},
                      TextCase{Nav1TimeText, {{Nav1Distance, inf}, {Nav1Speed, inf}}, "--"},
                      TextCase{Nav1DistanceText, {{Nav1Distance, nan_value}}, "--.-"},
                      TextCase{Nav1SpeedText, {{Nav1Speed, nan_value}}, "---"}));

INSTANTIATE_TEST_SUITE_P(Nav2, TextTest,
                         ::testing::Values(TextCase{Nav2DistanceText, {{Nav2Distance, 20}, {Nav2Speed, 0}}, "20.0"},
                                           TextCase{Nav2SpeedText, {{Nav2Distance, 20}, {Nav2Speed, 0}}, "000"},
                                           TextCase{Nav2TimeText, {{Nav2Distance, 20}, {Nav2Speed, 0}}, "99"},
                                           TextCase{Nav2TimeText, {{Nav2Distance, 0}, {Nav2Speed, 0}}, "--"},
                                           TextCase{Nav2TimeText, {{Nav2Distance, -20}, {Nav2Speed, 0}}, "00"},
                                           TextCase{Nav2TimeText, {{Nav2Distance, 0.5}, {Nav2Speed, 120}}, "00"},
                                           TextCase{Nav2TimeText, {{Nav2Distance, 10}, {Nav2Speed, 120}}, "05"},
                                           TextCase{Nav2DistanceText, {{Nav2Distance, 100}}, "99.9"},
                                           TextCase{Nav2SpeedText, {{Nav2Speed, 240.4}}, "240"}));

INSTANTIATE_TEST_SUITE_P(
    Gps, TextTest,
    ::testing::Values(TextCase{GpsDistanceText, {{VorSource, 1}, {GpsDistance, 5000}}, "002.7"},
                      TextCase{GpsDistanceText, {{VorSource, 1}, {GpsDistance, 3000000}}, "999.9"},
                      TextCase{GpsDistanceText, {{VorSource, 1}, {GpsDistance, -5}}, "000.0"},
                      TextCase{GpsSpeedText, {{VorSource, 1}, {GroundSpeed, 100}}, "194"},
                      TextCase{GpsSpeedText, {{VorSource, 1}, {GroundSpeed, 1000}}, "999"},
                      TextCase{GpsTimeText, {{VorSource, 1}, {GpsDistance, 90000}, {GroundSpeed, 100}}, "015"},
                      TextCase{GpsTimeText, {{VorSource, 1}, {GpsDistance, 5000}, {GroundSpeed, 0}}, "999"},
                      TextCase{GpsTimeText, {{VorSource, 1}, {GpsDistance, 0}, {GroundSpeed, 0}}, "---"},
                      TextCase{GpsTimeText, {{VorSource, 1}, {GpsDistance, 0}, {GroundSpeed, 50}}, "000"},
                      TextCase{GpsTimeText, {{VorSource, 1}, {GpsDistance, nan_value}, {GroundSpeed, 50}}, "---"}));

// Dashes stand in the value column, in their block's colour; labels and
// dashes are their word, a run of spaces that pushes the 0 after it out of
// the box, and the 0.
TEST_F(HsiTest, DashesAndLabelsReadTheirWords) {
    struct Word {
        size_t element;
        const char* word;
        size_t spaces;
    };
    const Word words[] = {{HdgOff, "HDG OFF", 88},
                          {VorLabel, "VOR", 64},
                          {OneLabel, "1", 51},
                          {NmLabel, "NM", 54},
                          {KtLabel, "KT", 48},
                          {MinLabel, "MIN", 44},
                          {AdfLabel, "ADF", 41},
                          {Vor2Label, "VOR", 44},
                          {TwoLabel, "2", 45},
                          {Nav2NmLabel, "NM", 48},
                          {Nav2KtLabel, "KT", 42},
                          {Nav2MinLabel, "MIN", 50},
                          {Nav1DistanceDashes, "--.-", 58},
                          {Nav1SpeedDashes, "---", 49},
                          {Nav1TimeDashes, "--", 50},
                          {Nav2DistanceDashes, "--.-", 53},
                          {Nav2SpeedDashes, "---", 45},
                          {Nav2TimeDashes, "--", 48}};
    show({{Nav1Available, 0}, {Nav2Available, 0}, {HeadingHold, 0}});
    for (const Word& w : words) {
        EXPECT_EQ(text(w.element), w.word + std::string(w.spaces, ' ') + "0") << "element " << w.element;
        EXPECT_FALSE(hidden(w.element)) << "element " << w.element;
    }
    show({{VorSource, 1}});
    EXPECT_EQ(text(GpsLabel), "GPS" + std::string(62, ' ') + "0");
    EXPECT_EQ(text(GpsTrkLabel), "GPS TRK" + std::string(42, ' ') + "0");
    const auto colour = [&](size_t element) {
        return reinterpret_cast<const ELEMENT_STRING*>(hsi.module->elements()[element])->text_color;
    };
    EXPECT_EQ(colour(Nav1TimeDashes), colour(Nav1TimeText));
    EXPECT_EQ(colour(Nav2TimeDashes), colour(Nav2TimeText));
}

// ---- Marker beacons ------------------------------------------------------------------------------

struct BeaconCase {
    double token;
    std::optional<int32_t> bitmap;  // none: nothing drawn
};

class BeaconTest : public HsiTest, public ::testing::WithParamInterface<BeaconCase> {};

TEST_P(BeaconTest, ShowsTheBitmapOfTheBeacon) {
    const auto [token, bitmap] = GetParam();
    show({{MarkerBeacon, token}});
    EXPECT_EQ(state(Beacons).bitmap, bitmap);
    EXPECT_FALSE(hidden(Beacons));
}

INSTANTIATE_TEST_SUITE_P(Hsi, BeaconTest,
                         ::testing::Values(BeaconCase{0, 0x2800}, BeaconCase{1, 0x2801}, BeaconCase{2, 0x2802},
                                           BeaconCase{3, 0x2803}, BeaconCase{4, std::nullopt},
                                           BeaconCase{-1, std::nullopt}));

// ---- Source switch ---------------------------------------------------------------------------------

struct ClickCase {
    int32_t x, y;
    int repeats;
    size_t events;
};

class ClickTest : public HsiTest, public ::testing::WithParamInterface<ClickCase> {};

// One event per press, never on the repeats while held; only inside the box
// (x 189 to 224, y 407 to 440), which lies below the 310 drawn rows.
TEST_P(ClickTest, ThePressSendsTheSwitchEventOnce) {
    const ClickCase& c = GetParam();
    show({});
    host.click(hsi, c.x, c.y, c.repeats);
    const std::vector<host::KeyEvent> events = host.take_events(hsi);
    ASSERT_EQ(events.size(), c.events);
    for (const host::KeyEvent& event : events) {
        EXPECT_EQ(event.id, 0x10347u);
        EXPECT_EQ(event.value, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Hsi, ClickTest,
                         ::testing::Values(ClickCase{200, 420, 0, 1}, ClickCase{189, 407, 0, 1},
                                           ClickCase{224, 440, 0, 1}, ClickCase{200, 420, 5, 1},
                                           ClickCase{225, 420, 0, 0}, ClickCase{200, 441, 0, 0},
                                           ClickCase{188, 420, 0, 0}, ClickCase{200, 150, 0, 0}));

// The road of one event, driven by a script: the click sends 0x10347; the
// simulator answers with token 848 = 1, and at the next update the green
// block reads GPS.
TEST_F(HsiTest, ScriptClickSwitchesToTheGpsBlockAtTheNextUpdate) {
    std::ostringstream out, err;
    host::ScriptRunner script(host, corvane_cli::flight_sources(), out, err);
    for (const auto& [id, value] : receiving) host.set_token(id, value);
    script.execute("frame");
    ASSERT_FALSE(hidden(VorLabel));
    script.execute("click Tq3_HSI 200 420");
    const std::vector<host::KeyEvent> events = host.take_events(hsi);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 0x10347u);
    EXPECT_EQ(events[0].value, 0);

    script.execute("set 848 1");
    EXPECT_TRUE(hidden(GpsLabel)) << "nothing changes before the next update";
    script.execute("frame");
    EXPECT_FALSE(hidden(GpsLabel));
    EXPECT_TRUE(hidden(VorLabel));
    EXPECT_FALSE(hidden(GpsTrkLabel));
    EXPECT_FALSE(hidden(DtkText));
    EXPECT_EQ(err.str(), "");
}

// ---- Pictures ----------------------------------------------------------------------------------------

bool bar_green(Pixel p) { return p.alpha == 255 && p.red < 40 && p.green > 220 && p.blue < 40; }

class PictureTest : public HsiTest {
protected:
    host::FontMap fonts;
    host::Renderer renderer{fonts};

    host::Surface render(const Tokens& tokens) {
        show(tokens);
        return renderer.render_gauge(hsi, {});
    }
};

// The bar sits in the middle of the arrow's gap at no deviation and moves
// across the arrow, 60 px at full scale, to the side where the course lies
// (right of the arrow for a positive deviation, as the attitude indicator's
// pointers); the window keeps it inside its circle.
TEST_F(PictureTest, DeviationBarMovesAcrossTheArrowsGap) {
    struct Case {
        Tokens tokens;
        int x, y;  // a pixel of the bar
    };
    const Case cases[] = {
        {{{Nav1Deviation, 0}}, 286, 166},
        {{{Nav1Deviation, 127}}, 346, 166},
        {{{Nav1Deviation, -127}}, 226, 166},
        {{{Nav1Deviation, 0}, {Course, 90}}, 286, 166},
        {{{Nav1Deviation, 127}, {Course, 90}}, 286, 226},
        {{{Nav1Deviation, 127}, {Course, 180}}, 226, 166},
        {{{VorSource, 1}, {CrossTrack, 3000}}, 346, 166},
    };
    for (const Case& c : cases) {
        auto surface = render(c.tokens);
        EXPECT_TRUE(bar_green(pixel_at(surface.get(), c.x, c.y))) << c.x << "," << c.y;
        host.set_token(Nav1Deviation, 0);
        host.set_token(CrossTrack, 0);
        host.set_token(Course, 0);
        host.set_token(VorSource, 0);
    }
}

// Under the lubber line the card shows the heading: a tick every 5 degrees
// at the rim (a bearing between ticks leaves the card's grey there) and a
// figure every 30 degrees further in. P = 2 draws the card without the
// lubber icon, which would cover the same pixels.
TEST_F(PictureTest, CardShowsTheHeadingUnderTheLubberLine) {
    struct Case {
        double heading;
        bool tick, figure;
    };
    const Case cases[] = {{0, true, true},    {90, true, true},  {-270, true, true}, {300, true, true},
                          {2.5, false, true}, {15, true, false}, {345, true, false}, {-342.5, false, false}};
    const auto bright = [](Pixel p) { return p.alpha == 255 && p.red > 180 && p.green > 180 && p.blue > 180; };
    for (const Case& c : cases) {
        auto surface = render({{Heading, c.heading}, {Power, 2}, {SecondPower, 0}});
        // A tick: a column near x 286 bright over the rim's rows 53 to 58.
        bool tick = false;
        for (int x = 284; x <= 289; ++x) {
            int rows = 0;
            for (int y = 53; y <= 58; ++y) rows += bright(pixel_at(surface.get(), x, y));
            tick = tick || rows >= 5;
        }
        int figure = 0;
        for (int y = 78; y <= 90; ++y)
            for (int x = 282; x <= 290; ++x) figure += bright(pixel_at(surface.get(), x, y));
        EXPECT_EQ(tick, c.tick) << "heading " << c.heading;
        EXPECT_EQ(figure > 8, c.figure) << "heading " << c.heading << ": " << figure << " bright pixels";
    }
}

}  // namespace

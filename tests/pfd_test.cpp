// The primary flight display's airspeed column and attitude indicator, and
// the standby attitude, driven through the real host: the power rules and
// the first draw, tape and marker clamps, the hold-token texts, the
// deviation source logic, sprite, needle and slider values, inputs that are
// not numbers or infinite, the mouse lists, and renders that check the art
// stands where the numbers put it.
//
// Sections: fixture, airspeed, attitude, standby attitude, renders.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/fonts.hpp"
#include "host/panel_host.hpp"
#include "host/render.hpp"
#include "pixels.hpp"

namespace {
using corvane_test::Pixel;
using corvane_test::pixel_at;

const std::string gauges_dir = CORVANE_GAUGES_DIR;
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using Tokens = std::vector<std::pair<int32_t, double>>;
using Elements = std::set<size_t>;

// ---- Fixture -------------------------------------------------------------------------

// Token ids.
enum : int32_t {
    Power = 769,
    Airspeed = 61,
    Mach = 64,
    GroundSpeed = 832,
    SelectedSpeed = 116,
    SpeedHold = 115,
    SelectedMach = 118,
    MachHold = 117,
    MaximumSpeed = 63,
    Pitch = 78,
    Bank = 80,
    DirectorOn = 792,
    DirectorPitch = 793,
    DirectorBank = 794,
    Sideslip = 69,
    DeviationEnable = 773,
    LocalizerReceived = 49,
    GlideslopeReceived = 44,
    GpsNavigation = 848,
    LocalizerDeviation = 40,
    GlideslopeDeviation = 41,
    CrossTrack = 837,
};

// Airspeed element numbers.
enum : size_t {
    Tape = 1,
    ReadoutBox,
    SpeedText,
    MachText,
    MachLabel,
    GroundSpeedText,
    GroundSpeedLabel,
    SelectedSpeedText,
    SelectedMachText,
    OffText,
    BarberPole,
    SpeedMarker,
    AirspeedElements
};

// Attitude element numbers.
enum : size_t {
    SkyGround = 1,
    Ladder,
    Director,
    BankPointer,
    AircraftSymbol,
    SideslipRing,
    LateralScale,
    VerticalScale,
    GlideslopePointer,
    LocalizerPointer,
    CrossTrackPointer,
    AttitudeElements
};

// Standby attitude element numbers.
enum : size_t { StandbyLadder = 1, StandbyPointer, StandbySymbol, StandbyElements };

bool hidden(const host::LoadedModule& module, size_t element) {
    return (module.module->elements()[element]->image_flags & IMAGE_FLAG_HIDDEN) != 0;
}
bool lit(const host::LoadedModule& module, size_t element) {
    return (module.module->elements()[element]->image_flags & IMAGE_FLAG_LIT) != 0;
}

// A host with the three modules loaded, fresh for every test.
class PfdTest : public ::testing::Test {
protected:
    host::PanelHost host{gauges_dir};
    std::vector<host::LoadedModule*> loaded =
        host.load({"Corvane_Airspeed_PFD", "Tq3_Attitude", "Corvane_BckupAttitude"});
    host::LoadedModule& airspeed = *loaded[0];
    host::LoadedModule& attitude = *loaded[1];
    host::LoadedModule& standby = *loaded[2];

    // Sets the tokens (power 1 unless they say otherwise) and runs a frame.
    void show(const Tokens& tokens) {
        host.set_token(Power, 1);
        for (const auto& [id, value] : tokens) host.set_token(id, value);
        host.frame();
    }
    const host::ElementState& state(const host::LoadedModule& module, size_t element) const {
        return module.states[element];
    }
    // The elements from 1 to `count` - 1 that show.
    static Elements shown(const host::LoadedModule& module, size_t count) {
        Elements result;
        for (size_t i = 1; i < count; ++i)
            if (!hidden(module, i)) result.insert(i);
        return result;
    }
};

// ---- Airspeed: power ---------------------------------------------------------------------

struct PowerCase {
    double token;
    bool powered;
};
void PrintTo(const PowerCase& c, std::ostream* out) { *out << "power " << c.token; }

class AirspeedPowerTest : public PfdTest, public ::testing::WithParamInterface<PowerCase> {};

// Powered is the integer part of token 769 equal to 1. With both holds off
// the powered column shows everything but the selected speed, the selected
// Mach and the marker; unpowered, nothing but the readout box, which blanks
// itself through its black state. Every callback sets the lit flag either way.
TEST_P(AirspeedPowerTest, TheColumnShowsOnlyWhileTheIntegerPartIsOne) {
    const auto [token, powered] = GetParam();
    show({{Power, token}, {Airspeed, 150}, {MaximumSpeed, 250 * 128}});
    const Elements expected =
        powered ? Elements{Tape,    ReadoutBox, SpeedText, MachText, MachLabel, GroundSpeedText, GroundSpeedLabel,
                           OffText, BarberPole}
                : Elements{ReadoutBox};
    EXPECT_EQ(shown(airspeed, AirspeedElements), expected);
    EXPECT_EQ(state(airspeed, ReadoutBox).bitmap, powered ? 0x1200 : 0x1201);
    for (size_t i = 1; i < AirspeedElements; ++i) EXPECT_TRUE(lit(airspeed, i)) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(Pfd, AirspeedPowerTest,
                         ::testing::Values(PowerCase{1, true}, PowerCase{1.7, true}, PowerCase{1.999, true},
                                           PowerCase{0.99, false}, PowerCase{0, false}, PowerCase{2, false},
                                           PowerCase{-1, false}, PowerCase{-0.5, false}, PowerCase{nan_value, false},
                                           PowerCase{inf, false}, PowerCase{-inf, false}));

// Before any update, and at the first draw, the flag is 0: the column is
// dark until the next update derives it again.
TEST_F(PfdTest, AirspeedIsDarkBeforeTheFirstUpdateAndAfterTheFirstDraw) {
    host.set_token(Power, 1);
    host.update(airspeed);
    EXPECT_EQ(shown(airspeed, AirspeedElements), Elements{ReadoutBox});

    host.service(airspeed, PANEL_SERVICE_PRE_UPDATE);
    host.service(airspeed, PANEL_SERVICE_PRE_DRAW);
    host.update(airspeed);
    EXPECT_EQ(shown(airspeed, AirspeedElements), Elements{ReadoutBox});
    EXPECT_EQ(state(airspeed, ReadoutBox).bitmap, 0x1201);

    host.frame();
    EXPECT_FALSE(hidden(airspeed, SpeedText));
    EXPECT_EQ(state(airspeed, ReadoutBox).bitmap, 0x1200);
}

// ---- Airspeed: readouts and labels -----------------------------------------------------------

struct TextCase {
    Tokens tokens;
    size_t element;
    const char* text;
};
void PrintTo(const TextCase& c, std::ostream* out) { *out << "element " << c.element << " '" << c.text << "'"; }

class AirspeedTextTest : public PfdTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(AirspeedTextTest, WritesTheFormattedValue) {
    const TextCase& c = GetParam();
    show(c.tokens);
    EXPECT_EQ(airspeed.text(c.element), c.text);
    EXPECT_FALSE(hidden(airspeed, c.element));
}

// The airspeed is never clamped; Mach (x 20480) and ground speed (m/s) are
// converted and raised to 0 when negative.
INSTANTIATE_TEST_SUITE_P(
    Readouts, AirspeedTextTest,
    ::testing::Values(TextCase{{{Airspeed, 212.4}}, SpeedText, "212"}, TextCase{{{Airspeed, 0}}, SpeedText, "000"},
                      TextCase{{{Airspeed, -5}}, SpeedText, "-05"}, TextCase{{{Airspeed, 1100}}, SpeedText, "1100"},
                      TextCase{{{Airspeed, inf}}, SpeedText, "inf"}, TextCase{{{Mach, 10240}}, MachText, "0.50"},
                      TextCase{{{Mach, 6144}}, MachText, "0.30"}, TextCase{{{Mach, -100}}, MachText, "0.00"},
                      TextCase{{{Mach, 20480}}, MachText, "1.00"},
                      TextCase{{{GroundSpeed, 100}}, GroundSpeedText, "194"},
                      TextCase{{{GroundSpeed, -3}}, GroundSpeedText, "000"},
                      TextCase{{{GroundSpeed, -inf}}, GroundSpeedText, "000"},
                      TextCase{{{SpeedHold, 1}, {SelectedSpeed, 220}}, SelectedSpeedText, "220"},
                      TextCase{{{SpeedHold, 1}, {SelectedSpeed, 85.6}}, SelectedSpeedText, "086"},
                      TextCase{{{MachHold, 1}, {SelectedMach, 0.42}}, SelectedMachText, "0.42"}));

// The labels are the word, a run of spaces and the never-set value 0.
INSTANTIATE_TEST_SUITE_P(Labels, AirspeedTextTest,
                         ::testing::Values(TextCase{{}, MachLabel, "M                  0"},
                                           TextCase{{}, GroundSpeedLabel, "GS                   0"},
                                           TextCase{{}, OffText, "OFF            0"}));

// ---- Airspeed: the hold tokens --------------------------------------------------------------

struct HoldCase {
    double speed_hold, mach_hold;
    Elements top;  // of the selected speed, selected Mach, "OFF" and the marker
};
void PrintTo(const HoldCase& c, std::ostream* out) { *out << "holds " << c.speed_hold << " " << c.mach_hold; }

class HoldTest : public PfdTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldTest, TheHoldsChooseTheTopTextsAndTheMarker) {
    const HoldCase& c = GetParam();
    show({{SpeedHold, c.speed_hold}, {MachHold, c.mach_hold}});
    Elements top;
    for (size_t i : {SelectedSpeedText, SelectedMachText, OffText, SpeedMarker})
        if (!hidden(airspeed, i)) top.insert(i);
    EXPECT_EQ(top, c.top);
}

// Exact comparisons: a hold token of 0.5 or 2 is neither engaged nor off.
INSTANTIATE_TEST_SUITE_P(Pfd, HoldTest,
                         ::testing::Values(HoldCase{1, 0, {SelectedSpeedText, SpeedMarker}},
                                           HoldCase{0, 1, {SelectedMachText}}, HoldCase{0, 0, {OffText}},
                                           HoldCase{1, 1, {SelectedSpeedText, SelectedMachText, SpeedMarker}},
                                           HoldCase{0.5, 0, {}}, HoldCase{2, 0, {}}, HoldCase{0, 0.5, {}},
                                           HoldCase{0, 2, {}}, HoldCase{nan_value, 0, {}},
                                           HoldCase{2, 1, {SelectedMachText}}));

TEST_F(PfdTest, HoldsShowNothingWithoutPower) {
    show({{Power, 2}, {SpeedHold, 1}, {MachHold, 1}});
    for (size_t i : {SelectedSpeedText, SelectedMachText, OffText, SpeedMarker}) EXPECT_TRUE(hidden(airspeed, i));
}

// ---- Airspeed: tape, barber pole and marker ------------------------------------------------------

struct TapeCase {
    double airspeed;
    double value;
};
void PrintTo(const TapeCase& c, std::ostream* out) { *out << "airspeed " << c.airspeed; }

class TapeTest : public PfdTest, public ::testing::WithParamInterface<TapeCase> {};

// The tape's value is the airspeed held to 0 ... 1060; inside its range
// 1012 to -8 it moves 2602 / 1020 px per knot.
TEST_P(TapeTest, TheTapeHoldsTheAirspeedWithinItsScale) {
    const auto [speed, value] = GetParam();
    show({{Airspeed, speed}});
    EXPECT_EQ(state(airspeed, Tape).y, value);
    EXPECT_EQ(state(airspeed, Tape).x, 0);
    EXPECT_NEAR(state(airspeed, Tape).offset_y, std::clamp(1012 - value, 0.0, 1020.0) * 2602 / 1020, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Pfd, TapeTest,
                         ::testing::Values(TapeCase{212, 212}, TapeCase{0, 0}, TapeCase{-5, 0}, TapeCase{1000, 1000},
                                           TapeCase{1100, 1060}, TapeCase{inf, 1060}, TapeCase{-inf, 0}));

struct TravelCase {
    double airspeed, maximum, selected;
    double pole, marker;
};
void PrintTo(const TravelCase& c, std::ostream* out) {
    *out << "airspeed " << c.airspeed << " maximum " << c.maximum << " selected " << c.selected;
}

class TravelTest : public PfdTest, public ::testing::WithParamInterface<TravelCase> {};

// Both travel 92 units, 238 px; 46 stands at the pointer.
TEST_P(TravelTest, PoleAndMarkerFollowTheSpeedDifferences) {
    const TravelCase& c = GetParam();
    show({{Airspeed, c.airspeed}, {MaximumSpeed, c.maximum * 128}, {SelectedSpeed, c.selected}, {SpeedHold, 1}});
    EXPECT_EQ(state(airspeed, BarberPole).y, c.pole);
    EXPECT_EQ(state(airspeed, SpeedMarker).y, c.marker);
    EXPECT_NEAR(state(airspeed, BarberPole).offset_y, (92 - c.pole) * 238 / 92, 1e-9);
    EXPECT_NEAR(state(airspeed, SpeedMarker).offset_y, (92 - c.marker) * 238 / 92, 1e-9);
    EXPECT_FALSE(hidden(airspeed, BarberPole));
    EXPECT_FALSE(hidden(airspeed, SpeedMarker));
}

INSTANTIATE_TEST_SUITE_P(Pfd, TravelTest,
                         ::testing::Values(TravelCase{250, 250, 250, 46, 46}, TravelCase{262, 250, 240, 58, 68},
                                           TravelCase{200, 250, 220, 0, 26}, TravelCase{204, 250, 250, 0, 0},
                                           TravelCase{296, 250, 250, 92, 92}, TravelCase{400, 250, 100, 92, 92},
                                           TravelCase{100, 250, 400, 0, 0}, TravelCase{inf, 250, 250, 92, 92},
                                           TravelCase{-inf, 250, 250, 0, 0}));

// ---- Attitude: power ------------------------------------------------------------------------

struct AttitudePowerCase {
    double token;
    bool on;    // integer part not 0
    bool ring;  // integer part exactly 1
};
void PrintTo(const AttitudePowerCase& c, std::ostream* out) { *out << "power " << c.token; }

class AttitudePowerTest : public PfdTest, public ::testing::WithParamInterface<AttitudePowerCase> {};

// With the flight director, an ILS and the deviations all on: the sprites,
// the pointer, the glideslope and localizer pointers show while the power
// flag is not 0, the icons switch to their blank state without it, the ring
// needs the flag to be 1. The cross-track pointer stays hidden (no GPS).
TEST_P(AttitudePowerTest, EverythingShowsWhilePowerIsNotZeroButTheRingNeedsOne) {
    const auto [token, on, ring] = GetParam();
    show({{Power, token},
          {DirectorOn, 1},
          {DeviationEnable, 1},
          {LocalizerReceived, 1},
          {GlideslopeReceived, 1},
          {GpsNavigation, 0}});
    Elements expected{AircraftSymbol, LateralScale, VerticalScale};  // icons never hide
    if (on) expected.insert({SkyGround, Ladder, Director, BankPointer, GlideslopePointer, LocalizerPointer});
    if (ring) expected.insert(SideslipRing);
    EXPECT_EQ(shown(attitude, AttitudeElements), expected);
    const int32_t icon_state = on ? 0 : 1;
    EXPECT_EQ(state(attitude, AircraftSymbol).state, icon_state);
    EXPECT_EQ(state(attitude, AircraftSymbol).bitmap, on ? std::optional<int32_t>(0x1700) : std::nullopt);
    EXPECT_EQ(state(attitude, LateralScale).bitmap, 0x1500 + icon_state);
    EXPECT_EQ(state(attitude, VerticalScale).bitmap, 0x2300 + icon_state);
    for (size_t i = 1; i < AttitudeElements; ++i) EXPECT_TRUE(lit(attitude, i)) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(Pfd, AttitudePowerTest,
                         ::testing::Values(AttitudePowerCase{1, true, true}, AttitudePowerCase{1.7, true, true},
                                           AttitudePowerCase{0.9, false, false}, AttitudePowerCase{0, false, false},
                                           AttitudePowerCase{2, true, false}, AttitudePowerCase{-1, true, false},
                                           AttitudePowerCase{-0.9, false, false},
                                           AttitudePowerCase{nan_value, false, false},
                                           AttitudePowerCase{inf, true, false}, AttitudePowerCase{-inf, true, false}));

// The first draw clears the power flag and the lateral scale flag until the
// next update.
TEST_F(PfdTest, AttitudeIsDarkAfterTheFirstDrawUntilTheNextUpdate) {
    host.set_token(Power, 1);
    host.set_token(DeviationEnable, 1);
    host.set_token(LocalizerReceived, 1);
    host.service(attitude, PANEL_SERVICE_PRE_UPDATE);
    host.service(attitude, PANEL_SERVICE_PRE_DRAW);
    host.update(attitude);
    EXPECT_EQ(shown(attitude, AttitudeElements), (Elements{AircraftSymbol, LateralScale, VerticalScale}));
    EXPECT_EQ(state(attitude, LateralScale).state, 1);

    host.frame();
    EXPECT_FALSE(hidden(attitude, SkyGround));
    EXPECT_EQ(state(attitude, LateralScale).state, 0);
}

// ---- Attitude: deviation sources ---------------------------------------------------------------

struct DeviationCase {
    double enable, localizer, glideslope, gps;
    bool lateral_scale, vertical_scale, glideslope_pointer, localizer_pointer, cross_track_pointer;
};
void PrintTo(const DeviationCase& c, std::ostream* out) {
    *out << "773=" << c.enable << " 49=" << c.localizer << " 44=" << c.glideslope << " 848=" << c.gps;
}

class DeviationTest : public PfdTest, public ::testing::WithParamInterface<DeviationCase> {};

TEST_P(DeviationTest, TheNavigationSourceChoosesScalesAndPointers) {
    const DeviationCase& c = GetParam();
    show({{DeviationEnable, c.enable},
          {LocalizerReceived, c.localizer},
          {GlideslopeReceived, c.glideslope},
          {GpsNavigation, c.gps}});
    EXPECT_EQ(state(attitude, LateralScale).state, c.lateral_scale ? 0 : 1);
    EXPECT_EQ(state(attitude, VerticalScale).state, c.vertical_scale ? 0 : 1);
    EXPECT_EQ(!hidden(attitude, GlideslopePointer), c.glideslope_pointer);
    EXPECT_EQ(!hidden(attitude, LocalizerPointer), c.localizer_pointer);
    EXPECT_EQ(!hidden(attitude, CrossTrackPointer), c.cross_track_pointer);
}

INSTANTIATE_TEST_SUITE_P(Pfd, DeviationTest,
                         ::testing::Values(
                             // An ILS: both scales, both pointers.
                             DeviationCase{1, 1, 1, 0, true, true, true, true, false},
                             // Deviations disabled: nothing.
                             DeviationCase{0, 1, 1, 0, false, false, false, false, false},
                             DeviationCase{0, 1, 1, 1, false, false, false, false, false},
                             // GPS: the lateral scale and the cross-track pointer, whatever is received.
                             DeviationCase{1, 0, 0, 1, true, false, false, false, true},
                             DeviationCase{1, 1, 1, 1, true, false, false, false, true},
                             // Nothing received, no GPS.
                             DeviationCase{1, 0, 0, 0, false, false, false, false, false},
                             // Glideslope without localizer: its pointer, not its scale.
                             DeviationCase{1, 0, 1, 0, false, false, true, false, false},
                             // A localizer flag below 0: the pointer without the scale.
                             DeviationCase{1, -1, 0, 0, false, false, false, true, false},
                             DeviationCase{1, 0.5, 0, 0, true, false, false, true, false},
                             // A source token other than 0 or 1: localizer and cross-track together.
                             DeviationCase{1, 1, 0, 2, true, false, false, true, true},
                             DeviationCase{1, 0, 0, 2, false, false, false, false, true},
                             DeviationCase{1, 1, 1, 0.5, true, true, true, true, true},
                             DeviationCase{0.25, 1, 1, 0, true, true, true, true, false}));

// ---- Attitude: sprites, bank pointer and sliders -------------------------------------------------

TEST_F(PfdTest, SpritesMoveWithPitchAndTurnWithTheFullBank) {
    show({{Pitch, 12.5}, {Bank, 75}, {DirectorOn, 1}, {DirectorPitch, 3}, {DirectorBank, -5}});
    for (size_t sprite : {SkyGround, Ladder}) {
        EXPECT_EQ(state(attitude, sprite).x, 0);
        EXPECT_EQ(state(attitude, sprite).y, 12.5);
        EXPECT_EQ(state(attitude, sprite).rotation, 75);
    }
    EXPECT_EQ(state(attitude, Director).y, 3);
    EXPECT_EQ(state(attitude, Director).rotation, -5);
    EXPECT_FALSE(hidden(attitude, Director));
    EXPECT_EQ(state(attitude, BankPointer).value, 60);

    show({{DirectorOn, 0}});
    EXPECT_TRUE(hidden(attitude, Director));
    show({{Power, 0}, {DirectorOn, 1}});
    EXPECT_TRUE(hidden(attitude, Director));
}

struct BankCase {
    double bank;
    double value;
    double angle;  // clockwise from straight up
};
void PrintTo(const BankCase& c, std::ostream* out) { *out << "bank " << c.bank; }

class BankPointerTest : public PfdTest, public ::testing::WithParamInterface<BankCase> {};

// The pointer stops on the 60-degree marks, (284,91) and (66,91) seen from
// its turning point (174,156).
TEST_P(BankPointerTest, ThePointerIsHeldToSixtyDegreesEitherSide) {
    const auto [bank, value, angle] = GetParam();
    show({{Bank, bank}});
    for (const host::LoadedModule* module : {&attitude, &standby}) {
        const size_t pointer = module == &attitude ? size_t{BankPointer} : size_t{StandbyPointer};
        EXPECT_EQ(module->states[pointer].value, value) << module->name();
        EXPECT_NEAR(module->states[pointer].angle, angle, 0.01) << module->name();
        EXPECT_FALSE(hidden(*module, pointer));
    }
}

INSTANTIATE_TEST_SUITE_P(Pfd, BankPointerTest,
                         ::testing::Values(BankCase{0, 0, 0}, BankCase{60, 60, 59.42}, BankCase{-60, -60, 301.04},
                                           BankCase{75, 60, 59.42}, BankCase{-90, -60, 301.04},
                                           BankCase{inf, 60, 59.42}, BankCase{-inf, -60, 301.04},
                                           BankCase{30, 30, 29.71}));

struct SliderCase {
    int32_t token;
    double value;
    size_t element;
    double x, offset_x, offset_y;
};
void PrintTo(const SliderCase& c, std::ostream* out) { *out << "token " << c.token << " = " << c.value; }

class SliderTest : public PfdTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(SliderTest, PointersMoveByTheirScales) {
    const SliderCase& c = GetParam();
    show({{DeviationEnable, 1},
          {LocalizerReceived, 1},
          {GlideslopeReceived, 1},
          {GpsNavigation, c.token == CrossTrack ? 1 : 0},
          {c.token, c.value}});
    EXPECT_FALSE(hidden(attitude, c.element));
    const host::ElementState& s = state(attitude, c.element);
    EXPECT_EQ(c.element == GlideslopePointer ? s.y : s.x, c.x);
    EXPECT_NEAR(s.offset_x, c.offset_x, 1e-9);
    EXPECT_NEAR(s.offset_y, c.offset_y, 1e-9);
}

// Full scales: the ring 52 px, the localizer 64.5 px, the glideslope 67.7
// px; the cross-track pointer is held at 3000, 64.5 px.
INSTANTIATE_TEST_SUITE_P(Pfd, SliderTest,
                         ::testing::Values(SliderCase{Sideslip, 127, SideslipRing, 127, 52, 0},
                                           SliderCase{Sideslip, -63.5, SideslipRing, -63.5, -26, 0},
                                           SliderCase{LocalizerDeviation, 127, LocalizerPointer, 127, 64.5, 0},
                                           SliderCase{LocalizerDeviation, -127, LocalizerPointer, -127, -64.5, 0},
                                           SliderCase{GlideslopeDeviation, 127, GlideslopePointer, 127, 0,
                                                      67.733333333333291},
                                           SliderCase{CrossTrack, 1000, CrossTrackPointer, 1000, 21.5, 0},
                                           SliderCase{CrossTrack, 5000, CrossTrackPointer, 3000, 64.5, 0},
                                           SliderCase{CrossTrack, -1e12, CrossTrackPointer, -3000, -64.5, 0},
                                           SliderCase{CrossTrack, inf, CrossTrackPointer, 3000, 64.5, 0},
                                           SliderCase{CrossTrack, -inf, CrossTrackPointer, -3000, -64.5, 0}));

// ---- Tokens and mouse lists -----------------------------------------------------------------------

TEST_F(PfdTest, TokensAreRefreshedInTableOrder) {
    EXPECT_EQ(host.tokens_looked_up(airspeed, PANEL_SERVICE_PRE_UPDATE),
              (std::vector<int32_t>{61, 769, 64, 832, 116, 115, 118, 117, 63}));
    EXPECT_EQ(host.tokens_looked_up(attitude, PANEL_SERVICE_PRE_UPDATE),
              (std::vector<int32_t>{769, 78, 80, 792, 793, 794, 69, 773, 49, 44, 848, 40, 41, 837}));
    EXPECT_EQ(host.tokens_looked_up(standby, PANEL_SERVICE_PRE_UPDATE), (std::vector<int32_t>{769, 78, 80}));
}

struct MouseCase {
    const char* module;
    const char* tooltip;  // null: none
    int width, height;
};
void PrintTo(const MouseCase& c, std::ostream* out) { *out << c.module; }

class MouseListTest : public PfdTest, public ::testing::WithParamInterface<MouseCase> {};

// No hot spots: parent, the tooltip where there is one, end of parent, end
// of list.
TEST_P(MouseListTest, ParentTooltipAndNoHotSpots) {
    const MouseCase& c = GetParam();
    const host::Module& module = *host.get(c.module).module;
    std::vector<int32_t> kinds;
    for (const MOUSERECT* entry : module.mouse()) kinds.push_back(entry->rect_type);
    if (c.tooltip) {
        EXPECT_STREQ(module.tooltip(), c.tooltip);
        EXPECT_EQ(kinds,
                  (std::vector<int32_t>{MOUSE_RECT_PARENT, MOUSE_RECT_TOOLTIP, MOUSE_RECT_END_PARENT, MOUSE_RECT_EOL}));
    } else {
        EXPECT_EQ(module.tooltip(), nullptr);
        EXPECT_EQ(kinds, (std::vector<int32_t>{MOUSE_RECT_PARENT, MOUSE_RECT_END_PARENT, MOUSE_RECT_EOL}));
    }
    EXPECT_EQ(module.width(), c.width);
    EXPECT_EQ(module.height(), c.height);
}

INSTANTIATE_TEST_SUITE_P(Pfd, MouseListTest,
                         ::testing::Values(MouseCase{"Corvane_Airspeed_PFD", "Airspeed", 101, 330},
                                           MouseCase{"Tq3_Attitude", nullptr, 350, 315},
                                           MouseCase{"Corvane_BckupAttitude", "Backup Attitiude", 350, 315}));

// ---- Windows ---------------------------------------------------------------------------------------
// The window bitmaps show their picture exactly where they are (1,1,1): the
// edges of each area, pixel by pixel.

struct WindowCase {
    const char* module;
    int32_t bitmap;
    int x, y;
    bool shows;
};
void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.module << " " << std::hex << c.bitmap << std::dec << " (" << c.x << "," << c.y << ")";
}

class WindowTest : public PfdTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowTest, TheWindowShowsItsPictureExactlyInItsArea) {
    const WindowCase& c = GetParam();
    const host::Bitmap* window = host.get(c.module).module->resources().find(c.bitmap);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->at(c.x, c.y) == 0x010101, c.shows);
}

constexpr const char* asi = "Corvane_Airspeed_PFD";
constexpr const char* adi = "Tq3_Attitude";
constexpr const char* standby_adi = "Corvane_BckupAttitude";

INSTANTIATE_TEST_SUITE_P(Airspeed, WindowTest,
                         ::testing::Values(
                             // The tape: rows 37 to 272; the notch rows 134 to 176 at the left
                             // edge, 153 to 157 at x = 60.
                             WindowCase{asi, 0x1401, 30, 36, false}, WindowCase{asi, 0x1401, 30, 37, true},
                             WindowCase{asi, 0x1401, 30, 272, true}, WindowCase{asi, 0x1401, 30, 273, false},
                             WindowCase{asi, 0x1401, 0, 133, true}, WindowCase{asi, 0x1401, 0, 134, false},
                             WindowCase{asi, 0x1401, 0, 176, false}, WindowCase{asi, 0x1401, 0, 177, true},
                             WindowCase{asi, 0x1401, 60, 152, true}, WindowCase{asi, 0x1401, 60, 153, false},
                             WindowCase{asi, 0x1401, 60, 157, false}, WindowCase{asi, 0x1401, 60, 158, true},
                             WindowCase{asi, 0x1401, 65, 150, true},
                             // Closed towards the right edge: no slit through the tape's bands.
                             WindowCase{asi, 0x1401, 62, 155, false}, WindowCase{asi, 0x1401, 63, 155, true},
                             WindowCase{asi, 0x1401, 65, 155, true},
                             // Barber pole and marker: all but the notch, rows 104 to 132 at x =
                             // 0, 113 to 123 at x = 10, closed from x = 20.
                             WindowCase{asi, 0x1601, 0, 0, true}, WindowCase{asi, 0x1601, 20, 235, true},
                             WindowCase{asi, 0x1601, 0, 103, true}, WindowCase{asi, 0x1601, 0, 104, false},
                             WindowCase{asi, 0x1601, 0, 132, false}, WindowCase{asi, 0x1601, 0, 133, true},
                             WindowCase{asi, 0x1801, 10, 112, true}, WindowCase{asi, 0x1801, 10, 113, false},
                             WindowCase{asi, 0x1801, 10, 123, false}, WindowCase{asi, 0x1801, 10, 124, true},
                             WindowCase{asi, 0x1801, 20, 118, true}));

INSTANTIATE_TEST_SUITE_P(
    Attitude, WindowTest,
    ::testing::Values(
        // Sky/ground: x 3 to 347, y 3 to 306.
        WindowCase{adi, 0x1801, 2, 155, false}, WindowCase{adi, 0x1801, 3, 155, true},
        WindowCase{adi, 0x1801, 347, 155, true}, WindowCase{adi, 0x1801, 348, 155, false},
        WindowCase{adi, 0x1801, 175, 2, false}, WindowCase{adi, 0x1801, 175, 3, true},
        WindowCase{adi, 0x1801, 175, 306, true}, WindowCase{adi, 0x1801, 175, 307, false},
        // The ladder's arch: x 66 to 283, y 28 to 280, round at the top only.
        WindowCase{adi, 0x1601, 65, 155, false}, WindowCase{adi, 0x1601, 66, 155, true},
        WindowCase{adi, 0x1601, 283, 155, true}, WindowCase{adi, 0x1601, 284, 155, false},
        WindowCase{adi, 0x1601, 175, 27, false}, WindowCase{adi, 0x1601, 175, 28, true},
        WindowCase{adi, 0x1601, 175, 280, true}, WindowCase{adi, 0x1601, 175, 281, false},
        WindowCase{adi, 0x1601, 66, 280, true}, WindowCase{adi, 0x1601, 66, 60, false},
        // The command symbol: x 47 to 302, y 16 to 293.
        WindowCase{adi, 0x1201, 46, 16, false}, WindowCase{adi, 0x1201, 47, 16, true},
        WindowCase{adi, 0x1201, 302, 293, true}, WindowCase{adi, 0x1201, 303, 293, false},
        WindowCase{adi, 0x1201, 302, 294, false},
        // The standby's window is round at the bottom as well.
        WindowCase{standby_adi, 0x2701, 66, 155, true}, WindowCase{standby_adi, 0x2701, 65, 155, false},
        WindowCase{standby_adi, 0x2701, 175, 28, true}, WindowCase{standby_adi, 0x2701, 175, 280, true},
        WindowCase{standby_adi, 0x2701, 175, 281, false}, WindowCase{standby_adi, 0x2701, 66, 280, false},
        WindowCase{standby_adi, 0x2701, 66, 60, false}));

// The ladder's windows of both attitude instruments hold nothing but the
// window colour, the white bank scale and black (transparent): no face of
// their own, so the two differ in shape only.
TEST_F(PfdTest, TheLadderWindowsHoldOnlyWindowWhiteAndBlack) {
    for (auto [module, id] : {std::pair{adi, 0x1601}, {standby_adi, 0x2701}}) {
        const host::Bitmap* window = host.get(module).module->resources().find(id);
        ASSERT_NE(window, nullptr) << module;
        std::set<uint32_t> colours(window->pixels.begin(), window->pixels.end());
        EXPECT_EQ(colours, (std::set<uint32_t>{0x000000, 0x010101, 0xFFFFFF})) << module;
    }
}

// The bitmaps the ranges and scales are tuned to, at their sizes.
struct BitmapCase {
    const char* module;
    int32_t bitmap;
    int width, height;
};
void PrintTo(const BitmapCase& c, std::ostream* out) { *out << c.module << " " << std::hex << c.bitmap; }

class BitmapSizeTest : public PfdTest, public ::testing::WithParamInterface<BitmapCase> {};

TEST_P(BitmapSizeTest, EachBitmapHasItsSize) {
    const BitmapCase& c = GetParam();
    const host::Bitmap* bitmap = host.get(c.module).module->resources().find(c.bitmap);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, c.width);
    EXPECT_EQ(bitmap->height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Pfd, BitmapSizeTest,
    ::testing::Values(
        BitmapCase{asi, 0x100, 101, 330}, BitmapCase{asi, 0x1400, 66, 2912}, BitmapCase{asi, 0x1401, 66, 310},
        BitmapCase{asi, 0x1200, 97, 310}, BitmapCase{asi, 0x1201, 3, 4}, BitmapCase{asi, 0x1600, 21, 474},
        BitmapCase{asi, 0x1601, 21, 236}, BitmapCase{asi, 0x1800, 21, 474}, BitmapCase{asi, 0x1801, 21, 236},
        BitmapCase{adi, 0x100, 350, 315}, BitmapCase{adi, 0x1800, 499, 1497}, BitmapCase{adi, 0x1801, 350, 310},
        BitmapCase{adi, 0x1600, 499, 1497}, BitmapCase{adi, 0x1601, 350, 310}, BitmapCase{adi, 0x1200, 186, 345},
        BitmapCase{adi, 0x1201, 350, 310}, BitmapCase{adi, 0x2000, 127, 24}, BitmapCase{adi, 0x1700, 266, 183},
        BitmapCase{adi, 0x1400, 28, 28}, BitmapCase{adi, 0x1500, 152, 26}, BitmapCase{adi, 0x1501, 3, 3},
        BitmapCase{adi, 0x2300, 26, 152}, BitmapCase{adi, 0x2301, 3, 3}, BitmapCase{adi, 0x2400, 26, 21},
        BitmapCase{adi, 0x2500, 21, 26}, BitmapCase{adi, 0x2600, 21, 26}, BitmapCase{standby_adi, 0x100, 350, 315},
        BitmapCase{standby_adi, 0x2700, 499, 1497}, BitmapCase{standby_adi, 0x2701, 350, 310},
        BitmapCase{standby_adi, 0x2000, 127, 24}, BitmapCase{standby_adi, 0x1700, 266, 44}));

TEST_F(PfdTest, TheAircraftSymbolHasNoBitmapForItsBlankState) {
    for (const host::LoadedModule* module : {&attitude, &standby})
        EXPECT_FALSE(module->module->resources().has(0x1701)) << module->name();
}

// ---- Standby attitude --------------------------------------------------------------------------------

class StandbyPowerTest : public PfdTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(StandbyPowerTest, EverythingShowsWhilePowerIsNotZero) {
    const auto [token, on] = GetParam();
    show({{Power, token}, {Pitch, 5}, {Bank, 10}});
    const Elements expected = on ? Elements{StandbyLadder, StandbyPointer, StandbySymbol} : Elements{StandbySymbol};
    EXPECT_EQ(shown(standby, StandbyElements), expected);
    EXPECT_EQ(state(standby, StandbySymbol).bitmap, on ? std::optional<int32_t>(0x1700) : std::nullopt);
    for (size_t i = 1; i < StandbyElements; ++i) EXPECT_TRUE(lit(standby, i));
}

INSTANTIATE_TEST_SUITE_P(Pfd, StandbyPowerTest,
                         ::testing::Values(PowerCase{1, true}, PowerCase{2, true}, PowerCase{1.7, true},
                                           PowerCase{0.9, false}, PowerCase{0, false}, PowerCase{nan_value, false}));

TEST_F(PfdTest, StandbyLadderTurnsByTheFullBank) {
    show({{Pitch, -30}, {Bank, -80}});
    EXPECT_EQ(state(standby, StandbyLadder).y, -30);
    EXPECT_EQ(state(standby, StandbyLadder).rotation, -80);
    EXPECT_EQ(state(standby, StandbyPointer).value, -60);

    // The first draw is past: a later draw clears nothing.
    host.service(standby, PANEL_SERVICE_PRE_UPDATE);
    host.service(standby, PANEL_SERVICE_PRE_DRAW);
    host.update(standby);
    EXPECT_FALSE(hidden(standby, StandbyLadder));
}

// ---- Renders --------------------------------------------------------------------------------------
// The art and the numbers together: where the tape's ticks, the horizon and
// the ladder's lines stand on the rendered gauge.

bool is_sky(Pixel p) { return p.alpha == 255 && p.blue > 150 && p.blue > p.red + 60; }
bool is_ground(Pixel p) { return p.alpha == 255 && p.red > p.blue + 40 && p.red > 60; }
// White, or a white line between two pixel rows.
bool is_light(Pixel p) { return p.alpha == 255 && p.red > 150 && p.green > 150 && p.blue > 150; }

class PfdRenderTest : public PfdTest {
protected:
    host::FontMap fonts;
    host::Renderer renderer{fonts};

    host::Surface render(const host::LoadedModule& module) { return renderer.render_gauge(module, {}); }
};

// At 200 knots the 220 tick stands 51 px (20 x 2.55) above the pointer's
// row 155 and the 180 tick as far below it, on the tape's blue.
TEST_F(PfdRenderTest, TheTapeTicksStandTwoPointFiveFivePixelsPerKnotFromThePointer) {
    show({{Airspeed, 200}});
    host::Surface surface = render(airspeed);
    const int tick_x = 34 + 55;
    EXPECT_TRUE(is_light(pixel_at(surface.get(), tick_x, 103)));
    EXPECT_TRUE(is_light(pixel_at(surface.get(), tick_x, 205)));
    EXPECT_TRUE(is_light(pixel_at(surface.get(), tick_x, 77)));  // the 230 tick
    for (int row : {92, 115, 192, 218}) {
        Pixel p = pixel_at(surface.get(), tick_x, row);
        EXPECT_TRUE(p.alpha == 255 && p.blue > 80 && p.blue > p.red + 40) << "row " << row;
    }
    // Unpowered, nothing is drawn at all.
    show({{Power, 0}});
    host::Surface dark = render(airspeed);
    for (int y = 0; y < 330; y += 5)
        for (int x = 0; x < 101; x += 5) ASSERT_EQ(pixel_at(dark.get(), x, y).alpha, 0) << x << "," << y;
}

struct HorizonCase {
    double pitch, bank;
    int x, sky_row, ground_row;  // a column beside the ladder, a row above and below the horizon
};
void PrintTo(const HorizonCase& c, std::ostream* out) {
    *out << "pitch " << c.pitch << " bank " << c.bank << " column " << c.x;
}

class HorizonTest : public PfdRenderTest, public ::testing::WithParamInterface<HorizonCase> {};

// 5.2 px per degree of pitch, nose up moves the horizon down; a positive
// bank turns it clockwise (its right side down), as the bank pointer moves
// right. The sky/ground fills its window at any bank.
TEST_P(HorizonTest, TheHorizonStandsWherePitchAndBankPutIt) {
    const HorizonCase& c = GetParam();
    show({{Pitch, c.pitch}, {Bank, c.bank}});
    host::Surface surface = render(attitude);
    EXPECT_TRUE(is_sky(pixel_at(surface.get(), c.x, c.sky_row)));
    EXPECT_TRUE(is_ground(pixel_at(surface.get(), c.x, c.ground_row)));
    for (auto [x, y] : {std::pair{10, 10}, {339, 10}, {10, 299}, {339, 299}, {175, 6}, {175, 302}}) {
        Pixel p = pixel_at(surface.get(), x, y);
        EXPECT_TRUE(is_sky(p) || is_ground(p)) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Pfd, HorizonTest,
                         ::testing::Values(HorizonCase{0, 0, 320, 145, 166}, HorizonCase{10, 0, 320, 197, 218},
                                           HorizonCase{-10, 0, 320, 93, 114}, HorizonCase{0, 30, 320, 225, 252},
                                           HorizonCase{0, 30, 30, 58, 84}, HorizonCase{0, -30, 30, 225, 252},
                                           HorizonCase{0, 180, 320, 166, 145}));

// Beyond the horizon's reach the labelled lines stay: at 90 degrees nose up
// the 90 line crosses the standby's window at its centre, and the window is
// nearly round: its corners show nothing of the ladder.
TEST_F(PfdRenderTest, TheStandbyLadderRunsToNinetyDegreesInARoundWindow) {
    show({{Pitch, 90}});
    host::Surface surface = render(standby);
    EXPECT_TRUE(is_light(pixel_at(surface.get(), 175 + 30, 155)));
    EXPECT_TRUE(is_sky(pixel_at(surface.get(), 175 + 30, 145)));
    EXPECT_TRUE(is_sky(pixel_at(surface.get(), 120, 60)));
    EXPECT_TRUE(is_sky(pixel_at(surface.get(), 120, 250)));
    for (auto [x, y] : {std::pair{72, 40}, {278, 40}, {72, 270}, {278, 270}}) {
        Pixel p = pixel_at(surface.get(), x, y);
        EXPECT_FALSE(is_sky(p) || is_ground(p)) << x << "," << y;
    }
}

// The sideslip ring hangs below the attitude's 315-row background (its
// bitmap on rows 310 to 337): the gauge draws down to the bottom of its art,
// so the ring shows whole, its top and bottom arcs about the centre row 324.
TEST_F(PfdRenderTest, TheSideslipRingShowsWholeBelowTheBackground) {
    show({{Sideslip, 0}});
    EXPECT_EQ(attitude.module->drawing_area(), (host::Module::Area{0, 0, 350, 338}));
    host::Surface surface = render(attitude);
    ASSERT_EQ(cairo_image_surface_get_height(surface.get()), 338);
    std::vector<int> light_rows;
    for (int y = 300; y < 338; ++y)
        if (is_light(pixel_at(surface.get(), 176, y))) light_rows.push_back(y);
    ASSERT_FALSE(light_rows.empty());
    EXPECT_LE(light_rows.front(), 314);
    EXPECT_GE(light_rows.back(), 333);
    EXPECT_FALSE(is_light(pixel_at(surface.get(), 176, 324))) << "the ring's middle is open";
}

// Tokens that are not numbers: the power flag reads 0 for a NaN power token,
// so everything is dark; with power on, the readouts print "nan", the tape
// and the pole have no offset and show nothing, and the sprites turn by
// nothing, so the horizon stands level. Nothing crashes on the way.
TEST_F(PfdRenderTest, ValuesThatAreNotNumbersDrawNothingWrong) {
    Tokens not_numbers;
    for (int32_t id : {Airspeed, Mach, GroundSpeed, SelectedSpeed, SelectedMach, MaximumSpeed, Pitch, Bank,
                       DirectorPitch, DirectorBank, Sideslip, LocalizerDeviation, GlideslopeDeviation, CrossTrack})
        not_numbers.emplace_back(id, nan_value);
    not_numbers.insert(not_numbers.end(), {{SpeedHold, 1}, {DirectorOn, 1}, {DeviationEnable, 1}, {GpsNavigation, 1}});
    show(not_numbers);
    EXPECT_EQ(airspeed.text(SpeedText), "nan");
    EXPECT_EQ(airspeed.text(SelectedSpeedText), "nan");
    EXPECT_TRUE(std::isnan(state(airspeed, Tape).offset_y));
    EXPECT_TRUE(std::isnan(state(airspeed, SpeedMarker).offset_y));
    for (const host::LoadedModule* module : {&airspeed, &attitude, &standby}) render(*module);
    host::Surface surface = render(attitude);
    EXPECT_TRUE(is_sky(pixel_at(surface.get(), 320, 145)));
    EXPECT_TRUE(is_ground(pixel_at(surface.get(), 320, 166)));

    show({{Power, nan_value}});
    EXPECT_EQ(shown(airspeed, AirspeedElements), Elements{ReadoutBox});
    EXPECT_EQ(shown(standby, StandbyElements), Elements{StandbySymbol});
}

}  // namespace

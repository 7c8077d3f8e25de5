// The small instruments driven through the real host: the g-load / angle of
// attack / wind display, the clock, the standby altimeter and the standby
// airspeed indicator. Power at 0, 1 and 2 and beyond, the first draw,
// readouts with their rounding and clamps, the signed pairs around zero,
// needle values and where the host stands the needles (the wind across
// north, altitudes beyond one turn, the airspeed scale's flat start), and
// the mouse lists.
//
// Sections: fixture, power, readouts, signed pairs, needles, mouse lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/panel_host.hpp"

namespace {

const std::string gauges_dir = CORVANE_GAUGES_DIR;
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

const char* const wind_display = "Tq3_G_AOA_Wind";
const char* const clock_module = "Corvane_Clock";
const char* const altimeter = "Corvane_BckupAltimeter";
const char* const airspeed = "Corvane_BckupAirspeed";

// Token ids.
enum : int32_t {
    Power = 769,
    VerticalAccel = 351,
    AoaSource = 349,
    WindDirection = 344,
    WindSpeed = 343,
    Heading = 84,
    OutsideAir = 800,
    TotalAirSource = 350,
    LocalHours = 3,
    LocalMinutes = 4,
    Seconds = 5,
    UtcHours = 6,
    UtcMinutes = 7,
    DateFirst = 745,
    DateSecond = 746,
    Year = 747,
    Altitude = 74,
    SettingMb = 75,
    SettingInHg = 76,
    Airspeed = 61,
    MaxSpeed = 63,
    Mach = 64,
};

// Element numbers of the g-load / angle-of-attack / wind display.
namespace gaw {
enum : size_t {
    Faces = 1,
    WindSpeedText,
    WindDirectionText,
    WindArrow,
    OatPlus,
    OatMinus,
    OatLabel,
    TatPlus,
    TatMinus,
    TatLabel,
    AoaNeedle,
    GNeedle,
    Count
};
}
// The clock's: three strings a line.
namespace clk {
enum : size_t { LocalH = 1, LocalM, LocalS, UtcH, UtcM, UtcS, Day, Month, YearText, Count };
}
// The standby altimeter's.
namespace alt {
enum : size_t { Face = 1, Chevron, Triangle, AltPlus, AltMinus, Mb, InHg, MbLabel, HgLabel, Count };
}
// The standby airspeed indicator's.
namespace asi {
enum : size_t { MaxPointer = 1, Face, RedMark, BlueMark, Arrow, SpeedText, MachText, MachLabel, Count };
}

using Tokens = std::vector<std::pair<int32_t, double>>;

class SmallInstrumentsTest : public ::testing::Test {
protected:
    host::PanelHost host{gauges_dir};
    std::vector<host::LoadedModule*> loaded = host.load({wind_display, clock_module, altimeter, airspeed});

    // Sets the power token and the tokens, then runs a frame.
    void show(const Tokens& tokens, double power = 1) {
        host.set_token(Power, power);
        for (const auto& [id, value] : tokens) host.set_token(id, value);
        host.frame();
    }
    host::LoadedModule& module(const char* name) { return host.get(name); }
    bool hidden(const char* name, size_t element) {
        return (module(name).module->elements()[element]->image_flags & IMAGE_FLAG_HIDDEN) != 0;
    }
    const host::ElementState& state(const char* name, size_t element) { return module(name).states[element]; }
    std::string text(const char* name, size_t element) { return module(name).text(element); }
};

// The smallest turn between two bearings, in degrees.
double bearing_error(double angle, double expected) {
    double difference = std::fmod(angle - expected, 360.0);
    if (difference > 180) difference -= 360;
    if (difference < -180) difference += 360;
    return std::abs(difference);
}

// Test names in failures: the module and what the case sets.
std::ostream& operator<<(std::ostream& out, const Tokens& tokens) {
    for (const auto& [id, value] : tokens) out << " token " << id << "=" << value;
    return out;
}

// ---- Power -------------------------------------------------------------------------
// The power flag is the integer part of token 769. What a flag of 1, of 2 or
// more, and of 0 shows differs per element; a dial face that blanks through
// its picture-less second state never sets its hidden flag.

struct PowerCase {
    const char* module;
    double power;
    Tokens tokens;
    std::vector<size_t> shown;           // elements whose hidden flag is clear
    size_t face;                         // the dial-face icon
    std::optional<int32_t> face_bitmap;  // what it shows
};

void PrintTo(const PowerCase& c, std::ostream* out) { *out << c.module << " at power " << c.power << c.tokens; }

class PowerTest : public SmallInstrumentsTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerTest, ShowsWhatThePowerFlagAllows) {
    const PowerCase& c = GetParam();
    show(c.tokens, c.power);
    const size_t count = module(c.module).module->elements().size();
    for (size_t i = 1; i < count; ++i) {
        const bool shown = std::find(c.shown.begin(), c.shown.end(), i) != c.shown.end();
        EXPECT_EQ(hidden(c.module, i), !shown) << c.module << " element " << i << " at power " << c.power;
    }
    if (c.face != 0) {
        EXPECT_EQ(state(c.module, c.face).bitmap, c.face_bitmap) << c.module << " at power " << c.power;
    }
}

// Temperatures below zero, so that the negative strings are the ones in play.
const Tokens cold{{OutsideAir, -5.2}, {TotalAirSource, -5.0 / 256}};
const Tokens warm{{OutsideAir, 15}, {TotalAirSource, 15.0 / 256}};

INSTANTIATE_TEST_SUITE_P(
    WindDisplay, PowerTest,
    ::testing::Values(PowerCase{wind_display, 1, cold, {1, 2, 3, 4, 6, 7, 9, 10, 11, 12}, gaw::Faces, 0x1500},
                      PowerCase{wind_display, 1.9, warm, {1, 2, 3, 4, 5, 7, 8, 10, 11, 12}, gaw::Faces, 0x1500},
                      // At 2 the needles and the negative temperatures stay dark: a cold
                      // day shows the labels alone.
                      PowerCase{wind_display, 2, cold, {1, 2, 3, 4, 7, 10}, gaw::Faces, 0x1500},
                      PowerCase{wind_display, 2.5, warm, {1, 2, 3, 4, 5, 7, 8, 10}, gaw::Faces, 0x1500},
                      PowerCase{wind_display, 0, warm, {1}, gaw::Faces, std::nullopt},
                      PowerCase{wind_display, 0.99, cold, {1}, gaw::Faces, std::nullopt},
                      PowerCase{wind_display, nan_value, warm, {1}, gaw::Faces, std::nullopt}));

INSTANTIATE_TEST_SUITE_P(Clock, PowerTest,
                         ::testing::Values(PowerCase{clock_module, 1, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0x1200},
                                           PowerCase{clock_module, 1.5, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0x1200},
                                           PowerCase{clock_module, 2, {}, {}, 0, std::nullopt},
                                           PowerCase{clock_module, 0, {}, {}, 0, std::nullopt},
                                           PowerCase{clock_module, -1, {}, {}, 0, std::nullopt}));

// At 2 the pointer marks and numbers stand on the bare window.
INSTANTIATE_TEST_SUITE_P(
    Altimeter, PowerTest,
    ::testing::Values(PowerCase{altimeter, 1, {{Altitude, 1500}}, {1, 2, 3, 4, 6, 7, 8, 9}, alt::Face, 0x1200},
                      PowerCase{altimeter, 1, {{Altitude, -150}}, {1, 2, 3, 5, 6, 7, 8, 9}, alt::Face, 0x1200},
                      PowerCase{altimeter, 2, {{Altitude, 1500}}, {1, 2, 3, 4, 6, 7, 8, 9}, alt::Face, std::nullopt},
                      PowerCase{altimeter, 3, {{Altitude, -150}}, {1, 2, 3, 5, 6, 7, 8, 9}, alt::Face, std::nullopt},
                      PowerCase{altimeter, 0, {{Altitude, 1500}}, {1}, alt::Face, std::nullopt}));

// The dial face is always in its first state and hides through its flag.
INSTANTIATE_TEST_SUITE_P(Airspeed, PowerTest,
                         ::testing::Values(PowerCase{airspeed, 1, {}, {1, 2, 3, 4, 5, 6, 7, 8}, asi::Face, 0x1800},
                                           PowerCase{airspeed, 2, {}, {1, 2, 3, 4, 5, 6, 7, 8}, asi::Face, 0x1800},
                                           PowerCase{airspeed, 0, {}, {}, asi::Face, 0x1800},
                                           PowerCase{airspeed, 0.5, {}, {}, asi::Face, 0x1800}));

// The first draw turns the flag off: drawn before the next update, each
// instrument is dark although the token says powered.
TEST_F(SmallInstrumentsTest, TheFirstDrawDarkensUntilTheNextUpdate) {
    const std::pair<const char*, size_t> witnesses[] = {
        {wind_display, gaw::WindSpeedText}, {clock_module, clk::LocalH}, {altimeter, alt::Mb}, {airspeed, asi::Arrow}};
    host.set_token(Power, 1);
    for (host::LoadedModule* loaded_module : loaded) {
        host.service(*loaded_module, PANEL_SERVICE_PRE_UPDATE);
        host.service(*loaded_module, PANEL_SERVICE_PRE_DRAW);
        host.update(*loaded_module);
    }
    for (const auto& [name, element] : witnesses) EXPECT_TRUE(hidden(name, element)) << name;
    EXPECT_EQ(state(wind_display, gaw::Faces).bitmap, std::nullopt);

    host.frame();
    for (const auto& [name, element] : witnesses) EXPECT_FALSE(hidden(name, element)) << name;
    EXPECT_EQ(state(wind_display, gaw::Faces).bitmap, 0x1500);
}

TEST_F(SmallInstrumentsTest, TokensAreRefreshedInTableOrder) {
    const std::pair<const char*, std::vector<int32_t>> tables[] = {
        {wind_display, {769, 351, 349, 344, 343, 84, 800, 350}},
        {clock_module, {769, 3, 4, 5, 6, 7, 745, 746, 747}},
        {altimeter, {769, 74, 75, 76}},
        {airspeed, {769, 61, 63, 64}},
    };
    for (const auto& [name, ids] : tables)
        EXPECT_EQ(host.tokens_looked_up(module(name), PANEL_SERVICE_PRE_UPDATE), ids) << name;
}

// ---- Readouts ----------------------------------------------------------------------

struct ReadoutCase {
    const char* module;
    size_t element;
    Tokens tokens;
    std::string text;
};

void PrintTo(const ReadoutCase& c, std::ostream* out) { *out << c.module << " element " << c.element << c.tokens; }

class ReadoutTest : public SmallInstrumentsTest, public ::testing::WithParamInterface<ReadoutCase> {};

TEST_P(ReadoutTest, FormatsRoundsAndClamps) {
    const ReadoutCase& c = GetParam();
    show(c.tokens);
    EXPECT_EQ(text(c.module, c.element), c.text);
    EXPECT_FALSE(hidden(c.module, c.element));
}

INSTANTIATE_TEST_SUITE_P(
    WindDisplay, ReadoutTest,
    ::testing::Values(ReadoutCase{wind_display, gaw::WindSpeedText, {{WindSpeed, 14}}, "014"},
                      ReadoutCase{wind_display, gaw::WindSpeedText, {{WindSpeed, 1234}}, "1234"},
                      ReadoutCase{wind_display, gaw::WindDirectionText, {{WindDirection, 279.6}}, "280"},
                      ReadoutCase{wind_display, gaw::OatPlus, {{OutsideAir, 15}}, "+15.0"},
                      ReadoutCase{wind_display, gaw::TatPlus, {{TotalAirSource, 15.0 / 256}}, "+015"},
                      ReadoutCase{wind_display, gaw::OatLabel, {}, "OAT" + std::string(56, ' ') + "  0"},
                      ReadoutCase{wind_display, gaw::TatLabel, {}, "TAT" + std::string(12, ' ') + "  0"}));

// Seconds show on both time lines; a fraction rounds, up to 60.
INSTANTIATE_TEST_SUITE_P(Clock, ReadoutTest,
                         ::testing::Values(ReadoutCase{clock_module, clk::LocalH, {{LocalHours, 14}}, "L 14"},
                                           ReadoutCase{clock_module, clk::LocalM, {{LocalMinutes, 5}}, ":05"},
                                           ReadoutCase{clock_module, clk::LocalM, {{LocalMinutes, 59.6}}, ":60"},
                                           ReadoutCase{clock_module, clk::LocalS, {{Seconds, 9}}, ":09"},
                                           ReadoutCase{clock_module, clk::UtcH, {{UtcHours, 3}}, "Z 03"},
                                           ReadoutCase{clock_module, clk::UtcM, {{UtcMinutes, 0}}, ":00"},
                                           ReadoutCase{clock_module, clk::UtcS, {{Seconds, 9}}, ":09"},
                                           ReadoutCase{clock_module, clk::Day, {{DateFirst, 7}}, "07"},
                                           ReadoutCase{clock_module, clk::Month, {{DateSecond, 11}}, "11"},
                                           ReadoutCase{clock_module, clk::YearText, {{Year, 2004}}, "2004"}));

INSTANTIATE_TEST_SUITE_P(Altimeter, ReadoutTest,
                         ::testing::Values(ReadoutCase{altimeter, alt::AltPlus, {{Altitude, 0}}, "00000"},
                                           ReadoutCase{altimeter, alt::AltPlus, {{Altitude, 12340}}, "12340"},
                                           ReadoutCase{altimeter, alt::AltPlus, {{Altitude, 123456}}, "123456"},
                                           ReadoutCase{altimeter, alt::AltMinus, {{Altitude, -150}}, "-00150"},
                                           ReadoutCase{altimeter, alt::Mb, {{SettingMb, 1013}}, "1013"},
                                           ReadoutCase{altimeter, alt::Mb, {{SettingMb, 998.4}}, "0998"},
                                           ReadoutCase{altimeter, alt::InHg, {{SettingInHg, 29.92}}, " 29.92"},
                                           ReadoutCase{altimeter, alt::InHg, {{SettingInHg, 9.5}}, " 09.50"},
                                           ReadoutCase{altimeter, alt::MbLabel, {}, "MB" + std::string(61, ' ') + " 0"},
                                           ReadoutCase{
                                               altimeter, alt::HgLabel, {}, "HG" + std::string(17, ' ') + " 0"}));

// The number shows the airspeed up to 999 (the pointer stops at 700); Mach
// is token x 3.2 / 65536, never below 0.
INSTANTIATE_TEST_SUITE_P(Airspeed, ReadoutTest,
                         ::testing::Values(ReadoutCase{airspeed, asi::SpeedText, {{Airspeed, 142}}, "142"},
                                           ReadoutCase{airspeed, asi::SpeedText, {{Airspeed, 800}}, "800"},
                                           ReadoutCase{airspeed, asi::SpeedText, {{Airspeed, 1200}}, "999"},
                                           ReadoutCase{airspeed, asi::SpeedText, {{Airspeed, -20}}, "000"},
                                           ReadoutCase{airspeed, asi::SpeedText, {{Airspeed, -0.0}}, "000"},
                                           ReadoutCase{airspeed, asi::SpeedText, {{Airspeed, 7.5}}, "008"},
                                           ReadoutCase{airspeed, asi::MachText, {{Mach, 10240}}, "0.50"},
                                           ReadoutCase{airspeed, asi::MachText, {{Mach, 5000}}, "0.24"},
                                           ReadoutCase{airspeed, asi::MachText, {{Mach, -100}}, "0.00"},
                                           ReadoutCase{airspeed, asi::MachText, {{Mach, -0.0}}, "0.00"},
                                           ReadoutCase{
                                               airspeed, asi::MachLabel, {}, "M" + std::string(19, ' ') + "0"}));

// ---- Signed pairs ------------------------------------------------------------------
// Two overlaid strings: the plus form from zero up, the minus form below
// zero. Zero, negative zero included, belongs to the plus form.

struct PairCase {
    const char* module;
    size_t plus, minus;
    int32_t token;
    double value;
    double power;
    bool plus_shown, minus_shown;
    std::string plus_text, minus_text;
};

void PrintTo(const PairCase& c, std::ostream* out) {
    *out << c.module << " token " << c.token << "=" << c.value << " at power " << c.power;
}

class SignedPairTest : public SmallInstrumentsTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(SignedPairTest, ExactlyOneFormShowsAtPowerOne) {
    const PairCase& c = GetParam();
    show({{c.token, c.value}}, c.power);
    EXPECT_EQ(hidden(c.module, c.plus), !c.plus_shown);
    EXPECT_EQ(hidden(c.module, c.minus), !c.minus_shown);
    EXPECT_EQ(text(c.module, c.plus), c.plus_text);
    EXPECT_EQ(text(c.module, c.minus), c.minus_text);
}

INSTANTIATE_TEST_SUITE_P(
    Temperatures, SignedPairTest,
    ::testing::Values(
        PairCase{wind_display, gaw::OatPlus, gaw::OatMinus, OutsideAir, 0, 1, true, false, "+00.0", "000.0"},
        PairCase{wind_display, gaw::OatPlus, gaw::OatMinus, OutsideAir, -0.0, 1, true, false, "+00.0", "000.0"},
        PairCase{wind_display, gaw::OatPlus, gaw::OatMinus, OutsideAir, -5.2, 1, false, true, "+-5.2", "-05.2"},
        PairCase{wind_display, gaw::OatPlus, gaw::OatMinus, OutsideAir, -0.04, 1, false, true, "+-0.0", "-00.0"},
        PairCase{wind_display, gaw::TatPlus, gaw::TatMinus, TotalAirSource, 0, 1, true, false, "+000", "0000"},
        PairCase{wind_display, gaw::TatPlus, gaw::TatMinus, TotalAirSource, -0.0, 1, true, false, "+000", "0000"},
        PairCase{wind_display, gaw::TatPlus, gaw::TatMinus, TotalAirSource, -5.0 / 256, 1, false, true, "+-05", "-005"},
        // At 2 a temperature below zero shows no number at all.
        PairCase{wind_display, gaw::OatPlus, gaw::OatMinus, OutsideAir, -5.2, 2, false, false, "+-5.2", "-05.2"},
        PairCase{wind_display, gaw::TatPlus, gaw::TatMinus, TotalAirSource, -5.0 / 256, 2, false, false, "+-05",
                 "-005"}));

INSTANTIATE_TEST_SUITE_P(
    Altitude, SignedPairTest,
    ::testing::Values(
        PairCase{altimeter, alt::AltPlus, alt::AltMinus, Altitude, 0, 1, true, false, "00000", "000000"},
        PairCase{altimeter, alt::AltPlus, alt::AltMinus, Altitude, -0.0, 1, true, false, "00000", "000000"},
        PairCase{altimeter, alt::AltPlus, alt::AltMinus, Altitude, -150, 1, false, true, "-0150", "-00150"},
        PairCase{altimeter, alt::AltPlus, alt::AltMinus, Altitude, -150, 2, false, true, "-0150", "-00150"}));

// ---- Needles -----------------------------------------------------------------------

struct NeedleCase {
    const char* module;
    size_t element;
    Tokens tokens;
    double value;    // what the callback returns
    double bearing;  // where the needle stands, degrees clockwise from up
    double tolerance;
};

void PrintTo(const NeedleCase& c, std::ostream* out) { *out << c.module << " element " << c.element << c.tokens; }

class NeedleTest : public SmallInstrumentsTest, public ::testing::WithParamInterface<NeedleCase> {};

TEST_P(NeedleTest, ReturnsItsValueAndStandsOnItsBearing) {
    const NeedleCase& c = GetParam();
    show(c.tokens);
    EXPECT_DOUBLE_EQ(state(c.module, c.element).value, c.value);
    EXPECT_LE(bearing_error(state(c.module, c.element).angle, c.bearing), c.tolerance)
        << "stands at " << state(c.module, c.element).angle;
    EXPECT_FALSE(hidden(c.module, c.element));
}

// G-load = token / 624 held to -6..+10; the angle of attack (1 - token /
// 32767) x 100 unclamped. Bearings of the table points: -6 g at 178.98, 0 at
// 268.94, +10 g at 61.63; AOA 0 at 195.07, 100 at 344.20 degrees.
INSTANTIATE_TEST_SUITE_P(
    GAndAoa, NeedleTest,
    ::testing::Values(NeedleCase{wind_display, gaw::GNeedle, {{VerticalAccel, 624}}, 1, 284.21, 0.05},
                      NeedleCase{wind_display, gaw::GNeedle, {{VerticalAccel, 7488}}, 10, 61.63, 0.05},
                      NeedleCase{wind_display, gaw::GNeedle, {{VerticalAccel, 1e9}}, 10, 61.63, 0.05},
                      NeedleCase{wind_display, gaw::GNeedle, {{VerticalAccel, -4368}}, -6, 178.98, 0.05},
                      NeedleCase{wind_display, gaw::AoaNeedle, {{AoaSource, 32767}}, 0, 195.07, 0.05},
                      NeedleCase{wind_display, gaw::AoaNeedle, {{AoaSource, 0}}, 100, 344.20, 0.05},
                      NeedleCase{wind_display, gaw::AoaNeedle, {{AoaSource, 65534}}, -100, 45.94, 0.05}));

// Relative wind = direction - heading, -360..+360 as it comes; the host
// carries it round the full-turn table, so the needle stands on the bearing
// modulo 360 to within the table's own pixel (about a degree, two at -360).
INSTANTIATE_TEST_SUITE_P(
    WindAcrossNorth, NeedleTest,
    ::testing::Values(NeedleCase{wind_display, gaw::WindArrow, {{WindDirection, 10}, {Heading, 350}}, -340, 20, 2.2},
                      NeedleCase{wind_display, gaw::WindArrow, {{WindDirection, 350}, {Heading, 10}}, 340, 340, 2.2},
                      NeedleCase{wind_display, gaw::WindArrow, {{WindDirection, 20}, {Heading, 0}}, 20, 20, 2.2},
                      NeedleCase{wind_display, gaw::WindArrow, {{WindDirection, 0}, {Heading, 360}}, -360, 0, 2.2},
                      NeedleCase{wind_display, gaw::WindArrow, {{WindDirection, 360}, {Heading, 0}}, 360, 0, 0.05},
                      NeedleCase{wind_display, gaw::WindArrow, {{WindDirection, 90}, {Heading, 270}}, -180, 180, 2.2},
                      NeedleCase{wind_display, gaw::WindArrow, {{WindDirection, 270}, {Heading, 0}}, 270, 270, 2.2},
                      NeedleCase{wind_display, gaw::WindArrow, {{WindDirection, 0}, {Heading, 90}}, -90, 270, 2.2}));

// Both marks get the whole altitude; beyond their tables the host keeps
// them turning: the chevron once per 1000 ft, the triangle once per
// 10,000 ft. The tables end one pixel short of a full turn, so the marks
// drift by about 0.15 deg (chevron) per 1000 ft; within 2 deg up to 12,340.
INSTANTIATE_TEST_SUITE_P(AltitudeBeyondOneTurn, NeedleTest,
                         ::testing::Values(NeedleCase{altimeter, alt::Chevron, {{Altitude, 0}}, 0, 0, 0.05},
                                           NeedleCase{altimeter, alt::Chevron, {{Altitude, 500}}, 500, 180, 0.5},
                                           NeedleCase{altimeter, alt::Chevron, {{Altitude, 1000}}, 1000, 0, 0.5},
                                           NeedleCase{altimeter, alt::Chevron, {{Altitude, 1500}}, 1500, 180, 0.5},
                                           NeedleCase{altimeter, alt::Chevron, {{Altitude, 12340}}, 12340, 122.4, 2},
                                           NeedleCase{altimeter, alt::Chevron, {{Altitude, -150}}, -150, 306, 0.5},
                                           NeedleCase{altimeter, alt::Triangle, {{Altitude, 0}}, 0, 359.49, 0.05},
                                           NeedleCase{altimeter, alt::Triangle, {{Altitude, 1500}}, 1500, 54, 1},
                                           NeedleCase{altimeter, alt::Triangle, {{Altitude, 10000}}, 10000, 0, 1},
                                           NeedleCase{altimeter, alt::Triangle, {{Altitude, 12340}}, 12340, 84.2, 2}));

// The seven-point scale: 0 to 60 kt share the half degree left of the top,
// then it opens out. Airspeed and maximum speed are held to 0..700; the
// marks stand at 90 and 135 kt.
INSTANTIATE_TEST_SUITE_P(AirspeedScale, NeedleTest,
                         ::testing::Values(NeedleCase{airspeed, asi::Arrow, {{Airspeed, 0}}, 0, 359.54, 0.05},
                                           NeedleCase{airspeed, asi::Arrow, {{Airspeed, 30}}, 30, 359.77, 0.05},
                                           NeedleCase{airspeed, asi::Arrow, {{Airspeed, 59}}, 59, 359.99, 0.05},
                                           NeedleCase{airspeed, asi::Arrow, {{Airspeed, 60}}, 60, 0, 0.05},
                                           NeedleCase{airspeed, asi::Arrow, {{Airspeed, 100}}, 100, 60.3, 0.1},
                                           NeedleCase{airspeed, asi::Arrow, {{Airspeed, 160}}, 160, 148.6, 0.1},
                                           NeedleCase{airspeed, asi::Arrow, {{Airspeed, 200}}, 200, 183.8, 0.1},
                                           NeedleCase{airspeed, asi::Arrow, {{Airspeed, 300}}, 300, 228.4, 0.1},
                                           NeedleCase{airspeed, asi::Arrow, {{Airspeed, 700}}, 700, 335.3, 0.1},
                                           NeedleCase{airspeed, asi::Arrow, {{Airspeed, 800}}, 700, 335.3, 0.1},
                                           NeedleCase{airspeed, asi::Arrow, {{Airspeed, -5}}, 0, 359.54, 0.05},
                                           NeedleCase{airspeed, asi::MaxPointer, {{MaxSpeed, 25600}}, 200, 183.8, 0.1},
                                           NeedleCase{
                                               airspeed, asi::MaxPointer, {{MaxSpeed, 700 * 128 + 1}}, 700, 335.3, 0.1},
                                           NeedleCase{airspeed, asi::MaxPointer, {{MaxSpeed, -1}}, 0, 359.54, 0.05},
                                           NeedleCase{airspeed, asi::RedMark, {{Airspeed, 250}}, 90, 45.23, 0.05},
                                           NeedleCase{airspeed, asi::BlueMark, {{Airspeed, 250}}, 135, 111.82, 0.05}));

// ---- Mouse lists ---------------------------------------------------------------------

struct MouseCase {
    const char* module;
    const char* tooltip;  // null: none
};

void PrintTo(const MouseCase& c, std::ostream* out) { *out << c.module; }

class MouseListTest : public SmallInstrumentsTest, public ::testing::WithParamInterface<MouseCase> {};

// No hot spots: parent, the tooltip where there is one, end of parent, end.
TEST_P(MouseListTest, HoldsOnlyTheParentAndTheTooltip) {
    const MouseCase& c = GetParam();
    const host::Module& loaded_module = *module(c.module).module;
    EXPECT_STREQ(loaded_module.header().gauge_name, c.module);
    std::vector<int32_t> kinds;
    for (const MOUSERECT* entry : loaded_module.mouse()) kinds.push_back(entry->rect_type);
    if (c.tooltip) {
        EXPECT_EQ(kinds,
                  (std::vector<int32_t>{MOUSE_RECT_PARENT, MOUSE_RECT_TOOLTIP, MOUSE_RECT_END_PARENT, MOUSE_RECT_EOL}));
        EXPECT_STREQ(loaded_module.mouse()[1]->action.tooltip, c.tooltip);
    } else {
        EXPECT_EQ(kinds, (std::vector<int32_t>{MOUSE_RECT_PARENT, MOUSE_RECT_END_PARENT, MOUSE_RECT_EOL}));
    }
}

INSTANTIATE_TEST_SUITE_P(SmallInstruments, MouseListTest,
                         ::testing::Values(MouseCase{wind_display, nullptr}, MouseCase{clock_module, "Clock"},
                                           MouseCase{altimeter, "Backup Altimeter"},
                                           MouseCase{airspeed, "Backup Airspeed"}));

}  // namespace

// Tq3_Altimeter driven through the real host, loaded with corvane_utils for
// the radio altimeter's "ra_mode_r": the two power rules, altitude and
// selected-altitude readouts and marker, radio height truncation, "SBY" and
// "OFF", the road from the RADIO ALT button, the vertical-speed signs and
// bars, the selected vertical speed, the labels, and the tape's art at the
// pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "host/fonts.hpp"
#include "host/panel_host.hpp"
#include "host/render.hpp"

namespace {

const std::string gauges_dir = CORVANE_GAUGES_DIR;
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

enum : int32_t {
    Power = 769,
    Altitude = 74,
    SelectedAltitude = 109,
    AltitudeHold = 108,
    Barometer = 76,
    RadioHeight = 614,
    VerticalSpeed = 556,
    SelectedVs = 120,
};

enum : size_t {
    Tape = 1,
    GroundLine,
    Marker,
    AltitudeText,
    NegativeAltitudeText,
    SelectedAltitudeText,
    AltitudeOff,
    RadioText,
    RadioStandby,
    RadioOff,
    RadioLabel,
    BaroText,
    VsScale,
    ClimbBar,
    DescentBar,
    SelectedVsAbove,
    SelectedVsZero,
    SelectedVsBelow,
    VsHoldOff,
    VsAbove,
    VsZero,
    VsBelow,
    SelectedVsMarker,
    Elements
};

// A point inside the utilities gauge's RADIO ALT hot spot.
struct Point {
    int32_t x, y;
};
constexpr Point radio_alt_button{390, 70};

using Tokens = std::vector<std::pair<int32_t, double>>;

// Both modules loaded and past their first draw; powered unless a test says
// otherwise.
class AltimeterTest : public ::testing::Test {
protected:
    host::PanelHost host{gauges_dir};
    std::vector<host::LoadedModule*> loaded = host.load({"corvane_utils", "Tq3_Altimeter"});
    host::LoadedModule& utils = *loaded[0];
    host::LoadedModule& altimeter = *loaded[1];

    AltimeterTest() { host.frame(); }

    void show(const Tokens& tokens) {
        host.set_token(Power, 1);
        for (const auto& [id, value] : tokens) host.set_token(id, value);
        host.frame();
    }
    std::string text(size_t element) const { return altimeter.text(element); }
    bool hidden(size_t element) const {
        return (altimeter.module->elements()[element]->image_flags & IMAGE_FLAG_HIDDEN) != 0;
    }
    const host::ElementState& state(size_t element) const { return altimeter.states[element]; }
};

TEST_F(AltimeterTest, TokensAreRefreshedInTableOrder) {
    EXPECT_EQ(host.tokens_looked_up(altimeter, PANEL_SERVICE_PRE_UPDATE),
              (std::vector<int32_t>{769, 74, 109, 108, 76, 75, 275, 614, 556, 119, 120}));
    EXPECT_STREQ(altimeter.module->tooltip(), "Altimeter");
    EXPECT_EQ(altimeter.module->mouse().size(), 4u);  // parent, tooltip, end of parent, end of list
}

// ---- Power ------------------------------------------------------------------------------

// Each element's power test, in a state where every other condition of the
// shown readouts holds: altitude 1000, hold on, climbing 600 ft/min,
// selected 500 ft/min, radio height 322 ft with the radio altimeter on.
enum class Rule { PowerOne, PowerNonZero, Off };
const std::vector<std::pair<size_t, Rule>> power_rules{
    {Tape, Rule::PowerOne},
    {GroundLine, Rule::PowerNonZero},
    {Marker, Rule::PowerOne},
    {AltitudeText, Rule::PowerNonZero},
    {NegativeAltitudeText, Rule::Off},
    {SelectedAltitudeText, Rule::PowerNonZero},
    {AltitudeOff, Rule::Off},
    {RadioText, Rule::PowerNonZero},
    {RadioStandby, Rule::Off},
    {RadioOff, Rule::Off},
    {RadioLabel, Rule::PowerOne},
    {BaroText, Rule::PowerNonZero},
    {ClimbBar, Rule::PowerNonZero},
    {DescentBar, Rule::Off},
    {SelectedVsAbove, Rule::PowerOne},
    {SelectedVsZero, Rule::Off},
    {SelectedVsBelow, Rule::Off},
    {VsHoldOff, Rule::Off},
    {VsAbove, Rule::PowerOne},
    {VsZero, Rule::Off},
    {VsBelow, Rule::Off},
    {SelectedVsMarker, Rule::PowerOne},
};
static_assert(Elements == 24);

struct PowerCase {
    double token;
    bool one, nonzero;  // the power flag (integer part) is 1, is not 0
};
class AltimeterPower : public AltimeterTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(AltimeterPower, ElementsFollowTheirPowerTest) {
    const PowerCase& c = GetParam();
    show({{Power, c.token},
          {Altitude, 1000},
          {SelectedAltitude, 1200},
          {AltitudeHold, 1},
          {VerticalSpeed, 10},
          {SelectedVs, 500},
          {RadioHeight, 100}});
    for (const auto& [element, rule] : power_rules) {
        const bool shown = rule == Rule::PowerOne ? c.one : rule == Rule::PowerNonZero && c.nonzero;
        EXPECT_EQ(hidden(element), !shown) << "element " << element;
        EXPECT_TRUE(altimeter.module->elements()[element]->image_flags & IMAGE_FLAG_LIT) << "element " << element;
    }
    // The scale is never hidden; without power flag 1 it blanks itself.
    EXPECT_FALSE(hidden(VsScale));
    EXPECT_EQ(state(VsScale).bitmap, c.one ? 0x1600 : 0x1601);
}

INSTANTIATE_TEST_SUITE_P(Altimeter, AltimeterPower,
                         ::testing::Values(PowerCase{1, true, true}, PowerCase{1.7, true, true},
                                           PowerCase{0.99, false, false}, PowerCase{2, false, true},
                                           PowerCase{-1, false, true}, PowerCase{0, false, false},
                                           PowerCase{nan_value, false, false}));

// ---- Altitude ------------------------------------------------------------------------------

struct AltitudeCase {
    double feet;
    const char* text;   // the readout shown, "" for none
    size_t shown_text;  // which of the two readouts shows, 0 for neither
    double tape;        // the tape's value
};
class AltitudeReadout : public AltimeterTest, public ::testing::WithParamInterface<AltitudeCase> {};

TEST_P(AltitudeReadout, PrintsAndMovesTheTape) {
    const AltitudeCase& c = GetParam();
    show({{Altitude, c.feet}});
    EXPECT_EQ(hidden(AltitudeText), c.shown_text != AltitudeText);
    EXPECT_EQ(hidden(NegativeAltitudeText), c.shown_text != NegativeAltitudeText);
    if (c.shown_text != 0) {
        EXPECT_EQ(text(c.shown_text), c.text);
    }
    if (std::isnan(c.tape)) {
        EXPECT_TRUE(std::isnan(state(Tape).y));
    } else {
        EXPECT_EQ(state(Tape).y, c.tape);
    }
}

INSTANTIATE_TEST_SUITE_P(Altimeter, AltitudeReadout,
                         ::testing::Values(AltitudeCase{4250, "04250", AltitudeText, 4250},
                                           AltitudeCase{0, "00000", AltitudeText, 0},
                                           AltitudeCase{-50, "-0050", NegativeAltitudeText, -50},
                                           AltitudeCase{-0.4, "-0000", NegativeAltitudeText, -0.4},
                                           AltitudeCase{-2500, "-2500", NegativeAltitudeText, -2000},
                                           AltitudeCase{120000, "99999", AltitudeText, 70600},
                                           AltitudeCase{nan_value, "", 0, nan_value}));

// The selected altitude, " OFF", and the marker (460 at the selected
// altitude, held within 0 to 920) by the altitude hold token.
struct SelectedCase {
    double altitude, selected, hold;
    const char* selected_text;  // "" while hidden
    bool off_shown;
    bool marker_shown;
    double marker;
};
class SelectedAltitude_ : public AltimeterTest, public ::testing::WithParamInterface<SelectedCase> {};

TEST_P(SelectedAltitude_, ReadoutOffAndMarker) {
    const SelectedCase& c = GetParam();
    show({{Altitude, c.altitude}, {SelectedAltitude, c.selected}, {AltitudeHold, c.hold}});
    const bool selected_shown = *c.selected_text != '\0';
    EXPECT_EQ(hidden(SelectedAltitudeText), !selected_shown);
    if (selected_shown) {
        EXPECT_EQ(text(SelectedAltitudeText), c.selected_text);
    }
    EXPECT_EQ(hidden(AltitudeOff), !c.off_shown);
    EXPECT_EQ(hidden(VsHoldOff), !c.off_shown);
    EXPECT_EQ(hidden(Marker), !c.marker_shown);
    EXPECT_EQ(state(Marker).y, c.marker);
}

INSTANTIATE_TEST_SUITE_P(Altimeter, SelectedAltitude_,
                         ::testing::Values(SelectedCase{3000, 3000, 1, "03000", false, true, 460},
                                           SelectedCase{3000, 3200, 1, "03200", false, true, 260},
                                           SelectedCase{3000, 3460, 1, "03460", false, true, 0},
                                           SelectedCase{3000, 9000, 1, "09000", false, true, 0},
                                           SelectedCase{3000, 2540, 1, "02540", false, true, 920},
                                           SelectedCase{3000, 0, 1, "00000", false, true, 920},
                                           SelectedCase{3000, -100, 1, "00000", false, true, 920},
                                           SelectedCase{3000, 150000, 1, "99999", false, true, 0},
                                           SelectedCase{3000, 3000, 0, "", true, false, 460},
                                           SelectedCase{3000, 3000, 0.5, "03000", false, false, 460}));

// With the hold token neither 0 nor 1, no vertical-speed selection shows.
TEST_F(AltimeterTest, HalfwayHoldShowsNoSelectedVerticalSpeed) {
    show({{AltitudeHold, 0.5}, {SelectedVs, 700}});
    for (size_t element : {SelectedVsAbove, SelectedVsZero, SelectedVsBelow, VsHoldOff, SelectedVsMarker})
        EXPECT_TRUE(hidden(element)) << "element " << element;
}

// ---- Radio altimeter -------------------------------------------------------------------------

struct RadioCase {
    double metres;
    const char* text;  // the number printed (also while hidden)
    bool number_shown, standby_shown;
    double ground_line;
};
class RadioHeight_ : public AltimeterTest, public ::testing::WithParamInterface<RadioCase> {};

TEST_P(RadioHeight_, TruncatesAndSwitchesToStandby) {
    const RadioCase& c = GetParam();
    show({{RadioHeight, c.metres}});
    EXPECT_EQ(text(RadioText), c.text);
    EXPECT_EQ(hidden(RadioText), !c.number_shown);
    EXPECT_EQ(hidden(RadioStandby), !c.standby_shown);
    EXPECT_TRUE(hidden(RadioOff));
    EXPECT_FALSE(hidden(GroundLine));
    EXPECT_EQ(state(GroundLine).y, c.ground_line);
}

// 0 m is -6 ft, 1 m -2 ft (-2.72 toward zero); 305 m 994 ft, 305.2 m 995;
// 306.5 m 999 ft, 307 m 1001 ft.
INSTANTIATE_TEST_SUITE_P(
    Altimeter, RadioHeight_,
    ::testing::Values(RadioCase{0, "000", true, false, 0}, RadioCase{1, "000", true, false, 0},
                      RadioCase{100, "322", true, false, 322}, RadioCase{305, "994", true, false, 460},
                      RadioCase{305.2, "995", true, false, 460}, RadioCase{306.5, "999", true, false, 460},
                      RadioCase{307, "1001", false, true, 460}, RadioCase{1e12, "2147483647", false, true, 460},
                      RadioCase{nan_value, "000", true, false, 0}));

// The road between modules: a RADIO ALT click switches the radio readout to
// "OFF" at the altimeter's next update, and a second click back.
TEST_F(AltimeterTest, RadioAltButtonSwitchesTheReadout) {
    show({{RadioHeight, 100}});
    ASSERT_FALSE(hidden(RadioText));
    host.click(utils, radio_alt_button.x, radio_alt_button.y, 0);
    host.update(altimeter);
    EXPECT_FALSE(hidden(RadioText)) << "the mode is copied at the update, not at the click";
    show({});
    EXPECT_FALSE(hidden(RadioOff));
    EXPECT_EQ(text(RadioOff), "OFF" + std::string(47, ' ') + "0");
    for (size_t element : {GroundLine, RadioText, RadioStandby}) EXPECT_TRUE(hidden(element)) << element;
    host.click(utils, radio_alt_button.x, radio_alt_button.y, 0);
    show({});
    EXPECT_TRUE(hidden(RadioOff));
    EXPECT_FALSE(hidden(RadioText));
}

// "ra_mode_r" at a value other than 0 and 1: the radio height shows, and so
// does "OFF" (which tests for exactly 1); above 999 ft "SBY" shows with it.
TEST_F(AltimeterTest, RadioModeTwoShowsHeightAndOff) {
    host.write_named_variable("ra_mode_r", 2);
    show({{RadioHeight, 100}});
    EXPECT_FALSE(hidden(RadioText));
    EXPECT_FALSE(hidden(RadioOff));
    EXPECT_TRUE(hidden(RadioStandby));
    show({{RadioHeight, 400}});
    EXPECT_TRUE(hidden(RadioText));
    EXPECT_FALSE(hidden(RadioStandby));
    EXPECT_FALSE(hidden(RadioOff));
}

// The altimeter's own first draw switches the radio altimeter on, whatever
// the utilities gauge had.
TEST(AltimeterFirstDraw, SwitchesTheRadioAltimeterOn) {
    host::PanelHost host{gauges_dir};
    auto loaded = host.load({"corvane_utils", "Tq3_Altimeter"});
    host.service(*loaded[0], PANEL_SERVICE_PRE_DRAW);
    host.write_named_variable("ra_mode_r", 0);
    host.service(*loaded[1], PANEL_SERVICE_PRE_DRAW);
    EXPECT_EQ(host.named_variables().at("ra_mode_r"), 1);
}

// Without the utilities gauge, or once it has withdrawn its names, the radio
// altimeter reads as off and nothing is written anywhere.
TEST(AltimeterUnbound, WithoutTheUtilitiesGaugeTheRadioIsOff) {
    host::PanelHost host{gauges_dir};
    host::LoadedModule& altimeter = *host.load({"Tq3_Altimeter"}).front();
    host.set_token(Power, 1);
    host.frame();
    host.frame();
    EXPECT_EQ((altimeter.module->elements()[RadioOff]->image_flags & IMAGE_FLAG_HIDDEN), 0u);
    EXPECT_TRUE(host.named_variables().empty());
}

TEST_F(AltimeterTest, AfterTheUtilitiesPreKillTheRadioIsOff) {
    show({{RadioHeight, 100}});
    ASSERT_TRUE(hidden(RadioOff));
    host.service(utils, PANEL_SERVICE_PRE_KILL);
    show({});
    EXPECT_FALSE(hidden(RadioOff));
    EXPECT_TRUE(hidden(RadioText));
}

// ---- Vertical speed --------------------------------------------------------------------------

// A vertical speed that is no number reads 0; one beyond the 32-bit range
// holds at its end.
struct VsCase {
    double feet_per_second;
    size_t shown_text;
    const char* text;
    bool climb_shown, descent_shown;
    double climb, descent;  // the bars' values
    double climb_offset, descent_offset;
};
class VerticalSpeed_ : public AltimeterTest, public ::testing::WithParamInterface<VsCase> {};

TEST_P(VerticalSpeed_, PrintsBySignAndGrowsABar) {
    const VsCase& c = GetParam();
    show({{VerticalSpeed, c.feet_per_second}});
    for (size_t element : {VsAbove, VsZero, VsBelow})
        EXPECT_EQ(hidden(element), element != c.shown_text) << "element " << element;
    EXPECT_EQ(text(c.shown_text), c.text);
    EXPECT_EQ(hidden(ClimbBar), !c.climb_shown);
    EXPECT_EQ(hidden(DescentBar), !c.descent_shown);
    EXPECT_EQ(state(ClimbBar).y, c.climb);
    EXPECT_EQ(state(DescentBar).y, c.descent);
    EXPECT_NEAR(state(ClimbBar).offset_y, c.climb_offset, 1e-9);
    EXPECT_NEAR(state(DescentBar).offset_y, c.descent_offset, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Altimeter, VerticalSpeed_,
    ::testing::Values(VsCase{25, VsAbove, "+01500", true, false, 1500, 1500, 55, 110},
                      VsCase{-25, VsBelow, "-01500", false, true, -1500, -1500, 0, 55},
                      VsCase{0, VsZero, " 00000", true, true, 0, 0, 0, 110},
                      VsCase{0.01, VsZero, " 00000", true, true, 0, 0, 0, 110},
                      VsCase{-0.01, VsZero, " 00000", true, true, 0, 0, 0, 110},
                      VsCase{-60, VsBelow, "-03600", false, true, -3600, -3000, 0, 0},
                      VsCase{60, VsAbove, "+03600", true, false, 3000, 3600, 110, 110},
                      VsCase{nan_value, VsZero, " 00000", true, true, 0, 0, 0, 110},
                      VsCase{1e12, VsAbove, "+2147483647", true, false, 3000, 2147483647, 110, 110},
                      VsCase{-1e12, VsBelow, "-2147483648", false, true, -2147483648.0, -3000, 0, 0}));

struct SelectedVsCase {
    double selected;
    size_t shown_text;
    const char* text;
    double marker;  // the slider's value
};
class SelectedVs_ : public AltimeterTest, public ::testing::WithParamInterface<SelectedVsCase> {};

TEST_P(SelectedVs_, PrintsBySignAndMovesTheMarker) {
    const SelectedVsCase& c = GetParam();
    show({{AltitudeHold, 1}, {SelectedVs, c.selected}});
    for (size_t element : {SelectedVsAbove, SelectedVsZero, SelectedVsBelow, VsHoldOff})
        EXPECT_EQ(hidden(element), element != c.shown_text) << "element " << element;
    EXPECT_EQ(text(c.shown_text), c.text);
    EXPECT_FALSE(hidden(SelectedVsMarker));
    EXPECT_EQ(state(SelectedVsMarker).y, c.marker);
    EXPECT_DOUBLE_EQ(state(SelectedVsMarker).offset_y, c.marker * (-108.5 / 3000));
    EXPECT_EQ(state(SelectedVsMarker).offset_x, 0);
}

// A selection of 1e-50 is above zero by the token's full value, though it
// prints as zero in single precision.
INSTANTIATE_TEST_SUITE_P(Altimeter, SelectedVs_,
                         ::testing::Values(SelectedVsCase{700, SelectedVsAbove, "+0700", 700},
                                           SelectedVsCase{0, SelectedVsZero, "+0000", 0},
                                           SelectedVsCase{-700, SelectedVsBelow, "-0700", -700},
                                           SelectedVsCase{3000, SelectedVsAbove, "+3000", 3000},
                                           SelectedVsCase{4500, SelectedVsAbove, "+4500", 3000},
                                           SelectedVsCase{-4500, SelectedVsBelow, "-4500", -3000},
                                           SelectedVsCase{1e-50, SelectedVsAbove, "+0000", 1e-50}));

// ---- Barometer and labels --------------------------------------------------------------------

TEST_F(AltimeterTest, BarometricSettingHasTwoDecimals) {
    const std::pair<double, const char*> cases[] = {{29.92, "29.92"}, {30.1, "30.10"}, {5, "05.00"}};
    for (const auto& [inches, printed] : cases) {
        show({{Barometer, inches}});
        EXPECT_EQ(text(BaroText), printed);
    }
}

// The labels' words with their exact runs of spaces; as the renderer lays
// them out, the number after the spaces lies past the box or past the
// gauge's right edge, where nothing is drawn.
TEST_F(AltimeterTest, LabelsShowTheirWordButNeverTheNumber) {
    show({{AltitudeHold, 0}, {RadioHeight, 400}});
    host.write_named_variable("ra_mode_r", 0);
    show({});
    const std::vector<std::pair<size_t, std::string>> labels{{AltitudeOff, " OFF" + std::string(45, ' ')},
                                                             {RadioStandby, "SBY" + std::string(80, ' ')},
                                                             {RadioOff, "OFF" + std::string(47, ' ')},
                                                             {RadioLabel, "RA" + std::string(43, ' ')},
                                                             {VsHoldOff, " OFF" + std::string(30, ' ')}};
    const host::FontMap fonts;
    const host::Renderer renderer(fonts);
    for (const auto& [element, words] : labels) {
        EXPECT_EQ(text(element), words + "0") << "element " << element;
        const auto& record = *reinterpret_cast<const ELEMENT_STRING*>(altimeter.module->elements()[element]);
        const double visible_edge =
            std::min<double>(record.header.position.x + record.box.width, altimeter.module->width());
        EXPECT_GE(record.header.position.x + renderer.text_width(record, words), visible_edge) << "element " << element;
    }
}

// ---- Art -------------------------------------------------------------------------------------

// The tape's tick for an altitude that is a whole hundred stands at the
// pointer's tip (gauge row 155) when the aircraft is at that altitude, and
// the ground begins there at 0 ft.
TEST_F(AltimeterTest, TapeTicksStandAtThePointer) {
    const host::FontMap fonts;
    host::Renderer renderer(fonts);
    auto is_white = [](const std::vector<int>& rgb) { return rgb[0] > 230 && rgb[1] > 230 && rgb[2] > 230; };
    auto pixel = [&](int x, int y) {
        host::Surface surface = renderer.render_gauge(altimeter, {});
        cairo_surface_flush(surface.get());
        const unsigned char* row =
            cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get());
        const uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
        return std::vector<int>{int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)};
    };
    for (double feet : {-1500.0, -200.0, 0.0, 4200.0, 35000.0, 70100.0}) {
        show({{Altitude, feet}});
        EXPECT_TRUE(is_white(pixel(3, 155))) << feet << " ft";
        show({{Altitude, feet + 50}});
        EXPECT_FALSE(is_white(pixel(3, 155))) << feet + 50 << " ft";
    }
    show({{Altitude, 0}});
    EXPECT_EQ(pixel(40, 130), (std::vector<int>{31, 37, 95}));
    EXPECT_EQ(pixel(40, 180), (std::vector<int>{69, 37, 22}));
}

}  // namespace

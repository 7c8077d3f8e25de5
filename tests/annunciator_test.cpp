// Corvane_Annunciator driven through the real host, loaded with
// corvane_utils for the lamp test's "testbutton": each caption's condition
// and its bounds, the labels with their exact spaces, positions and colours,
// the AMPS discharge count, the lamp test from the utilities' button, with
// power off and at other values, and the power cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/fonts.hpp"
#include "host/panel_host.hpp"
#include "host/render.hpp"

namespace {

const std::string gauges_dir = CORVANE_GAUGES_DIR;

enum : int32_t { Power = 769, ElectricLoad = 751 };

enum : size_t { FirstCaption = 1, Amps = 18, LastCaption = 28, Cover = 29, Elements = 30 };

using Tokens = std::vector<std::pair<int32_t, double>>;

// Degrees C and psi as the tokens carry them (Rankine, pounds per square
// foot).
constexpr double rankine(double celsius) { return celsius / 0.5556 + 459.7 + 32; }
constexpr double psf(double psi) { return psi / 0.00694; }

// Every condition normal: engines running at 40 degrees C and 40 psi of oil,
// generators on, 28 V, hydraulics full, tanks at 100.
const Tokens normal{{Power, 1}, {561, rankine(40)}, {571, rankine(40)}, {562, psf(40)}, {572, psf(40)},
                    {566, 1},   {576, 1},           {626, 90},          {645, 90},      {752, 28},
                    {824, 1},   {734, 3000},        {303, 100},         {304, 100},     {305, 100}};

// The lamp-test button of corvane_utils.
constexpr int32_t test_button_x = 560, test_button_y = 70;

class AnnunciatorTest : public ::testing::Test {
protected:
    host::PanelHost host{gauges_dir};
    std::vector<host::LoadedModule*> loaded = host.load({"corvane_utils", "Corvane_Annunciator"});
    host::LoadedModule& utils = *loaded[0];
    host::LoadedModule& panel = *loaded[1];

    AnnunciatorTest() {
        for (const auto& [id, value] : normal) host.set_token(id, value);
        host.frame();
    }
    void show(const Tokens& tokens, int frames = 1) {
        for (const auto& [id, value] : tokens) host.set_token(id, value);
        for (int i = 0; i < frames; ++i) host.frame();
    }
    uint32_t flags(size_t element) const { return panel.module->elements()[element]->image_flags; }
    bool hidden(size_t element) const { return (flags(element) & IMAGE_FLAG_HIDDEN) != 0; }
    std::vector<size_t> shown_captions() const {
        std::vector<size_t> shown;
        for (size_t i = FirstCaption; i <= LastCaption; ++i)
            if (!hidden(i)) shown.push_back(i);
        return shown;
    }
    void press_lamp_test() { host.click(utils, test_button_x, test_button_y, 0); }
};

std::vector<size_t> all_captions() {
    std::vector<size_t> all;
    for (size_t i = FirstCaption; i <= LastCaption; ++i) all.push_back(i);
    return all;
}

TEST_F(AnnunciatorTest, TokensAreRefreshedPowerFirstThenInCaptionOrder) {
    EXPECT_EQ(host.tokens_looked_up(panel, PANEL_SERVICE_PRE_UPDATE),
              (std::vector<int32_t>{769, 887, 888, 564, 574, 561, 571, 562, 572, 566, 576, 626, 645, 563, 573, 641, 660,
                                    382, 752, 751, 824, 734, 378, 325, 903, 322, 323, 303, 304, 305, 868, 67,  68}));
    EXPECT_EQ(panel.module->tooltip(), nullptr);
    EXPECT_EQ(panel.module->mouse().size(), 3u);  // parent, end of parent, end of list
}

// ---- Captions ------------------------------------------------------------------------------

struct CaptionCase {
    const char* name;
    Tokens tokens;                // on top of the normal state
    std::optional<size_t> shown;  // the one caption that shows, if any
};
class Caption : public AnnunciatorTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(Caption, ShowsOnItsConditionAlone) {
    show(GetParam().tokens);
    const std::vector<size_t> expected =
        GetParam().shown ? std::vector<size_t>{*GetParam().shown} : std::vector<size_t>{};
    EXPECT_EQ(shown_captions(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Annunciator, Caption,
    ::testing::Values(
        CaptionCase{"Normal", {}, std::nullopt}, CaptionCase{"FireEng1", {{887, 1}}, 1},
        CaptionCase{"FireEng1Halfway", {{887, 0.5}}, std::nullopt}, CaptionCase{"FireEng2", {{888, 1}}, 2},
        CaptionCase{"Failure1", {{564, 1}}, 3}, CaptionCase{"Failure2", {{574, 1}}, 4},
        CaptionCase{"OilTemp1Hot", {{561, rankine(60.01)}}, 5}, CaptionCase{"OilTemp1Cold", {{561, rankine(19.99)}}, 5},
        CaptionCase{"OilTemp1JustInside", {{561, rankine(59.99)}}, std::nullopt},
        CaptionCase{"OilTemp2Hot", {{571, rankine(61)}}, 6}, CaptionCase{"OilPress1Low", {{562, psf(19.9)}}, 7},
        CaptionCase{"OilPress1High", {{562, psf(66.1)}}, 7},
        CaptionCase{"OilPress1AtTwenty", {{562, psf(20)}}, std::nullopt},
        CaptionCase{"OilPress1AtSixtySix", {{562, psf(66)}}, std::nullopt}, CaptionCase{"OilPress2Low", {{572, 0}}, 8},
        CaptionCase{"Gen1Off", {{566, 0}}, 9}, CaptionCase{"Gen1Halfway", {{566, 0.5}}, std::nullopt},
        CaptionCase{"Gen2Off", {{576, 0}}, 10}, CaptionCase{"Eng1Off", {{626, 14.9}}, 11},
        CaptionCase{"Eng1AtFifteen", {{626, 15}}, std::nullopt}, CaptionCase{"Eng2Off", {{645, 0}}, 12},
        CaptionCase{"StartEng1", {{563, 1}}, 13}, CaptionCase{"StartEng2", {{573, 1}}, 14},
        CaptionCase{"Reverser1", {{641, 0.02}}, 15}, CaptionCase{"Reverser1AtLimit", {{641, 0.01}}, std::nullopt},
        CaptionCase{"Reverser2", {{660, 1}}, 16}, CaptionCase{"VoltsWarning", {{382, 1}}, 17},
        CaptionCase{"VoltsLow", {{752, 21.9}}, 17}, CaptionCase{"VoltsAtTwentyTwo", {{752, 22}}, std::nullopt},
        CaptionCase{"HydraulicQuantity", {{824, 0.79}}, 19}, CaptionCase{"HydraulicPressureRaw", {{734, 999}}, 19},
        CaptionCase{"HydraulicPressureAtLimit", {{734, 1000}, {824, 0.8}}, std::nullopt},
        CaptionCase{"Vacuum", {{378, 1}}, 20}, CaptionCase{"Spoilers", {{325, 101}}, 21},
        CaptionCase{"SpoilersAtLimit", {{325, 100}}, std::nullopt}, CaptionCase{"WaterRudder", {{903, 1}}, 22},
        CaptionCase{"Brakes", {{322, 10.5}}, 23}, CaptionCase{"BrakesAtLimit", {{322, 10}}, std::nullopt},
        CaptionCase{"ParkBrake", {{323, 101}}, 24}, CaptionCase{"FuelLowRight", {{303, 49}}, 25},
        CaptionCase{"FuelLowLeft", {{304, 49}}, 25}, CaptionCase{"FuelLowCentre", {{305, 49.9}}, 25},
        CaptionCase{"FuelAtFifty", {{305, 50}}, std::nullopt}, CaptionCase{"Door", {{868, 1}}, 26},
        CaptionCase{"Stall", {{67, 1}}, 27}, CaptionCase{"Overspeed", {{68, 1}}, 28}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The converted pressures land exactly on their bounds above.
TEST(AnnunciatorBounds, PressureBoundsAreExact) {
    EXPECT_EQ(psf(20) * 0.00694, 20.0);
    EXPECT_EQ(psf(66) * 0.00694, 66.0);
}

// Label with its exact spaces, position and colour of each caption, in
// draw order; every box is 32 high and runs to x = 632. As the renderer lays
// them out, the number after the spaces lies past the box.
struct Label {
    const char* word;
    size_t spaces;
    int32_t x, y;
    uint32_t colour;  // 0x00BBGGRR
};
constexpr uint32_t red = 0x0000FF, amber = 0x00ECFF, pale_amber = 0x00EEFF, green = 0x00FF00;
const std::vector<Label> labels{
    {"FIRE ENG 1", 102, 0, 0, red},       {"FIRE ENG 2", 83, 156, 0, red},
    {"FAILURE 1", 100, 0, 25, red},       {"FAILURE 2", 86, 156, 25, red},
    {"OIL TEMP 1", 100, 0, 50, red},      {"OIL TEMP 2", 85, 156, 50, red},
    {"OIL PRESS 1", 94, 0, 75, red},      {"OIL PRESS 2", 81, 156, 75, red},
    {"GEN 1 OFF", 98, 0, 100, amber},     {"GEN 2 OFF", 108, 156, 100, amber},
    {"ENG 1 OFF", 120, 0, 125, amber},    {"ENG 2 OFF", 107, 156, 125, amber},
    {"START ENG 1", 101, 0, 150, green},  {"START ENG 2", 94, 156, 150, green},
    {"REVERSER 1", 86, 312, 50, amber},   {"REVERSER 2", 25, 468, 50, amber},
    {"VOLTS", 107, 468, 0, amber},        {"AMPS", 28, 468, 25, amber},
    {"HYDRAULICS", 76, 468, 75, amber},   {"VACUUM", 74, 312, 75, amber},
    {"SPOILERS", 79, 312, 100, amber},    {"WATER RUDDER", 71, 468, 100, pale_amber},
    {"BRAKES", 80, 312, 125, amber},      {"PARK.BRAKE", 36, 468, 125, amber},
    {"FUEL LOW", 45, 312, 0, pale_amber}, {"DOOR OPEN", 72, 312, 25, amber},
    {"STALL", 58, 312, 150, red},         {"OVERSPEED", 70, 468, 150, red},
};

TEST_F(AnnunciatorTest, CaptionsShowTheirLabelButNeverTheNumber) {
    ASSERT_EQ(labels.size(), LastCaption);
    const host::FontMap fonts;
    const host::Renderer renderer(fonts);
    for (size_t i = 0; i < labels.size(); ++i) {
        const Label& label = labels[i];
        const size_t element = i + FirstCaption;
        const auto& record = *reinterpret_cast<const ELEMENT_STRING*>(panel.module->elements()[element]);
        const std::string words = label.word + std::string(label.spaces, ' ');
        EXPECT_EQ(panel.text(element), words + "0") << label.word;
        EXPECT_EQ(record.header.position.x, label.x) << label.word;
        EXPECT_EQ(record.header.position.y, label.y) << label.word;
        EXPECT_EQ(record.box.width, 632 - label.x) << label.word;
        EXPECT_EQ(record.box.height, 32) << label.word;
        EXPECT_EQ(record.text_color, label.colour) << label.word;
        EXPECT_STREQ(record.font_face, "Glass Gauge") << label.word;
        EXPECT_EQ(record.font_weight, 400) << label.word;
        EXPECT_GE(renderer.text_width(record, words), record.box.width) << label.word;
    }
}

// ---- At every scale ----------------------------------------------------------------------------
// The live page draws the panel at whatever scale fits the window: at every
// scale from 0.25 to 2, with the lamp test on and with each caption alone,
// no pixel lights outside the labels' own extents, measured once at 1:1 and
// scaled (give or take the pixel that antialiasing and whole-pixel glyph
// origins move them): the numbers stay past the boxes at every scale.

// Inclusive bounds of lit pixels, device pixels.
struct Extent {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool holds(int x, int y, double scale) const {
        constexpr int slack = 2;
        return x >= std::floor(left * scale) - slack && x < std::ceil((right + 1) * scale) + slack &&
               y >= std::floor(top * scale) - slack && y < std::ceil((bottom + 1) * scale) + slack;
    }
};

// The captions given, alone, at `scale`; calls `lit(x, y)` for each pixel
// with any coverage.
template <class Lit>
void draw_captions(host::Renderer& renderer, const host::LoadedModule& panel, const std::vector<size_t>& captions,
                   double scale, Lit lit) {
    host::Surface surface = host::make_canvas(panel.module->width(), panel.module->height(), scale, "annunciator");
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    std::vector<unsigned char> only(Elements, 0);
    for (size_t caption : captions) only[caption] = 1;
    renderer.draw_gauge(cr, panel, host::Lighting::Day, only);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    const int width = cairo_image_surface_get_width(surface.get());
    for (int y = 0; y < cairo_image_surface_get_height(surface.get()); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface.get()) +
                                                            y * cairo_image_surface_get_stride(surface.get()));
        for (int x = 0; x < width; ++x)
            if (row[x] >> 24) lit(x, y);
    }
}

TEST_F(AnnunciatorTest, NoNumberShowsAtAnyScale) {
    press_lamp_test();
    show({});
    ASSERT_EQ(shown_captions(), all_captions());
    const host::FontMap fonts;
    host::Renderer renderer(fonts);
    std::vector<Extent> extents(Elements);
    for (size_t caption : all_captions()) {
        Extent& e = extents[caption];
        draw_captions(renderer, panel, {caption}, 1.0, [&](int x, int y) {
            e = {std::min(e.left, x), std::min(e.top, y), std::max(e.right, x), std::max(e.bottom, y)};
        });
        ASSERT_LE(e.left, e.right) << caption;
    }
    for (int step = 5; step <= 40; ++step) {
        const double scale = step * 0.05;
        SCOPED_TRACE("scale " + std::to_string(scale));
        int stray = 0, first_x = 0, first_y = 0;
        auto count = [&](bool inside, int x, int y) {
            if (inside) return;
            if (stray++ == 0) first_x = x, first_y = y;
        };
        draw_captions(renderer, panel, all_captions(), scale, [&](int x, int y) {
            count(std::any_of(extents.begin(), extents.end(), [&](const Extent& e) { return e.holds(x, y, scale); }), x,
                  y);
        });
        EXPECT_EQ(stray, 0) << "lamp test: the first at " << first_x << "," << first_y;
        for (size_t caption : all_captions()) {
            stray = 0;
            draw_captions(renderer, panel, {caption}, scale,
                          [&](int x, int y) { count(extents[caption].holds(x, y, scale), x, y); });
            EXPECT_EQ(stray, 0) << labels[caption - FirstCaption].word << " alone: the first at " << first_x << ","
                                << first_y;
        }
    }
}

// ---- AMPS ------------------------------------------------------------------------------------

// A run of updates at one electrical load each, and whether AMPS shows after
// the last one of each run.
struct LoadRun {
    double load;
    int updates;
    bool lit;
};
struct AmpsCase {
    const char* name;
    std::vector<LoadRun> runs;
};
class AmpsCount : public AnnunciatorTest, public ::testing::WithParamInterface<AmpsCase> {};

TEST_P(AmpsCount, LightsAfterTwentyDischargingUpdates) {
    int run_number = 0;
    for (const LoadRun& run : GetParam().runs) {
        show({{ElectricLoad, run.load}}, run.updates);
        EXPECT_EQ(!hidden(Amps), run.lit) << "after run " << run_number;
        EXPECT_EQ(panel.text(Amps), "AMPS" + std::string(28, ' ') + (run.lit ? "1" : "0"))
            << "after run " << run_number;
        ++run_number;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Annunciator, AmpsCount,
    ::testing::Values(AmpsCase{"NineteenThenCharging", {{-5, 19, false}, {3, 1, false}, {-5, 19, false}}},
                      AmpsCase{"Twenty", {{-5, 19, false}, {-5, 1, true}, {-5, 50, true}}},
                      AmpsCase{"OutAtOnceWhenCharging", {{-5, 20, true}, {0, 1, false}, {-5, 19, false}}},
                      AmpsCase{"ExactlyMinusOneHoldsTheCount",
                               {{-5, 10, false}, {-1, 30, false}, {-5, 9, false}, {-5, 1, true}}},
                      AmpsCase{"ExactlyMinusOneKeepsItLit", {{-5, 20, true}, {-1, 5, true}, {-0.5, 1, false}}},
                      AmpsCase{"JustBelowMinusOneCounts", {{-1.0001, 20, true}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- Lamp test ---------------------------------------------------------------------------------

// The road between modules: the utilities' ANNUN. TEST button lights every
// caption at the annunciator's next update; a second press lets each fall
// back to its own condition.
TEST_F(AnnunciatorTest, TestButtonLightsEveryCaption) {
    show({{887, 1}});
    press_lamp_test();
    EXPECT_EQ(host.named_variables().at("testbutton"), 1);
    show({});
    EXPECT_EQ(shown_captions(), all_captions());
    for (size_t i = FirstCaption; i <= LastCaption; ++i) EXPECT_TRUE(flags(i) & IMAGE_FLAG_LIT) << i;
    press_lamp_test();
    show({});
    EXPECT_EQ(shown_captions(), (std::vector<size_t>{1}));
}

// After the lamp test the AMPS count stands at 20: AMPS stays lit while the
// battery discharges (-1 A or lower) and goes out at once otherwise.
struct AfterTestCase {
    double load;
    bool lit;
};
class AmpsAfterTest : public AnnunciatorTest, public ::testing::WithParamInterface<AfterTestCase> {};

TEST_P(AmpsAfterTest, KeepsTheForcedCountOnlyWhileDischarging) {
    show({{ElectricLoad, GetParam().load}});
    press_lamp_test();
    show({});
    EXPECT_FALSE(hidden(Amps));
    press_lamp_test();
    show({});
    EXPECT_EQ(!hidden(Amps), GetParam().lit);
}

INSTANTIATE_TEST_SUITE_P(Annunciator, AmpsAfterTest,
                         ::testing::Values(AfterTestCase{-5, true}, AfterTestCase{-1, true}, AfterTestCase{-0.9, false},
                                           AfterTestCase{10, false}));

// "testbutton" tests for exactly 1, and only while powered.
struct LampCase {
    double power;
    int32_t test_button;
    bool lamp_test;
};
class LampTest : public AnnunciatorTest, public ::testing::WithParamInterface<LampCase> {};

TEST_P(LampTest, NeedsPowerAndExactlyOne) {
    host.write_named_variable("testbutton", GetParam().test_button);
    show({{Power, GetParam().power}, {887, 1}});
    EXPECT_EQ(shown_captions(), GetParam().lamp_test ? all_captions() : std::vector<size_t>{1});
}

INSTANTIATE_TEST_SUITE_P(Annunciator, LampTest,
                         ::testing::Values(LampCase{1, 1, true}, LampCase{1.7, 1, true}, LampCase{2, 1, true},
                                           LampCase{-1, 1, true}, LampCase{0.99, 1, false}, LampCase{0, 1, false},
                                           LampCase{1, 2, false}, LampCase{1, -1, false}, LampCase{1, 0, false}));

// ---- Power cover ----------------------------------------------------------------------------------

// Without power the dark cover lies over the panel; captions whose
// conditions hold are still marked shown underneath. The cover's callback
// leaves both flags as declared.
TEST_F(AnnunciatorTest, CoverHidesThePanelWithoutPower) {
    show({{Power, 0}, {887, 1}});
    EXPECT_EQ(panel.states[Cover].bitmap, 0x1101);
    EXPECT_EQ(shown_captions(), (std::vector<size_t>{1}));
    EXPECT_EQ(flags(Cover), IMAGE_FLAGS_DECLARED);
    show({{Power, 1}});
    EXPECT_EQ(panel.states[Cover].bitmap, 0x1100);
    EXPECT_EQ(flags(Cover), IMAGE_FLAGS_DECLARED);
}

// ---- The binding ------------------------------------------------------------------------------------

// The annunciator's first draw turns the lamp test off for everyone.
TEST(AnnunciatorFirstDraw, WritesZeroIntoTestButton) {
    host::PanelHost host{gauges_dir};
    auto loaded = host.load({"corvane_utils", "Corvane_Annunciator"});
    host.service(*loaded[0], PANEL_SERVICE_PRE_DRAW);
    host.write_named_variable("testbutton", 1);
    host.service(*loaded[1], PANEL_SERVICE_PRE_DRAW);
    EXPECT_EQ(host.named_variables().at("testbutton"), 0);
}

// Alone, or once the utilities gauge has withdrawn its names, the
// annunciator sees no lamp test (and writes nowhere).
TEST(AnnunciatorUnbound, AloneThereIsNoLampTest) {
    host::PanelHost host{gauges_dir};
    host::LoadedModule& panel = *host.load({"Corvane_Annunciator"}).front();
    host.set_token(Power, 1);
    host.frame();
    host.frame();
    EXPECT_TRUE(panel.module->elements()[1]->image_flags & IMAGE_FLAG_HIDDEN);
    EXPECT_EQ(panel.states[Cover].bitmap, 0x1100);
}

TEST_F(AnnunciatorTest, AfterTheUtilitiesPreKillThereIsNoLampTest) {
    press_lamp_test();
    show({});
    ASSERT_EQ(shown_captions(), all_captions());
    host.service(utils, PANEL_SERVICE_PRE_KILL);
    show({});
    EXPECT_TRUE(shown_captions().empty());
}

}  // namespace

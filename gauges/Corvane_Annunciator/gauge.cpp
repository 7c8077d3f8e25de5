// Corvane_Annunciator: 28 warning, caution and status captions, 630 x 186,
// in four columns (x 0, 156, 312, 468) and seven rows 25 px apart. Each
// caption shows its label while its condition holds: red warnings, amber
// cautions, green status. A lamp test lights every caption at once while the
// named variable "testbutton" of corvane_utils is 1 and the panel has power.
// Without power a dark cover hides the whole panel.
//
// The background is transparent; only captions and the cover are seen.
// Power is the integer part of token 769. No hot spots and no tooltip.
//
// Sections: tokens, state, conditions, the AMPS discharge rule, elements,
// services.
#include "frame/elements.hpp"
#include "frame/idioms.hpp"
#include "frame/named_variable.hpp"

namespace {
using namespace frame;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update: power first, then the tokens in
// the order their captions are drawn.

enum Token {
    Power,          // 769
    FireEng1,       // 887, 1 = fire
    FireEng2,       // 888
    FailureEng1,    // 564, 1 = failed
    FailureEng2,    // 574
    OilTempEng1,    // 561, Rankine
    OilTempEng2,    // 571
    OilPressEng1,   // 562, pounds per square foot
    OilPressEng2,   // 572
    Generator1,     // 566, 0 = off
    Generator2,     // 576
    N1Eng1,         // 626, percent
    N1Eng2,         // 645
    StarterEng1,    // 563, 1 = running
    StarterEng2,    // 573
    ReverserEng1,   // 641
    ReverserEng2,   // 660
    VoltsWarning,   // 382, 1 = warning
    BatteryVolts,   // 752, volts
    ElectricLoad,   // 751, amperes
    HydraulicQty,   // 824
    HydraulicPsf,   // 734, raw (pounds per square foot)
    VacuumWarning,  // 378, 1 = warning
    Spoilers,       // 325
    WaterRudder,    // 903, 1 = down
    Brakes,         // 322
    ParkingBrake,   // 323
    TankRight,      // 303
    TankLeft,       // 304
    TankCentre,     // 305
    Door,           // 868, 1 = open
    StallWarning,   // 67
    Overspeed,      // 68
    TokenCount
};
constexpr TokenTable token_list{769, 887, 888, 564, 574, 561, 571, 562, 572, 566, 576, 626, 645, 563, 573, 641, 660,
                                382, 752, 751, 824, 734, 378, 325, 903, 322, 323, 303, 304, 305, 868, 67,  68};
static_assert(TokenCount == 33 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- State ---------------------------------------------------------------------------

int32_t lamp_test = 0;        // "testbutton" while powered, else 0
int32_t discharge_count = 0;  // consecutive updates below -1 A, held at 20
constinit NamedBinding test_button{"testbutton"};

// ---- Conditions ------------------------------------------------------------------------
// Strict comparisons; "= 1" and "= 0" compare the value exactly.

using Test = bool (*)();

template <int Index, double Value>
bool equals() {
    return token(Index) == Value;
}
template <int Index, double Limit>
bool below() {
    return token(Index) < Limit;
}
template <int Index, double Limit>
bool above() {
    return token(Index) > Limit;
}
template <Test First, Test Second>
bool either() {
    return First() || Second();
}

// Oil temperature outside 20 to 60 degrees C; oil pressure outside 20 to 66
// psi. The bounds themselves are normal.
template <int Index>
bool oil_temperature_abnormal() {
    const double celsius = rankine_to_celsius(token(Index));
    return celsius < 20 || celsius > 60;
}
constexpr double psi_per_psf = 0.00694;
template <int Index>
bool oil_pressure_abnormal() {
    const double psi = token(Index) * psi_per_psf;
    return psi < 20 || psi > 66;
}

// Hydraulics: the quantity, or the raw pressure below 1000 (pounds per
// square foot, not psi).
constexpr auto hydraulics_low = either<below<HydraulicQty, 0.8>, below<HydraulicPsf, 1000.0>>;
bool fuel_low() { return below<TankRight, 50.0>() || below<TankLeft, 50.0>() || below<TankCentre, 50.0>(); }

// A caption shows while its condition holds or the lamp test is on.
template <Test Holds>
bool caption_shown(double) {
    return Holds() || lamp_test == 1;
}

// The label, `Spaces` spaces and the constant 0 as "%.0f": the spaces push the
// 0 past the box's right edge, so only the label shows.
template <FixedString Label, size_t Spaces, Test Holds>
constexpr STRING_CALLBACK caption = &label<Label, Spaces, "%.0f", caption_shown<Holds>>;

// ---- AMPS discharge rule --------------------------------------------------------------
// AMPS lights after 20 consecutive updates with the electrical load below
// -1 A and goes out at the first update above -1 A; exactly -1 A neither
// counts nor resets. The lamp test forces the count to 20, so after it AMPS
// stays lit only while the battery still discharges. The text prints the lit
// state past the box.

constexpr int32_t discharge_updates = 20;

double amps_caption(ELEMENT_STRING* element) {
    const double load = token(ElectricLoad);
    if (load < -1)
        ++discharge_count;
    else if (load > -1)
        discharge_count = 0;
    if (lamp_test == 1) discharge_count = discharge_updates;
    const int32_t lit = discharge_count > discharge_updates - 1 ? 1 : 0;
    light_and_show(element->header, lit == 1 || lamp_test == 1);
    if (lit == 1) {
        if (load > -1) discharge_count = 0;
        if (load < -1) discharge_count = discharge_updates;
    }
    static constexpr auto format = label_format<"AMPS", 28, "%.0f">();
    write_text(element, format.text, static_cast<double>(lit));
    return 0;
}

// The cover: nothing (state 0) with power, dark (state 1) without; it
// leaves its flags alone.
int cover_state() { return power_flag != 0 ? 0 : 1; }

// ---- Styles ------------------------------------------------------------------------------
// Every caption box is 32 px high and runs from its position to x = 632.

constexpr TextStyle red{"Glass Gauge", 400, rgb(255, 0, 0)};
constexpr TextStyle amber{"Glass Gauge", 400, rgb(255, 236, 0)};
constexpr TextStyle amber_pale{"Glass Gauge", 400, rgb(255, 238, 0)};
constexpr TextStyle green{"Glass Gauge", 400, rgb(0, 255, 0)};

constexpr int32_t box_right = 632;
constexpr Node<ELEMENT_STRING> at(PIXPOINT position, TextStyle style, STRING_CALLBACK callback) {
    return text(position, {box_right - position.x, 32}, style, callback);
}

// ---- Elements, in draw order ----------------------------------------------------------------

constinit Chain chain{
    // 0: the transparent background.
    image(0x1400),

    // 1 to 14: engines, left two columns.
    at({0, 0}, red, caption<"FIRE ENG 1", 102, equals<FireEng1, 1.0>>),
    at({156, 0}, red, caption<"FIRE ENG 2", 83, equals<FireEng2, 1.0>>),
    at({0, 25}, red, caption<"FAILURE 1", 100, equals<FailureEng1, 1.0>>),
    at({156, 25}, red, caption<"FAILURE 2", 86, equals<FailureEng2, 1.0>>),
    at({0, 50}, red, caption<"OIL TEMP 1", 100, oil_temperature_abnormal<OilTempEng1>>),
    at({156, 50}, red, caption<"OIL TEMP 2", 85, oil_temperature_abnormal<OilTempEng2>>),
    at({0, 75}, red, caption<"OIL PRESS 1", 94, oil_pressure_abnormal<OilPressEng1>>),
    at({156, 75}, red, caption<"OIL PRESS 2", 81, oil_pressure_abnormal<OilPressEng2>>),
    at({0, 100}, amber, caption<"GEN 1 OFF", 98, equals<Generator1, 0.0>>),
    at({156, 100}, amber, caption<"GEN 2 OFF", 108, equals<Generator2, 0.0>>),
    at({0, 125}, amber, caption<"ENG 1 OFF", 120, below<N1Eng1, 15.0>>),
    at({156, 125}, amber, caption<"ENG 2 OFF", 107, below<N1Eng2, 15.0>>),
    at({0, 150}, green, caption<"START ENG 1", 101, equals<StarterEng1, 1.0>>),
    at({156, 150}, green, caption<"START ENG 2", 94, equals<StarterEng2, 1.0>>),

    // 15 to 28: reversers and systems, right two columns.
    at({312, 50}, amber, caption<"REVERSER 1", 86, above<ReverserEng1, 0.01>>),
    at({468, 50}, amber, caption<"REVERSER 2", 25, above<ReverserEng2, 0.01>>),
    at({468, 0}, amber, caption<"VOLTS", 107, either<equals<VoltsWarning, 1.0>, below<BatteryVolts, 22.0>>>),
    at({468, 25}, amber, amps_caption),
    at({468, 75}, amber, caption<"HYDRAULICS", 76, hydraulics_low>),
    at({312, 75}, amber, caption<"VACUUM", 74, equals<VacuumWarning, 1.0>>),
    at({312, 100}, amber, caption<"SPOILERS", 79, above<Spoilers, 100.0>>),
    at({468, 100}, amber_pale, caption<"WATER RUDDER", 71, equals<WaterRudder, 1.0>>),
    at({312, 125}, amber, caption<"BRAKES", 80, above<Brakes, 10.0>>),
    at({468, 125}, amber, caption<"PARK.BRAKE", 36, above<ParkingBrake, 100.0>>),
    at({312, 0}, amber_pale, caption<"FUEL LOW", 45, fuel_low>),
    at({312, 25}, amber, caption<"DOOR OPEN", 72, equals<Door, 1.0>>),
    at({312, 150}, red, caption<"STALL", 58, equals<StallWarning, 1.0>>),
    at({468, 150}, red, caption<"OVERSPEED", 70, equals<Overspeed, 1.0>>),

    // 29: the power cover over everything.
    icon(0x1100, {0, 0}, 2, untouched_icon<cover_state>),
};
static_assert(decltype(chain)::size == 30);

constinit auto mouse = mouse_list();

// ---- Services ------------------------------------------------------------------------------
// "testbutton" is read through a binding made at pre-initialise and renewed
// at every update; while corvane_utils does not publish it, the lamp test is
// off and the first draw writes nothing.

void pre_initialise() { test_button.bind(); }

void pre_update() {
    derive_power_integer_part(Power);
    test_button.bind();
    lamp_test = test_button.read();
    if (power_flag == 0) lamp_test = 0;
}

void first_draw() {
    power_flag = 0;
    lamp_test = 0;
    discharge_count = 0;
    test_button.write(0);
}
}  // namespace

CORVANE_GAUGE("Corvane_Annunciator", tokens, chain, mouse, .pre_initialise = pre_initialise, .pre_update = pre_update,
              .first_draw = first_draw);

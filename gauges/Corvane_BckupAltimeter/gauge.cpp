// Corvane_BckupAltimeter: a 342 x 345 standby altimeter. A round dial with
// the digits 0 to 9 carries two green pointer marks that turn about its
// centre: a hollow chevron, once round per 1000 ft, and a solid triangle,
// once round per 10,000 ft. The altitude is a large green number in the
// middle; below it the barometric setting in millibars and in inches of
// mercury under the blue labels "MB" and "HG".
//
// The bezel is always drawn. The dial face shows while the power flag is
// exactly 1 (blank second state otherwise); the marks and numbers show while
// it is not 0, so at 2 or more they stand on the bare window. No click areas
// (the setting is only shown here); the tooltip is "Backup Altimeter".
#include "gauges/Corvane_BckupAltimeter/scales.hpp"
#include "gauges/common/standby_rules.hpp"

namespace {
using namespace frame;
using namespace standby;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    Power,        // 769, integer part = power flag
    Altitude,     // 74, feet
    SettingMb,    // 75, millibars
    SettingInHg,  // 76, inches of mercury
    TokenCount
};
constexpr TokenTable token_list{769, 74, 75, 76};
static_assert(TokenCount == 4 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- Rules of this instrument -------------------------------------------------------

constexpr TextStyle altitude_style{"Quartz", 400, rgb(0, 255, 0)};
constexpr TextStyle setting_style{"Quartz", 400, rgb(255, 255, 255)};
constexpr TextStyle label_style{"Glass Gauge", 500, rgb(28, 135, 255)};

// Both marks turn about the dial's centre and are given the whole altitude:
// their tables are one full turn each (0 straight up, the last value one
// pixel short of it), and the host carries a value beyond the table on
// round the dial, so 1500 ft puts the chevron on the 5.
using altimeter_scales::centre;

constexpr NEEDLE_CALLBACK pointer_mark = &needle_value<tok<Altitude>, powered>;

// The altitude reads 00000 from zero up and -00150 below it, in the wider
// string 23 px further left.
constexpr Source altitude = signed_zero_as_plus<tok<Altitude>>;

template <FixedString Word, size_t Spaces>
constexpr STRING_CALLBACK setting_label = &label<Word, Spaces, "%2.0f", powered>;

// ---- Elements, in draw order -----------------------------------------------------

constinit Chain chain{
    // 0, 1: bezel and window; the dial face, blank (state 1) unless the flag is 1.
    image(0x2500),
    icon(0x1200, {1, 1}, 2, lit_only_icon<face_state<powered_one>>),

    // 2, 3: chevron (1000 ft a turn) and triangle (10,000 ft a turn).
    needle(0x2600, centre, {0, 15}, pointer_mark, altimeter_scales::chevron),
    needle(0x2700, centre, {0, 23}, pointer_mark, altimeter_scales::triangle),

    // 4, 5: the altitude, from zero up and below zero.
    text({115, 147}, {229, 66}, altitude_style, &readout<"%05.0f", altitude, not_negative<powered>>),
    text({92, 147}, {252, 66}, altitude_style, &readout<"%06.0f", altitude, negative<powered>>),

    // 6 to 9: the barometric setting and its labels.
    text({29, 295}, {315, 36}, setting_style, &readout<"%04.0f", tok<SettingMb>, powered>),
    text({243, 295}, {101, 36}, setting_style, &readout<" %05.2f", tok<SettingInHg>, powered>),
    text({32, 267}, {312, 36}, label_style, setting_label<"MB", 61>),
    text({281, 267}, {63, 36}, label_style, setting_label<"HG", 17>),
};
static_assert(decltype(chain)::size == 10);

constinit auto mouse = mouse_list("Backup Altimeter");
}  // namespace

CORVANE_GAUGE("Corvane_BckupAltimeter", tokens, chain, mouse, .pre_update = power_integer_part<Power>,
              .first_draw = power_off);

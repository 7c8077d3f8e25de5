// Tq3_HSI: the horizontal situation indicator of the primary flight display,
// a 430 x 310 screen. Right, the compass display about the point (286,166):
// the card turning under a fixed lubber line, the magenta heading marker, the
// green course arrow with its deviation bar (NAV 1, or the GPS cross-track
// while VOR 1 takes GPS), the yellow ADF or GPS-track pointer and the blue
// NAV 2 pointer; along the top the autopilot heading, the course, the heading
// and the marker beacons. Left, the navigation data block: the VOR 1 (or GPS)
// source and NAV 2 with distance, speed and time to go, in dashes while a
// receiver has no signal.
//
// Two power sources gate it: the power flag P (token 769) lights the card,
// and the second flag Q (token 773) everything else. The one hot spot sends
// the key event that switches VOR 1 between NAV and GPS; the tooltip is "HSI".
//
// Sections: tokens, state, rules, elements, hot spot.
#include "frame/elements.hpp"
#include "frame/idioms.hpp"

namespace {
using namespace frame;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update; six entries are read by no rule.

enum Token {
    Unused86,         // 86
    Power,            // 769, integer part is P
    Heading,          // 84, degrees
    Course,           // 854, degrees: CRS, or DTK while on GPS
    SelectedHeading,  // 107, degrees
    Nav1Distance,     // 31, nautical miles
    Nav1Speed,        // 32, knots
    Unused22,         // 22
    AdfBearing,       // 39, degrees from the nose
    Unused50,         // 50
    Nav2Distance,     // 35, nautical miles
    Nav2Speed,        // 36, knots
    Nav2Bearing,      // 59, degrees from the nose
    Unused41,         // 41
    Nav1Deviation,    // 40, +-127 at full scale
    SecondPower,      // 773, integer part is Q
    Unused44,         // 44
    VorSource,        // 848, 0 NAV, 1 GPS
    AdfAvailable,     // 20, 0 = no signal
    Nav2Available,    // 58
    Nav1Available,    // 49
    GpsDistance,      // 835, metres
    GroundSpeed,      // 832, metres per second
    NoToken,          // 0, reads 0
    Unused834,        // 834
    GpsTrack,         // 836, radians
    CrossTrack,       // 837, +-3000 at full scale
    MarkerBeacon,     // 354, 0 none, 1 outer, 2 middle, 3 inner
    HeadingHold,      // 106, 1 engaged
    TokenCount
};
constexpr TokenTable token_list{86,  769, 84,  854, 107, 31, 32,  22,  39, 50,  35,  36,  59,  41, 40,
                                773, 44,  848, 20,  58,  49, 835, 832, 0,  834, 836, 837, 354, 106};
static_assert(TokenCount == 29 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- State ---------------------------------------------------------------------
// Derived at every update in this order, all four 0 again at the first draw.
// The dash flags put dashes in a block's value column while its receiver
// has no signal: NAV 1's only while VOR 1 takes NAV.

int32_t second_power_flag = 0;  // Q
int32_t nav1_dash_flag = 0;
int32_t nav2_dash_flag = 0;

void derive_state() {
    derive_power_integer_part(Power);
    second_power_flag = to_int32(token(SecondPower));
    const bool fully_powered = power_flag == 1 && second_power_flag == 1;
    nav1_dash_flag = fully_powered && token(Nav1Available) == 0 && token(VorSource) == 0 ? 1 : 0;
    nav2_dash_flag = fully_powered && token(Nav2Available) == 0 ? 1 : 0;
}

void first_draw() {
    power_flag = 0;
    second_power_flag = 0;
    nav1_dash_flag = 0;
    nav2_dash_flag = 0;
}

// ---- Rules ---------------------------------------------------------------------
// Conditions are tests joined with `all_of`. "Both" is P and Q not 0. NAV is
// token 848 not 1 and GPS is token 848 not 0, so a value between (0.5) shows
// both sets and 0 or 1 exactly one of them.

template <bool (*... Tests)()>
bool all_of(double) {
    return (Tests() && ...);
}
bool both() { return power_flag != 0 && second_power_flag != 0; }
bool nav() { return token(VorSource) != 1; }
bool gps() { return token(VorSource) != 0; }
template <int Index>
bool nonzero() {
    return token(Index) != 0;
}
// "HDG OFF" wants both power tokens at exactly 1 and the hold off.
bool heading_hold_off() { return power_flag == 1 && token(SecondPower) == 1 && token(HeadingHold) == 0; }
bool nav1_dashes() { return nav1_dash_flag == 1; }
bool nav2_dashes() { return nav2_dash_flag == 1; }

constexpr Condition powered = all_of<both>;
constexpr Condition on_nav = all_of<both, nav>;
constexpr Condition on_gps = all_of<both, gps>;
constexpr Condition nav1_received = all_of<both, nav, nonzero<Nav1Available>>;
constexpr Condition nav2_received = all_of<both, nonzero<Nav2Available>>;

// Pointers take angles from the nose, in degrees; the differences are not
// brought into 0 ... 359: the host turns a needle beyond its full-turn table
// on around the dial (-340 stands 20 degrees right of the top).
double card() { return 360 - token(Heading); }
double heading_bug() { return token(SelectedHeading) - token(Heading); }
double course_from_nose() { return token(Course) - token(Heading); }
constexpr double degrees_per_radian = 57.2978;
double gps_track_from_nose() { return token(GpsTrack) * degrees_per_radian - token(Heading); }
// The deviation bar lies across its texture; turned by 90 - (course -
// heading) degrees counterclockwise it lies along the course arrow.
double bar_rotation() { return course_from_nose() - 90; }

// Time to go in minutes. NAV 1's guard (distance and speed both at least 1)
// gives 0 for a station close by or a standstill; NAV 2 and GPS divide as they
// are, so a standstill reads as the cap, and nothing over nothing (0 / 0) is
// undefined and shows dashes (see `nav_value`).
constexpr double nm_per_metre = 0.0005399568;
constexpr double knots_per_metre_per_second = 1.943844;
double nav1_minutes() {
    const double distance = token(Nav1Distance), speed = token(Nav1Speed);
    return distance >= 1 && speed >= 1 ? 60 * distance / speed : 0;
}
double nav2_minutes() { return 60 * token(Nav2Distance) / token(Nav2Speed); }
double gps_minutes() {
    return 60 * (token(GpsDistance) * nm_per_metre) / (token(GroundSpeed) * knots_per_metre_per_second);
}

// Upper bounds of the readouts; the tenths caps are single-precision
// constants, so a value above them prints 99.9 and 999.9.
constexpr Bounds tenths_99{.hi = double(99.9f), .lo = 0};
constexpr Bounds tenths_999{.hi = double(999.9f), .lo = 0};
constexpr Bounds whole_99{.hi = 99, .lo = 0};
constexpr Bounds whole_999{.hi = 999, .lo = 0};
constexpr Bounds cross_track_range{.hi = 3000, .lo = -3000};

// Colours and text styles: the top line and the data block in Quartz.
constexpr TextStyle white_text{"Quartz", 400, rgb(255, 255, 255)};
constexpr TextStyle green_text{"Quartz", 400, rgb(0, 255, 0)};
constexpr TextStyle magenta_text{"Quartz", 400, rgb(255, 0, 255)};
constexpr TextStyle yellow_text{"Quartz", 400, rgb(255, 236, 0)};
constexpr TextStyle blue_text{"Quartz", 400, rgb(0, 135, 255)};

// Data block: labels at x 15 in boxes 417 x 36, values at x 60 in 372 x 36.
constexpr Node<ELEMENT_STRING> block_label(int32_t y, TextStyle style, STRING_CALLBACK callback) {
    return text({15, y}, {417, 36}, style, callback);
}
constexpr Node<ELEMENT_STRING> block_value(int32_t y, TextStyle style, STRING_CALLBACK callback) {
    return text({60, y}, {372, 36}, style, callback);
}

// A word shown by a rule: the word, `Spaces` spaces and `Conversion` of 0.
template <FixedString Word, size_t Spaces, Condition Shown, FixedString Conversion = "%.0f">
constexpr STRING_CALLBACK word = &label<Word, Spaces, Conversion, Shown>;

// A value of the data block: narrowed, clamped and formatted; a value that is
// not a number (0 / 0, or a token that is not one) writes the dashes of the
// field instead of "nan".
template <FixedString Format, Source From, Condition Shown, Bounds B, FixedString Dashes>
constexpr STRING_CALLBACK nav_value = &marked_readout<Format, From, Shown, B, Dashes>;

// Needles turn about the compass centre. Table A runs 0 to 359 and table B
// 0 to 360 from straight up round to one pixel left of it: one full turn.
constexpr PIXPOINT centre{286, 166};
constexpr NeedlePoint table_a[] = {{286, 51, 0}, {285, 51, 359}};
constexpr NeedlePoint table_b[] = {{286, 51, 0}, {285, 51, 360}};

template <Source From, Condition Shown>
constexpr NEEDLE_CALLBACK pointer = &needle_value<From, Shown>;

int lubber_state() { return power_flag == 1 ? 0 : 1; }

// Deviation bars: a sprite centred on the compass centre, shifted across the
// arrow by the deviation and turned along it; x has no token and reads 0.
// A positive deviation (the course lies to the right) moves the bar to the
// right of the arrow, as the attitude indicator's localizer and cross-track
// pointers move right: the bar turns counterclockwise by 90 - (course -
// heading) degrees, which carries the texture's downward axis to the
// arrow's right, so the shift is positive along it (0.472441 px per unit of
// NAV 1 deviation, 60 px at 127; 0.02 px per unit of cross-track, 60 px at
// 3000). Scales of the opposite sign would show the course on the wrong
// side, against the attitude indicator on the same panel.
template <Source Deviation, Condition Shown, Bounds B = Bounds{}>
constexpr Node<ELEMENT_SPRITE> deviation_bar(int32_t texture, double pixels_per_unit) {
    return sprite(texture, {0, 0}, centre, {.scale_y = pixels_per_unit, .scale_rotation = -1.0},
                  &sprite_source_x<Shown>, &sprite_value<Deviation, Shown, B>, &sprite_value<bar_rotation, Shown>);
}

// ---- Elements, in draw order -----------------------------------------------------

constinit Chain chain{
    // 0 to 3: background, compass card, heading marker, lubber line and 45
    // degree marks (blank without P = 1, never hidden).
    image(0x3200),
    needle(0x3300, centre, {118, 116}, pointer<card, power_is_nonzero>, table_a),
    needle(0x1400, centre, {0, 22}, pointer<heading_bug, all_of<both, nonzero<HeadingHold>>>, table_a),
    icon(0x1800, {143, 26}, 2, &icon_state<lubber_state>),

    // 4 to 6: bearing pointers: ADF (yellow; GPS track in its place on GPS)
    // and NAV 2 (blue).
    needle(0x3400, centre, {115, 12}, pointer<tok<AdfBearing>, all_of<both, nonzero<AdfAvailable>, nav>>, table_b),
    needle(0x3500, centre, {115, 12}, pointer<gps_track_from_nose, on_gps>, table_b),
    needle(0x3600, centre, {110, 13}, pointer<tok<Nav2Bearing>, nav2_received>, table_a),

    // 7 to 14: heading, course arrow, course (CRS or DTK), deviation bars,
    // autopilot heading or "HDG OFF".
    text({270, 0}, {162, 36}, white_text, &readout<"%03.0f", tok<Heading>, powered>),
    needle(0x3700, centre, {72, 62}, pointer<course_from_nose, powered>, table_a),
    text({142, 0}, {290, 36}, green_text, &readout<"CRS %03.0f", tok<Course>, on_nav>),
    text({142, 0}, {290, 36}, green_text, &readout<"DTK %03.0f", tok<Course>, on_gps>),
    deviation_bar<tok<Nav1Deviation>, nav1_received>(0x100, 0.472441),
    deviation_bar<tok<CrossTrack>, on_gps, cross_track_range>(0x1200, 0.02),
    text({15, 0}, {417, 36}, magenta_text,
         &readout<"HDG %03.0f", tok<SelectedHeading>, all_of<both, nonzero<HeadingHold>>>),
    text({15, 0}, {417, 36}, magenta_text, word<"HDG OFF", 88, all_of<heading_hold_off>, "%0.0f">),

    // 15 to 26: the VOR 1 block (green): source name, distance, speed, time.
    block_label(40, green_text, word<"VOR", 64, on_nav, "%0.0f">),
    block_value(40, green_text, word<"1", 51, on_nav>),
    block_label(40, green_text, word<"GPS", 62, on_gps>),
    block_label(65, green_text, word<"NM", 54, powered>),
    block_value(65, green_text, nav_value<"%04.1f", tok<Nav1Distance>, nav1_received, tenths_99, "--.-">),
    block_value(65, green_text, nav_value<"%05.1f", scaled<GpsDistance, nm_per_metre>, on_gps, tenths_999, "---.-">),
    block_label(90, green_text, word<"KT", 48, powered>),
    block_value(90, green_text, nav_value<"%03.0f", tok<Nav1Speed>, nav1_received, whole_999, "---">),
    block_value(90, green_text,
                nav_value<"%03.0f", scaled<GroundSpeed, knots_per_metre_per_second>, on_gps, whole_999, "---">),
    block_label(115, green_text, word<"MIN", 44, powered>),
    block_value(115, green_text, nav_value<"%02.0f", nav1_minutes, nav1_received, whole_99, "--">),
    block_value(115, green_text, nav_value<"%03.0f", gps_minutes, on_gps, whole_999, "---">),

    // 27, 28: what the yellow pointer shows (yellow).
    block_label(155, yellow_text, word<"ADF", 41, on_nav, "%0.0f">),
    block_label(155, yellow_text, word<"GPS TRK", 42, on_gps>),

    // 29 to 36: the NAV 2 block (blue).
    block_label(195, blue_text, word<"VOR", 44, powered, "%00.0f">),
    block_value(195, blue_text, word<"2", 45, powered, "%0.0f">),
    block_label(220, blue_text, word<"NM", 48, powered>),
    block_value(220, blue_text, nav_value<"%04.1f", tok<Nav2Distance>, nav2_received, tenths_99, "--.-">),
    block_label(245, blue_text, word<"KT", 42, powered>),
    block_value(245, blue_text, nav_value<"%03.0f", tok<Nav2Speed>, nav2_received, whole_999, "---">),
    block_label(270, blue_text, word<"MIN", 50, powered>),
    block_value(270, blue_text, nav_value<"%02.0f", nav2_minutes, nav2_received, whole_99, "--">),

    // 37: marker beacons, bitmap 0x2800 + token 354.
    icon(0x2800, {326, 4}, 4, &icon_value<tok<MarkerBeacon>, powered>),

    // 38 to 43: dashes while a receiver has no signal.
    block_value(65, green_text, word<"--.-", 58, all_of<nav1_dashes>>),
    block_value(90, green_text, word<"---", 49, all_of<nav1_dashes>>),
    block_value(115, green_text, word<"--", 50, all_of<nav1_dashes>>),
    block_value(220, blue_text, word<"--.-", 53, all_of<nav2_dashes>>),
    block_value(245, blue_text, word<"---", 45, all_of<nav2_dashes>>),
    block_value(270, blue_text, word<"--", 48, all_of<nav2_dashes>>),
};
static_assert(decltype(chain)::size == 44);

// ---- Hot spot --------------------------------------------------------------------
// Switches VOR 1 between NAV and GPS (the event of the utilities panel's VOR 1
// INPUT buttons); the gauge follows through token 848 at the next update.
// The box lies below the screen's 310 rows, where the panel puts the switch.

int32_t switch_vor1_source(int32_t, int32_t, uint32_t) {
    trigger_key_event(0x10347, 0);
    return 0;
}

constinit auto mouse =
    mouse_list("HSI", {HotSpot{{189, 407, 36, 34}, CURSOR_HAND, MOUSE_LEFTSINGLE, switch_vor1_source}});
}  // namespace

CORVANE_GAUGE("Tq3_HSI", tokens, chain, mouse, .pre_update = derive_state, .first_draw = first_draw);

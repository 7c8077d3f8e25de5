// Corvane_ThrottlePanel: the pedestal, 344 x 452. Parking-brake handle,
// spoiler lever, two throttles, flap lever with its five detents, gear lever,
// water-rudder lever, and three trim controls (aileron switch, rudder knob,
// elevator switch). Levers and handles follow the simulator's positions;
// dragging in a lever's slot moves the lever under the pointer, a flap detent
// click selects that detent, and a trim control deflects on a click and
// springs back to centre ten time-base units later. Mechanical, it needs no
// power: no element is ever hidden or lit (FlagRule::untouched).
// Tooltip "Throttle Panel".
//
// Sections: tokens, trim controls, elements, hot spots.
#include "frame/elements.hpp"
#include "frame/idioms.hpp"

namespace {
using namespace frame;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    ParkingBrake,  // 323, set above 25000
    Throttle1,     // 128, refreshed; the knob reads its own copy
    Unused329,     // 329, read by no rule
    Unused326,     // 326, read by no rule
    GearLever,     // 331, down above 16300
    WaterRudder,   // 903, 0 up, 1 down
    FlapLever,     // 328, 0 to 16384
    TimeBase,      // 1, the trim spring-back's clock
    TokenCount
};
constexpr TokenTable token_list{323, 128, 329, 326, 331, 903, 328, 1};
static_assert(TokenCount == 8 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- Trim controls ---------------------------------------------------------------
// A click deflects a control and sets its end value to the time base's
// integer part plus 10; the update at which the time base reads exactly the
// end value returns it to centre. A time base that never takes that exact
// value leaves the control deflected until a later click. A time base that
// is no number or beyond the 32-bit range gives an end value of 0 or the
// range's end rather than an undefined conversion.

enum TrimPosition : int32_t { Centre = 0, LeftOrDown = 1, RightOrUp = 2 };

struct Trim {
    int32_t position = Centre;
    int32_t end_value = 0;
};
enum TrimControl { Rudder, Aileron, Elevator, TrimCount };
Trim trims[TrimCount]{};

constexpr double spring_back_delay = 10;

void spring_back() {
    for (Trim& trim : trims)
        if (static_cast<double>(trim.end_value) == token(TimeBase)) trim = Trim{};
}

void first_draw() {
    for (Trim& trim : trims) trim = Trim{};
}

template <TrimControl Control>
int trim_position() {
    return trims[Control].position;
}

template <TrimControl Control, TrimPosition Position, uint32_t Event>
int32_t trim_click(int32_t, int32_t, uint32_t) {
    trims[Control].end_value = to_int32(spring_back_delay + token(TimeBase));
    trims[Control].position = Position;
    trigger_key_event(Event, 0);
    return 0;
}

// ---- Elements, in draw order -----------------------------------------------------

constexpr FlagRule untouched = FlagRule::untouched;

int parking_brake_state() { return token(ParkingBrake) > 25000 ? 1 : 0; }

// Down above 16300, up below 20; in between the icon's own source value,
// which reads 0 (it names no token).
double gear_knob(ELEMENT_ICON* element) {
    if (token(GearLever) > 16300) return 1;
    if (token(GearLever) < 20) return 0;
    return element->source.var_value;
}

// The spoiler knob stops at its ends: above full (16384) it stands at full,
// below retracted at retracted.
constexpr Bounds spoiler_travel{.hi = 16384, .lo = 0};
double spoiler_knob_y(ELEMENT_SLIDER* element) { return clamp_value(element->source_y.var_value, spoiler_travel); }

constexpr SLIDER_CALLBACK lever_x = &slider_source_x<always, untouched>;
constexpr SLIDER_CALLBACK own_y = &slider_source_y<always, untouched>;
template <Source From>
constexpr SLIDER_CALLBACK lever_y = &slider_value<From, always, Bounds{}, untouched>;

// Throttles rise 116 px at 16384; spoiler and flap knobs sink 107 px at
// 16384; the water-rudder knob sits 56 px lower when down.
constexpr double throttle_scale = -116.0 / 16384;
constexpr double lever_scale = 107.0 / 16384;
static_assert(throttle_scale == -0.007080078125 && lever_scale == 0.00653076171875);

constinit Chain chain{
    // 0: the pedestal.
    image(0x100),
    // 1: parking-brake handle, level or tilted (set).
    icon(0x1100, {50, 5}, 2, untouched_icon<parking_brake_state>),
    // 2 to 5: throttles, spoiler (red), flap (black).
    slider(0x1200, {87, 194}, {.scale_y = throttle_scale, .token_y = 128}, lever_x, own_y),
    slider(0x1300, {174, 194}, {.scale_y = throttle_scale, .token_y = 163}, lever_x, own_y),
    slider(0x1400, {1, 111}, {.scale_y = lever_scale, .token_y = 325}, lever_x, spoiler_knob_y),
    slider(0x1500, {271, 111}, {.scale_y = lever_scale}, lever_x, lever_y<tok<FlapLever>>),
    // 6: gear lever knob, up or down.
    icon(0x1600, {234, 11}, 2, gear_knob),
    // 7: water-rudder knob (blue).
    slider(0x1700, {271, 338}, {.scale_y = 56}, lever_x, lever_y<tok<WaterRudder>>),
    // 8 to 10: trims, centre, left or down, right or up.
    icon(0x1800, {20, 385}, 3, untouched_icon<trim_position<Aileron>>),
    icon(0x1900, {100, 370}, 3, untouched_icon<trim_position<Rudder>>),
    icon(0x2100, {195, 381}, 3, untouched_icon<trim_position<Elevator>>),
};
static_assert(decltype(chain)::size == 11);

// ---- Hot spots -----------------------------------------------------------------
// y below is the pointer's height from the top of the hot spot's box.

template <uint32_t Event, int32_t Value = 0>
int32_t send(int32_t, int32_t, uint32_t) {
    trigger_key_event(Event, Value);
    return 0;
}

// 192 per pixel from RET at the top to EXT (16384) from y = 86 down.
int32_t spoiler_set(int32_t, int32_t y, uint32_t) {
    trigger_key_event(0x100FA, to_int32(clamp_value(192.0 * y, spoiler_travel)));
    return 0;
}

// 141.24 per pixel above the IDLE mark at y = 116 (16383 at the top), and
// reverse below it, truncated toward zero.
template <uint32_t... Events>
int32_t throttle_set(int32_t, int32_t y, uint32_t) {
    const int32_t value = to_int32((116.0 - y) * 141.24);
    (trigger_key_event(Events, value), ...);
    return 0;
}

constexpr uint32_t flaps_set = 0x100A2;

constexpr HotSpot press(PIXBOX box, MOUSE_CALLBACK callback) { return {box, CURSOR_HAND, MOUSE_LEFTSINGLE, callback}; }
constexpr HotSpot slot(PIXBOX box, MOUSE_CALLBACK callback) { return {box, CURSOR_HAND, MOUSE_LEFTDRAG, callback}; }
constexpr HotSpot trim_half(PIXBOX box, int32_t cursor, MOUSE_CALLBACK callback) {
    return {box, cursor, MOUSE_LEFTSINGLE | MOUSE_DOWN_REPEAT, callback};
}

constexpr HotSpot hot_spots[] = {
    press({42, 4, 78, 52}, send<0x100D8>),                                                       // 1 parking brake
    slot({1, 130, 49, 140}, spoiler_set),                                                        // 2 spoiler
    slot({90, 110, 45, 200}, throttle_set<0x1011C>),                                             // 3 throttle 1
    slot({205, 110, 45, 200}, throttle_set<0x1011D>),                                            // 4 throttle 2
    slot({136, 110, 68, 200}, throttle_set<0x1011C, 0x1011D>),                                   // 5 both
    press({285, 106, 64, 28}, send<flaps_set, 0>),                                               // 6 flaps 0
    press({237, 5, 20, 62}, send<0x10022>),                                                      // 7 gear
    press({293, 345, 45, 106}, send<0x103B2>),                                                   // 8 water rudder
    press({285, 134, 57, 27}, send<flaps_set, 4096>),                                            // 9 flaps 10
    press({283, 165, 59, 27}, send<flaps_set, 8192>),                                            // 10 flaps 20
    press({282, 193, 62, 31}, send<flaps_set, 12288>),                                           // 11 flaps 30
    press({283, 228, 61, 27}, send<flaps_set, 16384>),                                           // 12 flaps 40
    trim_half({99, 367, 32, 68}, CURSOR_DOWNARROW, trim_click<Rudder, LeftOrDown, 0x102E6>),     // 13
    trim_half({132, 366, 32, 69}, CURSOR_UPARROW, trim_click<Rudder, RightOrUp, 0x102E7>),       // 14
    trim_half({19, 386, 30, 57}, CURSOR_DOWNARROW, trim_click<Aileron, LeftOrDown, 0x102E4>),    // 15
    trim_half({50, 385, 25, 59}, CURSOR_UPARROW, trim_click<Aileron, RightOrUp, 0x102E5>),       // 16
    trim_half({192, 373, 39, 29}, CURSOR_UPARROW, trim_click<Elevator, RightOrUp, 0x1004F>),     // 17
    trim_half({191, 407, 39, 32}, CURSOR_DOWNARROW, trim_click<Elevator, LeftOrDown, 0x10047>),  // 18
};
static_assert(std::size(hot_spots) == 18);

constinit auto mouse = mouse_list("Throttle Panel", hot_spots);
}  // namespace

CORVANE_GAUGE("Corvane_ThrottlePanel", tokens, chain, mouse, .pre_update = spring_back, .first_draw = first_draw);

// Corvane_Clock: a 341 x 128 cockpit clock. Three lines of red digits in the
// display window at the right of the bezel: local time (L 14:05:09), UTC
// (Z 13:05:09) and the date (07 11 2004), each line three strings side by
// side. Every figure comes straight from a token; both time lines show the
// same seconds. The figures show only while the power flag is exactly 1; the
// bezel is always drawn. No click areas; the tooltip is "Clock".
#include "gauges/common/standby_rules.hpp"

namespace {
using namespace frame;
using namespace standby;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    Power,         // 769, integer part = power flag
    LocalHours,    // 3
    LocalMinutes,  // 4
    Seconds,       // 5, on both time lines
    UtcHours,      // 6
    UtcMinutes,    // 7
    DateFirst,     // 745, first two-digit field
    DateSecond,    // 746, second two-digit field
    Year,          // 747, four digits
    TokenCount
};
constexpr TokenTable token_list{769, 3, 4, 5, 6, 7, 745, 746, 747};
static_assert(TokenCount == 9 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- Rules of this clock ---------------------------------------------------------

// Red digital figures 42 px high; every box runs from its position to x 343.
constexpr TextStyle figures{"Quartz", 400, rgb(255, 0, 0)};
constexpr int32_t right_edge = 343;

constexpr Node<ELEMENT_STRING> figure(PIXPOINT at, STRING_CALLBACK callback) {
    return text(at, {right_edge - at.x, 42}, figures, callback);
}

template <FixedString Format, int Index>
constexpr STRING_CALLBACK field = &readout<Format, tok<Index>, powered_one>;

// ---- Elements, in draw order -----------------------------------------------------

constinit Chain chain{
    // 0: the bezel with its emblem and display window.
    image(0x1200),

    // 1 to 3: local time.
    figure({171, 22}, field<"L %02.0f", LocalHours>),
    figure({226, 22}, field<":%02.0f", LocalMinutes>),
    figure({265, 22}, field<":%02.0f", Seconds>),

    // 4 to 6: UTC.
    figure({171, 48}, field<"Z %02.0f", UtcHours>),
    figure({226, 48}, field<":%02.0f", UtcMinutes>),
    figure({265, 48}, field<":%02.0f", Seconds>),

    // 7 to 9: date.
    figure({171, 74}, field<"%02.0f", DateFirst>),
    figure({211, 74}, field<"%02.0f", DateSecond>),
    figure({253, 74}, field<"%04.0f", Year>),
};
static_assert(decltype(chain)::size == 10);

constinit auto mouse = mouse_list("Clock");
}  // namespace

CORVANE_GAUGE("Corvane_Clock", tokens, chain, mouse, .pre_update = power_integer_part<Power>, .first_draw = power_off);

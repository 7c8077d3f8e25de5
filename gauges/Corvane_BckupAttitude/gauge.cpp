// Corvane_BckupAttitude: the standby attitude, 350 x 315 on a transparent
// background: the pitch ladder on sky and ground in a nearly round window
// with the fixed bank scale, the bank pointer and the aircraft symbol; the
// same rules as the primary display's attitude indicator. Power is the
// integer part of token 769; everything shows while it is not 0. No hot
// spots; the tooltip is "Backup Attitiude", spelled as the aircraft has it.
#include "gauges/common/attitude_rules.hpp"

namespace {
using namespace frame;
using namespace attitude;

// ---- Tokens --------------------------------------------------------------------
// Refreshed in this order at every update.

enum Token {
    Power,  // 769, integer part
    Pitch,  // 78, degrees
    Bank,   // 80, degrees
    TokenCount
};
constexpr TokenTable token_list{769, 78, 80};
static_assert(TokenCount == 3 && token_list.size() == TokenCount);
constinit TokenTable tokens = token_list;

// ---- Elements, in draw order -------------------------------------------------------

constinit Chain chain{
    // 0: background, pure black (transparent).
    image(0x100),
    // 1: the ladder on sky and ground, with the bank scale.
    attitude_sprite<Pitch, Bank>(0x2700),
    // 2, 3: bank pointer and aircraft symbol (no bitmap for state 1).
    bank_pointer<Bank>(),
    icon(0x1700, symbol_position, 2, lit_only_icon<symbol_state>),
};
static_assert(decltype(chain)::size == 4);

constinit auto mouse = mouse_list("Backup Attitiude");
}  // namespace

CORVANE_GAUGE("Corvane_BckupAttitude", tokens, chain, mouse, .pre_update = power_integer_part<Power>,
              .first_draw = power_off);

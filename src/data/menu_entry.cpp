/*
 * Describes the 224 bytes of a menu entry as a field table, taking the offsets from the constants
 * that MenuEntry's accessors also use, so the two agree on where a field lies.
 */
#include "data/menu_entry.h"

namespace marlin {

namespace {
using K = FieldKind;
}  // namespace

using M = MenuEntry;
const Layout& menu_entry_layout() {
  // Built on the first call and shared by later ones. Offset plus width must equal the next
  // offset: text at 17 with 80 bytes leads to arguments at 97, and reserved at 179 with 45 ends at
  // 224.
  static const Layout l{"record",
                        true,
                        MENU_ENTRY_SIZE,
                        {
                            {"key", M::KEY, 1, K::chr},
                            {"min_level", M::MIN_LEVEL, 2, K::i16},
                            {"auth1_mask", M::AUTH1_MASK, 2, K::flags16},
                            {"auth2_mask", M::AUTH2_MASK, 2, K::flags16},
                            {"function_code", M::FUNCTION_CODE, 2, K::i16},
                            {"use_count", M::USE_COUNT, 4, K::u32},
                            {"start_hour", M::START_HOUR, 2, K::i16},
                            {"end_hour", M::END_HOUR, 2, K::i16},
                            {"text", M::TEXT, M::TEXT_WIDTH, K::str},
                            {"arguments", M::ARGUMENTS, M::ARGUMENTS_WIDTH, K::str},
                            {"fg_colour", M::FG_COLOUR, 1, K::u8},
                            {"bg_colour", M::BG_COLOUR, 1, K::u8},
                            {"reserved", M::RESERVED, M::RESERVED_WIDTH, K::bytes},
                        }};
  return l;
}

}  // namespace marlin

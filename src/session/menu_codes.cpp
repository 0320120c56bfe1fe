/*
 * Puts the menu engine within reach of the dispatcher: the table entries take their one argument
 * from the call, and a hook is installed on the side for the dispatcher's own use.
 */
#include "session/menu_codes.h"

#include "menus/menu_engine.h"
#include "session/bbs.h"
#include "session/code_table.h"
#include "session/dispatch.h"

namespace marlin {

namespace {

// Code 62 alone converts its argument, from text to a number of levels.
const CodeEntry MENU_CODES[] = {
    {60, "menu replace", 0, [](Bbs& bbs, const CodeCall& call) { menu_replace(bbs, call.arg1); }},
    {61, "menu push", 0, [](Bbs& bbs, const CodeCall& call) { menu_push(bbs, call.arg1); }},
    {62, "menu return", 0,
     [](Bbs& bbs, const CodeCall& call) { menu_return(bbs, menu_levels_argument(call.arg1)); }},
    {63, "menu reset and replace", 0, [](Bbs& bbs, const CodeCall& call) { menu_reset_replace(bbs, call.arg1); }},
};

}  // namespace

std::span<const CodeEntry> menu_code_entries() { return MENU_CODES; }

void menu_codes_install(Bbs& bbs) {
  dispatch_operations(bbs).menu_return = [](Bbs& bbs, int levels) { menu_return(bbs, levels); };
}

}  // namespace marlin

/*
 * Binds the menu engine to the dispatcher through small lambdas that take the running session as a
 * parameter, so nothing here holds state of its own.
 */
#include "session/menu_codes.h"

#include "menus/menu_engine.h"
#include "session/bbs.h"
#include "session/dispatch.h"

namespace marlin {

void menu_register_operations(Bbs& bbs) {
  dispatch_register(bbs, 60, [](Bbs& bbs, const CodeCall& call) { menu_replace(bbs, call.arg1); });
  dispatch_register(bbs, 61, [](Bbs& bbs, const CodeCall& call) { menu_push(bbs, call.arg1); });
  // The argument is text, so it becomes a level count first.
  dispatch_register(bbs, 62, [](Bbs& bbs, const CodeCall& call) {
    menu_return(bbs, menu_levels_argument(call.arg1));
  });
  dispatch_register(bbs, 63, [](Bbs& bbs, const CodeCall& call) { menu_reset_replace(bbs, call.arg1); });
  dispatch_operations(bbs).menu_return = [](Bbs& bbs, int levels) { menu_return(bbs, levels); };
}

}  // namespace marlin

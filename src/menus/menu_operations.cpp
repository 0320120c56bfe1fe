// The dispatcher's menu codes: 60 replace, 61 push, 62 return, 63 reset and
// replace, each taking its first argument.
#include "menus/menu_engine.h"
#include "session/bbs.h"
#include "session/dispatch.h"

namespace marlin {

void menu_register_operations(Bbs& bbs) {
  dispatch_register(bbs, 60, [](Bbs& bbs, int) { menu_replace(bbs, bbs.session.function_arg1); });
  dispatch_register(bbs, 61, [](Bbs& bbs, int) { menu_push(bbs, bbs.session.function_arg1); });
  dispatch_register(bbs, 62, [](Bbs& bbs, int) {
    menu_return(bbs, menu_levels_argument(bbs.session.function_arg1));
  });
  dispatch_register(bbs, 63, [](Bbs& bbs, int) { menu_reset_replace(bbs, bbs.session.function_arg1); });
  dispatch_operations(bbs).menu_return = [](Bbs& bbs, int levels) { menu_return(bbs, levels); };
}

}  // namespace marlin

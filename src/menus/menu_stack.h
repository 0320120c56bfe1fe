// The stack of menus in use.
#pragma once

namespace marlin {

struct MenuStack {};

}  // namespace marlin

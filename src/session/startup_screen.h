// The screen the host shows while it loads: the product's logo, its name and
// version, and "Loading...".
#pragma once

namespace marlin {

class Console;

void show_startup_screen(Console& console);

}  // namespace marlin

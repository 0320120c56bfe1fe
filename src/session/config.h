// CONFIG.DAT in memory: SystemConfig, the terminal table and the board table.
#pragma once

namespace marlin {

struct Config {};

}  // namespace marlin

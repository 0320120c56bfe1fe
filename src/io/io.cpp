#include "io/io.h"

namespace marlin {

Io::Io(Clock& c, Console& con) : clock(c), console(con) {}

}  // namespace marlin

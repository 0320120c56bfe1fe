#include "io/io.h"

namespace marlin {

Io::Io(Clock& c, Console& con) : clock(c), console(con) { reset_options(*this); }

}  // namespace marlin

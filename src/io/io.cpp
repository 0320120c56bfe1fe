/*
 * Builds and destroys Io where unique_ptr sees a complete SerialPort.
 */
#include "io/io.h"

#include "io/serial.h"

namespace marlin {

Io::Io(Clock& c, Console& con) : clock(c), console(con) { reset_options(*this); }

Io::~Io() = default;

}  // namespace marlin

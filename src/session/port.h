// The caller's serial port for the whole run: opened for every wait for a
// call, kept open into a remote session, hung up and closed at its end.
#pragma once

namespace marlin {

struct Bbs;

// Opens COM `com_port` (1 or 2) and makes it the session's port, with every
// input and output option back at its default. A port number other than 1
// or 2 is a fatal error; a port that cannot be opened ends the run with 0.
void port_open(Bbs& bbs);
// Closes the port and forgets it, so nothing later reaches a closed port.
// A close that fails ends the run with 0. Without an open port: nothing.
void port_close(Bbs& bbs);
// Drops the line: a break, then DTR and RTS off, held off for half a second
// while carrier stays up, and the escape sequence and ATH0 for a modem that
// keeps the call all the same. Without a port: nothing.
void hang_up(Bbs& bbs);

}  // namespace marlin

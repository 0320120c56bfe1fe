// Which line carries COM1 and COM2: the settings MARLIN_COM1 and MARLIN_COM2.
//   modem:PATH               the virtual modem's Unix socket (relative to the
//                            system directory); COM1 defaults to
//                            modem:marlin-com1.sock
//   ip232:HOST:PORT          a modem emulator speaking ip232 over TCP
//   tty:DEVICE[,nocarrier|local]  a serial device; nocarrier: no carrier
//                            detect wire, carrier follows the modem's
//                            messages; local: a terminal, always connected
//   stdio                    the caller on standard input and output
#pragma once

#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/line.h"

namespace marlin {

constexpr const char* DEFAULT_COM1_LINE = "modem:marlin-com1.sock";

// The setting for a COM port; empty when the port has none (COM2 by
// default, and any port other than 1 and 2).
std::string line_setting_for(Environment& env, int com_port);

// Opens the line a setting names. Null when the setting is empty or not
// understood or the line cannot be opened; the reason goes to `error` when
// given.
std::unique_ptr<Line> line_from_setting(const std::string& setting, const std::string& home_dir,
                                        int com_port, std::string* error = nullptr);

// The same, except that a modem line (`modem:`, `ip232:`) whose modem cannot
// be reached now is still made, as a line that is lost() until the modem
// answers; the waiting loop opens it again until it does.
std::unique_ptr<Line> line_for_port(const std::string& setting, const std::string& home_dir,
                                    int com_port, std::string* error = nullptr);

// True when the setting puts the caller on standard input and output (the
// local console then has no terminal of its own).
bool line_setting_is_stdio(const std::string& setting);

}  // namespace marlin

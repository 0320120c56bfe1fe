/*
 * Turns a COM port's setting into an open line. line_setting_for finds the text, and
 * line_from_setting cuts it into a kind and a rest and passes the rest to the opener of that kind.
 * line_for_port wraps this and answers a well-formed modem setting that fails to open with an
 * UnreachableLine in place of null.
 */
#include "platform/line_factory.h"

#include "platform/line_ip232.h"
#include "platform/line_stdio.h"
#include "platform/line_tty.h"

namespace marlin {

std::string line_setting_for(Environment& env, int com_port) {
  if (com_port == 1) return env.get_or("MARLIN_COM1", DEFAULT_COM1_LINE);
  if (com_port == 2) return env.get_or("MARLIN_COM2", "");
  return "";
}

bool line_setting_is_stdio(const std::string& setting) { return setting == "stdio"; }

std::unique_ptr<Line> line_from_setting(const std::string& setting, const std::string& home_dir,
                                        int com_port, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Line> {
    if (error) *error = why;
    return nullptr;
  };
  std::string port = "COM" + std::to_string(com_port);
  if (setting.empty()) return fail(port + " has no line (set MARLIN_" + port + ")");
  if (line_setting_is_stdio(setting)) return open_stdio_line(error);
  size_t colon = setting.find(':');
  if (colon == std::string::npos) return fail(port + ": unknown line setting: " + setting);
  std::string kind = setting.substr(0, colon);
  std::string rest = setting.substr(colon + 1);
  if (kind == "modem") return open_modem_line(rest, home_dir, error);
  if (kind == "ip232") return open_ip232_line(rest, error);
  if (kind == "tty") {
    size_t comma = rest.find(',');
    if (comma == std::string::npos) return open_tty_line(rest, "", error);
    return open_tty_line(rest.substr(0, comma), rest.substr(comma + 1), error);
  }
  return fail(port + ": unknown line setting: " + setting);
}

std::unique_ptr<Line> line_for_port(const std::string& setting, const std::string& home_dir,
                                    int com_port, std::string* error) {
  // Kept locally because the UnreachableLine needs the reason even when the caller passes no error
  // string.
  std::string why;
  std::unique_ptr<Line> line = line_from_setting(setting, home_dir, com_port, &why);
  if (error) *error = why;
  if (line) return line;
  // Only a well-formed modem setting: a mistyped one stays an error.
  size_t colon = setting.find(':');
  if (colon == std::string::npos) return nullptr;
  std::string kind = setting.substr(0, colon);
  std::string rest = setting.substr(colon + 1);
  bool modem = kind == "modem" && !rest.empty();
  // The last colon parts host from port and both must be non-empty: "ip232::23" leaves ":23", with
  // the colon at 0, and is refused.
  size_t port_colon = rest.rfind(':');
  bool ip232 = kind == "ip232" && port_colon != std::string::npos && port_colon > 0 &&
               port_colon + 1 < rest.size();
  if (!modem && !ip232) return nullptr;
  // Here `error` is filled although a line is returned, so a caller must judge by the pointer and
  // lost(), not by the text.
  return std::make_unique<UnreachableLine>(why);
}

}  // namespace marlin

#include "session/logon_name.h"

#include "io/io.h"
#include "io/io_scope.h"
#include "io/prompt.h"
#include "io/serial.h"
#include "session/bbs.h"

namespace marlin {

namespace {

// Keys thrown away before the prompt at most (a caller's line noise is
// finite; this only bounds the loop).
constexpr int DISCARD_MAX = 4096;

std::string strip_blanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Keys typed before the prompt belong to no question.
void discard_waiting_keys(Bbs& bbs) {
  for (int i = 0; i < DISCARD_MAX && bbs.console.key_waiting(nullptr); ++i) local_read_key(bbs.io);
  for (int i = 0; i < DISCARD_MAX && bbs.io.port && serial_rx_ready(bbs.io.port.get()); ++i)
    serial_getc(bbs.io.port.get());
}

}  // namespace

EnteredName join_name(const std::string& first, const std::string& last) {
  std::string name = first.substr(0, ENTERED_NAME_MAX);
  size_t semi = name.find(';');
  if (semi != std::string::npos) {
    name[semi] = ' ';
  } else {
    name += ' ';
    name += last;
    if (name.size() > static_cast<size_t>(ENTERED_NAME_MAX)) name.resize(ENTERED_NAME_MAX);
  }
  EnteredName out;
  semi = name.find(';');
  if (semi != std::string::npos) {
    out.password = name.substr(semi + 1, ENTERED_PASSWORD_MAX);
    name.resize(semi);
  }
  out.name = strip_blanks(name);
  return out;
}

int enter_name(Bbs& bbs, EnteredName& entered) {
  Io& io = bbs.io;
  const SystemConfig& sys = bbs.config.system;
  // The input switches of the dialogue, off again however it ends.
  IoScope switches(io);
  switches.set(IN_STRIP_HIGH_BIT, true, false).set(IN_UPPER_CASE, true, false);
  discard_waiting_keys(bbs);
  // A line of blanks and ';' alone leaves no name: ask again rather than
  // search for (and offer to register) an empty name.
  for (;;) {
    std::string first;
    while (first.empty()) {
      term_printf(io, "\n%s ", sys.first_name_prompt.c_str());
      term_putc(io, sys.name_prompt_char & 0xFF);
      char line[ENTERED_NAME_MAX + 1];
      input_line(io, line, ENTERED_NAME_MAX);
      first = strip_blanks(line);
    }
    std::string last;
    if (first.find(';') == std::string::npos && !sys.last_name_prompt.empty()) {
      term_printf(io, "%s ", sys.last_name_prompt.c_str());
      int room = ENTERED_NAME_MAX - static_cast<int>(first.size()) - 1;
      char line[ENTERED_NAME_MAX + 1];
      input_line(io, line, room > 0 ? room : 0);
      last = line;
    }
    entered = join_name(first, last);
    if (!entered.name.empty()) break;
  }
  return static_cast<int>(entered.name.size());
}

}  // namespace marlin

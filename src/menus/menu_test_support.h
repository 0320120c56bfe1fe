// Menu files for tests, set byte by byte at the offsets of the file layout
// (not through MenuEntry), and a system with a scripted caller.
#pragma once

#include <string>
#include <vector>

#include "io/io.h"
#include "platform/dos_text.h"
#include "menus/menu_engine.h"
#include "data/config.h"
#include "testing/test_rig.h"

namespace marlin {

struct EntrySpec {
  char key = 0;
  int code = 0;
  std::string text;
  std::string args;
  int min_level = 0;
  int start_hour = 0, end_hour = 0;
  unsigned auth1 = 0, auth2 = 0;
  unsigned use_count = 0;
  int fg = 7, bg = 0;
};

inline void put_le(std::string& b, size_t off, unsigned v, int width) {
  for (int i = 0; i < width; ++i) b[off + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string entry_bytes(const EntrySpec& s) {
  std::string b(224, '\0');
  b[0] = s.key;
  put_le(b, 1, static_cast<unsigned>(s.min_level), 2);
  put_le(b, 3, s.auth1, 2);
  put_le(b, 5, s.auth2, 2);
  put_le(b, 7, static_cast<unsigned>(s.code), 2);
  put_le(b, 9, s.use_count, 4);
  put_le(b, 13, static_cast<unsigned>(s.start_hour), 2);
  put_le(b, 15, static_cast<unsigned>(s.end_hour), 2);
  b.replace(17, s.text.size(), s.text);
  b.replace(97, s.args.size(), s.args);
  b[177] = static_cast<char>(s.fg);
  b[178] = static_cast<char>(s.bg);
  for (size_t i = 179; i < 224; ++i) b[i] = static_cast<char>(0x5A ^ i);  // reserved pattern
  return b;
}

inline std::string menu_bytes(const std::vector<EntrySpec>& entries) {
  std::string b;
  for (const EntrySpec& e : entries) b += entry_bytes(e);
  return b;
}

inline EntrySpec item(char key, int code, const std::string& text, const std::string& args = "") {
  EntrySpec e;
  e.key = key;
  e.code = code;
  e.text = text;
  e.args = args;
  return e;
}
inline EntrySpec text_line(const std::string& text) { return item(0, 255, text); }
inline EntrySpec prompt_entry(const std::string& prompt) { return item(0, 254, "", prompt); }

// A logged-on remote caller who types the keys of `select` one at a time,
// each only once the system waits for input (keys put straight into
// line->input arrive as type-ahead). When they run out, the caller hangs up,
// so a test that waits for more keys than it gave ends instead of hanging.
// On the rig of the subsystems, or on the session's whole system for tests
// of the menu codes.
template <typename System>
struct MenuSystemOn {
  MenuSystemOn() {
    auto& b = ts.bbs;
    b.config.system.log_flags = LOG_TO_FILE;
    b.config.system.local_foreground = 7;
    b.config.system.local_background = 0;
    b.user.set_privilege_level(10);
    ts.clock.set(1994, 3, 15, 12, 0);
    line = &ts.attach_line();
    b.session.session_baud = 2400;
    input_option(b.io, OPTION_SET, IN_CHECK_CARRIER, 0xFF);
    ts.clock.on_wait = [this] {
      if (!line->input.empty()) return;
      if (pending.empty()) {
        line->carrier_on = false;
      } else {
        line->input.push_back(pending.front());
        pending.erase(0, 1);
      }
    };
  }

  void write(const std::string& name, const std::vector<EntrySpec>& entries) {
    ts.dir.write(name, menu_bytes(entries));
  }
  // What the caller received, with line ends as "\n" and no NULs.
  std::string output() const {
    std::string out;
    for (char c : line->output)
      if (c != '\r' && c != '\0') out.push_back(c);
    return out;
  }
  std::string syslog() const { return unix_line_ends(ts.dir.read("SYSLOG.TXT")); }
  // The function code chosen with these keys; -1 when the call ended.
  int select(const std::string& keys) {
    line->carrier_on = true;
    pending = keys;
    line->output.clear();
    try {
      return menu_select(ts.bbs);
    } catch (const EndCall&) {
      return -1;
    }
  }
  // The exit code of a run ended by the engine, or -1 when it went on.
  template <typename F>
  int exit_code(F&& f) {
    try {
      f();
    } catch (const ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
  System ts;
  FakeLine* line = nullptr;
  std::string pending;
};

using MenuSystem = MenuSystemOn<TestRig>;

}  // namespace marlin

// Test helpers: USERLOG.DAT files built record by record.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/caller_script.h"
#include "testing/test_rig.h"
#include "data/user_record.h"

namespace marlin {

// A record with only the fields these tests look at.
inline UserRecord test_user(const std::string& name, const std::string& city = "") {
  UserRecord r;
  r.set_name(name);
  r.set_city_state(city);
  return r;
}

inline std::string user_log_bytes(const std::vector<UserRecord>& records) {
  std::string bytes;
  for (const UserRecord& r : records)
    bytes.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  return bytes;
}

template <typename System>
inline void write_user_log(System& t, const std::vector<UserRecord>& records,
                           const std::string& tail = "") {
  t.dir.write("USERLOG.DAT", user_log_bytes(records) + tail);
}

}  // namespace marlin

namespace marlin {

// A remote caller on a fake line whose keys are typed ahead. A wait for keys
// that never come ends the call (input time-out) instead of hanging the test.
// On the rig of the subsystems, or on the session's whole system.
template <typename System>
struct CallerTestOn {
  CallerTestOn() : line(t.attach_line()) {
    input_option(t.bbs.io, OPTION_SET, IN_TIMEOUT, 1);
    input_option(t.bbs.io, OPTION_SET, IN_TIMEOUT_MINUTES, 1);
  }
  void type(const std::string& keys) { line.input += keys; }
  // Types `keys` once `prompt` has been shown (for answers that typing ahead
  // would lose, such as the ENTER after a listing that takes waiting keys).
  void type_after(const std::string& prompt, const std::string& keys) { script({{prompt, keys}}); }
  // Answers prompts in turn: each answer is typed when its prompt has been
  // shown after the previous answer.
  void script(std::vector<std::pair<std::string, std::string>> steps) {
    caller_script(t.clock, line, std::move(steps));
  }
  // What the caller saw, with line ends as "\n".
  std::string seen() {
    io_flush(t.bbs.io);
    return caller_seen(line.output);
  }
  size_t count_of(const std::string& text) {
    std::string s = seen();
    size_t n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
    return n;
  }

  System t;
  FakeLine& line;
  decltype(t.bbs)& bbs = t.bbs;
};

using CallerTest = CallerTestOn<TestRig>;

}  // namespace marlin

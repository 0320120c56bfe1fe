// Random command texts, values and buffer sizes through the macro expansion:
// it must never write past the buffer it is given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/fake_clock.h"
#include "session/bbs.h"
#include "session/macros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marlin;
  if (size < 2) return 0;
  static FakeClock clock;
  static Console console;
  static FakeEnvironment env;
  static Bbs bbs(clock, console, env);
  size_t buffer_size = 1 + data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // The part after a NUL supplies the values.
  std::string values;
  size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    values = text.substr(nul + 1);
    text.resize(nul);
  }
  bbs.session.file_name = values;
  bbs.session.area_path = values;
  bbs.session.last_caller_line = values;
  bbs.user.set_name(values);
  env.vars.clear();
  env.set("PATH", values);
  env.set(values.substr(0, 79), values);

  std::vector<char> buf(buffer_size + 1, '\x7f');  // one guard byte past the buffer
  size_t n = std::min(text.size(), buffer_size - 1);
  std::memcpy(buf.data(), text.data(), n);
  buf[n] = '\0';
  expand_macros(bbs, buf.data(), buffer_size);
  if (buf[buffer_size] != '\x7f' || std::strlen(buf.data()) >= buffer_size) __builtin_trap();

  std::string s = text;
  expand_macros(bbs, s, buffer_size - 1);
  if (s.size() > buffer_size - 1) __builtin_trap();
  return 0;
}

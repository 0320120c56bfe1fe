// Damaged call records and names: a CALLERS.DAT and USERLOG.DAT of any bytes
// listed in full, a LASTCALL.DAT of any bytes read back, and any name line
// joined, must never read out of range and must keep their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "session/callers_log.h"
#include "session/logoff.h"
#include "session/logon_name.h"
#include "session/testing.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes split the rest into the callers log and the user log.
  size_t split = (static_cast<size_t>(data[0]) << 8 | data[1]) % (size - 1);
  const uint8_t* rest = data + 2;
  size_t n = size - 2;
  if (split > n) split = n;

  std::string line = lastcall_line_from_bytes(rest, n);
  if (line.size() > LASTCALL_LINE_MAX) std::abort();
  for (unsigned char c : line)
    if (c < 32 || c >= 127) std::abort();
  (void)caller_record_from_bytes(rest, n);

  std::string text(reinterpret_cast<const char*>(rest), n);
  EnteredName e = join_name(text.substr(0, split), text.substr(split));
  if (e.name.size() > static_cast<size_t>(ENTERED_NAME_MAX) || e.password.size() > static_cast<size_t>(ENTERED_PASSWORD_MAX))
    std::abort();

  TestSystem t;
  t.dir.write("CALLERS.DAT", text.substr(0, split));
  t.dir.write("USERLOG.DAT", text.substr(split));
  t.dir.write("LASTCALL.DAT", text);
  FakeLine& caller = t.attach_line();
  caller.input = "\r";  // the ENTER after the listing
  input_option(t.bbs.io, OPTION_SET, IN_TIMEOUT, 0xFF);
  input_option(t.bbs.io, OPTION_SET, IN_TIMEOUT_MINUTES, 1);
  try {
    list_callers(t.bbs);
  } catch (const EndCall&) {
  }
  std::string read;
  lastcall_read(t.bbs, read);
  if (read != line) std::abort();
  return 0;
}

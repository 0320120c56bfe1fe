// Damaged user records and user logs: every field decoded within its width,
// the record written back byte-identical, and a log of these bytes indexed,
// searched by name and loaded record by record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "session/testing.h"
#include "users/user_log.h"
#include "data/user_record.h"

namespace {

size_t touch_every_field(const marlin::UserRecord& r) {
  size_t sum = r.name().size() + r.street_address().size() + r.city_state().size();
  sum += r.phone_number().size() + r.password().size() + r.logon_command().size();
  sum += r.terminal_code().size() + r.first_call_date().month + r.last_call_date().day;
  sum += r.last_call_time().second + static_cast<size_t>(r.privilege_level() & 0xFF);
  sum += r.auth1_flags() + r.auth2_flags() + r.user_flags() + r.user_flags2() + r.system_calls();
  sum += static_cast<size_t>(r.terminal_settings().width) + marlin::name_key(r.name());
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  marlin::UserRecord r = marlin::user_record_from_bytes(data, size);
  volatile size_t sink = touch_every_field(r);
  (void)sink;
  if (r.name().size() > 32 || r.password().size() > 9 || r.phone_number().size() > 14) std::abort();
  // Storing what was read changes nothing.
  marlin::UserRecord w = r;
  w.set_terminal_code(r.terminal_code());
  w.set_system_calls(r.system_calls());
  w.set_last_call_time(r.last_call_time());
  if (w.image.bytes() != r.image.bytes()) std::abort();

  // The same bytes as a whole user log.
  static marlin::TestSystem* t = new marlin::TestSystem();
  t->dir.write("USERLOG.DAT", std::string(reinterpret_cast<const char*>(data), size));
  if (!marlin::user_index_build(t->bbs)) return 0;
  if (t->bbs.userlog.index.filled() != size / marlin::USER_RECORD_SIZE) std::abort();
  marlin::user_find(t->bbs, r.name());
  marlin::user_find(t->bbs, std::string(40, 'A'));
  for (uint16_t n = 1; n <= t->bbs.userlog.count + 1u && n < 50; ++n) marlin::user_load(t->bbs, n);
  marlin::user_index_free(t->bbs);
  return 0;
}

// Test helpers: USERLOG.DAT files built record by record.
#pragma once

#include <string>
#include <vector>

#include "session/testing.h"
#include "users/user_record.h"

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

inline void write_user_log(TestSystem& t, const std::vector<UserRecord>& records,
                           const std::string& tail = "") {
  t.dir.write("USERLOG.DAT", user_log_bytes(records) + tail);
}

}  // namespace marlin

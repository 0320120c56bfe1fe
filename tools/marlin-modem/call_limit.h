// Calls per source address: an address may ring at most `calls` times in
// any `window_ms`; the calls past that are refused (and the caller told the
// line is busy). Each address's refusals are worth one log line a window,
// however many there are. Loopback callers are exempt unless asked for: a
// gateway in front of the bank (a reverse proxy, a browser gateway) connects
// from loopback for all its callers and applies its own limit, and local
// tests and benchmarks call from there. Time is passed in, in milliseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "ip_address.h"

namespace marlin {

struct CallLimit {
  int calls = 4;              // 0: no limit
  int64_t window_ms = 60000;
  bool loopback = false;      // loopback callers are limited too
};

class CallLimiter {
 public:
  explicit CallLimiter(CallLimit limit) : limit_(limit) {}

  struct Decision {
    bool allowed = true;
    bool log = false;  // a refusal to log: the first of this address's window
  };
  // A call from `from` at `now`: counted when allowed.
  Decision call(const IpAddress& from, int64_t now);
  // A caller refused for another reason (the blocklist): whether to log it,
  // once a window per address.
  bool log_refusal(const IpAddress& from, int64_t now);

  size_t tracked() const { return table_.size(); }
  const CallLimit& limit() const { return limit_; }

  // Addresses remembered at once; past that the ones seen longest ago are
  // forgotten first, so a caller with many addresses cannot grow the table.
  static constexpr size_t MAX_ADDRESSES = 4096;
  static constexpr int MAX_CALLS = 100;

 private:
  struct Entry {
    std::vector<int64_t> calls;  // times of the allowed calls in the window, oldest first
    int64_t quiet_until = -1;    // refusals before this are not logged
    int64_t seen = 0;
  };
  Entry& entry(const IpAddress& from, int64_t now);
  void make_room(int64_t now);

  CallLimit limit_;
  std::map<IpAddress, Entry> table_;
};

}  // namespace marlin

/*
 * Keeps, for each address in its table, the times of the allowed calls and grants a new call while
 * fewer than the limit lie inside the sliding window. Counted calls and blocklist refusals go
 * through one lookup that adds a missing entry, marks it seen and drops expired times. They also
 * share the quiet time, so a refusal logged for one reason silences the other.
 */
#include "call_limit.h"

#include <algorithm>

namespace marlin {

CallLimiter::Entry& CallLimiter::entry(const IpAddress& from, int64_t now) {
  auto it = table_.find(from);
  if (it == table_.end()) {
    // Room is made before the insertion, so the new entry cannot be the one forgotten.
    make_room(now);
    it = table_.emplace(from, Entry{}).first;
  }
  Entry& e = it->second;
  e.seen = now;
  // Calls that have left the window no longer count.
  auto gone = std::find_if(e.calls.begin(), e.calls.end(),
                           [&](int64_t t) { return now - t < limit_.window_ms; });
  e.calls.erase(e.calls.begin(), gone);
  return e;
}

void CallLimiter::make_room(int64_t now) {
  if (table_.size() < MAX_ADDRESSES) return;
  for (auto it = table_.begin(); it != table_.end();) {
    const Entry& e = it->second;
    bool idle = (e.calls.empty() || now - e.calls.back() >= limit_.window_ms) && now >= e.quiet_until;
    it = idle ? table_.erase(it) : std::next(it);
  }
  if (table_.size() < MAX_ADDRESSES) return;
  auto oldest = std::min_element(table_.begin(), table_.end(),
                                 [](const auto& a, const auto& b) { return a.second.seen < b.second.seen; });
  table_.erase(oldest);
}

CallLimiter::Decision CallLimiter::call(const IpAddress& from, int64_t now) {
  if (limit_.calls <= 0) return {};
  if (from.is_loopback() && !limit_.loopback) return {};
  Entry& e = entry(from, now);
  if (e.calls.size() < static_cast<size_t>(limit_.calls)) {
    e.calls.push_back(now);
    return {};
  }
  Decision d;
  d.allowed = false;
  if (now >= e.quiet_until) {
    d.log = true;
    e.quiet_until = now + limit_.window_ms;
  }
  return d;
}

bool CallLimiter::log_refusal(const IpAddress& from, int64_t now) {
  Entry& e = entry(from, now);
  if (now < e.quiet_until) return false;
  // At least a second, so a zero window still limits the log.
  e.quiet_until = now + std::max<int64_t>(limit_.window_ms, 1000);
  return true;
}

}  // namespace marlin

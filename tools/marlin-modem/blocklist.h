// The sysop's blocklist: addresses and networks whose callers the modem
// refuses at once. The file is outside input, read whole within a size
// limit: one entry a line, an IPv4 or IPv6 address with an optional /PREFIX
// (CIDR; IPv4-mapped IPv6 forms such as ::ffff:10.0.0.0/104 work too), '#'
// to the end of a line is a comment, blank lines are skipped, and a line
// that is none of these is skipped and reported with its number. The file is
// looked at again at most every CHECK_MS and read again when it changed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ip_address.h"

namespace marlin {

struct BlockRule {
  IpAddress net;  // bits after the prefix are zero
  int prefix;     // 0..128, counted on the IPv6 form (an IPv4 /n is 96 + n)
};

struct BlocklistParse {
  std::vector<BlockRule> rules;
  // "line N: why: 'the line'", the line shown printable and cut short; at
  // most MAX_PROBLEMS of them, `more_problems` counting the rest.
  std::vector<std::string> problems;
  size_t more_problems = 0;

  static constexpr size_t MAX_RULES = 100000;
  static constexpr size_t MAX_LINE = 200;
  static constexpr size_t MAX_PROBLEMS = 20;
};

BlocklistParse parse_blocklist(std::string_view text);
bool blocklist_matches(const std::vector<BlockRule>& rules, const IpAddress& address);

class Blocklist {
 public:
  // No file (an empty path): nothing is blocked.
  explicit Blocklist(std::string path) : path_(std::move(path)) {}

  // Looks at the file if CHECK_MS have passed since the last look (the
  // first call always looks), and reads it again when it changed; what is
  // worth logging (a load, its problems, a file that cannot be read) is
  // added to `log`. A file that cannot be read blocks nothing; one too large
  // to read keeps the list in use.
  void refresh(int64_t now, std::vector<std::string>& log);
  bool blocks(const IpAddress& address) const { return blocklist_matches(rules_, address); }
  size_t size() const { return rules_.size(); }
  const std::string& path() const { return path_; }

  static constexpr int64_t CHECK_MS = 2000;
  static constexpr size_t MAX_BYTES = 4 << 20;

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime_ns = -1;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  void load(std::vector<std::string>& log);

  std::string path_;
  std::vector<BlockRule> rules_;
  int64_t checked_at_ = 0;
  bool checked_ = false;
  Stamp stamp_;            // of the file last read (or failed on)
  std::string last_error_;  // reported once until it changes
};

}  // namespace marlin

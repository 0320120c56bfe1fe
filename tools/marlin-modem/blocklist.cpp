/*
 * Turns a text file of addresses and networks into masked prefix rules and tests callers against
 * them. A refresh that is due opens the file, compares its stamp with the last one and, when it
 * differs, reads, parses and swaps in the whole rule list. Rules count their prefix on the 128-bit
 * form, so one comparison serves IPv4 and IPv6. Failures either empty the list or keep the one in
 * use, and a repeated one is logged once.
 */
#include "blocklist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/leading_int.h"
#include "platform/text_utils.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

// The carriage return is here so that files with CR LF line ends parse like the others.
constexpr std::string_view BLANKS = " \t\r\v\f";

// The line as it may stand in a log: printable ASCII, cut short.
std::string shown(std::string_view line) {
  std::string out;
  for (char c : line.substr(0, 40)) out += (c >= ' ' && c < 127) ? c : '?';
  if (line.size() > 40) out += "...";
  return out;
}

// One entry: ADDRESS or ADDRESS/PREFIX. Empty `why` when it is good.
BlockRule parse_entry(std::string_view entry, const char*& why) {
  why = nullptr;
  size_t slash = entry.find('/');
  auto address = IpAddress::parse(entry.substr(0, slash));
  if (!address) {
    why = "not an address";
    return {};
  }
  bool v4 = entry.substr(0, slash).find(':') == std::string_view::npos;
  int width = v4 ? 32 : 128;
  int prefix = width;
  if (slash != std::string_view::npos) {
    std::string_view digits = entry.substr(slash + 1);
    LeadingInt n = leading_int(digits, {.blanks = "", .signs = "", .cap = 1000});
    if (!n.digits || n.end != digits.size() || n.value > width) {
      why = "bad prefix length";
      return {};
    }
    prefix = static_cast<int>(n.value);
  }
  if (v4) prefix += 96;
  return BlockRule{address->masked(prefix), prefix};
}

}  // namespace

BlocklistParse parse_blocklist(std::string_view text) {
  BlocklistParse out;
  auto problem = [&](size_t number, const char* why, std::string_view line) {
    if (out.problems.size() >= BlocklistParse::MAX_PROBLEMS) {
      ++out.more_problems;
      return;
    }
    out.problems.push_back("line " + std::to_string(number) + ": " + why + ": '" + shown(line) + "'");
  };
  size_t number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    if (line.size() > BlocklistParse::MAX_LINE) {
      problem(number, "line too long", line);
      continue;
    }
    std::string_view entry = strip(line.substr(0, line.find('#')), BLANKS);
    if (entry.empty()) continue;
    if (entry.find_first_of(BLANKS) != std::string_view::npos) {
      problem(number, "more than one entry", line);
      continue;
    }
    const char* why = nullptr;
    BlockRule rule = parse_entry(entry, why);
    if (why != nullptr) {
      problem(number, why, line);
      continue;
    }
    // Checked once an entry has parsed, so blank or bad lines after the last rule that fits do not
    // end the parse.
    if (out.rules.size() >= BlocklistParse::MAX_RULES) {
      problem(number, "too many entries, the rest is ignored", line);
      break;
    }
    out.rules.push_back(rule);
  }
  return out;
}

bool blocklist_matches(const std::vector<BlockRule>& rules, const IpAddress& address) {
  for (const BlockRule& r : rules)
    if (address.in(r.net, r.prefix)) return true;
  return false;
}

void Blocklist::refresh(int64_t now, std::vector<std::string>& log) {
  if (path_.empty()) return;
  // Without checked_, a first call at a time below CHECK_MS would be taken for a recent look and
  // skipped.
  if (checked_ && now - checked_at_ < CHECK_MS) return;
  checked_ = true;
  checked_at_ = now;
  load(log);
}

void Blocklist::load(std::vector<std::string>& log) {
  auto fail = [&](const std::string& why, bool keep) {
    if (!keep) rules_.clear();
    if (why == last_error_) return;
    last_error_ = why;
    log.push_back("blocklist " + path_ + ": " + why +
                  (keep ? "; the list in use is kept" : "; no address is blocked"));
  };
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and fstat on the
  // descriptor describes the very file that is read.
  UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    // Forgetting the stamp makes a file that comes back load again even if it is unchanged, since
    // its rules were dropped.
    stamp_ = Stamp{};
    fail(std::strerror(errno), false);
    return;
  }
  Stamp stamp{st.st_dev, st.st_ino, st.st_size,
              int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
  if (stamp == stamp_) return;
  // Stored before the read, so a file that fails is not tried again until its stamp changes.
  stamp_ = stamp;
  if (!S_ISREG(st.st_mode)) {
    fail("not a regular file", false);
    return;
  }
  if (st.st_size > static_cast<off_t>(MAX_BYTES)) {
    fail("larger than " + std::to_string(MAX_BYTES >> 20) + " MiB", true);
    return;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(std::strerror(errno), true);
      return;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // The file may have grown since fstat, so the limit is held on the bytes read too.
    if (text.size() > MAX_BYTES) {
      fail("larger than " + std::to_string(MAX_BYTES >> 20) + " MiB", true);
      return;
    }
  }
  BlocklistParse parsed = parse_blocklist(text);
  rules_ = std::move(parsed.rules);
  last_error_.clear();
  log.push_back("blocklist " + path_ + ": " + std::to_string(rules_.size()) +
                (rules_.size() == 1 ? " entry" : " entries"));
  for (const std::string& p : parsed.problems) log.push_back("blocklist " + path_ + ": skipped " + p);
  if (parsed.more_problems > 0)
    log.push_back("blocklist " + path_ + ": " + std::to_string(parsed.more_problems) +
                  " more lines skipped");
}

}  // namespace marlin

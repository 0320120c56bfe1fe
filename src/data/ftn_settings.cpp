/*
 * Reads the line-based settings text into FtnSettings, writes it back, and builds the filled-in
 * FtnSystem from it. The parser cuts comments, looks each key up in a fixed list and checks the
 * value by the key's index; the first bad line ends the parse with its number in the error.
 * read_ftn_system puts the file name in front of that error, insists on an address and then
 * supplies the defaults, opening CONFIG.DAT only when no origin is given.
 */
#include "data/ftn_settings.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <vector>

#include "data/config.h"
#include "platform/caller_text.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/leading_int.h"

namespace marlin {

namespace {

constexpr size_t MAX_LINE = 200;
constexpr size_t MAX_HOST = 253;

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The result is always false, so a caller can report and clear its `ok` in one assignment. A null
// `error` just drops the text.
bool fail(std::string* error, size_t line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

bool one_word(std::string_view v) {
  for (char c : v)
    if (blank(c)) return false;
  return !v.empty();
}

// HOST:PORT: a host name or IPv4 address of letters, digits, '.', '-' (or an
// IPv6 address in brackets) and a port 1..65535.
bool parse_hub(std::string_view v, std::string& host, uint16_t& port) {
  // The last colon splits host from port, so colons inside a bracketed IPv6 address stay with the
  // host: [::1]:24554 gives [::1], brackets kept, and 24554.
  const size_t colon = v.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view h = v.substr(0, colon), p = v.substr(colon + 1);
  LeadingInt n = leading_int(p, {.blanks = "", .signs = "", .cap = 65535});
  // The digits must run to the end of the value, so 80x is refused rather than read as 80.
  if (!n.digits || n.over || n.end != p.size() || n.value < 1) return false;
  if (h.size() > MAX_HOST) return false;
  if (h.front() == '[') {
    if (h.size() < 3 || h.back() != ']') return false;
    for (char c : h.substr(1, h.size() - 2))
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
  } else {
    for (char c : h)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
  }
  // Written only after every check has passed; a refused value leaves both outputs as they were.
  host = std::string(h);
  port = static_cast<uint16_t>(n.value);
  return true;
}

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

std::optional<FtnSettings> parse_ftn_settings(std::string_view text, std::string* error) {
  if (text.size() > FTN_SETTINGS_MAX_BYTES) {
    if (error) *error = "longer than " + std::to_string(FTN_SETTINGS_MAX_BYTES) + " bytes";
    return std::nullopt;
  }
  text = dos_text_body(text);
  FtnSettings s;
  bool seen[6] = {};
  // A key's place in this list is its identity below: the switch cases, the exception for 3, the
  // loop bound and the size of `seen` all depend on it, so they have to change together.
  static constexpr const char* KEYS[] = {"address", "uplink", "hub", "origin", "netmail_level", "dir"};
  size_t pos = 0, number = 0;
  std::string line;
  while (dos_text_line(text, pos, line)) {
    // Blank and comment lines count too, so the number in an error matches what an editor shows.
    ++number;
    if (line.size() > MAX_LINE) {
      fail(error, number, "longer than " + std::to_string(MAX_LINE) + " characters");
      return std::nullopt;
    }
    // A '#' starts a comment wherever it stands, inside a value as well, so an origin text cannot
    // hold one.
    std::string_view l = trim(std::string_view(line).substr(0, line.find('#')));
    if (l.empty()) continue;
    size_t key_end = 0;
    while (key_end < l.size() && !blank(l[key_end])) ++key_end;
    const std::string_view key = l.substr(0, key_end), value = trim(l.substr(key_end));
    int k = -1;
    for (int i = 0; i < 6; ++i)
      if (key == KEYS[i]) k = i;
    if (k < 0) {
      fail(error, number, "unknown setting '" + std::string(key) + "'");
      return std::nullopt;
    }
    if (seen[k]) {
      fail(error, number, std::string(key) + " is given twice");
      return std::nullopt;
    }
    seen[k] = true;
    // Only origin (3) may contain blanks; for the other keys a second word is an error, not
    // something to ignore.
    if (value.empty() || (k != 3 && !one_word(value))) {
      fail(error, number, "a line is one key and one value");
      return std::nullopt;
    }
    bool ok = true;
    switch (k) {
      case 0:
      case 1: {
        std::optional<FtnAddress> a = parse_ftn_address(value);
        if (!a) ok = fail(error, number, std::string(key) + " is zone:net/node or zone:net/node.point");
        (k == 0 ? s.address : s.uplink) = a;
        break;
      }
      case 2:
        if (!parse_hub(value, s.hub_host, s.hub_port)) ok = fail(error, number, "hub is HOST:PORT");
        break;
      case 3:
        // The text has to come through caller_line unchanged. What that would alter, such as an
        // escape character, is refused instead of being quietly dropped.
        if (value.size() > FTN_ORIGIN_MAX || caller_line(value) != value)
          ok = fail(error, number, "origin is a text of at most " + std::to_string(FTN_ORIGIN_MAX) + " characters");
        s.origin = std::string(value);
        break;
      case 4: {
        LeadingInt n = leading_int(value, {.blanks = "", .signs = "", .cap = 255});
        if (!n.digits || n.over || n.end != value.size())
          ok = fail(error, number, "netmail_level is a number from 0 to 255");
        s.netmail_level = static_cast<int>(n.value);
        break;
      }
      case 5:
        if (caller_line(value) != value) ok = fail(error, number, "dir is a path of printable characters");
        s.dir = std::string(value);
        break;
    }
    if (!ok) return std::nullopt;
  }
  return s;
}

// Settings that were not given write no line. A netmail level of 0 is still written, because the
// test is whether the optional holds a value.
std::string ftn_settings_text(const FtnSettings& s) {
  std::string text;
  if (s.address) text += "address " + format_ftn_address(*s.address) + "\n";
  if (s.uplink) text += "uplink " + format_ftn_address(*s.uplink) + "\n";
  if (!s.hub_host.empty()) text += "hub " + s.hub_host + ":" + std::to_string(s.hub_port) + "\n";
  if (!s.origin.empty()) text += "origin " + s.origin + "\n";
  if (s.netmail_level) text += "netmail_level " + std::to_string(*s.netmail_level) + "\n";
  if (!s.dir.empty()) text += "dir " + s.dir + "\n";
  return text;
}

std::optional<FtnSystem> read_ftn_system(const std::string& home, std::string* error) {
  const std::string path = dos_resolve(home, FTN_SETTINGS_FILE);
  auto refuse = [&](const std::string& why) -> std::optional<FtnSystem> {
    if (error) *error = std::string(FTN_SETTINGS_FILE) + why;
    return std::nullopt;
  };
  std::ifstream f(path, std::ios::binary);
  if (!f) return refuse(errno == ENOENT ? ": there is none" : ": cannot be read");
  std::string bytes;
  char buffer[4096];
  // Reading stops once the limit is passed, at 20480 bytes at most, which is enough for the parser
  // to refuse the text as too long. The last, short read fails the stream but still delivers
  // bytes, so gcount decides whether to go on.
  while (bytes.size() <= FTN_SETTINGS_MAX_BYTES && f.read(buffer, sizeof buffer).gcount() > 0)
    bytes.append(buffer, static_cast<size_t>(f.gcount()));
  std::string why;
  std::optional<FtnSettings> s = parse_ftn_settings(bytes, &why);
  if (!s) return refuse(" " + why);
  if (!s->address) return refuse(": no address");
  FtnSystem sys;
  sys.file = *s;
  sys.address = *s->address;
  sys.netmail_level = s->netmail_level.value_or(FTN_DEFAULT_NETMAIL_LEVEL);
  sys.origin = s->origin;
  if (sys.origin.empty()) {
    Config config;
    config_load(config, dos_resolve(home, "CONFIG.DAT"));
    // Cut after caller_line, so the limit holds for the final text. A missing CONFIG.DAT is no
    // error here: the name is then simply empty.
    sys.origin = caller_line(config.system.system_name).substr(0, FTN_ORIGIN_MAX);
  }
  if (s->dir.empty())
    sys.dir = home + "/FTN";
  else
    sys.dir = s->dir.front() == '/' ? s->dir : home + "/" + s->dir;
  return sys;
}

std::string ftn_echo_dir(const std::string& dir, std::string_view tag) { return dir + "/msg/" + upper(tag); }
std::string ftn_netmail_dir(const std::string& dir) { return dir + "/msg/NETMAIL"; }
std::string ftn_state_dir(const std::string& dir) { return dir + "/state"; }

}  // namespace marlin

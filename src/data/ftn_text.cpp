/*
 * Splits a network message's text into control values and visible lines, converts the visible part
 * for callers, and derives addresses and the dupe key. The other steps work on the FtnText that
 * split_ftn_text fills, so it comes first; the body stays in the source character set until
 * ftn_visible_cp437 converts it by `chrs`.
 */
#include "data/ftn_text.h"

#include "platform/caller_text.h"
#include "platform/charset.h"

namespace marlin {

namespace {

bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Trimmed before it is cut, so leading blanks do not use up the limit.
std::string value_of(std::string_view s) { return std::string(trim(s).substr(0, FTN_KLUDGE_MAX)); }

// Reading stops after five digits, so `v` cannot overflow. No digits, or a value over 65535 such
// as 70000, gives 0.
uint16_t point_of(std::string_view s) {
  s = trim(s);
  uint32_t v = 0;
  size_t i = 0;
  for (; i < s.size() && i < 5 && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + static_cast<uint32_t>(s[i] - '0');
  return i > 0 && v <= 65535 ? static_cast<uint16_t>(v) : 0;
}

// The address in the last parentheses of an Origin line.
std::optional<FtnAddress> origin_address(std::string_view line) {
  const size_t close = line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // Searching back from the last ")" skips earlier parentheses: "Hub (east) (2:5020/1042.0)" gives
  // 2:5020/1042.0.
  const size_t open = line.rfind('(', close);
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view a = line.substr(open + 1, close - open - 1);
  a = a.substr(0, a.find('@'));
  return parse_ftn_address(trim(a));
}

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;
// FNV-1a, taking the hash so far as `h` so that calls can be chained over several strings.
uint64_t fnv(uint64_t h, std::string_view s) {
  for (unsigned char c : s) h = (h ^ c) * FNV_PRIME;
  return (h ^ 0xFF) * FNV_PRIME;  // a separator, so "ab"+"c" differs from "a"+"bc"
}

}  // namespace

FtnText split_ftn_text(std::string_view text) {
  FtnText t;
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    // CR ends a line; CR LF, and a LF alone, are taken as one line end too.
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    // Any first line uses up `first`, even a control line or an empty one, so a later AREA: line
    // stays in the body.
    const bool top = first;
    first = false;
    if (!line.empty() && line.front() == '\x01') {
      std::string_view k = line.substr(1);
      if (starts(k, "MSGID:")) t.msgid = value_of(k.substr(6));
      else if (starts(k, "REPLY:")) t.reply = value_of(k.substr(6));
      else if (starts(k, "CHRS:")) t.chrs = value_of(k.substr(5));
      else if (starts(k, "CHARSET:") && t.chrs.empty()) t.chrs = value_of(k.substr(8));
      else if (starts(k, "TZUTC:")) t.tzutc = value_of(k.substr(6));
      else if (starts(k, "INTL ")) t.intl = value_of(k.substr(5));
      else if (starts(k, "FMPT ")) t.fmpt = point_of(k.substr(5));
      else if (starts(k, "TOPT ")) t.topt = point_of(k.substr(5));
      // Control lines with no member of their own, such as PID, are dropped here too.
      continue;
    }
    if (top && starts(line, "AREA:")) {
      t.area = value_of(line.substr(5));
      continue;
    }
    if (starts(line, "SEEN-BY:")) continue;
    // With several Origin lines the last one decides, even when its address does not parse.
    if (starts(line, " * Origin:")) t.origin = origin_address(line);
    t.body.append(line);
    t.body += '\n';
  }
  // Blank lines at the end are nothing to show.
  while (t.body.size() >= 2 && t.body[t.body.size() - 1] == '\n' && t.body[t.body.size() - 2] == '\n')
    t.body.pop_back();
  // The loop above needs two characters, so a body of one blank line is left for this.
  if (t.body == "\n") t.body.clear();
  return t;
}

std::string ftn_visible_cp437(const FtnText& text) {
  std::string_view chrs = text.chrs;
  chrs = chrs.substr(0, chrs.find(' '));
  // The name ends at the first blank: "LATIN-1 2" gives "LATIN-1".
  return caller_text(to_cp437(text.body, charset_source_name(chrs)));
}

std::optional<FtnAddress> ftn_id_address(std::string_view id) {
  id = trim(id);
  std::string_view a = id.substr(0, id.find(' '));
  a = a.substr(0, a.find('@'));
  return parse_ftn_address(a);
}

// The labels "MSGID" and "BODY" keep the two kinds of key apart. Changing a label or the order
// changes the keys, and those already stored would no longer match.
uint64_t ftn_dupe_key(const FtnText& text, std::string_view from, std::string_view date_time) {
  if (!text.msgid.empty()) return fnv(fnv(FNV_OFFSET, "MSGID"), text.msgid);
  return fnv(fnv(fnv(fnv(FNV_OFFSET, "BODY"), text.body), from), date_time);
}

}  // namespace marlin

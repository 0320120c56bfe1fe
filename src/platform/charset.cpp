/*
 * Looks up the converter's name for a character set, then runs the text through iconv in pieces of
 * one buffer. An empty or unsupported source name gives the text back unchanged.
 */
#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>

namespace marlin {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

struct Alias {
  const char* name;    // as messages name it, upper case
  const char* source;  // the converter's name
};
constexpr Alias ALIASES[] = {
    {"UTF-8", "UTF-8"},        {"UTF8", "UTF-8"},         {"LATIN-1", "ISO-8859-1"}, {"LATIN1", "ISO-8859-1"},
    {"ISO-8859-1", "ISO-8859-1"}, {"LATIN-2", "ISO-8859-2"}, {"ISO-8859-2", "ISO-8859-2"},
    {"LATIN-5", "ISO-8859-9"}, {"CP850", "CP850"},        {"CP852", "CP852"},        {"CP866", "CP866"},
    {"CP1250", "CP1250"},      {"CP1251", "CP1251"},      {"CP1252", "CP1252"},      {"KOI8-R", "KOI8-R"},
    {"KOI8-U", "KOI8-U"},      {"MAC", "MACINTOSH"},
};

}  // namespace

std::string charset_source_name(std::string_view name) {
  std::string key;
  // The cut at 32 bounds the key; every alias is shorter, so a cut name matches none.
  for (char c : name.substr(0, 32)) key += upper(c);
  for (const Alias& a : ALIASES)
    if (key == a.name) return a.source;
  return {};
}

std::string to_cp437(std::string_view text, const std::string& from) {
  if (from.empty()) return std::string(text);
  iconv_t cd = iconv_open("CP437//TRANSLIT", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  char buffer[4096];
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    char* o = buffer;
    size_t o_left = sizeof buffer;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (r != static_cast<size_t>(-1)) continue;
    // The buffer is full, not the input bad: iconv has moved `in` on, and the next round starts
    // with the buffer empty.
    if (errno == E2BIG) continue;
    // Not valid in the source set (or cut short at the end): one byte as '?'.
    out += '?';
    ++in;
    --in_left;
    // Puts the converter back in its initial state, so the skipped byte does not affect the next
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // A call without input writes out what the converter still holds back.
  char* o = buffer;
  size_t o_left = sizeof buffer;
  iconv(cd, nullptr, nullptr, &o, &o_left);
  out.append(buffer, static_cast<size_t>(o - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace marlin

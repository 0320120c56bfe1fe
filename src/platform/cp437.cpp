/*
 * Converts between PC character set bytes, Unicode code points and UTF-8. Two constant tables give
 * the code points outside ASCII, and a sorted reverse table built from them on first use serves
 * the way back. Encoding runs through append_utf8, also when the per-byte UTF-8 tables are filled,
 * so single bytes and whole strings come out alike. Decoding checks each UTF-8 sequence before
 * looking its character up.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace marlin {

namespace {

constexpr char16_t LOW[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char16_t HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char16_t HOUSE = 0x2302;  // what the screen shows for 127

// Unicode -> byte for everything outside ASCII, sorted for binary search.
using Pair = std::pair<char32_t, uint8_t>;
// The size is exact: 31 control symbols, the house, 128 high characters and one alias make 161.
// Another alias needs a larger array, or the fill writes past its end.
const std::array<Pair, 161>& reverse_table() {
  static const std::array<Pair, 161> table = [] {
    std::array<Pair, 161> t{};
    size_t n = 0;
    // Starts at 1 because LOW[0] is a space, which must map back to 0x20 and not to 0.
    for (int b = 1; b < 32; ++b) t[n++] = {LOW[b], static_cast<uint8_t>(b)};
    t[n++] = {HOUSE, 127};
    for (int b = 0; b < 128; ++b) t[n++] = {HIGH[b], static_cast<uint8_t>(128 + b)};
    // A second key for 0xE1; the other direction still gives 0x00DF, so a beta comes back as the
    // sharp s.
    t[n++] = {0x03B2, 0xE1};  // beta, often typed for the sharp s
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

}  // namespace

char32_t cp437_glyph(uint8_t b) {
  if (b < 32) return LOW[b];
  if (b == 127) return HOUSE;
  if (b >= 128) return HIGH[b - 128];
  return b;
}

// Control codes bypass the glyph tables so that CR, LF and the like survive in text instead of
// turning into symbols.
char32_t cp437_to_unicode(uint8_t b) {
  if (b < 32 || b == 127) return b;
  return cp437_glyph(b);
}

int unicode_to_cp437(char32_t ch) {
  if (ch < 128) return static_cast<int>(ch);
  const auto& t = reverse_table();
  // Pairs compare by code point first, and 0 is the lowest byte, so the search lands on the entry
  // for ch if there is one.
  auto it = std::lower_bound(t.begin(), t.end(), Pair{ch, 0});
  if (it != t.end() && it->first == ch) return it->second;
  return -1;
}

// The lead byte carries the length mark and the top bits, each later byte six more bits. For
// example 0x2551 becomes E2 95 91.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | ((c >> 18) & 0x07)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The view points into a static table that is built once and not changed afterwards, which keeps
// it valid after the return.
std::string_view cp437_utf8(uint8_t byte) {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) append_utf8(t[static_cast<size_t>(b)], cp437_to_unicode(static_cast<uint8_t>(b)));
    return t;
  }();
  return table[byte];
}

const Cp437Utf8Table& cp437_utf8_table() {
  static const Cp437Utf8Table table = [] {
    Cp437Utf8Table t{};
    for (int b = 0; b < 256; ++b) {
      std::string_view u = cp437_utf8(static_cast<uint8_t>(b));
      // Byte 0 has size 1, not 0, since its UTF-8 is a single zero byte. No code point in the
      // tables reaches 0x10000, so three bytes are enough.
      t.size[b] = static_cast<uint8_t>(u.size());
      for (size_t i = 0; i < u.size(); ++i) t.bytes[b][i] = static_cast<uint8_t>(u[i]);
    }
    return t;
  }();
  return table;
}

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  // A guess at the size only; text made mostly of line-drawing characters takes three bytes each
  // and makes the string grow.
  out.reserve(text.size() + text.size() / 2);
  for (unsigned char b : text) append_utf8(out, cp437_to_unicode(b));
  return out;
}

std::string utf8_to_cp437(std::string_view s, char replacement) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Length and smallest value of the sequence this byte starts.
    size_t len;
    // min catches overlong forms: C0 AF decodes to 0x2F, which is below 0x80 and so is refused.
    char32_t c, min;
    if ((b & 0xE0) == 0xC0) {
      len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, c = b & 0x07, min = 0x10000;
    } else {
      // A stray continuation byte or one from F8 up starts no sequence, so it costs one
      // replacement by itself.
      out.push_back(replacement);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < len && i + k < s.size(); ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      // The offending byte is not consumed: in C3 followed by "(", k stays 1 and the "(" is read
      // afresh as ordinary text.
      if ((cb & 0xC0) != 0x80) break;
      c = (c << 6) | (cb & 0x3F);
    }
    if (k < len || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      // A broken sequence: one replacement, and go on after the bytes that
      // belonged to it.
      out.push_back(replacement);
      // k is at least 1 here, so the loop moves on even when nothing followed the lead byte.
      i += k;
      continue;
    }
    int mapped = unicode_to_cp437(c);
    out.push_back(mapped < 0 ? replacement : static_cast<char>(mapped));
    i += len;
  }
  return out;
}

}  // namespace marlin

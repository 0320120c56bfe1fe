#include "session/macros.h"

#include <cstring>

#include "io/io.h"
#include "platform/datetime.h"
#include "platform/dos_path.h"
#include "platform/text_utils.h"
#include "session/bbs.h"
#include "session/drop_files.h"

namespace marlin {

namespace {

// W is this system's own: the node's directory of door files (DOOR.SYS,
// DOOR32.SYS, CHAIN.TXT), so that a door's command line can name them.
bool is_code_letter(char c) { return std::strchr("BCDTLFPNRSUW", c) != nullptr; }

bool ends_env_name(char c) {
  return c == '%' || c == '"' || is_space(static_cast<unsigned char>(c));
}

// The area directory as a program on this disk opens it, ending in a slash
// so that a file name can follow it directly.
std::string area_dir_path(Environment& env, const SessionState& s) {
  std::string dir = dos_resolve(env, s.home_dir, s.area_path);
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

std::string session_value(Bbs& bbs, char code) {
  const SessionState& s = bbs.session;
  switch (code) {
    case 'B': return std::to_string(s.session_baud);
    case 'C': return std::to_string(s.com_port);
    case 'D': return today_text(bbs.clock);
    case 'T': return now_text(bbs.clock);
    case 'L': return std::to_string(time_left_warn(bbs.io));
    case 'F': return s.file_name;
    case 'P': return area_dir_path(bbs.env, s);
    case 'N': return dos_resolve(bbs.env, s.home_dir, s.area_path + s.file_name);
    case 'R': return s.last_caller_line;
    case 'S': return bbs.user.city_state();
    case 'U': return bbs.session.logon_name;
    case 'W': return drop_file_dir(bbs);
  }
  return {};
}

}  // namespace

std::string expand_macro_text(const std::string& text, size_t max_len, const MacroValue& value,
                              const MacroEnv& env) {
  if (text.size() > MACRO_TEXT_MAX) return text.substr(0, max_len);
  std::string out;
  auto put = [&](const std::string& s) {
    if (out.size() < max_len) out.append(s, 0, max_len - out.size());
  };
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c != '%') {
      if (out.size() < max_len) out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= n) break;  // a lone % at the end writes nothing
    char code = upper_char(text[i + 1]);
    if (code == '%') {
      put("%");
      i += 2;
    } else if (code == '$') {
      size_t start = i + 2;
      size_t close = text.find('%', start);
      if (close != std::string::npos) {
        std::string name = text.substr(start, std::min(close - start, MACRO_ENV_NAME_MAX));
        if (auto v = env(name)) put(*v);
      }
      // The name is skipped up to its closing %, or up to a quote or a blank,
      // which then counts as ordinary text.
      i = start;
      while (i < n && !ends_env_name(text[i])) ++i;
      if (i < n && text[i] == '%') ++i;
    } else {
      if (is_code_letter(code)) put(value(code));
      i += 2;
    }
  }
  return out;
}

void expand_macros(Bbs& bbs, std::string& text, size_t max_len) {
  text = expand_macro_text(
      text, max_len, [&bbs](char code) { return session_value(bbs, code); },
      [&bbs](const std::string& name) { return bbs.env.get(name); });
}

void expand_macros(Bbs& bbs, char* text, size_t size) {
  if (!text || size == 0) return;
  std::string s(text, strnlen(text, size));
  // One byte of `size` is kept for the terminator, so the copy back fits even when every place is
  // used.
  expand_macros(bbs, s, size - 1);
  std::memcpy(text, s.data(), s.size());
  text[s.size()] = '\0';
}

}  // namespace marlin

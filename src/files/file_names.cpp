/*
 * Asks callers for file names and decides which names may stand for a file of an area. The three
 * questions share read_name, which drops names with a path part without a word, and
 * refused_system_file, which logs the attempt and tells the caller. Only the upload question goes
 * on to area_file_refusal, since that name has to fit a catalog. An empty string means both no
 * answer and a refused one, so whoever asks cannot tell them apart.
 */
#include "files/file_names.h"

#include <cstdio>
#include <cstring>

#include "io/io.h"
#include "io/log_line.h"
#include "io/prompt.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

constexpr size_t PRINTABLE_NAME_MAX = 64;

std::string read_name(FileContext& f, const char* question) {
  term_puts(f.io, question);
  // The mask yields at most 12 characters, which fit here with their terminating null.
  char buffer[16];
  input_field(f.io, FILE_NAME_MASK, buffer);
  std::string name = buffer;
  if (name.empty() || !is_area_file_name(name)) return {};
  return name;
}

// A name refused to callers who are not the sysop, as the log and the caller
// are told.
bool refused_system_file(FileContext& f, const std::string& name) {
  if (f.session.user_is_sysop || !is_system_file_name(name)) return false;
  io_log(f.io, "REQUESTED SYSTEM FILE: %s\n", name.c_str());
  io_report(f.io, "** ACCESS DENIED **\n");
  return true;
}

// "NAME" followed by digits only, then ".EXT": the files kept one per node.
bool numbered(const std::string& upper_name, const char* stem, const char* ext) {
  const size_t stem_len = std::strlen(stem), ext_len = std::strlen(ext);
  // The <= demands at least one character between stem and extension: WHOSON.DAT has 10
  // characters, exactly 6 + 4, and is not numbered. It also keeps the two compared parts from
  // overlapping.
  if (upper_name.size() <= stem_len + ext_len || upper_name.compare(0, stem_len, stem) != 0 ||
      upper_name.compare(upper_name.size() - ext_len, ext_len, ext) != 0)
    return false;
  for (size_t i = stem_len; i < upper_name.size() - ext_len; ++i)
    if (!is_digit(static_cast<unsigned char>(upper_name[i]))) return false;
  return true;
}

// The characters a DOS file name may hold besides letters and digits.
bool dos_name_char(unsigned char c) {
  return is_alnum(c) || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

bool fits_8_3(const std::string& name) {
  if (name.size() > 12) return false;
  size_t dot = name.find('.');
  // Both searches give npos without a dot and the same place with one, so they differ only when
  // there are two or more.
  if (dot != name.rfind('.')) return false;
  size_t base = dot == std::string::npos ? name.size() : dot;
  if (base == 0 || base > 8) return false;
  if (dot != std::string::npos && (name.size() - dot - 1 == 0 || name.size() - dot - 1 > 3)) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (i != dot && !dos_name_char(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

bool is_system_file_name(const std::string& name) {
  const std::string u = upper(name);
  // The last dot decides, and the extension must match in full: A.B.CTL is a system file, X.CATS
  // is not.
  size_t dot = u.rfind('.');
  if (dot != std::string::npos) {
    std::string ext = u.substr(dot + 1);
    for (const char* system_ext : {"MSG", "CAT", "CTL", "SCL", "CMD"})
      if (ext == system_ext) return true;
  }
  for (const char* system_name : {"USERLOG.DAT", "CONFIG.DAT", "CALLERS.DAT", "LASTCALL.DAT", "AREA.LST",
                                  "TASK.LST", "FILES.BAK", "SYSLOG.TXT", "DOOR.SYS", "DOOR32.SYS", "CHAIN.TXT"})
    if (u == system_name) return true;
  return numbered(u, "WHOSON", ".DAT") || numbered(u, "DORINFO", ".DEF");
}

bool is_area_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name[0] == '-') return false;
  // The unsigned type matters: as negative chars, bytes from 128 up would count as below a blank.
  // They pass here, and area_file_refusal stops them.
  for (unsigned char c : name)
    if (c == ':' || c == '\\' || c == '/' || c <= ' ' || c == 127) return false;
  return true;
}

// The first rule broken gives the reason, so the order of the tests shows in the messages. The
// dash needs a test of its own, because fits_8_3 accepts it: -RF would pass as a DOS name.
const char* area_file_refusal(const std::string& name, bool sysop) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of(":\\/") != std::string::npos)
    return "not a plain file name";
  for (unsigned char c : name)
    if (c < ' ' || c >= 127) return "control or non-ASCII characters";
  if (name[0] == '-') return "starts with '-'";
  if (!fits_8_3(name)) return "not an 8.3 DOS name";
  if (!sysop && is_system_file_name(name)) return "a system file";
  return nullptr;
}

std::string printable_name(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    // Tested before a byte is added, so an <XX> begun at length 63 ends at 67, and the dots make
    // 70 the longest result.
    if (out.size() >= PRINTABLE_NAME_MAX) {
      out += "...";
      break;
    }
    if (c > ' ' && c < 127) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

std::string ask_upload_name(FileContext f) {
  std::string name = read_name(f, "\nEnter Upload File Name: ");
  // The system-file check comes first, so a caller naming such a file gets the access message and
  // its own log line, not an upload refusal.
  if (name.empty() || refused_system_file(f, name)) return {};
  if (const char* why = area_file_refusal(name, f.session.user_is_sysop)) {
    io_report(f.io, "Upload refused: %s, %s\n", printable_name(name).c_str(), why);
    return {};
  }
  return name;
}

std::string ask_download_name(FileContext f) {
  std::string name = read_name(f, "\nEnter Download File Name: ");
  if (!name.empty() && refused_system_file(f, name)) return {};
  return name;
}

std::string ask_file_name(FileContext f) {
  std::string name = read_name(f, "\nEnter File Name: ");
  if (!name.empty() && refused_system_file(f, name)) return {};
  return name;
}

}  // namespace marlin

/*
 * Asks for a file name under the field mask and hands back either a usable name or an empty
 * string. The three questions share read_name, which applies is_area_file_name; the download and
 * display questions then also pass the name through refused_system_file.
 */
#include "files/file_names.h"

#include <cctype>

#include "io/io.h"
#include "io/prompt.h"
#include "io/log_line.h"

namespace marlin {

namespace {

std::string upper(std::string s) {
  // The cast keeps bytes above 127 from reaching toupper as negative values, which it does not
  // accept.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string read_name(FileContext& f, const char* question) {
  term_puts(f.io, question);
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

}  // namespace

bool is_system_file_name(const std::string& name) {
  // The last dot counts and the whole extension must match, so X.CATS is not a system file.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = upper(name.substr(dot + 1));
  return ext == "MSG" || ext == "CAT" || ext == "CTL";
}

bool is_area_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name[0] == '-') return false;
  // The unsigned type keeps bytes above 127 out of the c <= ' ' test, so they are accepted.
  for (unsigned char c : name)
    if (c == ':' || c == '\\' || c == '/' || c <= ' ' || c == 127) return false;
  return true;
}

std::string ask_upload_name(FileContext f) { return read_name(f, "\nEnter Upload File Name: "); }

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

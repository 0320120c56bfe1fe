/*
 * Turns a DOS name into a path on this disk in three steps: choose a root, split the rest at
 * slashes, then append the parts one at a time. Each part is looked up in the directory built so
 * far, so the order matters: a part can only be matched once its parent has its real spelling.
 * Apart from the environment and the directory listings it reads, nothing is kept between calls.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "platform/text_utils.h"

namespace marlin {

namespace {

bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` that matches `part` without regard to case, or `part`.
std::string match_part(const std::string& dir, const std::string& part) {
  // An empty `dir` adds no slash, so the name stays relative instead of pointing into the root
  // directory.
  std::string exact = dir;
  if (!exact.empty() && exact.back() != '/') exact += '/';
  exact += part;
  if (exists(exact)) return part;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return part;
  std::string found = part;
  while (dirent* e = ::readdir(d)) {
    if (same_ignoring_case(e->d_name, part)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

std::string dos_resolve(const std::string& base, const std::string& dos_name) {
  // An empty environment makes get_or fall back to `base` for any drive letter.
  FakeEnvironment none;
  return dos_resolve(none, base, dos_name);
}

std::string dos_resolve(Environment& env, const std::string& base, const std::string& dos_name) {
  std::string name = dos_name;
  for (char& c : name)
    if (c == '\\') c = '/';
  std::string root;
  if (name.size() >= 2 && name[1] == ':' && is_letter(static_cast<unsigned char>(name[0]))) {
    std::string var = "MARLIN_DRIVE_";
    var.push_back(upper_char(name[0]));
    root = env.get_or(var, base);
    name = name.substr(2);
    if (!name.empty() && name[0] == '/') name = name.substr(1);
  } else if (!name.empty() && name[0] == '/') {
    root = "/";
    name = name.substr(1);
  } else {
    root = base;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string part = name.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  std::string path = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string actual = parts[i] == ".." ? parts[i] : match_part(path, parts[i]);
    if (path.empty()) {
      path = actual;
    } else if (path == "/") {
      path += actual;
    } else {
      path += '/';
      path += actual;
    }
  }
  if (path.empty()) path = ".";
  // Keep a trailing separator of a directory name ("C:\BBS\UP\").
  if (!dos_name.empty() && (dos_name.back() == '\\' || dos_name.back() == '/') && path.back() != '/')
    path.push_back('/');
  return path;
}

bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // As unsigned values, bytes from 128 up pass the control character test; as signed ones they
  // would be below 32.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c == ':' || c < 32 || c == 127) return false;
  }
  return true;
}

}  // namespace marlin

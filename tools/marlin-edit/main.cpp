// The sysop's editors of the data files, one program under four names:
//   UED               the user log, USERLOG.DAT
//   MSGED             the message headers, MSGHDR.MSG
//   MED [MENU]        a menu, MENU.CTL (asked for when not given)
//   CED               the configuration, CONFIG.DAT
//   marlin-edit FILE  any of these files by name
// They work in the current directory, the system directory the host starts
// them in, and open the sysop's text editor ($VISUAL, $EDITOR) on the text
// form of the file.
#include <unistd.h>

#include <climits>
#include <iostream>
#include <string>

#include "data_edit.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/text_utils.h"

namespace {

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace marlin;
  SystemEnvironment env;
  std::string program = upper(base_name(argc > 0 ? argv[0] : "marlin-edit"));
  char cwd[PATH_MAX];
  std::string here = ::getcwd(cwd, sizeof cwd) ? cwd : ".";

  std::string file;
  if (program == "MED") {
    std::string name = argc > 1 ? argv[1] : "";
    if (name.empty()) {
      std::cout << "Menu to edit (for example MENU0000): " << std::flush;
      if (!std::getline(std::cin, name)) return 1;
    }
    file = menu_file_name(name);
    if (file.empty()) {
      std::cerr << "MED: \"" << name << "\" names no menu of this directory\n";
      return 2;
    }
  } else if (!(file = editor_file_for(program)).empty()) {
    if (argc > 1) {
      std::cerr << program << ": takes no arguments\n";
      return 2;
    }
  } else {
    if (argc != 2) {
      std::cerr << "usage: marlin-edit FILE   (or run it as UED, MSGED, MED [MENU], CED)\n";
      return 2;
    }
    file = argv[1];
    program = "marlin-edit";
  }

  EditRequest request;
  request.path = file.find('/') == std::string::npos ? dos_resolve(env, here, file) : file;
  request.title = program;
  request.env = &env;
  request.answers = &std::cin;
  if (::isatty(STDIN_FILENO)) request.answer_terminal = STDIN_FILENO;
  request.out = &std::cerr;
  request.run = [&env](const std::vector<std::string>& words) {
    std::string path = find_program(words[0], ".", env.get_or("PATH", "/usr/bin:/bin"));
    if (path.empty()) return -1;
    ProcessOptions options;  // the terminal and the environment are the sysop's
    options.environment = env.entries();
    return process_run(path, words, options).exit_code;
  };
  return edit_data_file(request);
}

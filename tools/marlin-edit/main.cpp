// The sysop's editors of the data files, one program under four names:
//   UED               the user log, USERLOG.DAT
//   MSGED             the message headers, MSGHDR.MSG
//   MED [MENU]        a menu, MENU.CTL (asked for when not given)
//   CED               the configuration, CONFIG.DAT
//   marlin-edit FILE  any of these files by name
// They work in the current directory, the system directory the host starts
// them in, and open the sysop's text editor ($VISUAL, $EDITOR) on the text
// form of the file. --help and --version are answered by every name.
#include <unistd.h>

#include <climits>
#include <iostream>
#include <string>

#include "data_edit.h"
#include "platform/dos_path.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/text_utils.h"
#include "platform/version.h"

namespace {

const char* const USAGE =
    "usage: UED | MSGED | CED | MED [MENU] | marlin-edit FILE | marlin-edit --help | --version\n"
    "The sysop's editors of the data files of the system in the current directory:\n"
    "  UED    the user log, USERLOG.DAT\n"
    "  MSGED  the message headers, MSGHDR.MSG\n"
    "  MED    a menu, MENU.CTL (asked for when not given)\n"
    "  CED    the configuration, CONFIG.DAT\n"
    "  marlin-edit FILE  any of these files by name\n"
    "Each opens the text form of the file in $VISUAL, else $EDITOR, else the first of\n"
    "editor, nano and vi on the PATH. When the editor ends, the text is checked and the\n"
    "file written; a text with a fault brings the editor back at its line.\n";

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

  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << USAGE;
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << version_line("marlin-edit");
    return 0;
  }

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
      std::cerr << USAGE;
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

// The sysop's editors of the binary data files (UED for the user log, MSGED
// for the message headers, MED for a menu, CED for the configuration): the
// file is turned into its text form, the sysop's own text editor is opened on
// it, and the edited text is checked and written back through a temporary
// name and a rename. A text that does not load brings the editor back with
// the fault and its line shown; a text left unchanged writes nothing.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/environment.h"

namespace marlin {

// Runs a program with the terminal and waits: its exit code, -1 when it
// cannot be started.
using ProgramRunner = std::function<int(const std::vector<std::string>& argv)>;

struct EditRequest {
  std::string path;   // the data file
  std::string title;  // the program's name, for messages
  Environment* env = nullptr;
  ProgramRunner run;
  std::istream* answers = nullptr;  // the sysop's answers to questions
  // The sysop's terminal, when the answers come from one: a question of one
  // key is read from it a key at a time, without waiting for ENTER.
  int answer_terminal = -1;
  std::ostream* out = nullptr;      // messages to the sysop
  // How long MSGHDR.MSG's writer waits for the nodes' message commands in
  // hand to end before it gives up.
  int base_wait_ms = 30000;
};

// The sysop's text editor: $VISUAL, then $EDITOR (split at blanks), then the
// first of editor, nano and vi found on the PATH (fallback_text_editor).
// Empty when there is none.
std::vector<std::string> choose_editor(Environment& env);

// Whether the editor takes "+LINE" before the file to open at a line (a link,
// such as the system's `editor`, judged by the program it links to).
bool editor_takes_line(const std::string& program);

// The line number an error of the text form names ("line 12: ..."), or 0.
int error_line(const std::string& error);

// The whole edit. 0 when the file was written or left unchanged; 1 when
// nothing was written (the editor failed, the sysop gave up, the file could
// not be read or written).
int edit_data_file(const EditRequest& request);

// The data file each editor program edits, by the program's name (any
// case, a directory part ignored): UED, MSGED, CED; empty for others.
std::string editor_file_for(const std::string& program);

// MED's menu: the name given (".CTL" added when it has no extension), or an
// empty string when it names a directory or is empty.
std::string menu_file_name(const std::string& name);

}  // namespace marlin

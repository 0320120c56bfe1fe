#include "data_edit.h"

#include <fcntl.h>
#include <termios.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

#include "dump.h"
#include "load.h"
#include "messages/msg_pack_switch.h"
#include "platform/file_lock.h"
#include "platform/leading_int.h"
#include "platform/process.h"
#include "platform/text_utils.h"
#include "platform/text_editor.h"
#include "text_form.h"

namespace marlin {

namespace {

// A run of blanks separates once and gives no empty words: "emacs  -nw" becomes "emacs" and "-nw".
// Quotes have no meaning here, so a program path with a blank in it is split too.
std::vector<std::string> split_blanks(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(ch);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A private file for the text (it may hold passwords), removed when done.
struct TempText {
  explicit TempText(Environment& env) {
    std::string dir = env.get_or("TMPDIR", "/tmp");
    std::string tmpl = dir + "/marlin-edit-XXXXXX.txt";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkstemps writes the name it chose into the buffer, hence the writable copy. The 4 is the
    // length of ".txt", which must stay behind the X's. On failure path stays empty, which the
    // caller tests.
    int fd = ::mkstemps(buf.data(), 4);
    if (fd >= 0) {
      ::close(fd);
      path.assign(buf.data());
    }
  }
  ~TempText() {
    if (!path.empty() && !keep) ::unlink(path.c_str());
  }
  std::string path;
  bool keep = false;
};

// What the top of the text tells the sysop about saving it.
std::string save_comment(const EditRequest& r) {
  std::string file = base_name(r.path);
  return "# Edit the values, save and leave the editor: " + r.title + " then checks the text\n"
         "# and writes " + file + " (a text left unchanged writes nothing). A text with\n"
         "# a fault writes nothing: " + r.title + " names the fault and its line and asks\n"
         "# whether to edit again.\n";
}

// One key from a terminal, without echo and without waiting for ENTER; -1
// when none can come (not a terminal, or it ended).
int read_key(int fd) {
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) return -1;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) return -1;
  unsigned char c = 0;
  ssize_t n;
  do {
    n = ::read(fd, &c, 1);
  } while (n < 0 && errno == EINTR);
  ::tcsetattr(fd, TCSANOW, &saved);
  return n == 1 ? c : -1;
}

bool ask_again(const EditRequest& r) {
  *r.out << "Edit again? <Y,n> " << std::flush;
  if (r.answer_terminal >= 0 && ::isatty(r.answer_terminal)) {
    // It looks like a single-key question, so it takes a single key: Y, N or
    // ENTER (yes); other keys are not taken.
    for (;;) {
      int key = read_key(r.answer_terminal);
      if (key < 0) {
        *r.out << "\n";
        return false;
      }
      if (key == '\r' || key == '\n' || key == 'y' || key == 'Y' || key == 'n' || key == 'N') {
        bool yes = key != 'n' && key != 'N';
        *r.out << (yes ? "Y" : "N") << "\n";
        return yes;
      }
    }
  }
  std::string answer;
  if (!std::getline(*r.answers, answer)) return false;
  return answer.empty() || answer[0] == 'y' || answer[0] == 'Y';
}

// MSGHDR.MSG held as the nodes and the pack hold it before it is replaced:
// no node is inside a message command or starts one until `base` is closed,
// so no post goes into the file being replaced. A pack that died in its
// switch is finished first. False, with `error`, when it could not be had.
bool hold_message_base(const EditRequest& r, UniqueFd& base, std::string& error) {
  const size_t slash = r.path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : r.path.substr(0, slash);
  if (msg_pack_recover(dir, r.base_wait_ms, &error) == PackRecovery::failed) {
    error = "an interrupted pack of the message base cannot be finished: " + error;
    return false;
  }
  BaseHold hold = hold_base_whole(r.path, false, 0, base);
  if (hold == BaseHold::in_use || hold == BaseHold::gated) {
    *r.out << r.title << ": waiting for the callers' message commands to end..." << std::endl;
    hold = hold_base_whole(r.path, false, r.base_wait_ms, base);
  }
  switch (hold) {
    case BaseHold::held:
      break;
    case BaseHold::missing:
      return true;  // gone meanwhile: the check of what changed tells
    case BaseHold::gated:
      error = "a pack of the message base is running";
      return false;
    case BaseHold::in_use:
      error = "a caller stayed inside a message command";
      return false;
    case BaseHold::failed:
      error = "cannot hold " + r.path + ": " + std::strerror(errno);
      return false;
  }
  if (msg_pack_journal_present(dir)) {
    error = "a pack of the message base is waiting to be finished";
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> choose_editor(Environment& env) {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    std::vector<std::string> words = split_blanks(env.get_or(name, ""));
    if (!words.empty()) return words;
  }
  std::string found = fallback_text_editor(env.get_or("PATH", "/usr/bin:/bin"));
  if (found.empty()) return {};
  return {found};
}

bool editor_takes_line(const std::string& program) {
  static const char* const known[] = {"vi",    "vim",   "vim.basic", "vim.tiny", "nvim", "view",
                                      "nano",  "rnano", "emacs",     "mg",       "jed",  "joe",
                                      "jmacs", "jstar", "ne",        "micro",    "mcedit"};
  // The system's `editor` is a link to the real one (which may be ed, which
  // takes no line): judged by what it links to.
  std::string name = base_name(program);
  char* real = program.find('/') == std::string::npos ? nullptr : ::realpath(program.c_str(), nullptr);
  if (real) {
    name = base_name(real);
    std::free(real);
  }
  for (const char* k : known)
    if (name == k) return true;
  return false;
}

int error_line(const std::string& error) {
  if (error.rfind("line ", 0) != 0) return 0;
  LeadingInt n = leading_int(std::string_view(error).substr(5), {.blanks = "", .signs = "", .cap = 100000000});
  return n.over ? 0 : static_cast<int>(n.value);
}

std::string editor_file_for(const std::string& program) {
  std::string name = upper(base_name(program));
  if (name == "UED") return "USERLOG.DAT";
  if (name == "MSGED") return "MSGHDR.MSG";
  if (name == "CED") return "CONFIG.DAT";
  return "";
}

std::string menu_file_name(const std::string& name) {
  // A slash is refused so that the name stays within the current directory.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return "";
  return name.find('.') == std::string::npos ? name + ".CTL" : name;
}

int edit_data_file(const EditRequest& r) {
  std::ostream& out = *r.out;
  const FileKind kind = file_kind_from_name(r.path);
  if (kind == FileKind::none) {
    out << r.title << ": " << r.path << " is no data file these editors know\n";
    return 1;
  }
  std::string original, error;
  if (::access(r.path.c_str(), F_OK) == 0) {
    if (!read_whole_file(r.path, original, error)) {
      out << r.title << ": " << error << "\n";
      return 1;
    }
  } else if (kind != FileKind::menu) {
    out << r.title << ": " << r.path << " is missing\n";
    return 1;
  }
  const std::string original_text = dump_text(kind, reinterpret_cast<const uint8_t*>(original.data()),
                                              original.size(), base_name(r.path), save_comment(r));

  std::vector<std::string> editor = choose_editor(*r.env);
  if (editor.empty()) {
    out << r.title << ": no text editor found; set VISUAL or EDITOR\n";
    return 1;
  }
  TempText temp(*r.env);
  if (temp.path.empty() || !write_file_replacing(temp.path, original_text, true, error)) {
    out << r.title << ": cannot make a file for the text" << (error.empty() ? "" : ": " + error) << "\n";
    return 1;
  }

  int line = 0;
  for (;;) {
    std::vector<std::string> argv = editor;
    if (line > 0 && editor_takes_line(editor[0])) argv.push_back("+" + std::to_string(line));
    argv.push_back(temp.path);
    int rc = r.run(argv);
    if (rc != 0) {
      out << r.title << ": " << (rc < 0 ? "the editor " + editor[0] + " could not be started"
                                         : "the editor ended with code " + std::to_string(rc))
          << "; nothing written\n";
      return 1;
    }
    std::string text;
    if (!read_whole_file(temp.path, text, error)) {
      out << r.title << ": " << error << "\n";
      return 1;
    }
    if (text == original_text) {
      out << r.title << ": no changes made to " << r.path << "\n";
      return 0;
    }
    std::vector<uint8_t> image;
    FileKind loaded = FileKind::none;
    bool ok = load_text(text, image, error, &loaded);
    if (ok && loaded != kind) {
      ok = false;
      error = std::string("the text is of a ") + file_kind_type(loaded) + ", not of " + file_kind_type(kind);
    }
    if (ok) {
      UniqueFd base;
      if (kind == FileKind::msg_header && !hold_message_base(r, base, error)) {
        temp.keep = true;
        out << r.title << ": " << error << "; nothing written, the text is in " << temp.path << "\n";
        return 1;
      }
      // Nodes hold USERLOG.DAT alone for each of their short operations: the
      // check below and the replacement are one such operation, so a node's
      // write is either seen as a change or waits for the new file.
      UniqueFd users;
      if (kind == FileKind::user_log) {
        const NamedLock held = lock_named_file(r.path, O_RDWR, LockKind::exclusive, users, r.base_wait_ms);
        if (held == NamedLock::busy || held == NamedLock::failed) {
          temp.keep = true;
          out << r.title << ": " << r.path
              << (held == NamedLock::busy ? " is held by a node" : " cannot be locked: " + std::string(std::strerror(errno)))
              << "; nothing written, the text is in " << temp.path << "\n";
          return 1;
        }
      }
      // The system waits while this runs; should the file have changed all
      // the same, the sysop's text is kept rather than written over it.
      std::string now;
      if (::access(r.path.c_str(), F_OK) == 0 && (!read_whole_file(r.path, now, error) || now != original)) {
        temp.keep = true;
        out << r.title << ": " << r.path << " changed while it was being edited; nothing written, the text is in "
            << temp.path << "\n";
        return 1;
      }
      std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
      if (!write_file_replacing(r.path, bytes, file_kind_holds_secrets(kind), error)) {
        out << r.title << ": " << error << "; nothing written\n";
        return 1;
      }
      out << r.title << ": " << r.path << " written\n";
      return 0;
    }
    out << r.title << ": " << error << "\n";
    line = error_line(error);
    if (!ask_again(r)) {
      out << r.title << ": nothing written\n";
      return 1;
    }
  }
}

}  // namespace marlin

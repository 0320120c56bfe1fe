/*
 * Lets a caller write and edit a message line by line at the terminal, then stores it in a work
 * file. editor_run derives the limits from the screen width, loads any initial text, runs the
 * command loop and writes the file if the caller chose to save. The commands share one list of
 * lines, shown to the caller with numbers from 1 and indexed from 0. Text entry, loading and the
 * edit commands hold that list to the same line length and line count. The result is EDITOR_SAVED
 * only once the file has been completely written.
 */
#include "messages/editor.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "io/io_scope.h"
#include "io/prompt.h"
#include "messages/line_input_wrap.h"
#include "io/log_line.h"
#include "messages/msg_text.h"
#include "platform/memory.h"
#include "platform/leading_int.h"
#include "platform/record.h"

namespace marlin {

namespace {

// Budget for the whole text, line ends included; editor_limits divides it into lines.
constexpr int EDITOR_BYTES = 32000;

// The letters listed here must match the key string and the cases in command_loop.
const char* const MENU_HELP[] = {
    "\nCommmand       Description\n",
    "---------------------------------------------\n",
    "<L>ist         List message text\n",
    "<C>ontinue     Continue message entry\n",
    "<E>dit         Invoke edit commands\n",
    "<S>ave         Save message to disk and exit\n",
    "<H>elp         This display\n",
    "<A>bort        Abort message entry and exit\n",
};

// Goes with the key string in edit_commands, where ENTER is the "\r".
const char* const EDIT_HELP[] = {
    "\nCommmand       Description\n",
    "---------------------------------------------\n",
    "<C>hange       Search and replace strings\n",
    "<D>elete       Delete line\n",
    "<I>nsert       Insert line\n",
    "<R>eplace      Replace line\n",
    "<H>elp         This display\n",
    "<ENTER>        Return to command menu\n",
};

// One editing session. It holds a reference to the Io, which must outlive it, and owns the text.
class Editor {
 public:
  Editor(Io& io, EditorLimits limits) : io_(io), L_(limits.max_length), N_(limits.max_lines) {
    // Reserving the slots for all lines up front makes a shortage of memory show here, where
    // editor_run catches it, and not in the middle of typing. The characters of longer lines are
    // still allocated as they come.
    lines_.reserve(static_cast<size_t>(N_) + 2);
  }

  // A read error is reported and leaves the buffer empty; the session goes on, and command_loop
  // then begins with text entry.
  bool load(const std::string& path) {
    if (!editor_load(path, L_, N_, lines_)) {
      io_report(io_, "Editor: Read error\n");
      lines_.clear();
    }
    return true;
  }

  // Runs until A or S. An empty buffer goes straight to text entry before the first menu.
  int command_loop() {
    if (lines_.empty()) enter_text();
    for (;;) {
      int key = prompt_choice(io_, "\n<L>ist, <C>ontinue, <E>dit, <S>ave, <H>elp or <A>bort? ", "LCESHA");
      switch (key) {
        case 'A': return EDITOR_ABANDONED;
        case 'S':
          // An empty text is no message: saving it would store one that
          // nobody can read (keys typed ahead for questions this board
          // does not ask end up here as empty lines).
          if (blank()) {
            term_puts(io_, "\nMessage aborted\n");
            return EDITOR_ABANDONED;
          }
          return EDITOR_SAVED;
        case 'C': enter_text(); break;
        case 'E': edit_commands(); break;
        case 'L': list(); break;
        case 'H':
          for (const char* line : MENU_HELP) term_puts(io_, line);
          break;
        default: break;
      }
    }
  }

  // Whether the text holds nothing but blanks.
  bool blank() const {
    // A list without lines counts as blank too. Only spaces and tabs are ignored, so one other
    // character makes the text worth saving.
    for (const std::string& line : lines_)
      if (line.find_first_not_of(" \t") != std::string::npos) return false;
    return true;
  }

  // Writes each line with a line feed and ends the text with a NUL, which editor_load takes as the
  // end. After the first failed write the remaining ones are skipped.
  bool save(const std::string& path) {
    File file(path, "wb");
    if (!file) {
      io_report(io_, "Editor: file open fault\n");
      return false;
    }
    std::FILE* f = file.get();
    bool ok = true;
    for (const std::string& line : lines_) {
      ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fputc('\n', f) != EOF;
    }
    ok = ok && std::fputc('\0', f) != EOF;
    // close stands first so that it runs even after a failed write; buffered data may reach the
    // disk only now, so its result counts as well.
    ok = file.close() && ok;
    if (!ok) {
      io_report(io_, "Editor: Disk write error\n");
      // A partly written file must not be taken for a complete message.
      std::remove(path.c_str());
    }
    return ok;
  }

 private:
  int count() const { return static_cast<int>(lines_.size()); }

  void show_line(int n) {
    // Numbers outside the text print nothing, so callers can ask for the lines before n without
    // checking. At the first line, enter_text passes -1 and 0.
    if (n >= 1 && n <= count()) term_printf(io_, "%02d:%s\n", n, lines_[static_cast<size_t>(n - 1)].c_str());
  }

  // Appends lines after the last one until an empty line is typed or the buffer is full.
  void enter_text() {
    if (count() >= N_) {
      term_puts(io_, "\nBuffer full\n");
      return;
    }
    int cur = count() + 1;
    term_puts(io_, "\n\nEnter text. Press <ENTER> on an empty line to exit.");
    term_printf(io_, "\nYou have %03d lines available for message entry.\n\n", N_ - count());
    // The three blanks stand above a prompt such as "01>", and the ruler is as wide as a line: for
    // 74 characters, two brackets and 72 dashes.
    term_puts(io_, "   [");
    term_puts(io_, std::string(static_cast<size_t>(L_ > 2 ? L_ - 2 : 0), '-').c_str());
    term_puts(io_, "]\n");
    show_line(cur - 2);
    show_line(cur - 1);
    // The word moved off the end of a full line. It is shown after the next prompt and handed to
    // the input as text already typed.
    std::string carry;
    for (;;) {
      term_printf(io_, "%02d>", cur);
      if (!carry.empty()) term_puts(io_, carry.c_str());
      std::string line = carry;
      int length = line_input_wrap(io_, line, L_);
      if (length == 0) return;
      lines_.push_back(line);
      carry.clear();
      // Wrapping needs room for one more line. On the last allowed line the word stays where it
      // is, since the loop ends there and the carried part would be lost.
      if (length >= L_ && count() < N_) line_wrap_word(io_, lines_.back(), carry);
      ++cur;
      if (count() >= N_) {
        term_puts(io_, "\nBuffer full\n");
        return;
      }
    }
  }

  // A line number typed under the mask "ddd"; 0 when none or out of range.
  int ask_line(const char* prompt) {
    term_puts(io_, prompt);
    char buffer[8];
    if (input_field(io_, "ddd", buffer) == 0) return 0;
    int n = leading_int_value(buffer);
    return n >= 1 && n <= count() ? n : 0;
  }

  void list() {
    if (lines_.empty()) return;
    term_printf(io_, "\nLines range from 1 to %d\n", count());
    int first = ask_line("Enter Starting Line Number to List or <ENTER> for First: ");
    int last = ask_line("Enter Ending Line Number to List or <ENTER> for Last: ");
    // A number out of range also arrives as 0 and gets the default. With 10 lines, 4 and 50 lists
    // 4 to 10, while 8 and 3 lists nothing.
    if (first == 0) first = 1;
    if (last == 0) last = count();
    // Output that a typed S stops, for the time of the listing.
    IoScope stop(io_);
    // Set only after both numbers have been asked for, as the filter lets S alone through. Upper
    // case makes a typed s count too.
    stop.input_filter("S", nullptr).set(IN_UPPER_CASE, true, false).set(OUTPUT_KEY_CHECK, true, false);
    if (term_puts(io_, "\n\nPress <P> to Pause or <S> to Stop Listing\n\n") != 0) {
      term_putc(io_, '\n');
      return;
    }
    for (int n = first; n <= last; ++n) {
      // A result other than 0 means the output was stopped, so the rest of the listing is skipped.
      if (term_printf(io_, "%02d:%s\n", n, lines_[static_cast<size_t>(n - 1)].c_str()) != 0) {
        term_putc(io_, '\n');
        return;
      }
    }
  }

  // A line of at most L characters typed after a "%02d>" prompt.
  std::string read_text(int n) {
    term_printf(io_, "%02d>", n);
    // One byte more than the line length, for the terminating NUL. There is no word wrap here,
    // unlike in enter_text.
    std::vector<char> buffer(static_cast<size_t>(L_) + 1);
    input_line(io_, buffer.data(), L_);
    return std::string(buffer.data());
  }

  // The same limit applies to search and replacement strings, which have no line number in front.
  std::string read_string(const char* prompt) {
    term_puts(io_, prompt);
    std::vector<char> buffer(static_cast<size_t>(L_) + 1);
    input_line(io_, buffer.data(), L_);
    return std::string(buffer.data());
  }

  // Returns 0 for an empty text as well as for no valid number, so callers need one test. Any
  // other result lies within 1 to count(), which makes n - 1 a valid index.
  int begin_command(const char* prompt) {
    if (lines_.empty()) return 0;
    term_printf(io_, "\nLines range from 1 to %d\n", count());
    return ask_line(prompt);
  }

  void edit_commands() {
    for (;;) {
      int key = prompt_choice(io_, "\n<C>hange, <D>elete, <I>nsert, <R>eplace or <H>elp? ", "CDIRH\r");
      switch (key) {
        case 'C': change(); break;
        case 'D': remove(); break;
        case 'I': insert(); break;
        case 'R': replace(); break;
        case 'H':
          for (const char* line : EDIT_HELP) term_puts(io_, line);
          break;
        default: return;  // ENTER
      }
    }
  }

  // An empty answer to either question cancels, so this command cannot replace a string with
  // nothing.
  void change() {
    int n = begin_command("Enter Line Number to Change or <ENTER> to Exit: ");
    if (n == 0) return;
    term_putc(io_, '\n');
    show_line(n);
    std::string old_text = read_string("\nEnter Old String: ");
    if (old_text.empty()) return;
    std::string new_text = read_string("Enter New String: ");
    if (new_text.empty()) return;
    if (editor_change(lines_[static_cast<size_t>(n - 1)], old_text, new_text, L_)) {
      term_putc(io_, '\n');
      show_line(n);
    } else {
      term_puts(io_, "\n** LINE NOT CHANGED **\n");
    }
  }

  void remove() {
    int n = begin_command("Enter Line Number to Delete or <ENTER> to Exit: ");
    if (n == 0) return;
    lines_.erase(lines_.begin() + (n - 1));
  }

  void insert() {
    // A full buffer ends the command silently, which keeps the text within N_ lines.
    if (count() >= N_) return;
    int n = begin_command("Enter Line Number to Insert or <ENTER> to Exit: ");
    if (n == 0) return;
    term_putc(io_, '\n');
    show_line(n - 2);
    show_line(n - 1);
    term_puts(io_, "Type Text to Insert or <ENTER> to Exit:\n");
    std::string text = read_text(n);
    if (text.empty()) return;
    lines_.insert(lines_.begin() + (n - 1), text);
  }

  void replace() {
    int n = begin_command("Enter Line Number to Replace or <ENTER> to Exit: ");
    if (n == 0) return;
    term_putc(io_, '\n');
    show_line(n - 1);
    show_line(n);
    term_puts(io_, "\nRe-type Text for this Line or <ENTER> to Exit:\n");
    std::string text = read_text(n);
    // An empty answer keeps the old line.
    if (!text.empty()) lines_[static_cast<size_t>(n - 1)] = text;
  }

  Io& io_;
  // Longest line in characters and largest number of lines, fixed for the session.
  int L_, N_;
  // The text without line ends; line n on the screen is element n - 1.
  std::vector<std::string> lines_;
};

}  // namespace

EditorLimits editor_limits(int width) {
  // A width too small for any text still gets one character a line.
  int L = width - 6;
  if (L < 1) L = 1;
  // The added 1 is the line end that save writes. A width of 80 gives 74 characters and 32000 / 75
  // = 426 lines; a width of 3 gives 1 character and 16000 lines.
  return {L, EDITOR_BYTES / (L + 1)};
}

// Replaces every occurrence, or leaves the line untouched and returns false if the result would be
// too long. Changing "a" to "aa" in "banana" gives "baanaanaa", 9 characters, which a limit of 8
// refuses.
bool editor_change(std::string& line, const std::string& old_text, const std::string& new_text,
                   int max_length) {
  if (line.empty() || old_text.empty() || new_text.empty()) return false;
  std::string out;
  size_t from = 0;
  // The search goes on behind the match in the old line, so inserted text is not searched again
  // and the loop ends even if the new string contains the old one.
  for (size_t at; (at = line.find(old_text, from)) != std::string::npos; from = at + old_text.size()) {
    out.append(line, from, at - from);
    out += new_text;
  }
  out.append(line, from, std::string::npos);
  if (static_cast<int>(out.size()) > max_length) return false;
  line = out;
  return true;
}

bool editor_load(const std::string& path, int max_length, int max_lines, std::vector<std::string>& lines) {
  lines.clear();
  File file(path, "rb");
  // A file that cannot be opened is no error, unlike a failed read further down.
  if (!file) return true;  // nothing to load: the buffer stays empty
  std::FILE* f = file.get();
  std::string carry;
  bool more = true;
  // Text beyond max_lines is not read.
  while (more && static_cast<int>(lines.size()) < max_lines) {
    std::string line;
    // A word carried over from the line before starts this one.
    line.swap(carry);
    for (;;) {
      int c = text_getc(f);
      if (c == '\n') break;
      if (c == 0 || c == TEXT_EOF) {
        more = false;
        break;
      }
      if (c == '\r') continue;  // a lone CR is no line end of ours
      if (static_cast<int>(line.size()) >= max_length) {
        // A full line with more to come breaks at its last blank. (One that
        // ends right at its line end is no longer line and stays one line.)
        wrap_split(line, carry);
        // The character that did not fit belongs behind the carried word. With a limit of 10,
        // "hello world" is full at "hello worl"; "worl" is carried and the d completes it.
        carry.push_back(static_cast<char>(c));
        break;
      }
      line.push_back(static_cast<char>(c));
    }
    lines.push_back(std::move(line));
  }
  // Tells a read error from the normal end of the text; the lines read so far are then dropped, so
  // nobody edits half a message.
  bool ok = !std::ferror(f);
  if (!ok) lines.clear();
  return ok;
}

int editor_run(Io& io, int width, const std::string& initial, const std::string& work_file) {
  EditorLimits limits = editor_limits(width);
  unsigned long before = static_cast<unsigned long>(memory_available());
  io_log(io, "+++ EDITOR: %lu (BEFORE CALLOC)\n", before);
  // Owned here so that the text is freed on every way out, including an exception when the call
  // ends.
  std::unique_ptr<Editor> editor;
  // Covers only the construction, with its reservation of lines; a shortage during editing is not
  // caught here.
  try {
    editor = std::make_unique<Editor>(io, limits);
  } catch (const std::bad_alloc&) {
    io_report(io, "Not enough memory for message editor: %lu byte(s) free\n",
               static_cast<unsigned long>(memory_available()));
    return EDITOR_ABANDONED;
  }
  io_log(io, "+++ EDITOR: %lu (AFTER CALLOC)\n", static_cast<unsigned long>(memory_available()));
  if (!initial.empty()) editor->load(initial);
  // Input as typed and no page pauses while editing; pausing is back to
  // any-key-resumes afterwards, also when the call ends inside the editor.
  set_switch(io, IN_UPPER_CASE, false);
  IoScope switches(io);
  // Only the pause mode goes through this scope; the upper-case switch was turned off before it.
  switches.set(OUT_PAUSE_MODE, PAUSE_KEYS_OFF, PAUSE_ANY_KEY);
  int result = editor->command_loop();
  // A failed save turns into an abandoned message, so the caller of editor_run need not check the
  // file.
  if (result == EDITOR_SAVED && !editor->save(work_file)) {
    io_report(io, "Error: message not saved\n");
    result = EDITOR_ABANDONED;
  }
  return result;
}

}  // namespace marlin

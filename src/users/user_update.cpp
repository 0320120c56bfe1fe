#include "users/user_update.h"

#include <cstring>
#include <string>

#include "io/io.h"
#include "io/io_scope.h"
#include "io/prompt.h"
#include "users/user_log.h"

namespace marlin {

namespace {

// A key's position here is the index of its terminal definition: A is 0, Z is 25, and the digits 1
// to 6 are 26 to 31. TERMINAL_SLOTS must not exceed these 32 keys, since that many are copied from
// here.
constexpr const char* TERMINAL_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456";

const char* on_off(uint16_t flags, uint16_t bit) { return (flags & bit) ? "ON" : "OFF"; }

// The password is never shown: one '*' per character tells the caller that
// one is set and how long it is.
std::string masked(const std::string& secret) { return std::string(secret.size(), '*'); }

void show_screen(UserContext u) {
  Io& io = u.io;
  const UserRecord& r = u.user;
  const uint16_t f = r.terminal_flags();
  term_puts(io, "\n** USER RECORD UPDATE **\n\n");
  term_printf(io, "Name: %s\n", r.name().c_str());
  term_printf(io, "<1> Street Address..: %s\n", r.street_address().c_str());
  term_printf(io, "<2> City, State.....: %s\n", r.city_state().c_str());
  term_printf(io, "<3> Phone Number....: %s\n", r.phone_number().c_str());
  term_printf(io, "<4> Password........: %s\n", masked(r.password()).c_str());
  term_printf(io, "<5> Terminal Nulls..: %02d\n", r.terminal_nulls());
  term_printf(io, "<6> Terminal Width..: %02d\n", r.terminal_width());
  term_printf(io, "<7> Terminal Lines..: %02d\n", r.terminal_lines());
  term_printf(io, "<8> Line Feeds......: %s\n", on_off(f, TERM_LINE_FEEDS));
  term_printf(io, "<9> Upper Case......: %s\n", on_off(f, TERM_UPPER_CASE));
  term_printf(io, "<A> ANSI Color......: %s\n", on_off(f, TERM_ANSI_COLOR));
  // PC graphics as UTF-8 (type E) or as the PC's own bytes (type B): the
  // caller sees which his terminal was set up for.
  term_printf(io, "<B> IBM Graphics....: %s\n",
              !(f & TERM_IBM_GRAPHICS) ? "OFF" : (f & TERM_UTF8) ? "ON (UTF-8)" : "ON (PC BYTES)");
  term_printf(io, "<C> Bell Mode.......: %s\n", on_off(f, TERM_BELL));
  term_puts(io, "<D> Select New Terminal Type\n\n");
}

// A line of text; false (and nothing stored) when the answer is empty.
bool ask_text(Io& io, const char* question, int maximum, std::string& answer) {
  // The maximum counts characters without the terminating zero, so it must stay below 40; the
  // callers pass 31 at most.
  char buffer[40] = {};
  term_puts(io, question);
  if (input_line(io, buffer, maximum) <= 0) return false;
  answer = buffer;
  return true;
}

// A number, asked again until it lies in low..high; false for -1 (keep).
bool ask_number(Io& io, const char* question, long low, long high, int16_t& value) {
  for (;;) {
    term_puts(io, question);
    long n = input_number(io);
    // The test for -1 comes before the range check. It can mean "keep" because none of the
    // callers' ranges include negative numbers; high must also fit an int16_t for the cast below.
    if (n == -1) return false;
    if (n >= low && n <= high) {
      value = static_cast<int16_t>(n);
      return true;
    }
  }
}

// Changes one bit and keeps the others: flags 0x05 with bit 0x04 switched off become 0x01.
void set_bit(UserRecord& r, uint16_t bit, bool on) {
  uint16_t f = r.terminal_flags();
  r.set_terminal_flags(static_cast<uint16_t>(on ? (f | bit) : (f & ~bit)));
}

bool item(UserContext u, int key) {
  Io& io = u.io;
  UserRecord& r = u.user;
  std::string text;
  int16_t number = 0;
  switch (key) {
    case '1':
      if (!ask_text(io, "Enter Street Address: ", 31, text)) return false;
      r.set_street_address(text);
      return true;
    case '2':
      if (!ask_text(io, "Enter City and State: ", 31, text)) return false;
      r.set_city_state(text);
      return true;
    case '3':
      if (!ask_text(io, "Enter Phone Number: ", 13, text)) return false;
      r.set_phone_number(text);
      return true;
    case '4': {
      char buffer[9] = {};
      term_puts(io, "Enter Logon Password: ");
      // Echoed as logon echoes it: one '*' a character.
      IoScope masked(io);
      masked.set(OUT_MASK, true);
      if (input_field(io, "uuuuuuuu", buffer) <= 0) return false;
      r.set_password(buffer);
      return true;
    }
    case '5':
      if (!ask_number(io, "Send NULL characters after CR <0-64> ? ", 0, 64, number)) return false;
      r.set_terminal_nulls(number);
      return true;
    case '6':
      if (!ask_number(io, "How many columns on your display <20-80> ? ", 20, 80, number)) return false;
      r.set_terminal_width(number);
      return true;
    case '7':
      if (!ask_number(io, "Pause output after how many lines <0-25> ? ", 0, 25, number)) return false;
      r.set_terminal_lines(number);
      return true;
    case '8':
      set_bit(r, TERM_LINE_FEEDS, prompt_yes_no(io, "Does your terminal need line feeds <Y,n> ? ", 1) == 1);
      return true;
    case '9':
      set_bit(r, TERM_UPPER_CASE, prompt_yes_no(io, "Does your terminal display lower case <Y,n> ? ", 1) != 1);
      return true;
    case 'A':
      set_bit(r, TERM_ANSI_COLOR, prompt_yes_no(io, "Does your terminal support ANSI Color <Y,n> ? ", 1) == 1);
      return true;
    case 'B':
      set_bit(r, TERM_IBM_GRAPHICS,
              prompt_yes_no(io, "Does your terminal support IBM Graphics <Y,n> ? ", 1) == 1);
      return true;
    case 'C':
      set_bit(r, TERM_BELL, prompt_yes_no(io, "Does your terminal support a bell <Y,n> ? ", 1) == 1);
      return true;
    case 'D':
      terminal_select(u);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool user_update_item(UserContext u, int key) {
  if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
  // Everything typed here is stored in upper case.
  IoScope upper(u.io);
  upper.set(IN_UPPER_CASE, true);
  return item(u, key);
}

void terminal_select(UserContext u) {
  Io& io = u.io;
  const Config& config = u.config;
  int count = config.terminal_count;
  if (count > TERMINAL_SLOTS) count = TERMINAL_SLOTS;
  // Without a single definition there is nothing to choose from: keep the
  // settings rather than wait for a key that no answer can be.
  if (count <= 0) return;
  char letters[33] = {};
  std::memcpy(letters, TERMINAL_LETTERS, static_cast<size_t>(count));

  IoScope choice(io);
  choice.input_filter(letters).set(IN_UPPER_CASE, true);
  term_puts(io, "\n** TERMINAL TYPE **\n\n");
  for (int i = 0; i < count; ++i)
    term_printf(io, "<%c>..%s\n", letters[i], config.terminals[static_cast<size_t>(i)].name.c_str());
  char set[33];
  std::memcpy(set, letters, sizeof set);
  int key = prompt_choice(io, "\nWhich Terminal ? ", set);
  const char* at = key > 0 ? std::strchr(letters, key) : nullptr;
  if (at && *at) {
    const TerminalDef& def = config.terminals[static_cast<size_t>(at - letters)];
    UserRecord& r = u.user;
    r.set_terminal_nulls(static_cast<int16_t>(def.nulls));
    r.set_terminal_flags(def.flags);
    r.set_terminal_width(static_cast<int16_t>(def.width));
    r.set_terminal_lines(static_cast<int16_t>(def.lines));
    r.set_terminal_code(std::string(reinterpret_cast<const char*>(def.code.data()), def.code.size()));
    apply_terminal_settings(u);
  }
}

void user_update_screen(UserContext u, bool save) {
  Io& io = u.io;
  // The screen is shown without page pauses; the caller's pause mode comes
  // back when the screen is left, also when the call ends on it.
  IoScope pause(io);
  pause.set(OUT_PAUSE_MODE, PAUSE_ANY_KEY);
  for (;;) {
    pause.set(OUT_PAUSE_MODE, PAUSE_ANY_KEY);
    show_screen(u);
    pause.set(OUT_PAUSE_MODE, PAUSE_KEYS_OFF);
    char set[] = "123456789ABCD\r";
    int key = prompt_choice(io, "Select Item to Change or <ENTER> to Exit: ", set);
    if (key == '\n' || key == '\r' || key <= 0) break;
    user_update_item(u, key);
    apply_terminal_settings(u);
  }
  pause.restore();
  apply_terminal_settings(u);
  if (save) user_save(u, u.log.current);
}

}  // namespace marlin

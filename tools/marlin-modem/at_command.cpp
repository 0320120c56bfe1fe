/*
 * Turns the bytes a host sends into modem command lines, runs those lines and words the replies.
 * AtLineReader::feed collects one line a byte at a time, at_execute runs it from left to right,
 * and format_result builds the text of a result. All three work on the same ModemSettings, so a
 * command that changes the echo, the verbosity or the CR, LF and backspace registers alters how
 * later bytes are read and answered. A second ModemSettings, the stored one, is written by &W and
 * copied back by Z.
 */
#include "at_command.h"

#include <cstdio>

#include "platform/leading_int.h"
#include "platform/text_utils.h"

namespace marlin {

ModemSettings ModemSettings::factory() {
  ModemSettings m;
  m.s[S_ESCAPE_CHAR] = '+';
  m.s[S_CR_CHAR] = 13;
  m.s[S_LF_CHAR] = 10;
  m.s[S_BS_CHAR] = 8;
  m.s[6] = 2;    // wait for dial tone
  m.s[7] = 50;   // wait for carrier
  m.s[8] = 2;    // comma pause
  m.s[9] = 6;    // carrier detect time
  m.s[10] = 14;  // carrier loss time
  m.s[11] = 95;  // touch-tone duration
  m.s[S_GUARD_TIME] = 50;
  return m;
}

namespace {

// Numeric codes of the CONNECT results by speed; other speeds report 1.
int connect_code(long speed) {
  switch (speed) {
    case 1200: return 5;
    case 2400: return 10;
    case 4800: return 11;
    case 9600: return 12;
    case 7200: return 13;
    case 12000: return 14;
    case 14400: return 15;
    case 19200: return 16;
    case 38400: return 17;
    case 57600: return 18;
    case 115200: return 19;
    // In numeric form an unlisted speed looks the same as a bare CONNECT.
    default: return 1;
  }
}

}  // namespace

// Empty in quiet mode, whatever the result. At 9600 bps with X1 or above and the suffix "/X", the
// verbose text is "CONNECT 9600/X" between two CR LF pairs, while the numeric form is "12" and a
// CR alone, without the suffix.
std::string format_result(const ModemSettings& m, ModemResult result, long speed,
                          std::string_view suffix) {
  if (m.quiet) return {};
  std::string text;
  int code = 0;
  switch (result) {
    case ModemResult::OK: text = "OK"; code = 0; break;
    case ModemResult::CONNECT:
      code = 1;
      text = "CONNECT";
      // X0 and 300 bps report the bare CONNECT, as the oldest modems did.
      if (m.extended > 0 && speed > 0 && speed != 300) {
        text += " " + std::to_string(speed);
        // Joined without a blank, so the suffix has to bring its own separator.
        text += suffix;
        code = connect_code(speed);
      }
      break;
    case ModemResult::RING: text = "RING"; code = 2; break;
    case ModemResult::NO_CARRIER: text = "NO CARRIER"; code = 3; break;
    case ModemResult::ERROR: text = "ERROR"; code = 4; break;
    case ModemResult::NO_DIALTONE: text = "NO DIALTONE"; code = 6; break;
    case ModemResult::BUSY: text = "BUSY"; code = 7; break;
    case ModemResult::NO_ANSWER: text = "NO ANSWER"; code = 8; break;
  }
  char cr = static_cast<char>(m.s[S_CR_CHAR]);
  char lf = static_cast<char>(m.s[S_LF_CHAR]);
  // The braces build a string of the two characters; parentheses would pick the
  // count-and-character constructor.
  if (m.verbose) return std::string{cr, lf} + text + std::string{cr, lf};
  return std::to_string(code) + cr;
}

// last_ is kept, so A/ can still repeat the last line after a reset.
void AtLineReader::reset() {
  state_ = WAIT_A;
  body_.clear();
  too_long_ = false;
}

// Returns a line only when the CR or an A/ completes it, without the AT and the CR: "at e1" and a
// CR gives "E1". Matching uses the 7-bit value, but typed characters are echoed as they came,
// parity bit included.
std::optional<AtLineReader::Line> AtLineReader::feed(uint8_t raw, const ModemSettings& m,
                                                     std::string& echo) {
  // Command characters are 7-bit; a host sending with parity still works.
  uint8_t ch = raw & 0x7F;
  uint8_t cr = m.s[S_CR_CHAR] & 0x7F;
  uint8_t bs = m.s[S_BS_CHAR] & 0x7F;
  switch (state_) {
    case WAIT_A:
      if (m.echo) echo.push_back(static_cast<char>(raw));
      if (ch == 'A' || ch == 'a') state_ = WAIT_T;
      return std::nullopt;
    case WAIT_T:
      if (m.echo) echo.push_back(static_cast<char>(raw));
      if (ch == 'T' || ch == 't') {
        state_ = BODY;
        body_.clear();
        too_long_ = false;
      } else if (ch == '/') {
        state_ = WAIT_A;
        if (m.echo) echo.push_back(static_cast<char>(cr));
        // A/ acts at once, with no CR awaited. Before any line has been completed it yields an
        // empty one.
        return Line{last_, false};
      } else if (ch != 'A' && ch != 'a') {
        state_ = WAIT_A;
      }
      return std::nullopt;
    case BODY:
      // Tested before the control characters are dropped below, or a CR of 13 would never end the
      // line.
      if (ch == cr) {
        if (m.echo) echo.push_back(static_cast<char>(ch));
        state_ = WAIT_A;
        Line line{body_, too_long_};
        // An overlong line is not remembered; A/ then repeats the one before it.
        if (!too_long_) last_ = body_;
        body_.clear();
        too_long_ = false;
        return line;
      }
      if (ch == bs || ch == 127) {
        // Backspace over the AT itself is not possible; at column 0 it does nothing.
        if (!body_.empty()) {
          body_.pop_back();
          if (m.echo) echo.append("\b \b");
        }
        return std::nullopt;
      }
      if (m.echo) echo.push_back(static_cast<char>(raw));
      if (ch == ' ' || ch < 32) return std::nullopt;  // spaces and controls are ignored
      if (body_.size() >= AT_LINE_MAX) {
        // The excess is dropped but reading goes on to the CR, so the tail is not mistaken for a
        // new command.
        too_long_ = true;
      } else {
        // The command tables and at_execute compare capitals only.
        body_.push_back(static_cast<char>(ascii_upper(ch)));
      }
      return std::nullopt;
  }
  return std::nullopt;
}

namespace {

// Reads an optional decimal number at `i`; missing digits read as 0.
// Returns false for values above 255.
bool read_number(std::string_view s, size_t& i, int& value) {
  LeadingInt n = leading_int(s.substr(i), {.blanks = "", .signs = "", .cap = 256});
  i += n.end;
  value = static_cast<int>(n.value);  // 256 for anything larger; the caller rejects it
  return n.value <= 255;
}

// Unlike a numeric result, the text is followed by CR LF even when verbose is off.
std::string framed_info(const ModemSettings& m, const std::string& text) {
  char cr = static_cast<char>(m.s[S_CR_CHAR]);
  char lf = static_cast<char>(m.s[S_LF_CHAR]);
  if (m.verbose) return std::string{cr, lf} + text + std::string{cr, lf};
  return text + std::string{cr, lf};
}

}  // namespace

namespace {

// What a command with a number does to the modem; false ends the line
// (the command's action decides the result).
using AtApply = bool (*)(int n, ModemSettings& m, ModemSettings& stored, AtOutcome& out);

// One entry per command that takes a number: the letter (after '&' for
// the extended set), the largest number it accepts and what it does.
struct AtNumbered {
  char letter;
  // A larger number makes the line fail, as in "X5".
  int max;
  // A plain function pointer suffices because the lambdas capture nothing, which also lets the
  // tables be constexpr.
  AtApply apply;
};

// H only ever adds a hang-up: H1 does not cancel an earlier H0 on the same line.
constexpr AtNumbered BASIC[] = {
    {'E', 1, [](int n, ModemSettings& m, ModemSettings&, AtOutcome&) { m.echo = n == 1; return true; }},
    {'V', 1, [](int n, ModemSettings& m, ModemSettings&, AtOutcome&) { m.verbose = n == 1; return true; }},
    {'Q', 1, [](int n, ModemSettings& m, ModemSettings&, AtOutcome&) { m.quiet = n == 1; return true; }},
    {'H', 1, [](int n, ModemSettings&, ModemSettings&, AtOutcome& out) { out.hang_up |= n == 0; return true; }},
    {'X', 4, [](int n, ModemSettings& m, ModemSettings&, AtOutcome&) { m.extended = n; return true; }},
    // The speaker: nothing to do.
    {'L', 3, [](int, ModemSettings&, ModemSettings&, AtOutcome&) { return true; }},
    {'M', 3, [](int, ModemSettings&, ModemSettings&, AtOutcome&) { return true; }},
    {'I', 0, [](int, ModemSettings& m, ModemSettings&, AtOutcome& out) {
       out.info += framed_info(m, "marlin-modem");
       return true;
     }},
    {'O', 1, [](int, ModemSettings&, ModemSettings&, AtOutcome& out) {
       out.action = AtOutcome::ONLINE;
       return false;
     }},
    {'Z', 1, [](int, ModemSettings& m, ModemSettings& stored, AtOutcome& out) {
       // Z0 and Z1 load the same stored settings. The rest of the line is dropped, so in "ZE0" the
       // E0 never runs.
       m = stored;
       out.hang_up = true;
       return false;
     }},
};

// &F changes the active settings only; "&FE0&W" stores the factory set with echo off.
constexpr AtNumbered EXTENDED[] = {
    {'C', 1, [](int n, ModemSettings& m, ModemSettings&, AtOutcome&) { m.carrier_mode = n; return true; }},
    {'D', 3, [](int n, ModemSettings& m, ModemSettings&, AtOutcome&) { m.dtr_mode = n; return true; }},
    {'F', 0, [](int, ModemSettings& m, ModemSettings&, AtOutcome&) { m = ModemSettings::factory(); return true; }},
    {'W', 0, [](int, ModemSettings& m, ModemSettings& stored, AtOutcome&) { stored = m; return true; }},
};

template <size_t N>
const AtNumbered* find_command(const AtNumbered (&table)[N], char letter) {
  for (const AtNumbered& c : table)
    if (c.letter == letter) return &c;
  return nullptr;
}

}  // namespace

// Expects capitals without blanks, as feed delivers them. Each command takes effect at once and
// nothing is rolled back: "E0X9" reports an error but leaves echo off. An empty line ends without
// error.
AtOutcome at_execute(std::string_view s, ModemSettings& m, ModemSettings& stored) {
  AtOutcome out;
  size_t i = 0;
  auto fail = [&]() {
    out.error = true;
    return out;
  };
  while (i < s.size()) {
    char c = s[i++];
    const AtNumbered* numbered = nullptr;
    if (c == '&') {
      // A lone '&' at the end of the line fails before the letter is read.
      if (i >= s.size() || !(numbered = find_command(EXTENDED, s[i++]))) return fail();
    } else {
      numbered = find_command(BASIC, c);
    }
    if (numbered) {
      int n = 0;
      if (!read_number(s, i, n) || n > numbered->max) return fail();
      // A command that ends the line is not an error; its action is already in the outcome.
      if (!numbered->apply(n, m, stored, out)) return out;
      continue;
    }
    switch (c) {
      case 'A':
        out.action = AtOutcome::ANSWER;
        return out;
      case 'D':
        // What follows D is not parsed as commands.
        out.action = AtOutcome::DIAL;
        return out;
      case 'S': {
        LeadingInt n = leading_int(s.substr(i), {.blanks = "", .signs = ""});
        i += n.end;
        // Limits the digits before the value is narrowed to int, so "S0007" fails although it
        // means 7. A bare S selects register 0.
        if (n.end > 3) return fail();
        int reg = static_cast<int>(n.value);
        if (reg >= MODEM_REGISTERS) return fail();
        // The choice stays in the settings: "S7=30" selects 7 and then stores 30, and a later line
        // may hold just "?" to read it.
        m.current_register = reg;
        break;
      }
      case '=': {
        int n = 0;
        // No digits store 0, and the limit of 255 fits the register's byte.
        if (!read_number(s, i, n)) return fail();
        m.s[m.current_register] = static_cast<uint8_t>(n);
        break;
      }
      case '?': {
        char buf[8];
        // Padded to three digits, so 7 is shown as "007".
        std::snprintf(buf, sizeof buf, "%03d", m.s[m.current_register]);
        out.info += framed_info(m, buf);
        break;
      }
      case 'P':
      case 'T':
        break;  // pulse or tone dialling: nothing to do
      default:
        return fail();
    }
  }
  return out;
}

}  // namespace marlin

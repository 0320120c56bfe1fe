#include "io/prompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/io_testing.h"

namespace marlin {
namespace {

// A remote caller on a fake line. Should a test run out of keys, the input
// time-out ends the wait instead of hanging.
struct Caller : IoRig {
  Caller() : line_(attach()) {
    input_option(IoRig::io, OPTION_SET, IN_TIMEOUT, 0xFF);
    input_option(IoRig::io, OPTION_SET, IN_TIMEOUT_MINUTES, 1);
  }
  Io& io() { return IoRig::io; }
  void type(const std::string& keys) { line_.input += keys; }
  std::string sent() {
    io_flush(IoRig::io);
    std::string s = line_.output;
    line_.output.clear();
    return s;
  }
  FakeLine& line_;
};

TEST(InputField, MaskTable) {
  struct Case {
    const char* mask;
    const char* keys;
    const char* buffer;
    int count;
  } cases[] = {
      {"uuuuuuuu.uuu", "ab.txt\r", "AB.TXT", 6},
      {"uuuuuuuu.uuu", "abcdefghi\r", "ABCDEFGH", 8},  // position 9 is the literal '.'
      {"uuuuuuuu.uuu", "abcdefghij.txtx\r", "ABCDEFGH.TXT", 12},
      {"uuuuuuuu.uuu", "ab.\bcdefghi\r", "ABCDEFGH", 8},  // BS after '.': positions follow again
      {"uuuuuuuu.uuu", "ab.c.d\r", "AB.C.D", 6},         // a second '.' goes back to the mask's
      {"dd/dd/dd", "123\r", "12", 2},
      {"dd/dd/dd", "12/31/89\r", "12/31/89", 8},
      {"@z 99999", "00042\r", "   42", 5},
      {"@* 99999", "00042\r", "***42", 5},
      {"@UZ uuu", "007\r", "  7", 3},  // flag letters in either case
      {"uuuu", "\r", "", 0},
      {"uuuu", "ab\x18" "cd\r", "CD", 2},
      {"dd", "1\b\b2\r", "2", 1},  // BS on an empty field does nothing
      {"@l xxxx", "AbC\r", "abc", 3},
      {"@a xxxx", "a1b\r", "ab", 2},
      {"@n xxxx", "1a-+\r", "1-+", 3},
      {"@q xx", "ab\r", "ab", 2},  // unknown flags are ignored
      {"yy", "yxN\r", "yN", 2},
      {"9999", "+1a-\r", "+1-", 3},
      {"aaa", "a 1b\r", "a b", 3},
      {"nnn", "1_a\r", "1a", 2},
      {"x-x", "a_-b\r", "a-b", 3},  // a literal is typed as itself
      {"xx", "a\tb\x1b\r", "ab", 2},
  };
  for (const Case& k : cases) {
    Caller c;
    c.type(k.keys);
    char buffer[32];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(input_field(c.io(), k.mask, buffer), k.count) << k.mask << " " << k.keys;
    EXPECT_STREQ(buffer, k.buffer) << k.mask << " " << k.keys;
  }
}

TEST(InputField, EchoesOnlyWhatItStores) {
  Caller c;
  c.type("123\b4\r");
  char buffer[9];
  input_field(c.io(), "dd/dd/dd", buffer);
  EXPECT_EQ(c.sent(), "12\b \b4\r\n");  // the refused 3 is not echoed; ENTER is a new line
  EXPECT_STREQ(buffer, "14");

  c.type("ab\x18\r");
  input_field(c.io(), "xxxx", buffer);
  EXPECT_EQ(c.sent(), "ab\b \b\b \b\r\n");
  EXPECT_EQ(input_field(c.io(), "", buffer), 0);  // no mask characters: no field
}

TEST(InputField, NumbersAndPasswords) {
  struct Case {
    const char* keys;
    long value;
  } numbers[] = {{"00042\r", 42}, {"\r", 0}, {"-12\r", -12}, {"123456\r", 12345}, {"+7\r", 7}};
  for (const Case& k : numbers) {
    Caller c;
    c.type(k.keys);
    EXPECT_EQ(input_number(c.io()), k.value) << k.keys;
  }

  Caller c;
  char buffer[9];
  c.type("SeCrEt\r");
  EXPECT_EQ(input_password(c.io(), "secret", buffer), 1);
  EXPECT_EQ(c.sent(), "******\r\n");  // never the password itself
  EXPECT_EQ(output_option(c.io(), OPTION_GET, OUT_MASK, 0), 0);
  c.type("secreX\r");
  EXPECT_EQ(input_password(c.io(), "secret", buffer), 0);
  c.type("\r");
  EXPECT_EQ(input_password(c.io(), "", buffer), 1);
  c.sent();
  // A rub-out erases the asterisk with a real blank.
  c.type("ab\bc\r");
  EXPECT_EQ(input_password(c.io(), "ac", buffer), 1);
  EXPECT_EQ(c.sent(), "**\b \b*\r\n");
}

TEST(InputLine, FreeLinesAndUploadControls) {
  struct Case {
    const char* keys;
    int maximum;
    int result;
    const char* buffer;
  } cases[] = {
      {"hello\b!\r", 10, 5, "hell!"},
      {"abcdef\r", 3, 3, "abc"},
      {"a\x01\x1b" "b\r", 5, 2, "ab"},  // control characters are ignored
      {"ab\x18" "c\r", 5, 1, "c"},
      {"a\xe9" "b\r", 5, 2, "ab"},  // so are keys above 127
  };
  for (const Case& k : cases) {
    Caller c;
    input_option(c.io(), OPTION_SET, IN_STRIP_HIGH_BIT, 0);
    c.type(k.keys);
    char buffer[16];
    EXPECT_EQ(input_line(c.io(), buffer, k.maximum), k.result) << k.keys;
    EXPECT_STREQ(buffer, k.buffer);
  }
  Caller c;
  char buffer[16];
  c.type("ab\x01");
  EXPECT_EQ(input_text_line(c.io(), buffer, 10), -1);
  c.type("ab\x18");
  EXPECT_EQ(input_text_line(c.io(), buffer, 10), -2);
  c.type("ab\r");
  EXPECT_EQ(input_text_line(c.io(), buffer, 10), 2);
}

// The terminal types of the demo's configuration, as the input sees them.
enum class Shows { plain, pc_graphics, utf8 };
void set_terminal(Io& io, Shows t) {
  input_option(io, OPTION_SET, IN_STRIP_HIGH_BIT, 0);  // as the name dialogue leaves it
  output_option(io, OPTION_SET, OUT_IBM_GRAPHICS, t == Shows::plain ? 0 : FLAG_ON);
  io.caller.utf8 = t == Shows::utf8;
}

TEST(PcCharacters, KeptWhereTheTerminalShowsThemAndVisiblyReplacedWhereTheyCannotBe) {
  struct Case {
    Shows terminal;
    const char* typed;  // bytes on the line
    const char* line;   // what input_line stores
    const char* echo;   // what the caller sees of it
  } cases[] = {
      {Shows::plain, "Caf\xc3\xa9 \xe2\x96\x91\r", "Caf ", "Caf \r\n"},  // the design's rule: dropped
      {Shows::pc_graphics, "Caf\x82 \xb0\r", "Caf\x82 \xb0", "Caf\x82 \xb0\r\n"},
      {Shows::utf8, "Caf\xc3\xa9 \xe2\x96\x91\r", "Caf\x82 \xb0", "Caf\xc3\xa9 \xe2\x96\x91\r\n"},
      // No PC form (a euro sign), and the cent sign, which is the 8-bit CSI:
      // '?' at once, on the screen as in the text.
      {Shows::utf8, "5\xe2\x82\xac \xc2\xa2\r", "5? ?", "5? ?\r\n"},
      {Shows::pc_graphics, "5\x9b" "1\r", "5?1", "5?1\r\n"},
  };
  for (const Case& k : cases) {
    Caller c;
    set_terminal(c.io(), k.terminal);
    c.type(k.typed);
    char buffer[16];
    input_line(c.io(), buffer, 15);
    EXPECT_EQ(std::string(buffer), k.line) << k.typed;
    EXPECT_EQ(c.sent(), k.echo) << k.typed;
  }

  // Text fields (x) take them; name fields (u), passwords and decoded keys
  // do not: an arrow's code is a box drawing's.
  Caller c;
  set_terminal(c.io(), Shows::utf8);
  char buffer[16];
  c.type("caf\xc3\xa9\r");
  input_field(c.io(), "@u xxxxxxxx", buffer);
  EXPECT_STREQ(buffer, "CAF\x82");
  c.type("caf\xc3\xa9\r");
  input_field(c.io(), "uuuuuuuu", buffer);
  EXPECT_STREQ(buffer, "CAF");
  c.type("p\xc3\xa9w\r");
  input_password(c.io(), "pw", buffer);
  EXPECT_STREQ(buffer, "PW");
  c.type("a\x1b[Ab\r");  // Up is 128 + 72, the code of a box corner
  input_line(c.io(), buffer, 10);
  EXPECT_STREQ(buffer, "ab");
}

TEST(TypedAhead, TheEnterOfASingleKeyAnswerAnswersNoFieldAfterIt) {
  // A caller used to lines types E and ENTER: the address question that
  // follows does not take the ENTER as an empty answer.
  Caller c;
  c.type("e");
  EXPECT_EQ(prompt_choice(c.io(), "\nWhich Terminal ? ", "ABE"), 'E');
  int waits = 0;
  c.clock.on_wait = [&] {
    ++waits;
    if (waits == 1) c.type("\r");
    if (waits == 3) c.type("12 MAIN ST\r");
  };
  char buffer[32];
  EXPECT_EQ(input_line(c.io(), buffer, 31), 10);
  EXPECT_STREQ(buffer, "12 MAIN ST");
  c.clock.on_wait = nullptr;

  // An ENTER typed once the question could be read is an answer.
  c.type("y");
  EXPECT_EQ(prompt_yes_no(c.io(), "Private <y,N>? ", 0), 1);
  c.clock.advance_ticks(ENTER_AFTER_CHOICE_TICKS);
  c.type("\r");
  EXPECT_EQ(input_line(c.io(), buffer, 31), 0);

  // Keys that came with the answer were typed ahead for what follows.
  c.type("y\rX\r");
  EXPECT_EQ(prompt_yes_no(c.io(), "Private <y,N>? ", 0), 1);
  EXPECT_EQ(input_line(c.io(), buffer, 31), 0);
  EXPECT_EQ(input_line(c.io(), buffer, 31), 1);
}

TEST(Choice, KeysOfTheSetOnly) {
  Caller c;
  c.type("xb");
  EXPECT_EQ(input_choice(c.io(), "abc"), 'B');
  EXPECT_EQ(c.sent(), "B\r\n");
  EXPECT_EQ(c.io().in.filter_set, nullptr);
  EXPECT_EQ(input_option(c.io(), OPTION_GET, IN_UPPER_CASE, 0), 0);
  c.type("\r");
  EXPECT_EQ(input_choice(c.io(), "AB\r"), '\n');
  EXPECT_EQ(c.sent(), "\r\n");  // ENTER is not echoed, only the new line
}

TEST(Choice, YesNo) {
  struct Case {
    const char* keys;
    int default_answer;
    int result;
  } cases[] = {{"\r", 0, 0}, {"y", 0, 1}, {"n", 1, 0}, {"\r", 1, 1}, {"xq\r", 0, 0}};
  for (const Case& k : cases) {
    Caller c;
    c.sent();
    const char* prompt = "\nLog off now <y,N>? ";
    int r;
    {
      // Keys typed after the prompt is out.
      c.clock.on_wait = [&] {
        c.type(k.keys);
        c.clock.on_wait = nullptr;
      };
      r = prompt_yes_no(c.io(), prompt, k.default_answer);
    }
    EXPECT_EQ(r, k.result) << k.keys;
    std::string out = c.sent();
    EXPECT_EQ(out.find_first_of("xXqQ"), std::string::npos) << out;  // refused keys not echoed
  }
}

TEST(Choice, KeyTypedDuringThePromptIsTheAnswerAfterTheWholePrompt) {
  Caller c;
  c.type("y");
  EXPECT_EQ(prompt_yes_no(c.io(), "A long question <y,N>? ", 0), 1);
  // The prompt is not cut at the key ("<C>hange, <D>elC"): the key is echoed
  // once behind it, with one line break.
  EXPECT_EQ(c.sent(), "A long question <y,N>? Y\r\n");
  EXPECT_FALSE(c.io().out.key_check);

  c.type("\r");
  EXPECT_EQ(prompt_choice(c.io(), "Choose: ", "AB\r"), '\n');
  EXPECT_EQ(c.sent(), "Choose: \r\n") << "an early ENTER gives one line break";

  // A '%' in a prompt is text, not a format.
  c.clock.on_wait = [&] {
    c.type("a");
    c.clock.on_wait = nullptr;
  };
  EXPECT_EQ(prompt_choice(c.io(), "100%s done ", "A"), 'A');
  EXPECT_NE(c.sent().find("100%s done"), std::string::npos);
}

TEST(Choice, SwitchesAreOffAfterASessionEnd) {
  Caller c;
  // No key comes: the input time-out ends the call inside the wait.
  EXPECT_THROW(prompt_choice(c.io(), "? ", "YN"), EndCall);
  EXPECT_EQ(c.io().in.filter_set, nullptr);
  EXPECT_EQ(input_option(c.io(), OPTION_GET, IN_UPPER_CASE, 0), 0);
  EXPECT_FALSE(c.io().out.key_check);
}

TEST(PressEnter, WaitsForEnterOnly) {
  Caller c;
  c.io().screen.fg = 2;
  c.io().screen.local_fg = 7;
  c.io().screen.local_bg = 1;
  set_input_filter(c.io(), "Q");
  c.type("xq \x1b\n\r");
  press_enter(c.io());
  std::string out = c.sent();
  EXPECT_NE(out.find("Press <ENTER> to Continue: "), std::string::npos);
  EXPECT_EQ(out.find_first_of("xq"), std::string::npos) << out;
  EXPECT_EQ(c.io().screen.fg, 7);
  EXPECT_EQ(c.io().screen.bg, 1);
  EXPECT_EQ(c.io().in.filter_set, nullptr);
  EXPECT_EQ(c.line_.input, "");  // everything up to the ENTER was taken
}

}  // namespace
}  // namespace marlin

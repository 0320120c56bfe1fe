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

TEST(Choice, KeyTypedDuringThePromptIsTheAnswer) {
  Caller c;
  c.type("y");
  EXPECT_EQ(prompt_yes_no(c.io(), "A long question <y,N>? ", 0), 1);
  std::string out = c.sent();
  EXPECT_EQ(out.find("question"), std::string::npos) << out;  // the prompt stopped at the key
  // The key is echoed once, with one line break.
  EXPECT_EQ(out, "A Y\r\n") << out;
  EXPECT_FALSE(c.io().out.key_check);

  c.type("\r");
  EXPECT_EQ(prompt_choice(c.io(), "Choose: ", "AB\r"), '\r');  // ENTER typed early comes as CR
  EXPECT_EQ(c.sent(), "Ch\r\r\n") << "an early ENTER gives one line break";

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

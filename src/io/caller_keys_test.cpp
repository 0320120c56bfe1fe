#include "io/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/io_testing.h"
#include "io/prompt.h"
#include "data/terminal_settings.h"

namespace marlin {
namespace {

// The keys a byte string gives, then a time-out at its end.
std::vector<int> decode(const std::string& bytes) {
  CallerKeyDecoder d;
  std::vector<int> keys;
  auto take = [&](const CallerKeyDecoder::Result& r) {
    for (int i = 0; i < r.count; ++i) keys.push_back(r.keys[i]);
  };
  for (unsigned char b : bytes) take(d.feed(b));
  take(d.time_out());
  return keys;
}

TEST(CallerKeys, SequencesBecomeExtendedKeys) {
  struct Case {
    const char* bytes;
    std::vector<int> keys;
  } cases[] = {
      {"\x1b[A", {128 + 72}},   {"\x1b[B", {128 + 80}},   {"\x1b[C", {128 + 77}},
      {"\x1b[D", {128 + 75}},   {"\x1bOA", {128 + 72}},   {"\x1bOP", {128 + 59}},  // F1
      {"\x1b[11~", {128 + 59}}, {"\x1b[24~", {128 + 134}},  // F12
      {"\x1b[1~", {128 + 71}},  {"\x1b[H", {128 + 71}},   {"\x1b[4~", {128 + 79}},
      {"\x1b[3~", {128 + 83}},  {"\x1b[2~", {128 + 82}},  {"\x1b[5~", {128 + 73}},
      {"\x1b[6~", {128 + 81}},
      // ANSI-BBS forms: End, PgUp, PgDn, Ins.
      {"\x1b[K", {128 + 79}},   {"\x1b[V", {128 + 73}},   {"\x1b[U", {128 + 81}},
      {"\x1b[@", {128 + 82}},
      {"\x1b[1;5A", {128 + 141}},  // Ctrl-Up
      // The rest of what the browser page's terminal sends (tests/web).
      {"\x1bOQ", {128 + 60}},  {"\x1bOR", {128 + 61}},  {"\x1bOS", {128 + 62}},  // F2-F4
      {"\x1b[15~", {128 + 63}}, {"\x1b[17~", {128 + 64}}, {"\x1b[18~", {128 + 65}},
      {"\x1b[19~", {128 + 66}}, {"\x1b[20~", {128 + 67}}, {"\x1b[21~", {128 + 68}},  // F5-F10
      {"\x1b[23~", {128 + 133}},  // F11
      {"\x1b[F", {128 + 79}},  {"\x1b[Z", {128 + 15}},  {"\x1b[1;5D", {128 + 115}},  // End, Shift-Tab, Ctrl-Left
      // Keys around sequences stay as typed.
      {"a\x1b[Db", {'a', 128 + 75, 'b'}},
      // A lone ESC, ESC ESC, ESC and a letter: plain keys.
      {"\x1b", {27}},           {"\x1b\x1b", {27, 27}},  {"\x1bx", {27, 'x'}},
      // Unknown or broken sequences are dropped whole.
      {"\x1b[99~", {}},         {"\x1b[1;2;3;4X", {}},   {"\x1b[", {}},
      {"\x1b[12", {}},          {"\x1b[1\x01", {}},      {"\x1bO\x01", {}},
      {"\x1b[1111111111111111111111111A", {}},  {"\x1b[1111111111111111111111111;Ax", {'x'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

// What a UTF-8 terminal sends, in the PC character set: the keys that come
// out, one after another (0 once nothing waits).
std::vector<int> utf8_keys(const std::string& bytes, uint16_t flags = TERM_UTF8 | TERM_IBM_GRAPHICS) {
  IoRig r;
  FakeLine& line = r.attach();
  TerminalSettings t;
  t.flags = flags;
  apply_terminal_settings(r.io, t);
  line.input = bytes;
  std::vector<int> keys;
  bool extended;
  for (int i = 0; i < 64; ++i) {
    int k = caller_read_key(r.io, &extended);
    if (k == 0 && line.input.empty()) break;
    if (k) keys.push_back(k);
  }
  return keys;
}

TEST(CallerKeys, AUtf8TerminalsTextArrivesInThePcCharacterSet) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"e acute", "caf\xC3\xA9", {'c', 'a', 'f', 0x82}},
      {"a box corner", "\xE2\x94\x8C", {0xDA}},
      {"no PC character", "\xE2\x82\xAC!", {'?', '!'}},
      {"Latin-1 from a terminal set wrong", "\xE9t\xE9", {'?', 't', '?'}},
      {"the rest never came", "\xE2\x94", {'?'}},
      {"an arrow after a character", "\xC3\xA9\x1b[D", {0x82, 128 + 75}},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_keys(c.bytes), c.keys) << c.name;
  // Any other terminal's bytes arrive as they are.
  EXPECT_EQ(utf8_keys("\xC3\xA9", TERM_IBM_GRAPHICS), (std::vector<int>{0xC3, 0xA9}));
}

TEST(CallerKeys, ArrowsNeverBecomeLettersAtPromptsAndMenus) {
  IoRig r;
  FakeLine& line = r.attach();
  // Up, Left and a name: the arrows are no characters of the line.
  line.input = "\x1b[A\x1b[DDave\r";
  input_option(r.io, OPTION_SET, IN_UPPER_CASE, 255);
  char name[32];
  EXPECT_EQ(input_line(r.io, name, 31), 4);
  EXPECT_STREQ(name, "DAVE");
  // At a choice of D(elete) and Q(uit), Left arrow chooses nothing.
  line.input = "\x1b[Dq";
  EXPECT_EQ(input_choice(r.io, "DQ"), 'Q');
}

TEST(CallerKeys, AnEndlessSequenceLetsTheWaitGoOn) {
  IoRig r;
  FakeLine& line = r.attach();
  line.input = "\x1b[" + std::string(5000, '1') + "Az";
  EXPECT_EQ(session_wait_key(r.io), 'z');
}

// A pasted text: the keys after a dropped sequence come at once, not after
// a wait that nothing more from the line would end.
TEST(CallerKeys, TheKeyAfterADroppedSequenceComesWithIt) {
  IoRig r;
  FakeLine& line = r.attach();
  bool extended = false;
  for (const char* dropped : {"\x1b[2J", "\x1b[?25l", "\x1b[1;31m"}) {
    line.input = std::string(dropped) + "X";
    EXPECT_EQ(caller_read_key(r.io, &extended), 'X') << testing::PrintToString(std::string(dropped));
  }
}

TEST(CallerKeys, LoneEscapeArrivesAfterTheWait) {
  IoRig r;
  FakeLine& line = r.attach();
  line.input = "\x1b";
  EXPECT_EQ(session_wait_key(r.io), 27);
  line.input = "\x1bq";
  EXPECT_EQ(session_wait_key(r.io), 27);
  EXPECT_EQ(session_wait_key(r.io), 'q');
}

}  // namespace
}  // namespace marlin

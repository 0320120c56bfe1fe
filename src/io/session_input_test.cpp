/*
 * Checks how keys from the local keyboard and the caller's line become the codes that the wait,
 * get, poll and local read calls return. Each test builds its own rig, queues keys on the fake
 * console or sets the fake line's input, and compares the codes that come back. Where a key or the
 * time has to arrive during a wait, a callback on the fake clock supplies it, so no real time is
 * needed.
 */
#include <gtest/gtest.h>

#include "io/io_testing.h"

namespace marlin {
namespace {

TEST(SessionKeys, LocalKeyboardWinsAndLineFollows) {
  IoRig r;
  FakeLine& line = r.attach();
  // The line's byte is in place before the local one, so getting 'l' first shows priority, not
  // arrival order.
  line.input = "r";
  r.console.push_text("l");
  EXPECT_EQ(session_wait_key(r.io), 'l');
  EXPECT_EQ(session_wait_key(r.io), 'r');
}

TEST(SessionKeys, WaitBlocksOncePerTick) {
  IoRig r;
  FakeLine& line = r.attach();
  r.clock.on_wait = [&] {
    if (r.clock.waits == 100) line.input = "x";
  };
  EXPECT_EQ(session_wait_key(r.io), 'x');
  EXPECT_EQ(r.clock.waits, 100);
}

TEST(SessionKeys, Conversions) {
  IoRig r;
  // An arrow (scan 72) is 200; without the high bit it is 'H'.
  r.console.push_key(Key{0, 72});
  EXPECT_EQ(session_wait_key(r.io), 72);
  input_option(r.io, OPTION_SET, IN_STRIP_HIGH_BIT, 0);
  r.console.push_key(Key{0, 72});
  EXPECT_EQ(session_wait_key(r.io), 200);
  // An output option, yet it changes the key read as well.
  output_option(r.io, OPTION_SET, OUT_UPPER_CASE, 255);
  r.console.push_text("a");
  EXPECT_EQ(session_wait_key(r.io), 'A');
}

TEST(SessionKeys, ExtendedKeysBeyond255AreReturnedWhole) {
  IoRig r;
  // F11, F12, Ctrl-Up, Ctrl-Down: 128 + scan code, with or without bit 7 stripping.
  for (int strip : {255, 0}) {
    // 128 + 133 is 261; cutting that to seven bits would leave 5, an ordinary control code.
    input_option(r.io, OPTION_SET, IN_STRIP_HIGH_BIT, strip);
    for (int scan : {133, 134, 141, 145}) {
      r.console.push_key(Key{0, static_cast<uint8_t>(scan)});
      EXPECT_EQ(session_wait_key(r.io), 128 + scan) << scan;
    }
  }
  r.console.push_key(Key{0, 134});
  EXPECT_EQ(session_poll_key(r.io), 128 + 134);
}

TEST(SessionKeys, NulFromLineIsNoKey) {
  IoRig r;
  FakeLine& line = r.attach();
  line.input = std::string("\0\x80y", 3);  // 0x80 loses its only bit
  EXPECT_EQ(session_wait_key(r.io), 'y');
}

TEST(SessionKeys, GetKeyIgnoresKeysOutsideFilter) {
  IoRig r;
  set_input_filter(r.io, "YN");
  input_option(r.io, OPTION_SET, IN_UPPER_CASE, 255);
  // 'x' and 'z' are dropped; 'n' passes a filter of capitals only because it is converted first.
  r.console.push_text("xzn");
  EXPECT_EQ(session_get_key(r.io), 'N');
  // The plain wait takes anything.
  r.console.push_text("x");
  EXPECT_EQ(session_wait_key(r.io), 'X');
}

TEST(SessionKeys, IgnoredKeysDoNotRestartInactivityTimer) {
  IoRig r;
  input_option(r.io, OPTION_SET, IN_TIMEOUT, 255);
  input_option(r.io, OPTION_SET, IN_TIMEOUT_MINUTES, 1);
  set_input_filter(r.io, "Y");
  // Were each rejected 'n' to restart the timer, the minute could never run out.
  r.clock.on_wait = [&] {
    if (r.clock.waits % 100 == 0) r.console.push_text("n");
  };
  uint32_t start = r.clock.ticks();
  try {
    session_get_key(r.io);
    FAIL() << "no time-out";
  } catch (const EndCall& e) {
    EXPECT_EQ(e.reason, END_INPUT_TIMEOUT);
  }
  EXPECT_LE(r.clock.ticks() - start, 2 * TICKS_PER_MINUTE + 2);
}

TEST(SessionKeys, PollAlternatesAndNeverBlocks) {
  IoRig r;
  FakeLine& line = r.attach();
  EXPECT_EQ(session_poll_key(r.io), 0);  // local
  line.input = "a";
  EXPECT_EQ(session_poll_key(r.io), 'a');  // port
  r.console.push_text("p");
  // Queued before the poll, because the pause begun by 'p' needs a key to end it without a wait.
  line.input = "b";
  EXPECT_EQ(session_poll_key(r.io), 0);    // local 'p' pauses; 'b' ends it
  EXPECT_EQ(r.clock.waits, 0);
  EXPECT_EQ(line.input, "");
}

TEST(SessionKeys, ExtendedLocalKeysAndEscape) {
  IoRig r;
  r.console.push_key(Key{0, 80});
  // Looking gives scan * 256 + character and leaves the key queued for the read below.
  EXPECT_EQ(local_key_waiting(r.io), 80 * 256);
  EXPECT_EQ(local_read_key(r.io), 128 + 80);
  r.console.push_key(Key{27, 1});
  EXPECT_EQ(local_key_waiting(r.io), 1 * 256 + 27);
  EXPECT_EQ(local_read_key(r.io), 27);
  EXPECT_EQ(r.io.keyboard.local_escape_pressed, 1);
  r.console.push_text("a");
  local_read_key(r.io);
  EXPECT_EQ(r.io.keyboard.local_escape_pressed, 0);
  EXPECT_EQ(local_key_waiting(r.io), 0);
}

TEST(SessionKeys, HotKeysRunOnceAndAnswerEnter) {
  IoRig r;
  int services = 0, chats = 0, nested = -1;
  r.io.keyboard.services_hook.run = [&] {
    ++services;
    // A second F1 inside the services menu is only ENTER.
    r.console.push_key(Key{0, 59});
    // The hook is still busy here, so F1 does not run it again and services stays at 1.
    nested = session_wait_key(r.io);
  };
  r.io.keyboard.chat_hook.run = [&] { ++chats; };
  r.console.push_key(Key{0, 59});
  EXPECT_EQ(session_wait_key(r.io), '\r');
  EXPECT_EQ(services, 1);
  EXPECT_EQ(nested, '\r');
  EXPECT_FALSE(r.io.keyboard.services_hook.busy);
  r.console.push_key(Key{0, 60});
  EXPECT_EQ(local_read_key(r.io), '\r');
  EXPECT_EQ(chats, 1);
}

TEST(SessionKeys, HookFreedWhenCallEndsInside) {
  IoRig r;
  // The exception leaves through the hook, and busy must be cleared on the way out.
  r.io.keyboard.chat_hook.run = [] { end_call(END_LOST_CARRIER); };
  r.console.push_key(Key{0, 60});
  EXPECT_THROW(local_read_key(r.io), EndCall);
  EXPECT_FALSE(r.io.keyboard.chat_hook.busy);
}

TEST(SessionKeys, FunctionKeysWithoutHooksAreKeys) {
  IoRig r;
  // With stripping on, 128 + 59 = 187 would come back as 59, a semicolon.
  input_option(r.io, OPTION_SET, IN_STRIP_HIGH_BIT, 0);
  r.console.push_key(Key{0, 59});
  EXPECT_EQ(session_wait_key(r.io), KEY_F1);
}

}  // namespace
}  // namespace marlin

// End to end: the nightly pack as the README sets it up, on two nodes of the
// run script. A caller at node 2 posts and reads all along; the sysop logs
// off at node 1, whose next run ends at once with the scheduled task's code,
// and the run script's maintenance.sh packs the base (renumbering it) while
// node 2's caller goes on. Afterwards every kept message and every post is
// readable, in order, and the base is whole.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

#include "data/msg_header.h"
#include "e2e_messages.h"
#include "e2e_support.h"

namespace marlin::e2e {
namespace {

const Account WRITER{"WRITER", "ONE", "PW1"};

// 40 messages on board 1, every third deleted, each a reply to the one two
// before.
void seed_base(System& system) {
  std::string hdrs, txt;
  for (uint16_t n = 1; n <= 40; ++n) {
    MsgHeader h;
    h.msg_number = n;
    h.board = 1;
    h.msg_date = {6, 1, 24};
    h.msg_from = "SYSOP";
    h.msg_to = "ALL";
    h.subject = "S" + std::to_string(n);
    h.reply_to = n > 2 ? static_cast<uint16_t>(n - 2) : 0;
    h.msg_flags = n % 3 == 0 ? MSG_DELETED : 0;
    h.text_offset = static_cast<int32_t>(txt.size());
    txt += "Body of S" + std::to_string(n) + "\r\n";
    txt.push_back('\0');
    ByteImage img = h.encode();
    hdrs.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  system.dir.write("MSGHDR.MSG", hdrs);
  system.dir.write("MSGTXT.MSG", txt);
}

TEST(MsgPackEndToEnd, TheNightlyPackRunsWhileANodesCallerReadsAndPosts) {
  System system;
  ASSERT_EQ(system.init("SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  add_users(system, {WRITER});
  seed_base(system);
  // The nightly pack of the README, the task list taken away once it ran so
  // that the node's next run does not end with it again.
  system.dir.write("maintenance.sh",
                   "#!/bin/sh\n"
                   "[ \"$1\" = 10 ] || exit 0\n"
                   "[ \"${MARLIN_NODE:-1}\" = 1 ] || exit 0\n"
                   "rm -f TASK.LST\n"
                   "marlin-sysop msgpack . --renumber --wait 120 >pack.out 2>&1\n"
                   "echo $? >pack.rc\n");
  // Each run of a node starts its clock at 01:59:30, ten times as fast as
  // the real one: a task at 02:00 ends, three seconds later, the wait of a
  // node that starts after it is written.
  Process script({{"/bin/bash", source_dir() + "/scripts/run.sh", system.path(), "--nodes", "2"},
                  {"MARLIN_BIN_DIR=" + bin_dir(), "MARLIN_TELNET=127.0.0.1:0", "MARLIN_CONSOLE=headless",
                   "MARLIN_CLOCK=2026-12-22T01:59:30,x10"},
                  system.path(),
                  system.file("run.log")});
  auto diagnosis = [&] {
    return "run.log:\n" + system.read("run.log") + "node 2:\n" + system.read("marlin-node2.log") + "pack:\n" +
           system.read("pack.out") + "syslog:\n" + system.syslog();
  };
  ASSERT_TRUE(eventually([&] { return count_of(system.syslog(), "SYSTEM READY FOR ACCESS ON") >= 2; })) << diagnosis();
  const std::string modem_log = system.read("marlin-modem.log");
  const std::string key = "telnet callers on 127.0.0.1:";
  ASSERT_NE(modem_log.find(key), std::string::npos) << diagnosis();
  const int port = std::atoi(modem_log.c_str() + modem_log.find(key) + key.size());

  // The sysop takes node 1, the writer node 2.
  auto sysop = std::make_unique<Caller>(port);
  ASSERT_EQ(dialogue(*sysop, marlin::log_on_steps("SYSOP", "", "SECRET")), "") << diagnosis();
  ASSERT_EQ(dialogue(*sysop, main_menu_steps("M")), "") << diagnosis();
  ASSERT_NE(system.read("WHOSON1.DAT").find("\r\nSYSOP\r\n"), std::string::npos) << diagnosis();
  PostingCaller writer(port, WRITER, "W ", 100, true);
  ASSERT_EQ(writer.log_on(), "") << diagnosis();
  writer.start();
  ASSERT_TRUE(eventually([&] { return writer.saved() >= 2; })) << writer.finish() << diagnosis();

  // The task is scheduled and the sysop logs off: node 1's next run ends
  // with it, and maintenance.sh packs.
  system.dir.write("TASK.LST", "02:00 ALL 10\r\n");
  ASSERT_EQ(dialogue(*sysop, {{"Message command: ", "GY"}, {"** CALL TERMINATED **", ""}}), "") << diagnosis();
  sysop.reset();
  const int saved_before = writer.saved();
  ASSERT_TRUE(eventually([&] { return !system.read("pack.rc").empty(); }, 40000)) << diagnosis();
  const int saved_at_pack = writer.saved();
  EXPECT_EQ(system.read("pack.rc"), "0\n") << diagnosis();
  const std::string pack_out = system.read("pack.out");
  EXPECT_NE(system.syslog().find("Message base packed: "), std::string::npos) << diagnosis();
  // The writer goes on after the pack.
  ASSERT_TRUE(eventually([&] { return writer.saved() >= saved_at_pack + 2; })) << writer.finish() << diagnosis();

  // The sysop calls again (node 1 is back) and reads everything: the kept
  // messages, then the writer's posts, each with its text, in order.
  sysop = std::make_unique<Caller>(port);
  ASSERT_EQ(dialogue(*sysop, marlin::log_on_steps("SYSOP", "", "SECRET")), "") << diagnosis();
  ASSERT_EQ(dialogue(*sysop, main_menu_steps("M")), "") << diagnosis();
  const int posted = writer.saved();
  ASSERT_EQ(dialogue(*sysop, read_all_steps()), "") << diagnosis();
  std::vector<std::string> expected;
  for (int n = 1; n <= 40; ++n)
    if (n % 3 != 0) expected.push_back("S" + std::to_string(n));
  for (int i = 1; i <= posted; ++i) expected.push_back("W " + std::to_string(i));
  for (size_t at = 0; at < expected.size(); ++at)
    ASSERT_TRUE(sysop->expect("Msg#: " + std::to_string(at + 1) + " ") && sysop->expect("Body of " + expected[at] + "\r\n"))
        << expected[at] << " is not message #" << at + 1 << ":\n" << sysop->rest();
  ASSERT_EQ(dialogue(*sysop, {{"Message command: ", "GY"}, {"** CALL TERMINATED **", ""}}), "") << diagnosis();
  EXPECT_EQ(writer.finish(), "") << diagnosis();

  script.signal(SIGTERM);
  EXPECT_NE(script.wait_exit(15000), Process::RUNNING) << diagnosis();

  // Whole on the disk: every header in order with its own text, no pointer
  // above the highest number, and the header file reads as a whole.
  std::set<std::string> subjects;
  EXPECT_EQ(check_messages(system, subjects), "");
  EXPECT_EQ(check_pointers(system), "");
  for (const std::string& s : expected) EXPECT_TRUE(subjects.count(s)) << s;
  Process dump({{bin_dir() + "/marlin-sysop", "dump", system.file("MSGHDR.MSG")}, {}, system.path(), system.file("dump.txt")});
  EXPECT_EQ(dump.wait_exit(), 0) << system.read("dump.txt");
  EXPECT_EQ(count_of(system.read("dump.txt"), "subject"), subjects.size()) << system.read("dump.txt");
  std::printf("pack from the maintenance exit: %d posts before the sysop left, %d by the pack's end, %d in all\n%s",
              saved_before, saved_at_pack, writer.saved(), pack_out.c_str());
}

}  // namespace
}  // namespace marlin::e2e

// End to end: the sysop at the real ncurses console, run inside tmux, steps
// into a real call over marlin-modem: the status line names the caller, F2
// answers the caller's page with a chat (both sides see it), F1 opens the services menu, the session access
// form raises the caller's level so that a menu entry of that level appears,
// and UED, with an EDITOR that changes a field, changes USERLOG.DAT and the
// record the host holds, its "written" left on the screen until ENTER.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include "data/user_record.h"
#include "e2e_support.h"
#include "e2e_tmux.h"

namespace marlin::e2e {
namespace {

std::string user_bytes(const UserRecord& r) {
  return std::string(reinterpret_cast<const char*>(r.image.data()), r.image.size());
}

class ConsoleEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    ASSERT_EQ(system.init("SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
    UserRecord john;
    john.set_name("JOHN SMITH");
    john.set_city_state("BOSTON, MA");
    john.set_phone_number("617-555-0100");
    john.set_password("OPEN1");
    john.set_privilege_level(10);
    john.set_time_limit(60);
    john.set_logons_per_day(20);
    john.set_terminal_width(80);
    john.set_terminal_lines(24);
    john.set_terminal_flags(TERM_LINE_FEEDS);
    std::ofstream(system.file("USERLOG.DAT"), std::ios::binary | std::ios::app) << user_bytes(john);
    // The sysop's "editor": the second record's city becomes SALEM, MA.
    std::ofstream(system.file("edit.sh"))
        << "#!/bin/sh\nfor f; do :; done\n"
           "awk '/^city_state/ { n++; if (n == 2) { print \"city_state = \\\"SALEM, MA\\\"\"; next } } { print }' "
           "\"$f\" > \"$f.new\" && mv \"$f.new\" \"$f\"\n";
    ::chmod(system.file("edit.sh").c_str(), 0755);
    modem = std::make_unique<Modem>(system);
    ASSERT_GT(modem->telnet_port, 0) << read_file(modem->log);
  }

  System system;
  std::unique_ptr<Modem> modem;
};

TEST_F(ConsoleEndToEnd, SysopWatchesChatsRaisesTheLevelAndEditsTheUserLog) {
  Tmux tmux(system);
  std::string command = "env MARLIN_COM1=modem:" + modem->socket + " EDITOR=" + system.file("edit.sh") +
                        " SHELL=/bin/sh PATH=" + bin_dir() + ":/usr/bin:/bin " + bin_dir() + "/marlin 2>" +
                        system.file("host.log") + "; echo HOST-EXIT-$?; sleep 60";
  if (!tmux.start(system.path(), command)) GTEST_SKIP() << "tmux cannot run here: " << system.read("tmux.log");
  // Every bell the host rings on the console becomes a line of this file.
  tmux.run({"set-option", "-g", "monitor-bell", "on"});
  tmux.run({"set-option", "-g", "bell-action", "any"});
  tmux.run({"set-hook", "-g", "alert-bell", "run-shell 'echo bell >> " + system.file("bells") + "'"});
  auto bells = [&] {
    std::string b = system.read("bells");
    return static_cast<int>(std::count(b.begin(), b.end(), '\n'));
  };
  auto ready_count = [&] {
    std::string log = system.syslog();
    size_t n = 0;
    for (size_t at = log.find("SYSTEM READY FOR ACCESS ON"); at != std::string::npos;
         at = log.find("SYSTEM READY FOR ACCESS ON", at + 1))
      ++n;
    return n;
  };
  ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << tmux.screen() << system.read("host.log");

  // F2 at the waiting screen starts no chat: like any key but E and L it
  // only makes the host get the modem ready again.
  ASSERT_TRUE(tmux.screen_has("MODEM READY")) << tmux.screen();
  tmux.keys("F2");
  ASSERT_TRUE(eventually([&] { return ready_count() == 2; })) << system.syslog();
  ASSERT_TRUE(tmux.screen_has("MODEM READY")) << tmux.screen();
  EXPECT_EQ(system.syslog().find("The sysop is here."), std::string::npos);

  Caller caller(modem->telnet_port);
  ASSERT_TRUE(caller.connected());
  // Up to the password, which is typed after the sysop's F1.
  Steps steps = log_on_steps("JOHN", "SMITH", "OPEN1");
  steps.back().second.clear();
  ASSERT_EQ(dialogue(caller, steps), "");
  // The sysop's F1 at the password prompt costs the caller no try.
  tmux.keys("F1");
  ASSERT_TRUE(tmux.screen_has("SYSOP SERVICES")) << tmux.screen();
  tmux.keys("Escape");
  ASSERT_TRUE(caller.expect("Enter Password: ")) << caller.rest();
  caller.send("OPEN1\r");
  ASSERT_EQ(dialogue(caller, main_menu_steps()), "");
  EXPECT_EQ(caller.rest().find("[S] Sysop menu"), std::string::npos);
  EXPECT_EQ(caller.screen.find("[S] Sysop menu"), std::string::npos);

  // The status line names the caller, with the double bars between.
  ASSERT_TRUE(tmux.screen_has(" JOHN SMITH \u2551 617-555-0100 \u2551 BOSTON, MA \u2551 10 \u2551"))
      << tmux.screen();

  // ---- The caller pages: the console rings; F2 answers with a chat ----
  caller.send("Y");
  ASSERT_TRUE(caller.expect("Enter Subject for Chat:")) << caller.rest();
  caller.send("need help\r");
  ASSERT_TRUE(caller.expect("Paging System Operator...")) << caller.rest();
  ASSERT_TRUE(eventually([&] { return bells() >= 2; })) << tmux.screen();
  tmux.keys("F2");
  ASSERT_TRUE(caller.expect("The sysop is here. Go ahead!")) << caller.rest();
  EXPECT_LT(bells(), 20);  // the sysop's key stopped the page
  caller.send("hello sysop\r");
  ASSERT_TRUE(tmux.screen_has(">hello sysop")) << tmux.screen();
  tmux.text("hi john");
  tmux.keys("Enter");
  ASSERT_TRUE(caller.expect("hi john")) << caller.rest();
  tmux.keys("Escape");
  ASSERT_TRUE(caller.expect("The sysop has left the chat. Back to the system.")) << caller.rest();
  ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
  caller.send("\r");
  ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();

  // ---- F1: the session access form raises the level ----
  tmux.keys("F1");
  ASSERT_TRUE(caller.expect("The sysop is at the console; one moment please.")) << caller.rest();
  ASSERT_TRUE(tmux.screen_has("SYSOP SERVICES")) << tmux.screen();
  ASSERT_TRUE(tmux.screen_has("Press ESC to Exit")) << tmux.screen();
  tmux.text("a");
  ASSERT_TRUE(tmux.screen_has("PRIVILEGE LEVEL..: 10")) << tmux.screen();
  tmux.keys("C-y");
  tmux.text("255");
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.screen_has("SYSOP SERVICES")) << tmux.screen();
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.screen_has("\u2551 255 \u2551")) << tmux.screen();
  caller.answer("\r");
  ASSERT_TRUE(caller.expect("[S] Sysop menu")) << caller.rest();
  ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();

  // ---- F1, B: the user log editor; the host reloads the record ----
  tmux.keys("F1");
  ASSERT_TRUE(tmux.screen_has("SYSOP SERVICES")) << tmux.screen();
  tmux.text("b");
  ASSERT_TRUE(eventually([&] { return system.read("USERLOG.DAT").find("SALEM, MA") != std::string::npos; }))
      << tmux.screen();
  // What UED said stays on the screen until the sysop has read it.
  ASSERT_TRUE(tmux.screen_has("Press ENTER to return to Marlin")) << tmux.screen();
  EXPECT_NE(tmux.screen().find("USERLOG.DAT written"), std::string::npos)
      << tmux.screen();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.screen_has("SYSOP SERVICES")) << tmux.screen();
  tmux.keys("Escape");
  // The record on disk (level 10, the form's change was not saved) is the
  // one the host holds now.
  ASSERT_TRUE(tmux.screen_has(" JOHN SMITH \u2551 617-555-0100 \u2551 SALEM, MA \u2551 10 \u2551")) << tmux.screen();

  // ---- F1, G: a shell on the console, given back with exit ----
  tmux.keys("F1");
  ASSERT_TRUE(tmux.screen_has("SYSOP SERVICES")) << tmux.screen();
  tmux.text("g");
  ASSERT_TRUE(tmux.screen_has("Type EXIT followed by ENTER to return to Marlin")) << tmux.screen();
  // The shell has the terminal even though the host's errors go to a log.
  tmux.text("[ -t 2 ] && pwd > shell-was-here; exit");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.screen_has("SYSOP SERVICES")) << tmux.screen();
  EXPECT_EQ(system.read("shell-was-here").find(system.path()), 0u) << system.read("shell-was-here");
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.screen_has(" JOHN SMITH \u2551")) << tmux.screen();

  caller.answer("\r");
  ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();
  caller.send("GY");
  ASSERT_TRUE(caller.expect("** CALL TERMINATED **")) << caller.rest();
  ASSERT_TRUE(tmux.screen_has("HOST-EXIT-1")) << tmux.screen() << system.read("host.log");
  std::string users = system.read("USERLOG.DAT");
  ASSERT_EQ(users.size(), 2 * USER_RECORD_SIZE);
  EXPECT_NE(users.find("SALEM, MA", USER_RECORD_SIZE), std::string::npos);
  std::string log = system.syslog();
  EXPECT_NE(log.find("The sysop is here. Go ahead!"), std::string::npos) << log;
  EXPECT_NE(log.find("Paged for Chat, Subj: NEED HELP"), std::string::npos) << log;
  EXPECT_EQ(log.find("PASSWORD ATTEMPT"), std::string::npos) << log;
}

}  // namespace
}  // namespace marlin::e2e

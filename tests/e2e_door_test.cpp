// End to end: a door run from a remote call over marlin-modem talks to the
// caller through the host's pty relay, gets its arguments from the menu's
// macros as plain argument text, and the call goes on afterwards; doors at two
// nodes at the same moment each read their own caller, in an environment of
// their own.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "e2e_support.h"
#include "data/menu_entry.h"
#include "data/menu_file.h"
#include "data/user_record.h"

namespace marlin::e2e {
namespace {

// Adds a key D to the main menu that runs `command`.
void add_door(System& system, const std::string& command) {
  std::string name = "MENU0000";
  std::vector<MenuEntry> menu;
  ASSERT_GT(menu_file_read(system.path(), name, menu), 0);
  MenuEntry d;
  d.set_key('D');
  d.set_function_code(140);
  d.set_text("D) Door");
  d.set_arguments(command);
  menu.insert(menu.begin(), d);
  ASSERT_EQ(menu_file_write(system.path(), name, menu), static_cast<int>(menu.size()));
}

// Line n (from 1) of a DOS text.
std::string line_of(const std::string& text, int n) {
  size_t start = 0;
  for (int i = 1; i < n && start != std::string::npos; ++i) {
    start = text.find("\r\n", start);
    if (start != std::string::npos) start += 2;
  }
  if (start == std::string::npos) return "<none>";
  return text.substr(start, text.find("\r\n", start) - start);
}

// The value of NAME in the output of env, or "<unset>".
std::string env_value(const std::string& env, const std::string& name) {
  size_t at = ("\n" + env).find("\n" + name + "=");
  if (at == std::string::npos) return "<unset>";
  size_t start = at + name.size() + 1;
  return env.substr(start, env.find('\n', start) - start);
}

TEST(EndToEnd, ADoorTalksToTheRemoteCaller) {
  System system;
  ASSERT_EQ(system.init("DOOR SYSOP", "SECRET"), 0) << system.read("sysop-init.log");

  // The door: greets, takes three keys from the caller, echoes them and
  // keeps its arguments for the test.
  const std::string door = system.file("door.sh");
  system.dir.write("door.sh",
                   "#!/bin/sh\n"
                   "printf 'HELLO FROM THE DOOR\\r\\n'\n"
                   "keys=$(head -c 3)\n"
                   "printf 'YOU TYPED %s\\r\\n' \"$keys\"\n"
                   "for a in \"$@\"; do printf '[%s]' \"$a\"; done > args.txt\n");
  ASSERT_EQ(chmod(door.c_str(), 0755), 0);

  // A key D on the main menu that runs it with the caller's name.
  add_door(system, door + " %U");

  Modem modem(system);
  ASSERT_GT(modem.telnet_port, 0) << read_file(modem.log);
  Host host(system, modem);
  ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << system.read("host.log");

  Caller caller(modem.telnet_port);
  ASSERT_EQ(dialogue(caller, log_on_steps("DOOR", "SYSOP", "SECRET")), "");
  ASSERT_EQ(dialogue(caller, main_menu_steps("D")), "");
  ASSERT_TRUE(caller.expect("HELLO FROM THE DOOR")) << caller.rest();
  caller.send("a;b");
  ASSERT_TRUE(caller.expect("YOU TYPED a;b")) << caller.rest();
  // Back at the menu after the door, and the call ends normally.
  ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();
  caller.send("GY");
  EXPECT_EQ(host.process.wait_exit(), 1) << system.read("host.log");

  // The command line is split into words before the macros are expanded, so
  // the name arrives as the one argument that %U stands in.
  EXPECT_EQ(system.read("args.txt"), "[DOOR SYSOP]");
  EXPECT_TRUE(system.syslog_has("EXIT CODE = 0", 0)) << system.syslog();
  EXPECT_NE(system.read("DORINFO1.DEF").find("DOOR"), std::string::npos);
}

TEST(EndToEnd, DoorsAtTwoNodesAtOnceEachReadTheirOwnCaller) {
  System system;
  ASSERT_EQ(system.init("SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  struct Account {
    std::string first, last;
    int level;
    std::string name() const { return first + " " + last; }
  };
  const Account accounts[] = {{"ALICE", "ADAMS", 10}, {"BOB", "BAKER", 30}};
  std::string users = system.read("USERLOG.DAT");
  for (const Account& a : accounts) {
    UserRecord r;
    r.set_name(a.name());
    r.set_password("PW");
    r.set_privilege_level(a.level);
    r.set_terminal_flags(TERM_LINE_FEEDS);
    r.set_terminal_width(80);
    users.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  }
  system.dir.write("USERLOG.DAT", users);
  char real[PATH_MAX];
  ASSERT_NE(realpath(system.path().c_str(), real), nullptr);
  const std::string home = real;

  // The door keeps what it was given, once both doors are running: a door
  // file shared by the nodes would by then hold the other caller.
  const std::string door = system.file("door.sh");
  system.dir.write("door.sh",
                   "#!/bin/sh\n"
                   "out=seen-$(printf %s \"$1\" | tr ' ' _)\n"
                   "mkdir -p \"$out\" && : > \"started-$out\"\n"
                   "i=0\n"
                   "while [ \"$(ls -d started-* | wc -l)\" -lt 2 ] && [ $i -lt 300 ]; do sleep 0.05; i=$((i+1)); done\n"
                   "cp \"$2\" \"$out/DOOR.SYS\"; cp \"$3\" \"$out/DOOR32.SYS\"; cp \"$4\" \"$out/CHAIN.TXT\"\n"
                   "env > \"$out/env.txt\"\n"
                   "printf 'DOOR DONE\\r\\n'\n");
  ASSERT_EQ(chmod(door.c_str(), 0755), 0);
  add_door(system, door + " %U %WDOOR.SYS %WDOOR32.SYS %WCHAIN.TXT");

  // The host's environment holds what an SSH client and the service put there.
  Process script({{"/bin/bash", source_dir() + "/scripts/run.sh", system.path(), "--nodes", "2"},
                  {"MARLIN_BIN_DIR=" + bin_dir(), "MARLIN_TELNET=127.0.0.1:0", "MARLIN_CONSOLE=headless",
                   "MARLIN_PROBE=host setting", "SSH_ORIGINAL_COMMAND=touch pwned",
                   "SSH_CONNECTION=192.0.2.7 50000 127.0.0.1 22", "LC_ALL=C"},
                  system.path(),
                  system.file("run.log")});
  auto diagnosis = [&] {
    return "run.log:\n" + system.read("run.log") + "node 2:\n" + system.read("marlin-node2.log") +
           "syslog:\n" + system.syslog();
  };
  ASSERT_TRUE(eventually([&] { return count_of(system.syslog(), "SYSTEM READY FOR ACCESS ON") >= 2; }))
      << diagnosis();
  std::string modem_log = system.read("marlin-modem.log");
  const std::string key = "telnet callers on 127.0.0.1:";
  ASSERT_NE(modem_log.find(key), std::string::npos) << diagnosis();
  const int port = std::atoi(modem_log.c_str() + modem_log.find(key) + key.size());

  std::vector<std::unique_ptr<Caller>> callers;
  for (const Account& a : accounts) {
    callers.push_back(std::make_unique<Caller>(port));
    Caller& c = *callers.back();
    ASSERT_EQ(dialogue(c, log_on_steps(a.first, a.last, "PW")), "") << a.name() << "\n" << diagnosis();
    ASSERT_EQ(dialogue(c, main_menu_steps()), "") << a.name() << "\n" << diagnosis();
  }
  for (auto& c : callers) c->send("D");
  for (auto& c : callers) {
    ASSERT_TRUE(c->expect("DOOR DONE")) << c->rest() << diagnosis();
    ASSERT_TRUE(c->expect("Main menu command: ")) << c->rest();
    c->send("GY");
    EXPECT_TRUE(c->closed()) << c->rest();
  }

  std::vector<std::string> nodes;
  for (const Account& a : accounts) {
    SCOPED_TRACE(a.name());
    const std::string seen = "seen-" + a.first + "_" + a.last + "/";
    const std::string door_sys = system.read(seen + "DOOR.SYS");
    const std::string door32 = system.read(seen + "DOOR32.SYS");
    const std::string chain = system.read(seen + "CHAIN.TXT");
    const std::string env = system.read(seen + "env.txt");
    const std::string level = std::to_string(a.level);
    EXPECT_EQ(line_of(door_sys, 10), a.name());
    EXPECT_EQ(line_of(door_sys, 15), level);
    EXPECT_EQ(line_of(door32, 6), a.name());
    EXPECT_EQ(line_of(door32, 8), level);
    EXPECT_EQ(line_of(chain, 2), a.name());
    EXPECT_EQ(line_of(chain, 11), level);
    // The node the files name is the node whose directory they came from.
    const std::string node = env_value(env, "NODE");
    nodes.push_back(node);
    EXPECT_EQ(line_of(door_sys, 4), node);
    EXPECT_EQ(line_of(door32, 11), node);
    EXPECT_EQ(env_value(env, "DOOR_SYS"), home + "/NODE" + node + "/DOOR.SYS");
    EXPECT_EQ(env_value(env, "DORINFO"), home + "/DORINFO" + node + ".DEF");
    EXPECT_NE(env_value(env, "PATH"), "<unset>");
    EXPECT_NE(env_value(env, "HOME"), "<unset>");
    EXPECT_EQ(env_value(env, "TERM"), "dumb");  // a modem caller with plain ASCII settings
    for (const char* gone : {"SSH_ORIGINAL_COMMAND=", "SSH_CONNECTION=", "LC_ALL=", "MARLIN_"})
      EXPECT_EQ(env.find(gone), std::string::npos) << gone << " reached the door:\n" << env;
  }
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_NE(nodes[0], nodes[1]);
  EXPECT_NE(::access(system.file("DOOR.SYS").c_str(), F_OK), 0) << "a door file where every node's doors read it";

  script.signal(SIGTERM);
  EXPECT_NE(script.wait_exit(15000), Process::RUNNING) << diagnosis();
}

}  // namespace
}  // namespace marlin::e2e

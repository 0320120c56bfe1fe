// End to end: a door run from a remote call over marlin-modem talks to the
// caller through the host's pty relay, gets its arguments from the menu's
// macros as plain argument text, and the call goes on afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "e2e_support.h"
#include "data/menu_entry.h"
#include "data/menu_file.h"

namespace marlin::e2e {
namespace {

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
  std::string name = "MENU0000";
  std::vector<MenuEntry> menu;
  ASSERT_GT(menu_file_read(system.path(), name, menu), 0);
  MenuEntry d;
  d.set_key('D');
  d.set_function_code(140);
  d.set_text("D) Door");
  d.set_arguments(door + " %U");
  menu.insert(menu.begin(), d);
  ASSERT_EQ(menu_file_write(system.path(), name, menu), static_cast<int>(menu.size()));

  Modem modem(system);
  ASSERT_GT(modem.telnet_port, 0) << read_file(modem.log);
  Host host(system, modem);
  ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << system.read("host.log");

  Caller caller(modem.telnet_port);
  ASSERT_TRUE(caller.expect("What is your first name?")) << caller.rest();
  caller.send("DOOR\r");
  ASSERT_TRUE(caller.expect("What is your last name?")) << caller.rest();
  caller.send("SYSOP\r");
  ASSERT_TRUE(caller.expect("Is this correct <Y,n>? ")) << caller.rest();
  caller.send("Y");
  ASSERT_TRUE(caller.expect("Enter Password: ")) << caller.rest();
  caller.send("SECRET\r");
  ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
  caller.send("\r");
  ASSERT_TRUE(caller.expect("Check for personal mail now <Y,n>? ")) << caller.rest();
  caller.send("N");
  ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();
  caller.send("D");
  ASSERT_TRUE(caller.expect("HELLO FROM THE DOOR")) << caller.rest();
  caller.send("a;b");
  ASSERT_TRUE(caller.expect("YOU TYPED a;b")) << caller.rest();
  // Back at the menu after the door, and the call ends normally.
  ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();
  caller.send("G");
  EXPECT_EQ(host.process.wait_exit(), 1) << system.read("host.log");

  // The command line is split into words before the macros are expanded, so
  // the name arrives as the one argument that %U stands in.
  EXPECT_EQ(system.read("args.txt"), "[DOOR SYSOP]");
  EXPECT_TRUE(system.syslog_has("EXIT CODE = 0", 0)) << system.syslog();
  EXPECT_NE(system.read("DORINFO1.DEF").find("DOOR"), std::string::npos);
}

}  // namespace
}  // namespace marlin::e2e

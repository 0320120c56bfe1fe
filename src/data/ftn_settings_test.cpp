/*
 * Exercises the settings parser, its writer and the filled-in system record. The first two tests
 * work on texts in memory and compare exact error strings; the last one writes FTN.CFG into a
 * temporary directory again and again and reads it through read_ftn_system, so each step there
 * depends on the file written just before it.
 */
#include "data/ftn_settings.h"

#include <gtest/gtest.h>

#include "platform/temp_dir.h"

namespace marlin {
namespace {

TEST(FtnSettings, ReadsEveryKeyAndWritesItBack) {
  std::string error;
  // Mixes CR LF line ends, a comment after a value, runs of blanks, and a 0x1A byte whose trailing
  // junk must not be read as another setting.
  std::optional<FtnSettings> s = parse_ftn_settings(
      "# network\r\naddress 2:5020/1042.7\r\nuplink 2:5020/1042 # hub\r\nhub hub.example.org:24554\r\n"
      "origin   My  Board, Moscow  \r\nnetmail_level 0\r\ndir FTN2\r\n\x1a junk",
      &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->address, (FtnAddress{2, 5020, 1042, 7}));
  EXPECT_EQ(s->uplink, (FtnAddress{2, 5020, 1042, 0}));
  EXPECT_EQ(s->hub_host, "hub.example.org");
  EXPECT_EQ(s->hub_port, 24554);
  EXPECT_EQ(s->origin, "My  Board, Moscow") << "the rest of the line, blanks inside kept";
  // Level 0 is a given value and must not be confused with a missing one, which would later become
  // 255.
  EXPECT_EQ(s->netmail_level, 0);
  EXPECT_EQ(s->dir, "FTN2");
  const std::string text = ftn_settings_text(*s);
  // The first writing has already dropped comments and extra blanks, so a second pass must change
  // nothing.
  EXPECT_EQ(ftn_settings_text(*parse_ftn_settings(text)), text);
  // A key must match whole: hub_x is unknown even though it begins with a valid key.
  EXPECT_TRUE(parse_ftn_settings("hub [::1]:24554\nhub_x 1\n").has_value() == false);
  ASSERT_TRUE(parse_ftn_settings("hub [::1]:24554\n"));
  EXPECT_EQ(parse_ftn_settings("hub [::1]:24554\n")->hub_host, "[::1]");
}

TEST(FtnSettings, RefusesADamagedLineByItsNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"address 2:5020\n", "line 1: address is zone:net/node or zone:net/node.point"},
      {"\nuplink 0:1/1\n", "line 2: uplink is zone:net/node or zone:net/node.point"},
      {"address 1:1/1\naddress 1:1/2\n", "line 2: address is given twice"},
      {"address\n", "line 1: a line is one key and one value"},
      {"address 1:1/1 1:1/2\n", "line 1: a line is one key and one value"},
      {"board 1\n", "line 1: unknown setting 'board'"},
      {"hub host\n", "line 1: hub is HOST:PORT"},
      {"hub host:0\n", "line 1: hub is HOST:PORT"},
      {"hub host:65536\n", "line 1: hub is HOST:PORT"},
      {"hub :24554\n", "line 1: hub is HOST:PORT"},
      {"hub ho;st:24554\n", "line 1: hub is HOST:PORT"},
      {"hub [::1:24554\n", "line 1: hub is HOST:PORT"},
      {"netmail_level 256\n", "line 1: netmail_level is a number from 0 to 255"},
      {"netmail_level -1\n", "line 1: netmail_level is a number from 0 to 255"},
      {"origin a\x1b[2Jb\n", "line 1: origin is a text of at most 50 characters"},
      {"dir a\rb\n", "line 1: dir is a path of printable characters"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_ftn_settings(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_FALSE(parse_ftn_settings("origin " + std::string(51, 'x') + "\n"));
  EXPECT_TRUE(parse_ftn_settings("origin " + std::string(50, 'x') + "\n"));
  // Every line of this text is blank and would pass, so only the size can refuse it: 16385 bytes
  // against a limit of 16384.
  EXPECT_FALSE(parse_ftn_settings(std::string(FTN_SETTINGS_MAX_BYTES + 1, '\n')));
}

TEST(FtnSettings, TheSystemFillsInTheDefaults) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(read_ftn_system(dir.path(), &error));
  EXPECT_EQ(error, "FTN.CFG: there is none");
  dir.write("FTN.CFG", "uplink 1:1/1\n");
  EXPECT_FALSE(read_ftn_system(dir.path(), &error));
  EXPECT_EQ(error, "FTN.CFG: no address");
  dir.write("FTN.CFG", "address 1:1/1\nfoo 2\n");
  EXPECT_FALSE(read_ftn_system(dir.path(), &error));
  EXPECT_EQ(error, "FTN.CFG line 2: unknown setting 'foo'");

  // There is no CONFIG.DAT in this directory, and the system record must still be built.
  dir.write("FTN.CFG", "address 1:2/3\n");
  std::optional<FtnSystem> sys = read_ftn_system(dir.path(), &error);
  ASSERT_TRUE(sys) << error;
  EXPECT_EQ(sys->address, (FtnAddress{1, 2, 3, 0}));
  EXPECT_EQ(sys->netmail_level, 255);
  EXPECT_EQ(sys->dir, dir.path() + "/FTN");
  EXPECT_EQ(ftn_echo_dir(sys->dir, "Linux.Bbs"), dir.path() + "/FTN/msg/LINUX.BBS");
  EXPECT_EQ(ftn_netmail_dir(sys->dir), dir.path() + "/FTN/msg/NETMAIL");
  // An absolute dir is used as it stands, without the system directory in front.
  dir.write("FTN.CFG", "address 1:2/3\ndir /srv/ftn\nnetmail_level 20\norigin Here\n");
  sys = read_ftn_system(dir.path(), &error);
  ASSERT_TRUE(sys) << error;
  EXPECT_EQ(sys->dir, "/srv/ftn");
  EXPECT_EQ(sys->netmail_level, 20);
  EXPECT_EQ(sys->origin, "Here");
}

}  // namespace
}  // namespace marlin

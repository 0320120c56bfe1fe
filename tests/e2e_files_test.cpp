// End to end: the sysop of a system made by marlin-sysop init calls in over
// marlin-modem, lists a file area, searches by mask, key word and date, asks
// for the new files since the last call, then copies, moves, deletes and
// purges; the catalogs on disk are checked byte by byte afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "e2e_support.h"

namespace marlin::e2e {
namespace {

constexpr size_t REC = 64;

std::string name_at(const std::string& cat, size_t n) {
  std::string field = cat.substr((n - 1) * REC, 13);
  return field.substr(0, field.find('\0'));
}
uint16_t flags_at(const std::string& cat, size_t n) {
  size_t at = (n - 1) * REC + 13;
  return static_cast<uint16_t>(static_cast<uint8_t>(cat[at]) | static_cast<uint8_t>(cat[at + 1]) << 8);
}
uint32_t size_at(const std::string& cat, size_t n) {
  size_t at = (n - 1) * REC + 15;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(cat[at + static_cast<size_t>(i)]);
  return v;
}
std::string description_at(const std::string& cat, size_t n) {
  std::string field = cat.substr((n - 1) * REC + 23, 41);
  return field.substr(0, field.find('\0'));
}
void poke(const std::string& path, long offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(offset);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
off_t disk_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(EndToEnd, FileAreasListedSearchedAndKeptInOrder) {
  System system;
  ASSERT_EQ(system.init("FILE SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  // The sysop called last on 1 January 2010, and ADVENT.TXT is a file of
  // 7 March 1994: the new files are the games area's two others and both
  // utilities.
  poke(system.file("USERLOG.DAT"), 149, std::string("\x01\x01\x0A", 3));
  ASSERT_EQ(name_at(system.read("FILES/GAMES/FILES.CAT"), 1), "ADVENT.TXT");
  const uint16_t march_1994 = (14 << 9) | (3 << 5) | 7;
  poke(system.file("FILES/GAMES/FILES.CAT"), 21,
       std::string{static_cast<char>(march_1994 & 0xFF), static_cast<char>(march_1994 >> 8)});
  Modem modem(system);
  ASSERT_GT(modem.telnet_port, 0) << read_file(modem.log);
  Host host(system, modem);
  ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << system.read("host.log");

  Caller c(modem.telnet_port);
  // Waits for a prompt, then answers it.
#define STEP(wait_for, keys)                                                       \
  do {                                                                             \
    ASSERT_TRUE(c.expect(wait_for)) << "waiting for " << (wait_for) << ":\n" << c.rest(); \
    c.send(keys);                                                                  \
  } while (0)
// A menu's prompt, after the ENTER pauses for what was shown before it.
#define MENU(prompt, keys)                                                                           \
  do {                                                                                               \
    ASSERT_TRUE(c.expect_after_pauses(prompt)) << "waiting for " << (prompt) << ":\n" << c.rest(); \
    c.send(keys);                                                                                    \
  } while (0)
  ASSERT_EQ(dialogue(c, log_on_steps("FILE", "SYSOP", "SECRET")), "");
  ASSERT_EQ(dialogue(c, main_menu_steps("F")), "");

  // The listing of one area, newest record first.
  MENU("File command: ", "1");
  ASSERT_TRUE(c.expect("Press <P> to Pause or <S> to Stop Listing")) << c.rest();
  ASSERT_TRUE(c.expect("File Name           Size    Date    Description")) << c.rest();
  ASSERT_TRUE(c.expect("STARTREK.ZIP")) << c.rest();
  ASSERT_TRUE(c.expect("Star Trek: the classic text game for any")) << c.rest();
  ASSERT_TRUE(c.expect("ADVENT.TXT")) << c.rest();
  ASSERT_TRUE(c.expect("byte(s) in  3 file(s)")) << c.rest();
  STEP("Press <ENTER> to Continue: ", "\r");

  // By mask: only the games area has it.
  MENU("File command: ", "S");
  STEP("Enter File Name Search Mask or <ENTER> to Exit: ", "CHESS.ZIP\r");
  ASSERT_TRUE(c.expect("Games and puzzles")) << c.rest();
  ASSERT_TRUE(c.expect("CHESS.ZIP")) << c.rest();
  ASSERT_TRUE(c.expect("byte(s) in  1 file(s)")) << c.rest();
  STEP("Press <ENTER> to Continue: ", "\r");
  ASSERT_TRUE(c.expect("Utilities")) << c.rest();
  // The areas searched after the last match stay until read.
  STEP("Press <ENTER> to Continue: ", "\r");

  // By key word, letter case ignored: only the utilities area has it.
  MENU("File command: ", "K");
  STEP("Enter Search Key Word or <ENTER> to Exit: ", "viewer\r");
  ASSERT_TRUE(c.expect("LIST.ZIP")) << c.rest();
  STEP("Press <ENTER> to Continue: ", "\r");

  // By date: everything since 1991, in both areas.
  MENU("File command: ", "D");
  STEP("Enter Search Date (MM/DD/YY): ", "01/01/91\r");
  ASSERT_TRUE(c.expect("byte(s) in  3 file(s)")) << c.rest();
  STEP("Press <ENTER> to Continue: ", "\r");
  ASSERT_TRUE(c.expect("byte(s) in  2 file(s)")) << c.rest();
  STEP("Press <ENTER> to Continue: ", "\r");

  // New since the last call: not the file of 1994.
  MENU("File command: ", "N");
  STEP("Display new files since last call <Y,n>? ", "Y");
  const size_t new_files_from = c.mark;
  ASSERT_TRUE(c.expect("Games and puzzles")) << c.rest();
  ASSERT_TRUE(c.expect("CHESS.ZIP")) << c.rest();
  ASSERT_TRUE(c.expect("byte(s) in  2 file(s)")) << c.rest();
  EXPECT_EQ(c.screen.substr(new_files_from, c.mark - new_files_from).find("ADVENT.TXT"), std::string::npos);
  STEP("Press <ENTER> to Continue: ", "\r");
  ASSERT_TRUE(c.expect("byte(s) in  2 file(s)")) << c.rest();
  STEP("Press <ENTER> to Continue: ", "\r");

  // The sysop's upkeep.
  MENU("File command: ", "C");
  STEP("Source Directory: ", "GAMES\r");
  STEP("Destination Directory: ", "UTILS\r");
  STEP("Enter File Name: ", "CHESS.ZIP\r");
  ASSERT_TRUE(c.expect("Copying: FILES\\GAMES\\CHESS.ZIP to FILES\\UTILS\\CHESS.ZIP")) << c.rest();
  ASSERT_TRUE(c.expect("Updating catalog...")) << c.rest();

  MENU("File command: ", "M");
  STEP("Source Directory: ", "GAMES\r");
  STEP("Destination Directory: ", "UTILS\r");
  STEP("Enter File Name: ", "STARTREK.ZIP\r");
  ASSERT_TRUE(c.expect("Moving: FILES\\GAMES\\STARTREK.ZIP to FILES\\UTILS\\STARTREK.ZIP")) << c.rest();
  ASSERT_TRUE(c.expect("Deleting: FILES\\GAMES\\STARTREK.ZIP")) << c.rest();
  ASSERT_TRUE(c.expect("Updating catalog...")) << c.rest();

  MENU("File command: ", "R");
  STEP("Source Directory: ", "UTILS\r");
  STEP("Enter File Name: ", "README.TXT\r");
  ASSERT_TRUE(c.expect("Deleting: FILES\\UTILS\\README.TXT")) << c.rest();

  MENU("File command: ", "P");
  STEP("Source Directory: ", "GAMES\r");
  ASSERT_TRUE(c.expect("Purging: FILES\\GAMES\\FILES.CAT")) << c.rest();

  MENU("File command: ", "GY");
  EXPECT_EQ(host.process.wait_exit(), 1) << system.read("host.log");

  // The games catalog after the purge: the moved file's record is gone.
  std::string games = system.read("FILES/GAMES/FILES.CAT");
  ASSERT_EQ(games.size(), 2 * REC);
  EXPECT_EQ(name_at(games, 1), "ADVENT.TXT");
  EXPECT_EQ(name_at(games, 2), "CHESS.ZIP");
  EXPECT_EQ(flags_at(games, 2), 0);
  EXPECT_EQ(disk_size(system.file("FILES/GAMES/FILES.BAK")), -1);
  EXPECT_EQ(disk_size(system.file("FILES/GAMES/STARTREK.ZIP")), -1);

  // The utilities catalog: the deleted file marked, the two arrivals added
  // with their descriptions and their sizes on disk.
  std::string utils = system.read("FILES/UTILS/FILES.CAT");
  ASSERT_EQ(utils.size(), 4 * REC);
  EXPECT_EQ(name_at(utils, 1), "LIST.ZIP");
  EXPECT_EQ(name_at(utils, 2), "README.TXT");
  EXPECT_EQ(flags_at(utils, 2), 0x0080);
  EXPECT_EQ(disk_size(system.file("FILES/UTILS/README.TXT")), -1);
  EXPECT_EQ(name_at(utils, 3), "CHESS.ZIP");
  EXPECT_EQ(description_at(utils, 3), "Chess against the computer, 8 levels");
  EXPECT_EQ(static_cast<off_t>(size_at(utils, 3)), disk_size(system.file("FILES/UTILS/CHESS.ZIP")));
  EXPECT_EQ(name_at(utils, 4), "STARTREK.ZIP");
  EXPECT_EQ(description_at(utils, 4), "Star Trek: the classic text game for any");
  EXPECT_EQ(static_cast<off_t>(size_at(utils, 4)), disk_size(system.file("FILES/UTILS/STARTREK.ZIP")));
}

// A caller who is not the sysop: registers, lists an area by name, searches,
// and gets nothing for areas typed to reach past the configured ones.
TEST(EndToEnd, ACallerListsAndSearchesButTypesNoWayOutOfTheAreas) {
  System system;
  ASSERT_EQ(system.init("FILE SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  // Catalogs outside the areas: the system directory's and the one of the
  // directory that holds the areas.
  for (const char* dir : {"", "FILES/"}) {
    std::string record(64, '\0');
    record.replace(0, 10, "SECRET.DAT");
    std::ofstream(system.file(std::string(dir) + "FILES.CAT"), std::ios::binary) << record;
  }
  Modem modem(system);
  ASSERT_GT(modem.telnet_port, 0) << read_file(modem.log);
  Host host(system, modem);
  ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << system.read("host.log");

  Caller c(modem.telnet_port);
  ASSERT_EQ(dialogue(c, registration_steps({"PLAIN", "CALLER", "open1"})), "");
  ASSERT_EQ(dialogue(c, main_menu_steps("F")), "");

  // Typed areas outside the configured ones show nothing but the refusal.
  const size_t outside_from = c.mark;
  for (const char* outside : {"..\\..\r", "/etc\r", "C:\\\r", "FILES\\GAMES\\..\\..\r", ".\r", "files\r"}) {
    MENU("File command: ", "L");
    STEP("Source Directory: ", outside);
    ASSERT_TRUE(c.expect("No such area")) << outside << c.rest();
    STEP("Press <ENTER> to Continue: ", "\r");
  }
  MENU("File command: ", "L");
  EXPECT_EQ(c.screen.find("File Name", outside_from), std::string::npos) << c.screen.substr(outside_from);
  EXPECT_EQ(c.screen.find("SECRET", outside_from), std::string::npos) << c.screen.substr(outside_from);
  // An area by its name, in any letter case.
  STEP("Source Directory: ", "games\r");
  ASSERT_TRUE(c.expect("File Name           Size    Date    Description")) << c.rest();
  ASSERT_TRUE(c.expect("byte(s) in  3 file(s)")) << c.rest();
  STEP("Press <ENTER> to Continue: ", "\r");

  MENU("File command: ", "S");
  STEP("Enter File Name Search Mask or <ENTER> to Exit: ", "*.ZIP\r");
  ASSERT_TRUE(c.expect("Games and puzzles")) << c.rest();
  ASSERT_TRUE(c.expect("byte(s) in  3 file(s)")) << c.rest();
  STEP("Press <ENTER> to Continue: ", "\r");
  ASSERT_TRUE(c.expect("Utilities")) << c.rest();
  ASSERT_TRUE(c.expect("byte(s) in  2 file(s)")) << c.rest();
  STEP("Press <ENTER> to Continue: ", "\r");

  MENU("File command: ", "GY");
  EXPECT_EQ(host.process.wait_exit(), 1) << system.read("host.log");
  std::string log = system.syslog();
  for (const char* outside : {"..\\..", "/ETC", "C:\\", "FILES\\GAMES\\..\\..", ".", "FILES"})
    EXPECT_NE(log.find(std::string("REQUESTED AREA: ") + outside + "\n"), std::string::npos) << outside << "\n" << log;
}

#undef STEP

}  // namespace
}  // namespace marlin::e2e

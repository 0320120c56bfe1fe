// marlin-sysop init: the files it writes, read back byte for byte and by the
// host's own readers, and what it refuses.
#include "init.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>

#include "at_command.h"
#include "data/menu_file.h"
#include "data/terminal_settings.h"
#include "io/io_testing.h"
#include "io/quotation.h"
#include "menus/menu_view.h"
#include "messages/msgbase.h"
#include "session/config_step.h"
#include "session/dispatch.h"
#include "session/testing.h"
#include "users/user_log.h"

namespace marlin {
namespace {

// Runs sysop_init into a temporary directory and checks the result from two sides: raw bytes at
// fixed offsets, and the host's own readers (config_step, msgbase_init, user_log_startup,
// menu_file_read, show_quotation). A change to a record layout therefore shows up here even if
// writer and reader change together. Further tests cover refusals, generated passwords and the
// modem string. Most tests build their options with options_for and pass this fixed date, so the
// stored date bytes are predictable: 12, 22, 26 become 0c 16 1a.
const PackedDate TODAY{12, 22, 26};

// The target is a "bbs" subdirectory that does not exist yet, so init has to create it. An empty
// password asks for a generated one. The name and default password are not in upper case on
// purpose: the tests expect them stored as ADA SYSOP and SECRET1.
InitOptions options_for(const TempDir& dir, const std::string& password = "secret1") {
  InitOptions o;
  o.dir = dir.path() + "/bbs";
  o.sysop_name = "Ada Sysop";
  o.password = password;
  o.system_name = "Test Harbour";
  return o;
}

// Reads a 16-bit little-endian value. The uint8_t casts keep a byte of 0x80 or more from being
// sign-extended into the high half: ff 00 gives 255. The caller must know that off + 1 is inside
// the string, which is why the file sizes are asserted first.
uint16_t u16_at(const std::string& bytes, size_t off) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[off]) | static_cast<uint8_t>(bytes[off + 1]) << 8);
}

TEST(SysopInit, WritesTheDataFilesAtTheirOffsets) {
  TempDir dir;
  InitResult r = sysop_init(options_for(dir), TODAY);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.password_generated);
  EXPECT_EQ(r.password, "SECRET1");  // typed in upper case at logon

  std::string config = dir.read("bbs/CONFIG.DAT");
  ASSERT_EQ(config.size(), 5965u);
  // The length 13 is given explicitly because a string built from the literal alone would stop at
  // the NUL, and the terminator is part of what is checked: 12 letters and one NUL.
  EXPECT_EQ(config.substr(247, 13), std::string("Test Harbour\0", 13));  // system_name
  EXPECT_TRUE(u16_at(config, 35) & 0x0001);                              // LOG_TO_FILE
  EXPECT_TRUE(u16_at(config, 41) & 0x0010);                              // SYS_NEW_USERS
  EXPECT_FALSE(u16_at(config, 41) & 0x0008);                             // not off line
  EXPECT_GT(u16_at(config, 45), 0);                                      // input time-out
  // Terminal table at 1693, boards at 2253, 28 and 29 bytes a slot.
  EXPECT_EQ(config.substr(1693, 11), std::string("ANSI COLOR\0", 11));
  // The flags word sits 19 bytes into a 28-byte terminal slot. The table has room for 20 slots, as
  // 1693 + 20 * 28 = 2253, where the boards begin.
  EXPECT_TRUE(u16_at(config, 1693 + 19) & 0x0008);  // TERM_ANSI_COLOR
  EXPECT_EQ(config.substr(2253, 6), std::string("SYSOP\0", 6));
  EXPECT_EQ(config.substr(2253 + 29, 8), std::string("GENERAL\0", 8));
  EXPECT_EQ(config.substr(2253 + 58, 5), std::string("MAIL\0", 5));
  // MAIL is the third board, so its slot starts 2 * 29 = 58 bytes into the table; its flags word
  // is 25 bytes further on, at 2336.
  EXPECT_TRUE(u16_at(config, 2253 + 58 + 25) & 0x0002);  // every mail message private

  std::string users = dir.read("bbs/USERLOG.DAT");
  ASSERT_EQ(users.size(), 281u);
  EXPECT_EQ(users.substr(0, 10), std::string("ADA SYSOP\0", 10));
  EXPECT_EQ(users.substr(113, 8), std::string("SECRET1\0", 8));
  EXPECT_EQ(u16_at(users, 122), 255);  // privilege_level
  EXPECT_EQ(users.substr(110, 3), "\x0c\x16\x1a");  // first_call_date 12/22/26
  // 211 + 70 = 281, so this reaches exactly to the end of the single record.
  EXPECT_EQ(users.substr(211), std::string(70, '\0'));  // reserved tail

  EXPECT_EQ(dir.read("bbs/MSGHDR.MSG"), "");
  EXPECT_EQ(dir.read("bbs/MSGTXT.MSG"), "");
  for (const char* text : {"SYSTEMID.TXT", "LOGON1.TXT", "NEWUSER.TXT", "OFFLINE.TXT", "QUOTES.TXT"}) {
    std::string t = dir.read(std::string("bbs/") + text);
    EXPECT_FALSE(t.empty()) << text;
    // DOS text: every line ends CR LF.
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] == '\n') {
        EXPECT_TRUE(i > 0 && t[i - 1] == '\r') << text << " at " << i;
      }
  }
}

// Runs the start-up steps in order, configuration first, on an existing directory. No sysop name
// is set, so the SYSOP expected at the end is the default one. ProgramExit is caught so that a
// refused start-up reports its exit code.
TEST(SysopInit, TheHostStartsUpOnIt) {
  TestSystem sys;
  InitOptions o;
  o.dir = sys.dir.path();
  o.password = "PW";
  ASSERT_TRUE(sysop_init(o, TODAY).ok);
  try {
    config_step(sys.bbs);
    EXPECT_EQ(sys.bbs.config.board_count, 4);
    EXPECT_EQ(sys.bbs.config.terminal_count, 5);
    // The last one is for today's terminals, which take UTF-8.
    EXPECT_EQ(sys.bbs.config.terminals[4].name, "ANSI UTF-8");
    // Comparing the masked value with both bits demands both flags; a plain truth test would pass
    // with either one.
    EXPECT_EQ(sys.bbs.config.terminals[4].flags & (TERM_UTF8 | TERM_IBM_GRAPHICS), TERM_UTF8 | TERM_IBM_GRAPHICS);
    EXPECT_FALSE(sys.bbs.config.terminals[1].flags & TERM_UTF8);
    ASSERT_TRUE(msgbase_init(sys.bbs));
    user_log_startup(sys.bbs);
  } catch (const ProgramExit& e) {
    FAIL() << "start-up ended the run with " << e.code;
  }
  EXPECT_EQ(sys.bbs.user.name(), "SYSOP");
  EXPECT_EQ(sys.bbs.user.privilege_level(), 255);
}

TEST(SysopInit, PasswordsAreTheOwnersOnly) {
  TempDir dir;
  InitOptions o = options_for(dir);
  ASSERT_TRUE(sysop_init(o, TODAY).ok);
  // A failed stat is reported here and yields mode 0, as st starts zeroed. The empty name makes
  // the path "dir/", which is the system directory itself.
  auto mode = [&](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat((o.dir + "/" + name).c_str(), &st), 0) << name;
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(""), 0750u);
  EXPECT_EQ(mode("USERLOG.DAT"), 0600u);
  EXPECT_EQ(mode("MSGHDR.MSG"), 0600u);
  // Only the owner's read and write bits are required here; the bits for group and others are left
  // open, unlike the exact 0600 above.
  EXPECT_EQ(mode("CONFIG.DAT") & 0600, 0600u);
}

TEST(SysopInit, StartUpWarnsOfAUserLogOthersCanRead) {
  for (mode_t m : {0600, 0644}) {
    TestSystem sys;
    InitOptions o;
    o.dir = sys.dir.path();
    o.password = "PW";
    o.force = true;
    ASSERT_TRUE(sysop_init(o, TODAY).ok);
    // The mode is set after init, which itself leaves the file at 0600. The warning must appear
    // for 0644 and stay away for 0600, so the check below compares two booleans.
    ASSERT_EQ(::chmod((o.dir + "/USERLOG.DAT").c_str(), m), 0);
    config_step(sys.bbs);
    user_log_startup(sys.bbs);
    std::ifstream in(o.dir + "/SYSLOG.TXT", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("USERLOG.DAT CAN BE READ BY OTHER USERS") != std::string::npos, m == 0644) << log;
  }
}

TEST(SysopInit, MenusAreWholeAndLeadOnlyToMenusThatExist) {
  TempDir dir;
  ASSERT_TRUE(sysop_init(options_for(dir), TODAY).ok);
  std::set<std::string> written;
  // All file names are gathered before any menu is examined, so an entry may lead to a menu that
  // comes later in the set.
  for (auto& [file, entries] : init_menus()) written.insert(file);
  ASSERT_TRUE(written.count("MENU0000.CTL"));

  for (const std::string& file : written) {
    std::string name = file;
    std::vector<MenuEntry> table;
    int n = menu_file_read(dir.path() + "/bbs", name, table);
    ASSERT_GT(n, 0) << file;
    ASSERT_LE(static_cast<size_t>(n), MENU_MAX_ENTRIES) << file;
    std::set<char> keys;
    // A protocol menu is left by its way back or by the transfer itself.
    bool protocols = file == std::string(PROTOCOL_MENU_DOWNLOAD) + ".CTL" ||
                     file == std::string(PROTOCOL_MENU_UPLOAD) + ".CTL";
    // Two kinds of menu are excused in advance: protocol menus need no logoff entry, and
    // MENU0000.CTL, the top menu, needs no way back.
    bool has_prompt = false, has_logoff = protocols, has_way_back = file == "MENU0000.CTL";
    for (const MenuEntry& e : table) {
      int code = e.function_code();
      if (code == MENU_PROMPT) has_prompt = true;
      // Prompts and text lines select nothing, so their keys must not enter the duplicate check
      // below.
      if (code == MENU_PROMPT || code == MENU_TEXT_LINE) continue;
      // Keys are stored in upper case (a lower-case key stops the host) and
      // each selects one thing.
      EXPECT_FALSE(std::islower(static_cast<unsigned char>(e.key()))) << file;
      EXPECT_TRUE(keys.insert(e.key()).second) << file << " key " << e.key();
      EXPECT_TRUE(dispatch_code_known(code)) << file << " code " << code;
      // The time display without its pause would be wiped by the menu at once.
      EXPECT_NE(code, 121) << file << " key " << e.key();
      // Logging off is asked again in a menu of its own.
      if (code == 120 || (code == 61 && e.arguments() == "GOODBYE")) has_logoff = true;
      if (code == 62) has_way_back = true;
      // These codes carry a menu name as their whole argument. It is completed first, because the
      // set holds full file names such as MENU0000.CTL.
      if (code == 60 || code == 61 || code == 63) {
        std::string target = e.arguments();
        menu_name_complete(target);
        EXPECT_TRUE(written.count(target)) << file << " leads to " << target;
      }
      // Transfer codes carry two things in their argument, an area and a protocol menu; only the
      // menu is looked up.
      if ((code >= 40 && code <= 42) || code == 50 || code == 51 || code == 77) {
        std::string area, target;
        menu_split_arguments(e.arguments(), area, target);
        menu_name_complete(target);
        EXPECT_TRUE(written.count(target)) << file << " transfers through " << target;
      }
      EXPECT_EQ(std::string(e.image.data() + MenuEntry::RESERVED, e.image.data() + MENU_ENTRY_SIZE),
                std::string(MenuEntry::RESERVED_WIDTH, '\0'));
    }
    EXPECT_TRUE(has_prompt) << file;
    EXPECT_TRUE(has_logoff) << file;
    EXPECT_TRUE(has_way_back) << file;
  }
}

TEST(SysopInit, SysopOnlyEntriesNeedTheSysopsLevel) {
  for (auto& [file, entries] : init_menus())
    for (const MenuEntry& e : entries)
      if (e.function_code() == 141 || (file == "MENU0000.CTL" && e.arguments() == "MENU0003")) {
        EXPECT_EQ(e.min_level(), 255) << file << " " << e.text();
      }
}

TEST(SysopInit, RefusesToWriteOverASystemUnlessForced) {
  TempDir dir;
  InitOptions o = options_for(dir);
  ASSERT_TRUE(sysop_init(o, TODAY).ok);
  // 562 bytes is two records of 281. The refused run must leave both, and the forced one must
  // bring the file back to the sysop's single record.
  dir.write("bbs/USERLOG.DAT", std::string(562, 'x'));  // users the sysop would lose

  InitResult again = sysop_init(o, TODAY);
  EXPECT_FALSE(again.ok);
  EXPECT_NE(again.error.find("--force"), std::string::npos);
  EXPECT_EQ(dir.read("bbs/USERLOG.DAT").size(), 562u);

  o.force = true;
  EXPECT_TRUE(sysop_init(o, TODAY).ok);
  EXPECT_EQ(dir.read("bbs/USERLOG.DAT").size(), 281u);
}

TEST(SysopInit, ASystemFoundUnderAnyCaseSpelling) {
  TempDir dir;
  // The file is empty: its name alone is enough to count as a system.
  dir.write("config.dat", "");
  EXPECT_TRUE(system_exists(dir.path()));
  TempDir empty;
  EXPECT_FALSE(system_exists(empty.path()));
}

TEST(SysopInit, WithoutAPasswordOneIsMadeFromRandomBytes) {
  TempDir dir;
  InitResult r = sysop_init(options_for(dir, ""), TODAY);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.password_generated);
  ASSERT_EQ(r.password.size(), 8u);
  for (char c : r.password) EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)));
  // Eight symbols and the NUL fill bytes 113 to 121, right up to the privilege level at 122.
  EXPECT_EQ(dir.read("bbs/USERLOG.DAT").substr(113, 9), r.password + '\0');

  TempDir other;
  EXPECT_NE(sysop_init(options_for(other, ""), TODAY).password, r.password);
}

TEST(GeneratePassword, MapsBytesEvenlyAndDropsTheUnevenTail) {
  TempDir dir;
  // 252 and above would favour the first symbols; they are skipped.
  dir.write("random", std::string("\xff\xfc\x00\x01\x19\x1a\x23\x24\xfb\x47", 10));
  // The symbols are A to Z, then 0 to 9, chosen by the byte modulo 36; 252 is 7 * 36. So ff and fc
  // are dropped, 00 01 19 1a 23 give A B Z 0 9, 24 (36) wraps to A, and fb (251) and 47 (71) both
  // leave 35, which is 9. The ten bytes hold exactly the eight usable ones needed.
  EXPECT_EQ(generate_password(dir.file("random")), "ABZ09A99");
  dir.write("short", "abc");
  // Three bytes cannot make eight symbols, and the result is empty rather than a shorter password.
  // A source that cannot be opened ends the same way.
  EXPECT_EQ(generate_password(dir.file("short")), "");
  EXPECT_EQ(generate_password(dir.file("missing")), "");
}

TEST(SysopInit, RejectsNamesAndPasswordsTheLogonCannotTakeBack) {
  struct Case {
    std::string name, password;
    bool ok;
  } cases[] = {
      {"SYSOP", "ABCDEFGH", true},
      {"FIRST LAST", "A1", true},
      {"", "PW", false},
      {std::string(32, 'A'), "PW", false},
      {"TWO  BLANKS", "PW", false},
      {"SEMI;COLON", "PW", false},
      {" LEADING", "PW", false},
      {"SYSOP", "ABCDEFGHI", false},  // more than 8
      {"SYSOP", "PASS WORD", false},
      {"SYSOP", "PASS;", false},
      {"SYSOP", "P\x01", false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh directory; otherwise a system left by an accepted case would make the
    // next one fail for the wrong reason.
    TempDir dir;
    InitOptions o = options_for(dir, c.password);
    o.sysop_name = c.name;
    InitResult r = sysop_init(o, TODAY);
    EXPECT_EQ(r.ok, c.ok) << "[" << c.name << "] [" << c.password << "] " << r.error;
    if (!c.ok) {
      // A refusal has to come before the configuration is written.
      EXPECT_FALSE(file_exists(dir.file("bbs/CONFIG.DAT")));
    }
  }
}

TEST(SysopInit, TheModemInitStringIsAcceptedAndAnswersCalls) {
  Config config = init_config("X");
  std::string line = config.system.modem_init_string + "\r";
  ModemSettings m = ModemSettings::factory(), stored = m;
  AtLineReader reader;
  std::string echo;
  std::optional<AtLineReader::Line> got;
  // The string goes in byte by byte, as the host would send it, and the reader hands back a line
  // once the added carriage return completes it.
  for (char c : line)
    if (auto l = reader.feed(static_cast<uint8_t>(c), m, echo)) got = l;
  ASSERT_TRUE(got);
  AtOutcome out = at_execute(got->body, m, stored);
  EXPECT_FALSE(out.error);
  EXPECT_EQ(m.s[S_AUTO_ANSWER], 1);
  EXPECT_TRUE(m.verbose);
  EXPECT_FALSE(m.quiet);
  EXPECT_LE(config.system.modem_init_string.size(), 31u);
}

// The demo's quotations come round in order, none of them empty.
TEST(SysopInit, TheQuotationsRotate) {
  TempDir dir;
  ASSERT_TRUE(sysop_init(options_for(dir), TODAY).ok);
  IoRig r;
  std::vector<std::string> shown;
  for (int i = 0; i < 5; ++i) {
    // Clearing the screen each round keeps an earlier quotation out of the captured text.
    r.console.clear();
    r.console.set_cursor(0, 0);
    ASSERT_EQ(show_quotation(r.io, dir.file("bbs/QUOTES.TXT")), 1);
    shown.push_back(r.console.screen_text());
    EXPECT_NE(shown.back().find("-- "), std::string::npos) << i;
  }
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_NE(shown[2], shown[3]);
  EXPECT_NE(shown[3].find("Terence"), std::string::npos);
  // Four quotations make one full round, so the fifth call shows the first again.
  EXPECT_EQ(shown[4], shown[0]);
}

}  // namespace
}  // namespace marlin

/*
 * Checks the file-name rules in two ways: the plain functions against tables of names, and the
 * three questions with keys typed by a simulated caller. The tables say which rule must turn a
 * name down, separately for callers and the sysop where that matters. The question tests look at
 * the returned name, at the text the caller saw and at what reached SYSLOG.TXT. The last one puts
 * every byte value into a typed name, so the promise of a plain name does not rest on chosen
 * examples alone.
 */
#include "files/file_names.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include "data/config.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

TEST(FileNames, AreaFileNamesAndSystemFiles) {
  struct Case {
    std::string name;
    // The two answers are independent: FILES.CAT is a proper area name and a system file as well,
    // while ".." is neither.
    bool area, system;
  } cases[] = {
      {"NEW.ZIP", true, false},    {"FILES.CAT", true, true},   {"menu0000.ctl", true, true},
      {"Upload.Msg", true, true},  {"README", true, false},      {"X.CATS", true, false},
      {"..", false, false},        {".", false, false},          {"A/B", false, false},
      {"A\\B", false, false},      {"C:X", false, false},        {"A B", false, false},
      {"-R", false, false},        {"", false, false},           {std::string("A\x01"), false, false},
      {"A.\x7f", false, false},
      // The system's own data files, scripts and door files.
      {"USERLOG.DAT", true, true}, {"config.dat", true, true},  {"CALLERS.DAT", true, true},
      {"LASTCALL.DAT", true, true}, {"WHOSON12.DAT", true, true}, {"AREA.LST", true, true},
      {"TASK.LST", true, true},    {"FILES.BAK", true, true},   {"SYSLOG.TXT", true, true},
      {"POLL.SCL", true, true},    {"LOGON.CMD", true, true},   {"DORINFO1.DEF", true, true},
      {"DOOR.SYS", true, true},    {"DOOR32.SYS", true, true},  {"CHAIN.TXT", true, true},
      // Names that only look alike are a caller's.
      {"GAME.DAT", true, false},   {"WHOSON.DAT", true, false}, {"WHOSONX.DAT", true, false},
      {"FILES.LST", true, false},  {"DORINFO.DEF", true, false}, {"SYSLOG.ZIP", true, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(is_area_file_name(k.name), k.area) << k.name;
    EXPECT_EQ(is_system_file_name(k.name), k.system) << k.name;
  }
}

// The one set of rules for a file that is to stand in an area: the name an
// upload's program wrote, and the files marlin-sysop catalog finds.
TEST(FileNames, TheRulesOfAnAreaFile) {
  // These repeat the function's wording exactly, because the reasons are compared as text and a
  // changed message must fail here.
  const char* plain = "not a plain file name";
  const char* control = "control or non-ASCII characters";
  const char* dash = "starts with '-'";
  const char* form = "not an 8.3 DOS name";
  const char* system = "a system file";
  // A name that breaks several rules is listed with the one tested first: the escape sequence
  // before .ZIP would fail the 8.3 form too, but the control character is reported.
  struct Case {
    std::string name;
    const char* caller;  // the refusal for a caller, nullptr: allowed
    // Only the system-file rule looks at who is asking, so the two columns differ in the last rows
    // alone.
    const char* sysop;   // and for the sysop
  } cases[] = {
      {"GAME.ZIP", nullptr, nullptr},
      {"game.zip", nullptr, nullptr},
      {"A", nullptr, nullptr},
      {"X.Y", nullptr, nullptr},
      {"12345678.123", nullptr, nullptr},
      {"A-B_C~1.$$$", nullptr, nullptr},
      {"(C)!#%&'.@^`", nullptr, nullptr},
      {"", plain, plain},
      {".", plain, plain},
      {"..", plain, plain},
      {"A/B.ZIP", plain, plain},
      {"C:B.ZIP", plain, plain},
      {"A\\B", plain, plain},
      {"\x1b[2J.ZIP", control, control},
      {"\x1b]0;X\x07", control, control},
      {"A\x08.ZIP", control, control},
      {"A.Z\x7f", control, control},
      {"\x9b" "8m.ZIP", control, control},
      {"CAF\xc3\xa9.ZIP", control, control},
      {"A\rB", control, control},
      {"-RF", dash, dash},
      {"--help", dash, dash},
      {"123456789.ZIP", form, form},
      {"A.ZIPX", form, form},
      {"A.B.C", form, form},
      {".ZIP", form, form},
      {"A.", form, form},
      {".hidden", form, form},
      {"A B.ZIP", form, form},
      {"A*.ZIP", form, form},
      {"A?.ZIP", form, form},
      {"A+B.ZIP", form, form},
      {"A;B", form, form},
      {"A|B", form, form},
      {"A\"B", form, form},
      {"FILES.CAT", system, nullptr},
      {"USERLOG.DAT", system, nullptr},
      {"menu0001.ctl", system, nullptr},
      {"QUIZ.SCL", system, nullptr},
  };
  for (const Case& k : cases) {
    const char* caller = area_file_refusal(k.name, false);
    const char* sysop = area_file_refusal(k.name, true);
    // An allowed name gives nullptr, which is turned into empty text here so that both outcomes go
    // through one comparison. The failure message uses printable_name, or the escape sequences in
    // the table would reach the terminal of whoever runs the tests.
    EXPECT_STREQ(caller ? caller : "", k.caller ? k.caller : "") << printable_name(k.name);
    EXPECT_STREQ(sysop ? sysop : "", k.sysop ? k.sysop : "") << printable_name(k.name);
  }
}

TEST(FileNames, PrintableNamesCarryNoControlBytes) {
  EXPECT_EQ(printable_name("GAME.ZIP"), "GAME.ZIP");
  // A blank is written as <20>, since only bytes above it pass unchanged; the printable [2J after
  // the escape byte stays as it is.
  EXPECT_EQ(printable_name("\x1b[2J A.\x9b"), "<1B>[2J<20>A.<9B>");
  std::string long_name = printable_name(std::string(300, '\x1b'));
  // Each escape byte becomes four characters, so 16 of them reach the limit of 64 and the dots
  // bring this result to 67. The bound of 71 leaves room for one more <XX>.
  EXPECT_LE(long_name.size(), 64u + 4u + 3u);
  EXPECT_EQ(long_name.find('\x1b'), std::string::npos);
  EXPECT_EQ(long_name.substr(long_name.size() - 3), "...");
}

struct FileNameQuestions : ::testing::Test {
  // Logging to the file is switched on because the tests below read SYSLOG.TXT to see what was
  // refused.
  FileNameQuestions() { c.bbs.config.system.log_flags = LOG_TO_FILE; }
  // Clears the output before typing, so seen() afterwards holds the latest question only. The log
  // is not cleared and gathers the lines of all questions in a test.
  std::string ask(std::string (*question)(FileContext), const std::string& keys) {
    c.line.output.clear();
    c.type(keys);
    return question(c.bbs);
  }
  CallerTest c;
};

TEST_F(FileNameQuestions, TypedNamesAreUpperCasedAndDirectoryPartsRefusedSilently) {
  struct Case {
    std::string keys, name;
  } cases[] = {
      {"new.zip\r", "NEW.ZIP"},
      {"..\r", ""},
      {"a/b.zip\r", ""},
      {"..\\x\r", ""},
      {"c:x\r", ""},
      {"a b\r", ""},
      {"-r\r", ""},
      {"\r", ""},
      // The mask takes eight characters, the dot and three more.
      {std::string(300, 'a') + ".zipper\r", "AAAAAAAA.ZIP"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ask(ask_upload_name, k.keys), k.name) << k.keys;
    // Names with a path part and names starting with a dash are dropped in read_name, before the
    // system-file check that could print the denial.
    EXPECT_EQ(c.seen().find("DENIED"), std::string::npos);
  }
  // A search back from position 0 can match only at the start, so this asks whether the output
  // begins with the prompt. It sees the last case alone, as ask clears the output each time.
  EXPECT_EQ(c.seen().rfind("\nEnter Upload File Name: ", 0), 0u);
}

TEST_F(FileNameQuestions, SystemFilesOnlyForTheSysop) {
  // Every question refuses them: a caller neither fetches nor replaces them.
  for (auto question : {ask_upload_name, ask_download_name, ask_file_name}) {
    // The keys mix upper and lower case and cover both kinds of rule: files.cat is caught by its
    // extension, userlog.dat by its whole name.
    for (const char* keys : {"files.cat\r", "MENU0000.CTL\r", "upload.mSg\r", "userlog.dat\r", "logon.cmd\r"}) {
      EXPECT_EQ(ask(question, keys), "") << keys;
      EXPECT_NE(c.seen().find("** ACCESS DENIED **\n"), std::string::npos) << keys;
    }
  }
  const std::string log = unix_line_ends(c.t.dir.read("SYSLOG.TXT"));
  EXPECT_NE(log.find("REQUESTED SYSTEM FILE: FILES.CAT\n"), std::string::npos);
  EXPECT_NE(log.find("REQUESTED SYSTEM FILE: USERLOG.DAT\n"), std::string::npos);
  // An empty answer returns before the system-file check, so the caller sees the prompt and a line
  // end but no denial.
  EXPECT_EQ(ask(ask_download_name, "\r"), "");
  EXPECT_EQ(c.seen(), "\nEnter Download File Name: \n");
  EXPECT_EQ(ask(ask_file_name, "x\r"), "X");
  EXPECT_EQ(c.seen(), "\nEnter File Name: X\n");

  // From here on the same kind of name must come back from each question. For the upload it also
  // has to pass area_file_refusal, which skips its system-file rule for the sysop.
  c.bbs.session.user_is_sysop = true;
  EXPECT_EQ(ask(ask_download_name, "files.cat\r"), "FILES.CAT");
  EXPECT_EQ(ask(ask_file_name, "menu0000.ctl\r"), "MENU0000.CTL");
  EXPECT_EQ(ask(ask_upload_name, "userlog.dat\r"), "USERLOG.DAT");
}

TEST_F(FileNameQuestions, AnUploadNameNoCatalogCouldHoldIsRefusedBeforeTheTransfer) {
  // The asterisk is neither a path character nor a control character, so read_name lets the name
  // through and the 8.3 check is what refuses it.
  EXPECT_EQ(ask(ask_upload_name, "a*b.zip\r"), "");
  EXPECT_EQ(c.seen(), "\nEnter Upload File Name: A*B.ZIP\nUpload refused: A*B.ZIP, not an 8.3 DOS name\n");
  EXPECT_NE(unix_line_ends(c.t.dir.read("SYSLOG.TXT")).find("Upload refused: A*B.ZIP, not an 8.3 DOS name\n"),
            std::string::npos);
  // The download question looks for any plain name, as it always has.
  EXPECT_EQ(ask(ask_download_name, "a*b.zip\r"), "A*B.ZIP");
}

TEST_F(FileNameQuestions, EveryByteValueGivesAPlainNameOrNothing) {
  // Whatever a caller sends, what comes back names a file directly inside the
  // area (or nothing): never a directory part, a drive or a control byte.
  for (int b = 0; b < 256; ++b) {
    for (auto question : {ask_upload_name, ask_download_name, ask_file_name}) {
      // The byte stands once in the base and once in the extension, so both parts of the mask meet
      // it. Some values act as keys instead: 13 ends the answer after the A.
      std::string keys = std::string("A") + static_cast<char>(b) + "B.Z" + static_cast<char>(b) + "\r";
      std::string name = ask(question, keys);
      // The search for path characters repeats part of is_area_file_name on purpose, so a slip in
      // that function would not hide itself here.
      EXPECT_TRUE(name.empty() || (is_area_file_name(name) && name.find_first_of(":\\/") == std::string::npos))
          << b << ": " << name;
    }
  }
}

}  // namespace
}  // namespace marlin

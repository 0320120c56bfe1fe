/*
 * Checks the two name tests directly on a table, then the three questions through a fake caller
 * who types the keys. The question tests look at the returned name and at the screen, and in one
 * case at the log file. A last test feeds every byte value through each question.
 */
#include "files/file_names.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include "data/config.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

TEST(FileNames, AreaFileNamesAndSystemFiles) {
  // The two answers are independent: FILES.CAT is a valid name in an area and a system file at
  // once.
  struct Case {
    std::string name;
    bool area, system;
  } cases[] = {
      {"NEW.ZIP", true, false},    {"FILES.CAT", true, true},   {"menu0000.ctl", true, true},
      {"Upload.Msg", true, true},  {"README", true, false},      {"X.CATS", true, false},
      {"..", false, false},        {".", false, false},          {"A/B", false, false},
      {"A\\B", false, false},      {"C:X", false, false},        {"A B", false, false},
      {"-R", false, false},        {"", false, false},           {std::string("A\x01"), false, false},
      {"A.\x7f", false, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(is_area_file_name(k.name), k.area) << k.name;
    EXPECT_EQ(is_system_file_name(k.name), k.system) << k.name;
  }
}

struct FileNameQuestions : ::testing::Test {
  // Logging to a file is switched on so that the refusal can be read back from SYSLOG.TXT.
  FileNameQuestions() { c.bbs.config.system.log_flags = LOG_TO_FILE; }
  std::string ask(std::string (*question)(FileContext), const std::string& keys) {
    // Old output is dropped first, so what is seen afterwards belongs to the latest question
    // alone.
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
    // A bad name is turned away without the message that a system file gets.
    EXPECT_EQ(c.seen().find("DENIED"), std::string::npos);
  }
  // A search backwards limited to position 0 succeeds only when the output begins with the prompt.
  EXPECT_EQ(c.seen().rfind("\nEnter Upload File Name: ", 0), 0u);
}

TEST_F(FileNameQuestions, SystemFilesOnlyForTheSysop) {
  // Uploads do not refuse them; downloads and the file display do.
  EXPECT_EQ(ask(ask_upload_name, "files.cat\r"), "FILES.CAT");
  // Each question meets all three extensions, in mixed letter case.
  for (auto question : {ask_download_name, ask_file_name}) {
    for (const char* keys : {"files.cat\r", "MENU0000.CTL\r", "upload.mSg\r"}) {
      EXPECT_EQ(ask(question, keys), "") << keys;
      EXPECT_NE(c.seen().find("** ACCESS DENIED **\n"), std::string::npos);
    }
  }
  // The log shows the name after upper-casing, not as it was typed.
  EXPECT_NE(unix_line_ends(c.t.dir.read("SYSLOG.TXT")).find("REQUESTED SYSTEM FILE: FILES.CAT\n"), std::string::npos);
  EXPECT_EQ(ask(ask_download_name, "\r"), "");
  EXPECT_EQ(c.seen(), "\nEnter Download File Name: \n");
  EXPECT_EQ(ask(ask_file_name, "x\r"), "X");
  EXPECT_EQ(c.seen(), "\nEnter File Name: X\n");

  // The same names pass once the session belongs to the sysop.
  c.bbs.session.user_is_sysop = true;
  EXPECT_EQ(ask(ask_download_name, "files.cat\r"), "FILES.CAT");
  EXPECT_EQ(ask(ask_file_name, "menu0000.ctl\r"), "MENU0000.CTL");
}

TEST_F(FileNameQuestions, EveryByteValueGivesAPlainNameOrNothing) {
  // Whatever a caller sends, what comes back names a file directly inside the
  // area (or nothing): never a directory part, a drive or a control byte.
  for (int b = 0; b < 256; ++b) {
    for (auto question : {ask_upload_name, ask_download_name, ask_file_name}) {
      // The byte stands once before the dot and once after it, so both parts of the mask meet it:
      // 47 sends A/B.Z/ and an Enter.
      std::string keys = std::string("A") + static_cast<char>(b) + "B.Z" + static_cast<char>(b) + "\r";
      std::string name = ask(question, keys);
      EXPECT_TRUE(name.empty() || (is_area_file_name(name) && name.find_first_of(":\\/") == std::string::npos))
          << b << ": " << name;
    }
  }
}

}  // namespace
}  // namespace marlin

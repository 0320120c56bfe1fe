/*
 * The resolver runs against a small mixed-case tree on the real disk, because its matching depends
 * on what readdir and lstat report. Drive settings come from a FakeEnvironment, so the process
 * environment plays no part. The file name check needs neither and is tested without the fixture.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace marlin {
namespace {

namespace fs = std::filesystem;

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/marlin_dospath_XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root + "/sys/Files/Up");
    fs::create_directories(root + "/d_drive/Games");
    std::ofstream(root + "/sys/Files/Up/New.Zip") << "x";
  }
  void TearDown() override { fs::remove_all(root); }
  std::string root;
  FakeEnvironment env;
};

TEST_F(DosPathTest, DriveLettersMapThroughTheInjectedEnvironment) {
  const std::string sys = root + "/sys";
  env.set("MARLIN_DRIVE_D", root + "/d_drive");
  struct Case {
    const char* dos;
    std::string want;
  } cases[] = {
      {"C:\\FILES\\UP\\NEW.ZIP", sys + "/Files/Up/New.Zip"},  // unmapped drive: the system directory
      {"c:/files/up/", sys + "/Files/Up/"},
      {"D:\\GAMES\\", root + "/d_drive/Games/"},
      {"d:games\\x.zip", root + "/d_drive/Games/x.zip"},      // a new file keeps its spelling
      {"D:", root + "/d_drive"},
      {"FILES\\UP\\NEW.ZIP", sys + "/Files/Up/New.Zip"},       // relative: the system directory
      {"", sys},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_resolve(env, sys, c.dos), c.want) << c.dos;
}

// A variable set to "" is returned by get as a present but empty value, so this covers the second
// half of the test in get_or.
TEST_F(DosPathTest, AnEmptyDriveSettingMeansTheSystemDirectory) {
  env.set("MARLIN_DRIVE_C", "");
  EXPECT_EQ(dos_resolve(env, root + "/sys", "C:\\FILES"), root + "/sys/Files");
}

TEST(PlainFileName, RefusesDirectoriesDrivesAndDots) {
  for (const char* bad : {"", ".", "..", "A/B", "..\\X", "C:X", "A\tB"}) EXPECT_FALSE(is_plain_file_name(bad)) << bad;
  for (const char* good : {"NEW.ZIP", "A", "..X"}) EXPECT_TRUE(is_plain_file_name(good)) << good;
}

}  // namespace
}  // namespace marlin

/*
 * Checks how area texts resolve, how listed areas are searched and which areas a caller may take.
 * Each test starts from its own FilesRig and writes the files it needs there, so an area file that
 * is not written is a missing one.
 */
#include "files/area.h"

#include <gtest/gtest.h>

#include "files/files_test_support.h"

namespace marlin {
namespace {

TEST(AreaResolve, TheExamples) {
  FilesRig f;
  // The first directory has forward slashes to show that they are turned. The dot in BBS.DIR makes
  // the second be cut like a file path, even though it comes from AREA.CTL.
  f.write("AREA.CTL", "UPLOADS C:/BBS/UP X\r\nDOTTED C:\\BBS.DIR\\FILES X\r\n");
  struct Case {
    const char* area;
    const char* want;
  } cases[] = {
      {"UPLOADS", "C:\\BBS\\UP\\"},
      {"uploads", "C:\\BBS\\UP\\"},  // names match without regard to case
      {"C:\\BBS\\UP\\", "C:\\BBS\\UP\\"},
      {"C:\\BBS\\UP\\NEW.ZIP", "C:\\BBS\\UP\\"},
      {"NEW.ZIP", ""},
      {"", ""},
      {"C:\\BBS.DIR\\FILES", "C:\\BBS.DIR\\"},
      {"DOTTED", "C:\\BBS.DIR\\"},
      {"C:", "C:\\"},
      {"GAMES", "GAMES\\"},  // not a name: taken as a directory
  };
  for (const Case& c : cases) EXPECT_EQ(area_resolve(f.fa, c.area), c.want) << c.area;
}

TEST(AreaResolve, WithoutAreaCtlEveryTextIsADirectory) {
  FilesRig f;
  EXPECT_EQ(area_resolve(f.fa, "UPLOADS"), "UPLOADS\\");
  std::string dir;
  EXPECT_FALSE(area_ctl_lookup(f.fa, "UPLOADS", dir));
}

TEST(AreaCtlLookup, FirstMatchingLineWins) {
  FilesRig f;
  // Both names are equal once case is ignored, so the order of the lines alone decides.
  f.write("AREA.CTL", "Games D:\\ONE X\nGAMES D:\\TWO X\n");
  std::string dir;
  ASSERT_TRUE(area_ctl_lookup(f.fa, "gAmEs", dir));
  EXPECT_EQ(dir, "D:\\ONE");
}

TEST(AreaListFileExists, LooksInEveryListedArea) {
  FilesRig f;
  f.write("AREA.CTL", "UP UPLOADS X\n");
  f.write("AREA.LST", "1 GAMES P Games\n2 UP x Uploads\n");
  // UP reaches this directory through AREA.CTL, while GAMES is itself a directory. The case on
  // disk differs from the names searched for.
  f.write("uploads/new.zip", "x");
  f.write("Games/Old.Zip", "x");
  EXPECT_TRUE(area_list_file_exists(f.fa, "NEW.ZIP"));
  EXPECT_TRUE(area_list_file_exists(f.fa, "old.zip"));
  EXPECT_FALSE(area_list_file_exists(f.fa, "NONE.ZIP"));
}

TEST(AreaListFileExists, WithoutAreaLstTheSystemDirectory) {
  FilesRig f;
  f.write("HERE.ZIP", "x");
  EXPECT_TRUE(area_list_file_exists(f.fa, "HERE.ZIP"));
  EXPECT_FALSE(area_list_file_exists(f.fa, "NONE.ZIP"));
}

TEST(AreaAllowed, CallersStayInsideTheConfiguredAreas) {
  FilesRig f;
  // Drive D gets a directory of its own, so D:\FILES\GAMES is a different place from the area on
  // C.
  f.env.set("MARLIN_DRIVE_D", f.path("d"));
  f.write("AREA.CTL", "GAMES C:\\FILES\\GAMES X\n");
  f.write("AREA.LST", "1 C:\\FILES\\UTILS P Utilities\n");
  for (const char* ok : {"games", "C:\\FILES\\GAMES", "c:/files/games/", "C:\\FILES\\UTILS\\X.ZIP"})
    EXPECT_TRUE(area_allowed(f.fa, ok)) << ok;
  // Areas match exactly, so SUB below an area is refused. The path ending in dots is cut only to
  // C:\FILES\GAMES\..\, which is no area either.
  for (const char* bad : {"C:\\", "..", "C:\\FILES\\GAMES\\..\\..", "/etc", "D:\\FILES\\GAMES", "FILES",
                          "C:\\FILES\\GAMES\\SUB"})
    EXPECT_FALSE(area_allowed(f.fa, bad)) << bad;
  f.fa.user_is_sysop = true;
  EXPECT_TRUE(area_allowed(f.fa, "/etc"));
}

TEST(AreaAllowed, ATypedAreaRefusedIsToldToTheCallerAndLogged) {
  FilesRig f;
  f.write("AREA.CTL", "GAMES C:\\FILES\\GAMES X\n");
  EXPECT_FALSE(area_typed_allowed(f.fa, "..\\.."));
  EXPECT_EQ(f.seen(), "No such area\n");
  EXPECT_EQ(f.log, "REQUESTED AREA: ..\\..\n");
  // Emptied so that the last check sees only the output of the second call.
  f.clear_seen();
  EXPECT_TRUE(area_typed_allowed(f.fa, "games"));
  EXPECT_EQ(f.seen(), "");
}

}  // namespace
}  // namespace marlin

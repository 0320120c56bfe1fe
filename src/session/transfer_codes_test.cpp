// The text displays and transfers as the session wires them: through the
// dispatcher, with real menu files for the protocol menus and the programs
// run by code 140.
#include "session/transfer_codes.h"

#include <gtest/gtest.h>

#include "menus/menu_engine.h"
#include "menus/menu_test_support.h"
#include "menus/menu_view.h"
#include "session/dispatch.h"
#include "session/menu_codes.h"
#include "session/testing.h"
#include "users/user_log.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

struct TransferCodesTest : ::testing::Test, MenuSystemOn<TestSystem> {
  TransferCodesTest() {
    Bbs& b = ts.bbs;
    write("MENU0000.CTL", {item('A', 121, "Main menu"), item('X', 62, "Main way back", "1")});
    write("PROTDOWN.CTL", {item('Z', 140, "Z) Program", "/bin/true %N"), item('F', 140, "F) Failing", "/bin/false"),
                           item('Q', 62, "Q) Back", "1")});
    std::filesystem::create_directories(ts.dir.file("down"));
    ts.dir.write("down/GAME.ZIP", "game");
    ts.dir.write("down/FILES.CAT", "");
    write_user_log(ts, {test_user("SYSOP"), test_user("A CALLER")});
    user_load(b, 2);
    menu_codes_install(b);
    transfer_hooks_install(b);
    menu_start(b);
    // The caller hangs up once nothing is left to type and the system has
    // waited a while: the quiet moment after a transfer is not yet that.
    ts.clock.on_wait = [this] {
      if (!line->input.empty()) return;
      if (!pending.empty()) {
        line->input.push_back(pending.front());
        pending.erase(0, 1);
        idle_waits = 0;
      } else if (++idle_waits > 20) {
        line->carrier_on = false;
      }
    };
  }
  int idle_waits = 0;
  // Performs a code as a menu entry with these arguments would, the caller
  // typing `keys`.
  void run(int code, const std::string& args, const std::string& keys) {
    line->carrier_on = true;
    idle_waits = 0;
    pending = keys;
    line->output.clear();
    menu_split_arguments(args, ts.bbs.session.function_arg1, ts.bbs.session.function_arg2);
    try {
      dispatch(ts.bbs, code);
    } catch (const EndCall&) {
      ADD_FAILURE() << "the call ended: " << output();
    }
  }
  int downloads() {
    user_load(ts.bbs, 2);
    return ts.bbs.user.files_downloaded();
  }
};

TEST_F(TransferCodesTest, DownloadThroughTheProtocolMenuCountsAndReturns) {
  run(50, "DOWN;PROTDOWN", "game.zip\rZ");
  EXPECT_NE(output().find("Enter Download File Name: GAME.ZIP\n"), std::string::npos) << output();
  EXPECT_NE(output().find("File Name: GAME.ZIP\nFile Size: 4 byte(s)\n\nStarting file transfer:\n"),
            std::string::npos)
      << output();
  EXPECT_EQ(downloads(), 1);
  EXPECT_EQ(ts.bbs.menus.menu_depth, 0);
  EXPECT_EQ(ts.bbs.session.last_exit_code, 0);
  EXPECT_NE(syslog().find("EXECUTE: /bin/true " + ts.dir.file("down/GAME.ZIP") + "\n"), std::string::npos)
      << syslog();

  run(50, "DOWN;PROTDOWN", "game.zip\rF");
  EXPECT_NE(output().find("** DOWNLOAD ABORTED **"), std::string::npos);
  run(50, "DOWN;PROTDOWN", "game.zip\rQ");
  EXPECT_NE(output().find("** DOWNLOAD ABORTED **"), std::string::npos);
  EXPECT_EQ(downloads(), 1);
  EXPECT_EQ(ts.bbs.menus.menu_depth, 0);
}

TEST_F(TransferCodesTest, AMessageUploadRunsWithPagePausesOffAsEveryMessageCommand) {
  more_set_lines(ts.bbs.io, 5);
  ASSERT_TRUE(ts.bbs.io.page.on);
  bool paging_at_start = true;
  ts.bbs.transfer_hooks.free_space = [&](const std::string&) {
    paging_at_start = ts.bbs.io.page.on;
    return uint64_t{1} << 40;
  };
  run(77, ";PROTDOWN", "Q");
  EXPECT_FALSE(paging_at_start);
  EXPECT_NE(output().find("** UPLOAD ABORTED **"), std::string::npos) << output();
}

TEST_F(TransferCodesTest, EveryTransferAndTextCodeIsBuilt) {
  for (int code : {20, 21, 22, 30, 40, 41, 42, 43, 50, 51, 77})
    EXPECT_TRUE(dispatch_operations(ts.bbs).available(code)) << code;
}

TEST_F(TransferCodesTest, WhatFollowsTheProgramOnTheLineIsNoKeys) {
  // A protocol trailer that arrives after the host's program has ended (a
  // repeated end frame with digits, XON) is dropped, not taken as keys.
  run(50, "DOWN;PROTDOWN", std::string("game.zip\rZ") + "**\x18" "B0800000000022d\r\n\x11" "1G");
  EXPECT_TRUE(pending.empty());
  EXPECT_TRUE(line->input.empty());
  EXPECT_EQ(downloads(), 1);
  EXPECT_EQ(ts.bbs.menus.menu_depth, 0);
}

TEST_F(TransferCodesTest, TheCatalogIsForTheSysopOnly) {
  run(50, "DOWN;PROTDOWN", "files.cat\r");
  EXPECT_NE(output().find("** ACCESS DENIED **"), std::string::npos);
  EXPECT_NE(syslog().find("REQUESTED SYSTEM FILE: FILES.CAT"), std::string::npos);
  ts.bbs.session.user_is_sysop = true;
  run(50, "DOWN;PROTDOWN", "files.cat\rZ");
  EXPECT_NE(output().find("File Name: FILES.CAT"), std::string::npos) << output();
  EXPECT_EQ(downloads(), 1);
}

TEST_F(TransferCodesTest, AFullMenuStackChoosesFromTheMainMenu) {
  for (int i = 0; i < MENU_STACK_LEVELS - 1; ++i) menu_push(ts.bbs, "MENU0000");
  ASSERT_EQ(ts.bbs.menus.menu_depth, MENU_STACK_LEVELS - 1);
  // The main menu's way back is what the caller picks: the download counts as
  // aborted and the call goes on at the main menu.
  run(50, "DOWN;PROTDOWN", "game.zip\r\rX");
  EXPECT_NE(output().find("** MENU OVERFLOW **\n\nPress <ENTER> to Continue: "), std::string::npos) << output();
  EXPECT_NE(output().find("** DOWNLOAD ABORTED **"), std::string::npos);
  EXPECT_EQ(ts.bbs.menus.menu_depth, 0);
  EXPECT_EQ(downloads(), 0);
}

TEST_F(TransferCodesTest, UploadOfANameAnAreaAlreadyHoldsIsRefused) {
  std::filesystem::create_directories(ts.dir.file("up"));
  ts.dir.write("AREA.LST", "1 DOWN P Downloads\r\n2 UP P Uploads\r\n");
  run(41, "UP;PROTUP", "game.zip\r");
  EXPECT_EQ(output(), "\nEnter Upload File Name: GAME.ZIP\n\nFile already exists\n\n");
}

// The protocol entry's program runs in the node's upload work directory,
// which %P and %N name; what it wrote there moves into the area and is
// catalogued before the description is asked, so a caller who hangs up at
// the question leaves a listed file.
TEST_F(TransferCodesTest, AnUploadsProgramRunsInTheWorkDirectoryItsMacrosName) {
  std::filesystem::create_directories(ts.dir.file("up"));
  ts.dir.write("outbox.zip", "sent");
  const std::string source = ts.dir.file("outbox.zip");
  write("PROTUP.CTL", {item('N', 140, "N) To %N", "/bin/cp " + source + " %N"),
                       item('C', 140, "C) Where it runs", "/bin/cp " + source + " LOCAL.ZIP"),
                       item('Q', 62, "Q) Back", "1")});
  struct Case {
    std::string keys, name;
  } cases[] = {{"new.zip\rN", "NEW.ZIP"}, {"local.zip\rC", "LOCAL.ZIP"}};
  for (const Case& k : cases) {
    line->carrier_on = true;
    idle_waits = 0;
    pending = k.keys;
    menu_split_arguments("UP;PROTUP", ts.bbs.session.function_arg1, ts.bbs.session.function_arg2);
    EXPECT_THROW(dispatch(ts.bbs, 41), EndCall) << output();
    EXPECT_NE(output().find("Enter description for " + k.name + ":"), std::string::npos) << output();
    // The host writes no door files for a transfer program: in the work
    // directory they would be taken for files the caller sent.
    EXPECT_EQ(output().find("Upload refused"), std::string::npos) << output();
    EXPECT_EQ(ts.dir.read("up/" + k.name), "sent") << k.name;
  }
  EXPECT_NE(syslog().find("EXECUTE: /bin/cp " + source + " " + ts.dir.file("UPLOAD1/NEW.ZIP") + "\n"),
            std::string::npos)
      << syslog();
  EXPECT_TRUE(std::filesystem::is_empty(ts.dir.file("UPLOAD1")));
  EXPECT_FALSE(std::filesystem::exists(ts.dir.file("LOCAL.ZIP")));
  std::string cat = ts.dir.read("up/FILES.CAT");
  ASSERT_EQ(cat.size(), 128u);
  EXPECT_EQ(cat.substr(0, 8), std::string("NEW.ZIP\0", 8));
  EXPECT_EQ(cat[23], '\0');  // no description yet
  EXPECT_EQ(cat.substr(64, 10), std::string("LOCAL.ZIP\0", 10));
  user_load(ts.bbs, 2);
  EXPECT_EQ(ts.bbs.user.files_uploaded(), 2);
}

TEST_F(TransferCodesTest, TextCodesShowTheHintBeforeTheirText) {
  ts.bbs.user.set_terminal_lines(0);
  ts.dir.write("down/NEWS.TXT", "news\r\n");
  run(21, "DOWN", "news.txt\r\r");
  EXPECT_EQ(output(),
            "\nEnter File Name: NEWS.TXT\n" + std::string(LISTING_HINT) + "news\n\nPress <ENTER> to Continue: \n\n\n");
  EXPECT_EQ(ts.bbs.session.area_path, "DOWN\\");
  run(21, "DOWN", "menu0000.ctl\r");
  EXPECT_EQ(output(), "\nEnter File Name: MENU0000.CTL\n** ACCESS DENIED **\n\n");

  ts.dir.write("down/TALE01.TXT", "one\r\n");
  run(22, "DOWN;TALE1", "1\r\r");
  EXPECT_EQ(output(), std::string(LISTING_HINT) +
                          "File has 1 parts. Start at which one <1-1> ? 1\n\nPart 01\none\n\nPress <ENTER> to Continue: \n\n\n");
  ts.dir.write("down/BULL.TXT", "list\r\n");
  run(30, "DOWN;BULL", "\r");
  EXPECT_EQ(output(), std::string(LISTING_HINT) + "\nlist\n\nEnter Selection, L for Listing or <ENTER> to Exit: \n\n");
  run(20, "DOWN\\NEWS.TXT", "\r");
  EXPECT_EQ(output(), std::string(LISTING_HINT) + "news\n\nPress <ENTER> to Continue: \n\n\n");
}

}  // namespace
}  // namespace marlin

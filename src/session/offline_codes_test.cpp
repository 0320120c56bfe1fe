// Offline mail as the session wires it: the packet built into the node's
// work directory and sent by a protocol menu's program, the high-read mark
// moved only by a transfer that worked, and the reply packet received,
// posted and cleared away.
#include "session/offline_codes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/msg_header.h"
#include "data/terminal_settings.h"
#include "menus/menu_engine.h"
#include "menus/menu_test_support.h"
#include "menus/menu_view.h"
#include "messages/qwk_test_support.h"
#include "session/dispatch.h"
#include "session/file_codes.h"
#include "session/menu_codes.h"
#include "session/testing.h"
#include "session/transfer_codes.h"
#include "users/user_log.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

namespace fs = std::filesystem;

// Plays one caller against the real dispatcher: a base of two boards, a user log whose second
// record is the caller, and a protocol menu of ordinary shell commands. Tests store messages with
// put, call run with the keys to be typed, then look at the output, the log, the stored user
// record and the copied packet.
struct OfflineCodesTest : ::testing::Test, MenuSystemOn<TestSystem> {
  OfflineCodesTest() {
    Bbs& b = ts.bbs;
    b.config.system.system_name = "Marlin Test";
    board(1, "GENERAL");
    board(2, "TECH");
    b.config.board_count = 2;
    ts.dir.write("MSGHDR.MSG", "");
    ts.dir.write("MSGTXT.MSG", "");
    saved = ts.dir.file("saved.qwk");
    // Z sends: here a copy of the packet where the test can read it.
    write("MENU0000.CTL", {item('A', 121, "Main menu")});
    // The three ways out of a transfer: Z leaves a copy of the packet in saved, F runs a program
    // that exits with an error, and Q goes back without running one.
    write("PROTDOWN.CTL", {item('Z', 140, "Z) Copy", "/bin/cp %N " + saved),
                           item('F', 140, "F) Failing", "/bin/false"), item('Q', 62, "Q) Back", "1")});
    UserRecord caller = test_user("JOHN DOE");
    caller.set_privilege_level(10);
    caller.set_terminal_flags(TERM_LINE_FEEDS);
    // The log is written before user_load, because record 2, JOHN DOE, is read from it as the
    // current user.
    write_user_log(ts, {test_user("SYSOP"), caller});
    user_load(b, 2);
    menu_codes_install(b);
    transfer_hooks_install(b);
    menu_start(b);
    // Keys are handed over one at a time, and only when the host waits with nothing left to read,
    // so each prompt takes its own key.
    ts.clock.on_wait = [this] {
      if (!line->input.empty()) return;
      if (!pending.empty()) {
        line->input.push_back(pending.front());
        pending.erase(0, 1);
        idle_waits = 0;
      } else if (++idle_waits > 20) {
        // A prompt the keys do not answer would wait forever. After more than 20 waits in a row
        // without a key the carrier drops, which ends the call and lets run report it.
        line->carrier_on = false;
      }
    };
  }
  void board(int n, const std::string& name) {
    // Boards are numbered from 1, the array from 0.
    BoardDef& d = ts.bbs.config.boards[static_cast<size_t>(n - 1)];
    d.name = name;
    d.board_flags = BOARD_ACTIVE;
  }
  // A message as the base editor stores it.
  void put(uint16_t number, uint8_t board, const std::string& to, const std::string& text, uint8_t flags = 0) {
    std::string txt = ts.dir.read("MSGTXT.MSG");
    MsgHeader h;
    h.msg_number = number;
    h.board = board;
    h.msg_from = "JANE ROE";
    h.msg_to = to;
    h.subject = "SUBJECT " + std::to_string(number);
    h.msg_flags = flags;
    // The offset is the length of the text file before this text is added. After "first\n", stored
    // as seven bytes with CR LF plus a closing NUL, the next message starts at 8.
    h.text_offset = static_cast<int32_t>(txt.size());
    for (char c : text) txt += c == '\n' ? std::string("\r\n") : std::string(1, c);
    txt.push_back('\0');
    ts.dir.write("MSGTXT.MSG", txt);
    ByteImage img = h.encode();
    ts.dir.write("MSGHDR.MSG",
                 ts.dir.read("MSGHDR.MSG") + std::string(reinterpret_cast<const char*>(img.data()), img.size()));
    // The files were changed behind the message base's back, so it is closed and opened again to
    // see the new header.
    msgbase_free(ts.bbs);
    msgbase_init(ts.bbs);
  }
  int idle_waits = 0;
  std::string saved;
  void run(int code, const std::string& args, const std::string& keys) {
    // Each run starts afresh: the carrier is restored, the idle count reset and the old output
    // cleared, so expectations on output() see the latest run alone.
    line->carrier_on = true;
    idle_waits = 0;
    pending = keys;
    line->output.clear();
    menu_split_arguments(args, ts.bbs.session.function_arg1, ts.bbs.session.function_arg2);
    try {
      dispatch(ts.bbs, code);
    } catch (const EndCall&) {
      // EndCall here mostly means the keys ran out at a prompt; the output shows which one.
      ADD_FAILURE() << "the call ended: " << output();
    }
  }
  // The caller's record as the user log holds it.
  UserRecord stored() {
    // user_load overwrites the session's record, so that one is set aside first. The swap puts it
    // back and leaves the loaded one in u to be returned.
    UserRecord u = ts.bbs.user;
    user_load(ts.bbs, 2);
    std::swap(u, ts.bbs.user);
    return u;
  }
  // Reads the numbers out of the packet the Z entry copied, in packet order; a run that sends
  // nothing leaves the previous copy in place.
  std::vector<uint32_t> saved_numbers() {
    std::vector<uint32_t> out;
    for (const auto& m : walk_messages(zip_entries(saved)["MESSAGES.DAT"])) out.push_back(m.header.number);
    return out;
  }
  bool work_dir_gone() { return !fs::exists(offline_work_dir(ts.bbs.session.home_dir, 1)); }
};

TEST_F(OfflineCodesTest, TheMarkMovesOnlyWhenTheTransferWorked) {
  put(1, 1, "ALL", "first\n");
  put(2, 2, "ALL", "second\n");
  struct Case {
    const char* keys;
    // The order matters, as the cases share one user record. The failed and the abandoned transfer
    // must leave the mark at 0, so that Z still finds both messages and moves it to 2.
    uint16_t mark;
  } cases[] = {{"\rF", 0}, {"\rQ", 0}, {"\rZ", 2}};
  for (const Case& k : cases) {
    run(80, "PROTDOWN", k.keys);
    EXPECT_EQ(stored().high_msg_read(), k.mark) << k.keys << output();
    EXPECT_TRUE(work_dir_gone()) << k.keys;
    // Whether the transfer worked or not, the protocol menu must have been left again.
    EXPECT_EQ(ts.bbs.menus.menu_depth, 0) << k.keys;
  }
  // With no MARLIN_QWK_ID set the packet's name comes from the system name: "Marlin Test" loses
  // its blank, is put in capitals and is cut to eight characters, MARLINTE.
  EXPECT_NE(output().find("    1  GENERAL                       1\n    2  TECH                          1\n\n"
                          "2 new messages in MARLINTE.QWK.\n"),
            std::string::npos)
      << output();
  EXPECT_NE(output().find("** DOWNLOAD COMPLETE: MARLINTE.QWK **"), std::string::npos) << output();
  EXPECT_EQ(saved_numbers(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(stored().files_downloaded(), 0) << "a mail packet is no file of an area";
  EXPECT_NE(syslog().find("QWK PACKET: MARLINTE.QWK, 2 messages, read to 2\n"), std::string::npos) << syslog();

  // Nothing new: no packet and no protocol menu.
  run(80, "PROTDOWN", "\rZ");
  EXPECT_NE(output().find("No new messages to pack.\n"), std::string::npos) << output();
  EXPECT_EQ(output().find("Protocol"), std::string::npos) << output();
}

// A packet that cannot be made is told with its reason, and nothing is sent.
TEST_F(OfflineCodesTest, APacketThatCannotBeMadeSaysWhy) {
  put(1, 1, "ALL", "first\n");
  // Level 0 lies below the read level of 5 given to both boards, which leaves the packet without a
  // single board.
  ts.bbs.user.set_privilege_level(0);
  for (int b = 0; b < 2; ++b) ts.bbs.config.boards[static_cast<size_t>(b)].read_level = 5;
  ts.bbs.config.boards[0].write_level = ts.bbs.config.boards[1].write_level = 5;
  run(80, "PROTDOWN", "\rZ");
  EXPECT_NE(output().find("The offline packet could not be made: No message boards to read\n"), std::string::npos)
      << output();
  EXPECT_EQ(output().find("Protocol"), std::string::npos) << output();
  // The Z entry would have made this file, so its absence shows that no protocol program ran.
  EXPECT_FALSE(fs::exists(saved));
  EXPECT_TRUE(work_dir_gone());
}

// A packet the cap cut says so, and the next one goes on from there.
TEST_F(OfflineCodesTest, ACutPacketIsFollowedByTheNext) {
  for (uint16_t n = 1; n <= 3; ++n) put(n, 1, "ALL", "text\n");
  // Three messages against a cap of two: the first packet takes 1 and 2, the second takes 3.
  ts.env.set("MARLIN_QWK_MAX_MESSAGES", "2");
  run(80, "PROTDOWN", "\rZ");
  EXPECT_EQ(saved_numbers(), (std::vector<uint32_t>{1, 2}));
  EXPECT_NE(output().find("That is as many as one packet holds: the next packet goes on from there.\n"),
            std::string::npos)
      << output();
  EXPECT_NE(output().find("More new messages are waiting: download another packet to go on.\n"), std::string::npos);
  // The mark stops at the last message packed, not at the newest one in the base; at 3 the waiting
  // message would be lost to the next packet.
  EXPECT_EQ(stored().high_msg_read(), 2);
  run(80, "PROTDOWN", "\rZ");
  EXPECT_EQ(saved_numbers(), (std::vector<uint32_t>{3}));
  EXPECT_EQ(output().find("next packet"), std::string::npos) << output();
  EXPECT_EQ(stored().high_msg_read(), 3);
}

// While the program sends, the packet lies in the node's own directory, which
// no one else may enter; a leftover of a killed node goes at the start.
TEST_F(OfflineCodesTest, ThePacketLiesInAPrivateDirectoryOnlyWhileItIsSent) {
  put(1, 1, "ALL", "first\n");
  const std::string probe = ts.dir.file("probe.txt");
  // The protocol program looks at the directory from inside the transfer: the first command writes
  // its mode to the probe file, the second appends its listing.
  ts.dir.write("probe.sh", "stat -c %a \"$1\" > " + probe + "; ls \"$1\" >> " + probe + "\n");
  write("PROTDOWN.CTL", {item('S', 140, "S) Look", "/bin/sh " + ts.dir.file("probe.sh") + " %P")});
  run(80, "PROTDOWN", "\rS");
  // An exact match, so it also shows that nothing but the packet lies in the directory.
  EXPECT_EQ(ts.dir.read("probe.txt"), "700\nMARLINTE.QWK\n");
  EXPECT_TRUE(work_dir_gone());

  const std::string left = offline_work_dir(ts.bbs.session.home_dir, 1);
  // Stands in for a node that died while sending: the directory is still there with a packet in it
  // when the sweep runs.
  fs::create_directories(left);
  ts.dir.write("QWK1/MARLINTE.QWK", "private mail");
  sweep_litter(ts.bbs);
  EXPECT_TRUE(work_dir_gone());
}

// The reply packet multimail wrote (tests/fixtures/qwk): a public reply in
// conference 2 and a private one in conference 1, for BBSID MARLIN.
struct OfflineUploadTest : OfflineCodesTest {
  OfflineUploadTest() {
    // The fixture was made for MARLIN. Without this setting the session would go by MARLINTE, the
    // name derived from the system name.
    ts.env.set("MARLIN_QWK_ID", "MARLIN");
    ts.dir.write("outbox.rep", read_fixture("multimail_reply.rep"));
    // Starts with a ZIP signature but breaks off there, so the transfer itself works and the
    // failure comes when the packet is opened.
    ts.dir.write("damaged.rep", "PK\x03\x04 not a whole archive");
    write("PROTUP.CTL", {item('R', 140, "R) Reply packet", "/bin/cp " + ts.dir.file("outbox.rep") + " %N"),
                         item('D', 140, "D) Damaged", "/bin/cp " + ts.dir.file("damaged.rep") + " %N"),
                         item('F', 140, "F) Failing", "/bin/false")});
  }
  // Read as binary to keep the archive's bytes unchanged. A fixture that cannot be opened gives an
  // empty string, not an error.
  static std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(MARLIN_SOURCE_DIR) + "/tests/fixtures/qwk/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Headers have a fixed size, so the file's length gives the count of stored messages.
  size_t stored_messages() { return ts.dir.read("MSGHDR.MSG").size() / MSG_HEADER_SIZE; }
  // An upload touches two places: the work directory must be gone, while the arrivals directory of
  // node 1 may remain if it is empty.
  bool cleared() {
    const std::string arrivals = ts.dir.file("UPLOAD1");
    return work_dir_gone() && (!fs::exists(arrivals) || fs::is_empty(arrivals));
  }
};

// Conference 1 takes no private messages: that reply is refused with its
// reason, the other posted.
TEST_F(OfflineUploadTest, RepliesArePostedOnceAndNothingStaysBehind) {
  const std::string refusal =
      "Reply 2 (conference 1) not posted: Private messages are not allowed on this message board\n";
  run(81, "PROTUP", "R");
  EXPECT_NE(output().find("File Name: MARLIN.REP\n"), std::string::npos) << output();
  EXPECT_NE(output().find(refusal + "1 reply posted.\n"), std::string::npos) << output();
  EXPECT_EQ(stored_messages(), 1u);
  EXPECT_TRUE(cleared());
  EXPECT_NE(syslog().find("REP PACKET: 1 posted, 0 already posted, 1 refused\n"), std::string::npos) << syslog();
  EXPECT_EQ(ts.bbs.menus.menu_depth, 0);

  // The same packet again posts nothing twice.
  run(81, "PROTUP", "\rR");
  // The refused reply was never posted, so it is tried and refused again; the other is recognised
  // and counted as already posted.
  EXPECT_NE(output().find(refusal + "0 replies posted.\n1 already posted from an earlier upload.\n"),
            std::string::npos)
      << output();
  EXPECT_EQ(stored_messages(), 1u);
  EXPECT_TRUE(cleared());
}

// The two failures come at different stages: F delivers no file at all, D delivers one that is
// refused on reading. Both must leave the base empty and the directories cleared.
TEST_F(OfflineUploadTest, AFailedTransferOrADamagedPacketPostsNothing) {
  run(81, "PROTUP", "F");
  EXPECT_NE(output().find("** UPLOAD ABORTED **"), std::string::npos) << output();
  EXPECT_TRUE(cleared());
  run(81, "PROTUP", "\rD");
  EXPECT_NE(output().find("\nNothing of the packet was posted.\n"), std::string::npos) << output();
  EXPECT_NE(syslog().find("REP PACKET REFUSED: "), std::string::npos) << syslog();
  EXPECT_EQ(stored_messages(), 0u);
  EXPECT_TRUE(cleared());
  EXPECT_EQ(ts.bbs.menus.menu_depth, 0);
}

TEST(OfflineOptions, SettingsAndTheirDefaults) {
  FakeEnvironment env;
  QwkOptions d = offline_options(env);
  EXPECT_EQ(d.bbsid, "");
  EXPECT_EQ(d.max_messages, QWK_DEFAULT_MAX_MESSAGES);
  EXPECT_EQ(d.max_bytes, QWK_DEFAULT_MAX_BYTES);
  struct Case {
    const char* value;
    uint32_t messages;
  } cases[] = {{"50", 50}, {" 7 ", 7}, {"65535", 65535}, {"0", QWK_DEFAULT_MAX_MESSAGES},
               {"-3", QWK_DEFAULT_MAX_MESSAGES}, {"12x", QWK_DEFAULT_MAX_MESSAGES},
               {"65536", QWK_DEFAULT_MAX_MESSAGES}, {"", QWK_DEFAULT_MAX_MESSAGES}};
  for (const Case& k : cases) {
    env.set("MARLIN_QWK_MAX_MESSAGES", k.value);
    EXPECT_EQ(offline_options(env).max_messages, k.messages) << k.value;
  }
  env.set("MARLIN_QWK_MAX_KB", "64");
  env.set("MARLIN_QWK_ID", " Fish 2 ");
  // CR and LF are dropped, not turned into a blank, since a line break inside the value would
  // shift the lines of CONTROL.DAT.
  env.set("MARLIN_QWK_PLACE", "Harbour\r\nTown");
  QwkOptions o = offline_options(env);
  EXPECT_EQ(o.max_bytes, 64u * 1024);
  // The option is only trimmed; the inner blank and the small letters stay until qwk_bbsid_of
  // makes FISH2 of it.
  EXPECT_EQ(o.bbsid, "Fish 2");
  EXPECT_EQ(o.place, "HarbourTown");
  Config config;
  EXPECT_EQ(qwk_bbsid_of(o, config), "FISH2");
}

}  // namespace
}  // namespace marlin

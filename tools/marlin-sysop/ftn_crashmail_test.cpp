// The glue and the real tosser: a message Marlin exported is scanned by
// crashmail into a packet for the hub that carries what the network needs
// (AREA, MSGID, CHRS, Origin, SEEN-BY, PATH), and what the scan leaves is
// taken away by the next import. Skipped where crashmail is not installed.
// Also the packet such a scan wrote once (tests/fixtures/ftn/scan.pkt),
// read field by field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../tests/e2e_support.h"
#include "data/ftn_text.h"
#include "messages/ftn_base.h"
#include "messages/ftn_export.h"
#include "messages/ftn_test_support.h"
#include "messages/msg_pack_switch.h"

namespace marlin {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// One message of a packet (the packed form: no zones, names NUL-ended).
struct PacketMsg {
  // Net and node alone are kept here; a message bound for another zone says so in the INTL line of
  // its text.
  uint16_t orig_node = 0, dest_node = 0, orig_net = 0, dest_net = 0, attribute = 0;
  std::string date, to, from, subject, text;
};
struct Packet {
  // The packet's own destination is the next hop. Routed netmail names a different, final
  // destination in its PacketMsg.
  FtnAddress orig, dest;
  std::string password;
  std::vector<PacketMsg> msgs;
};

// A type 2+ packet: the 58-byte header, then messages of type 2 up to a 0.
std::optional<Packet> parse_packet(const std::string& bytes) {
  // The shortest packet is the 58-byte header and the two zero bytes that end the messages, hence
  // 60. This also guarantees the header bytes read below.
  if (bytes.size() < 60) return std::nullopt;
  ByteImage h(reinterpret_cast<const uint8_t*>(bytes.data()), 58, 58);
  if (h.u16(18) != 2) return std::nullopt;
  Packet p;
  // FtnAddress is zone, net, node, point, but the header scatters them: for the sender they sit at
  // 46, 20, 0 and 50, for the receiver two bytes after each.
  p.orig = {h.u16(46), h.u16(20), h.u16(0), h.u16(50)};
  p.dest = {h.u16(48), h.u16(22), h.u16(2), h.u16(52)};
  // The password is at most eight bytes, so the ninth byte read, which belongs to the next header
  // field, is cut off.
  p.password = h.str(26, 9).substr(0, 8);
  size_t at = 58;
  // Takes the string at `at` and moves `at` past its NUL, so calls must follow the order of the
  // fields. A missing NUL or more than `most` characters gives nullopt and leaves `at` where it
  // was.
  auto cstring = [&](size_t most) -> std::optional<std::string> {
    const size_t nul = bytes.find('\0', at);
    if (nul == std::string::npos || nul - at > most) return std::nullopt;
    std::string s = bytes.substr(at, nul - at);
    at = nul + 1;
    return s;
  };
  for (;;) {
    // Only the zero word ends a packet properly; running out of bytes before it means the packet
    // was cut short.
    if (at + 2 > bytes.size()) return std::nullopt;
    // The closing zero word may be the last two bytes, so the image is given just the bytes that
    // are left, not a full 34.
    ByteImage m(reinterpret_cast<const uint8_t*>(bytes.data() + at), std::min<size_t>(34, bytes.size() - at), 34);
    if (m.u16(0) == 0) break;
    // The full 34 bytes are demanded only after the test for the closing word, which has no
    // message header behind it.
    if (m.u16(0) != 2 || at + 34 > bytes.size()) return std::nullopt;
    PacketMsg msg;
    msg.orig_node = m.u16(2);
    msg.dest_node = m.u16(4);
    msg.orig_net = m.u16(6);
    msg.dest_net = m.u16(8);
    msg.attribute = m.u16(10);
    // The date fills bytes 14 to 33: 19 characters such as "02 Jan 27  13:14:15" and a NUL. It
    // ends the fixed part, so the strings start at 34.
    msg.date = m.str(14, 20);
    at += 34;
    // Declarators are evaluated from left to right, which makes this the order of the fields in
    // the packet. After a failed read the later ones start at the wrong place, but the check below
    // then drops the whole packet.
    std::optional<std::string> to = cstring(36), from = cstring(36), subject = cstring(72), text = cstring(1 << 20);
    if (!to || !from || !subject || !text) return std::nullopt;
    msg.to = *to;
    msg.from = *from;
    msg.subject = *subject;
    msg.text = *text;
    p.msgs.push_back(msg);
  }
  return p;
}

// A file that cannot be opened reads as empty, which parse_packet refuses as too short.
std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// What the network needs of an echomail message Marlin wrote.
void expect_echomail(const PacketMsg& m) {
  // Used for both the saved packet and a freshly scanned one, so it checks only what is the same
  // in every run.
  EXPECT_EQ(m.from, "JOHN SMITH");
  EXPECT_EQ(m.to, "All");
  EXPECT_EQ(m.subject, "Boxes");
  EXPECT_THAT(m.text, testing::StartsWith("AREA:LINUX.BBS\r"));
  FtnText t = split_ftn_text(m.text);
  // The serial after the address is matched by its form, eight lower-case hex digits, and not by
  // value.
  EXPECT_THAT(t.msgid, MatchesRegex("2:5020/1043 [0-9a-f]{8}"));
  EXPECT_EQ(t.chrs, "CP437 2");
  // The three box-drawing bytes must come through unchanged, since the CHRS line declares the text
  // as CP437. Lines end in a bare CR here, though the message was written with LF.
  EXPECT_THAT(m.text, HasSubstr("\rA box: \xda\xc4\xbf\r--- Marlin "));
  // In SEEN-BY a node without a net takes the net before it: "5020/1042 1043" lists the hub and
  // this system.
  EXPECT_THAT(m.text, HasSubstr("\r * Origin: Marlin Test (2:5020/1043)\rSEEN-BY: 5020/1042 1043\r\x01PATH: 5020/1043\r"));
}

// Needs no crashmail, so the parser and the expectations are exercised even where the live test
// below is skipped.
TEST(FtnCrashmail, TheGoldenScanPacketFieldByField) {
  const std::string bytes = read_all(std::string(MARLIN_SOURCE_DIR) + "/tests/fixtures/ftn/scan.pkt");
  std::optional<Packet> p = parse_packet(bytes);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->orig, (FtnAddress{2, 5020, 1043, 0}));
  EXPECT_EQ(p->dest, (FtnAddress{2, 5020, 1042, 0}));
  EXPECT_EQ(p->password, "secret");
  ASSERT_EQ(p->msgs.size(), 1u);
  EXPECT_EQ(p->msgs[0].orig_node, 1043);
  EXPECT_EQ(p->msgs[0].dest_node, 1042);
  EXPECT_EQ(p->msgs[0].orig_net, 5020);
  EXPECT_EQ(p->msgs[0].date, "02 Jan 27  13:14:15");
  expect_echomail(p->msgs[0]);
}

TEST(FtnCrashmail, TheTosserScansWhatMarlinExportedIntoAPacketForTheHub) {
  if (!std::filesystem::exists("/usr/bin/crashmail")) GTEST_SKIP() << "crashmail is not installed (scripts/deps.sh)";
  FtnSystemDir s;
  const std::string net = s.system.dir;
  for (const char* d : {"inbound", "outbound", "bad", "tmp", "msg/LINUX.BBS", "msg/NETMAIL"})
    std::filesystem::create_directories(net + "/" + d);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // crashmail reads it. The ROUTE line sends netmail for any address to the hub, and the EXPORT
  // line makes the hub a receiver of the echo; together they put both messages into one packet.
  std::ofstream(net + "/crashmail.prefs")
      << "SYSOP \"Sysop\"\nLOGFILE \"" << net << "/crashmail.log\"\nLOGLEVEL 3\nDUPEFILE \"" << net
      << "/crashmail.dupes\" 200\nDUPEMODE BAD\nINBOUND \"" << net << "/inbound\"\nOUTBOUND \"" << net
      << "/outbound\"\nTEMPDIR \"" << net << "/tmp\"\nCREATEPKTDIR \"" << net << "/tmp\"\nPACKETDIR \"" << net
      << "/outbound\"\nDEFAULTZONE 2\nAKA 2:5020/1043\nNODE 2:5020/1042 \"\" \"secret\" PACKNETMAIL\n"
      << "ROUTE \"*:*/*.*\" \"2:5020/1042\" 2:5020/1043\nNETMAIL \"NETMAIL\" 2:5020/1043 MSG \"" << net
      << "/msg/NETMAIL\"\nAREA \"BAD\" 2:5020/1043 MSG \"" << net << "/bad\"\nAREA \"LINUX.BBS\" 2:5020/1043 MSG \""
      << net << "/msg/LINUX.BBS\"\nEXPORT 2:5020/1042\n";
  // Returns the exit code and the output as one string, so that one comparison checks both. The
  // log is removed first because the same command runs several times and an earlier run's output
  // must not be read again.
  auto sysop = [&](const char* what) {
    const std::string log = s.dir.file(std::string("sysop-") + what + ".log");
    std::filesystem::remove(log);
    e2e::Process p({{e2e::bin_dir() + "/marlin-sysop", "ftn", what, s.dir.path()}, {}, "", log});
    const int code = p.wait_exit();
    return std::to_string(code) + " " + read_all(log);
  };
  ASSERT_EQ(sysop("export"), "0 export: 0 messages\n");
  {
    // The block closes the base again before the export, which runs as another process and needs
    // it.
    FtnBase base;
    ASSERT_EQ(base.open(s.dir.path(), 100, nullptr), FtnHold::held);
    std::vector<FtnNewMessage> batch(1);
    batch[0].header.board = 2;
    batch[0].header.msg_from = "JOHN SMITH";
    batch[0].header.msg_to = "All";
    batch[0].header.subject = "Boxes";
    // Month, day, year: with the time below, the moment the saved packet shows as "02 Jan 27
    // 13:14:15".
    batch[0].header.msg_date = {1, 2, 27};
    batch[0].header.msg_time = {13, 14, 15};
    batch[0].text = "A box: \xda\xc4\xbf\n";
    // And a netmail to a system the hub routes to.
    batch.push_back(batch[0]);
    // Starts as a copy of the echo message, so the sender, the date and the time stay the same.
    batch[1].header.board = 1;
    batch[1].header.msg_to = "FAR AWAY";
    batch[1].header.subject = "Netmail";
    batch[1].header.msg_flags = MSG_PRIVATE;
    batch[1].text = "Hello there\n";
    ASSERT_TRUE(base.append(batch, nullptr, 0, 100, nullptr));
    FtnSide side;
    // Taken after the append, as nothing here sets a number before it. It ties the side record,
    // which holds the address, to its message.
    side.number = batch[1].header.msg_number;
    side.flags = SIDE_NETMAIL;
    // 1:2/3 lies in another zone than this system, which makes the zones in the INTL line checked
    // below matter.
    side.dest = {1, 2, 3, 0};
    ASSERT_TRUE(ftn_side_append(s.dir.path(), {side}));
  }
  ASSERT_EQ(sysop("export"), "0 export: 2 messages\n");
  e2e::Process scan({{"/usr/bin/crashmail", "SETTINGS", net + "/crashmail.prefs", "SCAN"}, {}, net, s.dir.file("scan.log")});
  ASSERT_EQ(scan.wait_exit(), 0) << read_all(s.dir.file("scan.log"));
  std::vector<std::string> packets;
  for (const std::string& name : FtnSystemDir::files_in(net + "/outbound"))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") packets.push_back(net + "/outbound/" + name);
  // One packet for two messages shows that the netmail was routed to the hub and not packed for
  // 1:2/3 itself.
  ASSERT_EQ(packets.size(), 1u) << read_all(s.dir.file("scan.log"));
  std::optional<Packet> p = parse_packet(read_all(packets[0]));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->dest, (FtnAddress{2, 5020, 1042, 0}));
  EXPECT_EQ(p->password, "secret");
  ASSERT_EQ(p->msgs.size(), 2u);
  // The test does not depend on the order in which the scan packs the two: the one that starts
  // with AREA: is the echomail.
  const bool echo_first = p->msgs[0].text.rfind("AREA:", 0) == 0;
  expect_echomail(p->msgs[echo_first ? 0 : 1]);
  const PacketMsg& mail = p->msgs[echo_first ? 1 : 0];
  EXPECT_EQ(mail.to, "FAR AWAY");
  // The packet goes to the hub at 5020/1042, while the message inside keeps its final destination
  // 2/3.
  EXPECT_EQ(mail.dest_net, 2);
  EXPECT_EQ(mail.dest_node, 3);
  EXPECT_THAT(mail.text, testing::StartsWith("\x01INTL 1:2/3 2:5020/1043\r\x01MSGID: 2:5020/1043 "));
  EXPECT_THAT(mail.text, HasSubstr("\rHello there\r"));

  // What the scan marked sent goes with the next import; nothing comes in.
  ASSERT_EQ(sysop("import"), "0 import: 0 messages (0 dupes, 0 skipped)\n");
  EXPECT_TRUE(FtnSystemDir::files_in(net + "/msg/LINUX.BBS").empty());
  EXPECT_TRUE(FtnSystemDir::files_in(net + "/msg/NETMAIL").empty()) << "sent with kill/sent";
  // A second export finds nothing, so messages already sent do not go out twice.
  ASSERT_EQ(sysop("export"), "0 export: 0 messages\n");
}

// Exit codes of the import: 1 for a damaged setting, 2 for a base held by someone else, 0 when
// done. Each step repairs the cause of the one before, so a code can only come from the fault just
// made.
TEST(FtnCrashmail, TheCommandsExitCodes) {
  FtnSystemDir s;
  auto run = [&](const std::string& home) {
    std::filesystem::remove(s.dir.file("out.log"));
    e2e::Process p({{e2e::bin_dir() + "/marlin-sysop", "ftn", "import", home, "--wait", "0"}, {}, "", s.dir.file("out.log")});
    return p.wait_exit();
  };
  s.dir.write("FTN.CFG", "address 2:5020\n");
  EXPECT_EQ(run(s.dir.path()), 1);
  EXPECT_THAT(read_all(s.dir.file("out.log")), HasSubstr("FTN.CFG line 1: address is zone:net/node"));
  s.dir.write("FTN.CFG", "address 2:5020/1043\n");
  s.dir.write("BOARDS.CFG", "board 2\n echo A/B\n");
  EXPECT_EQ(run(s.dir.path()), 1);
  s.dir.write("BOARDS.CFG", "board 2\n echo LINUX.BBS\n");
  {
    UniqueFd pack;
    // The test process holds the base itself; with --wait 0 the command gives up at once instead
    // of waiting for it.
    ASSERT_EQ(hold_base_whole(s.dir.file("MSGHDR.MSG"), false, 0, pack), BaseHold::held);
    EXPECT_EQ(run(s.dir.path()), 2) << read_all(s.dir.file("out.log"));
    EXPECT_THAT(read_all(s.dir.file("out.log")), HasSubstr("held by a pack"));
  }
  // The hold ended with the block, and the same command now succeeds.
  EXPECT_EQ(run(s.dir.path()), 0);
  EXPECT_EQ(read_all(s.dir.file("out.log")), "import: 0 messages (0 dupes, 0 skipped)\n");
}

}  // namespace
}  // namespace marlin

// End to end: offline mail with a real offline reader. A caller downloads
// the packet of new messages through the demo's message menu and ZMODEM
// (sz on the host, rz of lrzsz on the caller's end) over marlin-modem;
// Debian's multimail, run in tmux, opens it, shows the conferences with their
// counts and a long subject whole, and writes a reply with an editor that is
// a script; the reply packet goes back by ZMODEM and the reply is on the
// board, from the caller, to the one answered, with its subject and text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <cctype>
#include <fstream>

#include "data/msg_header.h"
#include "e2e_messages.h"
#include "e2e_tmux.h"
#include "e2e_transfer_support.h"

namespace marlin::e2e {
namespace {

namespace fs = std::filesystem;

bool have(const char* program) { return ::access(program, X_OK) == 0; }

// The reader's subject line: longer than the 25 characters of a QWK header.
constexpr const char* LONG_SUBJECT = "Tides at the harbour walls";
constexpr const char* REPLY_TEXT = "Thanks, Jane: the tide tables helped.";

// Whether `screen` shows an area's row: its number at the start of a word,
// two spaces and its name, then its two counts, each after spaces of any
// width and followed by one. (Written out rather than with std::regex, whose
// code g++ 12 warns about under the sanitizers.)
bool area_row(const std::string& screen, const std::string& number, const std::string& name,
              const std::string& total, const std::string& fresh) {
  const std::string head = number + "  " + name;
  auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = screen.find(head); at != std::string::npos; at = screen.find(head, at + 1)) {
    if (at > 0 && word_char(screen[at - 1])) continue;
    size_t i = at + head.size();
    bool ok = true;
    for (const std::string* count : {&total, &fresh}) {
      size_t spaces = i;
      while (i < screen.size() && screen[i] == ' ') ++i;
      if (i == spaces || screen.compare(i, count->size(), *count) != 0) {
        ok = false;
        break;
      }
      i += count->size();
    }
    if (ok && i < screen.size() && screen[i] == ' ') return true;
  }
  return false;
}

// The base's headers as on the disk.
std::vector<MsgHeader> headers(const System& system) {
  std::string bytes = system.read("MSGHDR.MSG");
  std::vector<MsgHeader> out;
  for (size_t at = 0; at + MSG_HEADER_SIZE <= bytes.size(); at += MSG_HEADER_SIZE)
    out.push_back(MsgHeader::decode(reinterpret_cast<const uint8_t*>(bytes.data() + at), MSG_HEADER_SIZE));
  return out;
}

std::string text_of(const System& system, const MsgHeader& h) {
  std::string txt = system.read("MSGTXT.MSG").substr(static_cast<size_t>(h.text_offset));
  return txt.substr(0, txt.find('\0'));
}

// A message stored as the base editor stores it, before the host starts.
void put(System& system, uint16_t number, uint8_t board, const std::string& to, const std::string& subject,
         const std::string& text) {
  MsgHeader h;
  h.msg_number = number;
  h.board = board;
  h.msg_date = {1, 2, 27};
  h.msg_time = {9, 30, 0};
  h.msg_from = "JANE ROE";
  h.msg_to = to;
  h.subject = subject;
  h.text_offset = static_cast<int32_t>(system.read("MSGTXT.MSG").size());
  std::string stored;
  for (char c : text) stored += c == '\n' ? std::string("\r\n") : std::string(1, c);
  stored.push_back('\0');
  std::ofstream(system.file("MSGTXT.MSG"), std::ios::binary | std::ios::app) << stored;
  ByteImage img = h.encode();
  std::ofstream(system.file("MSGHDR.MSG"), std::ios::binary | std::ios::app)
      << std::string(reinterpret_cast<const char*>(img.data()), img.size());
}

uint16_t high_msg_read(const System& system, int record) {
  std::string log = system.read("USERLOG.DAT");
  const size_t at = static_cast<size_t>(record - 1) * USER_RECORD_SIZE;
  if (log.size() < at + USER_RECORD_SIZE) return 0;
  return user_record_from_bytes(reinterpret_cast<const uint8_t*>(log.data() + at), USER_RECORD_SIZE).high_msg_read();
}

std::string taken(Terminal& t) {
  std::string rest = t.screen.substr(t.mark);
  t.mark = t.screen.size();
  return rest;
}

struct OfflineMail : ::testing::Test {
  void SetUp() override {
    for (const char* program : {"/usr/bin/mm", "/usr/bin/zip", "/usr/bin/unzip"})
      if (!have(program)) GTEST_SKIP() << program << " is missing: multimail, zip and unzip (scripts/deps.sh)";
    if (!have("/usr/bin/sz") || !have("/usr/bin/rz")) GTEST_SKIP() << "lrzsz is not installed";
    if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(system.init("THE SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
    add_users(system, {caller});
    put(system, 1, 2, "ALL", LONG_SUBJECT, "The tide comes in twice a day.\nMind the wall.\n");
    put(system, 2, 4, "ALL", "Harbour news", "The ferry runs again.\n");
    put(system, 3, 2, "ALL", "Second thoughts", "On the tides again.\n");

    // The reader's home: its settings, the editor it starts, where packets
    // come and replies go.
    for (const char* d : {"mmail", "mmail/down", "mmail/up", "outbox"}) fs::create_directories(system.file(d));
    std::ofstream(system.file("edit.sh")) << "#!/bin/sh\nprintf '%s\\n' '" << REPLY_TEXT
                                           << "' > \"$1\"\n"
                                              "touch -d \"@$(( $(date +%s) + 5 ))\" \"$1\"\n";
    ::chmod(system.file("edit.sh").c_str(), 0755);
    std::ofstream(system.file("mmail/.mmailrc"))
        << "UserName: JOHN DOE\neditor: " << system.file("edit.sh") << "\nmmHomeDir: " << system.file("mmail")
        << "\nTempDir: " << system.file("mmail") << "\nPacketDir: " << system.file("mmail/down")
        << "\nReplyDir: " << system.file("mmail/up")
        << "\nUseTaglines: No\nAutoSaveReplies: Yes\nUseColors: No\nMouse: No\nClockMode: Off\nAreaMode: All\n"
           "LetterSort: Number\nUseLynxNav: Yes\n";

    modem = std::make_unique<Process>(Process::Spec{{bin_dir() + "/marlin-modem", "--telnet", "127.0.0.1:0", "--raw",
                                                     "127.0.0.1:0", "--line", system.file("marlin-com1.sock")},
                                                    {},
                                                    system.path(),
                                                    system.file("modem.log")});
    ASSERT_TRUE(eventually([&] { return system.read("modem.log").find("ready") != std::string::npos; }, 5000));
    const std::string log = system.read("modem.log"), key = "raw callers on 127.0.0.1:";
    raw_port = std::atoi(log.c_str() + log.find(key) + key.size());
    Process::Spec spec;
    spec.argv = {bin_dir() + "/marlin"};
    spec.env = {"MARLIN_CONSOLE=headless", "MARLIN_COM1=modem:" + system.file("marlin-com1.sock")};
    spec.cwd = system.path();
    spec.output = system.file("host.log");
    host = std::make_unique<Process>(spec);
    ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << system.read("host.log");
  }

  // From the message menu: a transfer of code `key`'s entry with ZMODEM, the
  // caller's end running `program` in `dir`; back at the message menu.
  void transfer(RawCaller& t, const std::string& key, const std::vector<std::string>& program, const std::string& dir) {
    t.send(key);
    ASSERT_TRUE(t.expect_after_pauses("Protocol: ")) << t.rest();
    t.send("Z");
    ASSERT_TRUE(t.expect("Starting file transfer:") && t.expect(" seconds is given up.\r\n")) << t.rest();
    EXPECT_EQ(run_on_connection(program, t.fd(), dir, 60000, nullptr, taken(t)), 0) << t.rest();
  }

  System system;
  Account caller{"JOHN", "DOE", "OPEN1"};
  std::unique_ptr<Process> modem, host;
  int raw_port = 0;
};

TEST_F(OfflineMail, MultimailReadsThePacketAndItsReplyIsPosted) {
  RawCaller call(raw_port);
  ASSERT_GE(call.fd(), 0);
  ASSERT_EQ(dialogue(call, log_on_steps(caller)), "");
  ASSERT_EQ(dialogue(call, main_menu_steps("M")), "");
  ASSERT_TRUE(call.expect_after_pauses("Message command: ")) << call.rest();

  // The packet: built, sent, and the mark moved past what it held.
  transfer(call, "O", {"/usr/bin/rz", "-q", "-y"}, system.file("mmail/down"));
  ASSERT_TRUE(call.expect_after_pauses("Message command: ")) << call.rest() << system.syslog();
  const std::string packet = system.file("mmail/down/MARLINBB.QWK");
  ASSERT_TRUE(fs::exists(packet)) << call.screen;
  EXPECT_NE(call.screen.find("3 new messages in MARLINBB.QWK."), std::string::npos) << call.screen;
  EXPECT_EQ(high_msg_read(system, 2), 3);
  EXPECT_FALSE(fs::exists(system.file("QWK1")));

  // The reader: the conferences with their counts, the long subject whole.
  Tmux tmux(system);
  ASSERT_TRUE(tmux.start(system.path(), "env MMAIL=" + system.file("mmail") + " /usr/bin/mm " + packet, 100, 30))
      << system.read("tmux.log");
  if (tmux.screen_has("Edit .mmailrc now?", 3000)) {
    tmux.text("n");
    tmux.keys("Enter");
  }
  ASSERT_TRUE(tmux.screen_has("GENERAL")) << tmux.screen();
  const std::string areas = tmux.screen();
  EXPECT_TRUE(area_row(areas, "2", "GENERAL", "2", "2")) << areas;
  EXPECT_TRUE(area_row(areas, "4", "NEWS", "1", "1")) << areas;

  // The first message of GENERAL (the first area with messages) read and
  // answered into GENERAL, public; the editor script writes the text.
  tmux.keys("Home");
  tmux.keys("+");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.screen_has("Unread in GENERAL")) << tmux.screen();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.screen_has(std::string("Subj: ") + LONG_SUBJECT + "\n")) << tmux.screen();
  ASSERT_TRUE(tmux.screen_has("The tide comes in twice a day.")) << tmux.screen();
  tmux.keys("r");
  ASSERT_TRUE(tmux.screen_has("Reply goes to area:")) << tmux.screen();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.screen_has(std::string("Subj: Re: ") + LONG_SUBJECT)) << tmux.screen();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.screen_has("Make letter private?")) << tmux.screen();
  tmux.keys("Enter");
  const std::string rep = system.file("mmail/up/marlinbb.rep");
  ASSERT_TRUE(eventually([&] { return fs::exists(rep); })) << tmux.screen();
  tmux.keys("C-x");

  // The reply packet back through the upload protocol menu, and posted.
  transfer(call, "A", {"/usr/bin/sz", "-q", "marlinbb.rep"}, system.file("mmail/up"));
  ASSERT_TRUE(call.expect("1 reply posted.")) << call.rest() << system.syslog();
  ASSERT_TRUE(call.expect_after_pauses("Message command: ")) << call.rest();
  call.send("GY");
  EXPECT_EQ(host->wait_exit(), 1) << system.read("host.log");

  const std::vector<MsgHeader> base = headers(system);
  ASSERT_EQ(base.size(), 4u);
  const MsgHeader& reply = base[3];
  EXPECT_EQ(reply.board, 2);
  EXPECT_EQ(reply.msg_from, "JOHN DOE");
  EXPECT_EQ(reply.msg_to, "JANE ROE");
  // Stored as the editor stores a subject typed at its upper-case mask.
  EXPECT_EQ(reply.subject, "RE: TIDES AT THE HARBOUR WALLS");
  EXPECT_FALSE(reply.has(MSG_PRIVATE));
  EXPECT_EQ(text_of(system, reply).rfind(std::string(REPLY_TEXT) + "\r\n", 0), 0u) << text_of(system, reply);
  EXPECT_TRUE(!fs::exists(system.file("UPLOAD1")) || fs::is_empty(system.file("UPLOAD1")));
  EXPECT_FALSE(fs::exists(system.file("QWK1")));
}

}  // namespace
}  // namespace marlin::e2e

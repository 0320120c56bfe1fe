// End to end: files moved by Debian's lrzsz on both ends of a real call
// through marlin-modem, from callers over telnet (binary negotiated, Debian's
// telnet client) and raw TCP; the host runs sz and rz through its protocol
// menus on the caller's line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "data/catalog_record.h"
#include "data/user_record.h"
#include "e2e_transfer_support.h"

namespace marlin::e2e {
namespace {

// Plays whole calls against a live modem and host: a caller logs on as the sysop, waits for each
// prompt before typing the answer, and at "Starting file transfer:" lends its connection to an
// lrzsz program. The fixture makes the system directory, then starts the modem, then the host,
// whose line is the modem's socket. Bytes read along with the last prompt go to the program first,
// and the menu dialogue resumes once it has ended. Results are judged from the stored files, the
// upload catalogue, the user's counters and the system log.
bool have_lrzsz() { return ::access("/usr/bin/sz", X_OK) == 0 && ::access("/usr/bin/rz", X_OK) == 0; }

// A file holding every byte value, runs of the bytes a line or telnet could
// mangle (IAC, CR NUL, XON/XOFF, Ctrl-X), and random bytes.
std::string every_byte_file() {
  std::string bytes;
  // These 64 * 256 = 16384 bytes must stay at the front: the XMODEM and YMODEM test cuts its small
  // file from the start of the payload.
  for (int round = 0; round < 64; ++round)
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  for (const char* run : {"\xff\xff\xff", "\r\0\r\n\r", "\x11\x13\x18\x18\x18\x18\x18", "\x1a\x1a"})
    bytes.append(run, std::strlen(run) + 1);
  // The fixed seed gives the same bytes on every run, so a failing transfer can be repeated with
  // identical data.
  std::mt19937 random(22);
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
  return bytes;
}

// What the caller's screen got after the last expectation: the start of the
// transfer program's session, handed to the program of the caller's end.
std::string taken(Terminal& t) {
  // Call this straight after the expectation that ends the host's text, while the mark stands at
  // the program's first byte. It needs a terminal that keeps raw bytes, as RawCaller and
  // BinaryTelnet do; Caller would have dropped NULs and telnet sequences.
  std::string rest = t.screen.substr(t.mark);
  // Moving the mark to the end keeps later expectations from searching the protocol bytes for a
  // prompt.
  t.mark = t.screen.size();
  return rest;
}

// Reads a little-endian 16-bit value, counting from the start of the file, so a bare field offset
// addresses the record at the front. Bytes 02 01 give 0x0102 = 258. The casts to uint8_t stop a
// byte of 0x80 or more from being sign-extended over the other half. A missing or short file gives
// 0.
uint16_t user_u16(const System& system, size_t offset) {
  std::string log = system.read("USERLOG.DAT");
  if (log.size() < offset + 2) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(log[offset]) | static_cast<uint8_t>(log[offset + 1]) << 8);
}

// Decodes the area's FILES.CAT in file order. A missing file gives an empty list, and a partial
// record at the end is left out, so a size check on the result counts whole records.
std::vector<CatalogRecord> catalog(const System& system, const std::string& area) {
  std::string bytes = system.read(area + "/FILES.CAT");
  std::vector<CatalogRecord> out;
  for (size_t at = 0; at + CATALOG_RECORD_SIZE <= bytes.size(); at += CATALOG_RECORD_SIZE)
    out.push_back(catalog_record_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()) + at, CATALOG_RECORD_SIZE));
  return out;
}

// A caller of the system (not the sysop) appended to the user log.
void add_caller(System& system, const std::string& name, const std::string& password) {
  UserRecord r;
  r.set_name(name);
  r.set_password(password);
  r.set_privilege_level(10);
  r.set_terminal_flags(TERM_LINE_FEEDS);
  r.set_terminal_width(80);
  r.set_terminal_lines(0);
  std::string users = system.read("USERLOG.DAT");
  users.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  system.dir.write("USERLOG.DAT", users);
}

// Logs on and walks to the file menu.
void to_file_menu(Terminal& t, const std::string& first, const std::string& last, const std::string& password) {
  ASSERT_EQ(dialogue(t, log_on_steps(first, last, password)), "");
  ASSERT_EQ(dialogue(t, main_menu_steps("F")), "");
  ASSERT_TRUE(t.expect_after_pauses("File command: ")) << t.rest();
}

// Every file of the file areas with its bytes: the areas and their catalogs.
std::map<std::string, std::string> areas_snapshot(const System& system) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(system.file("FILES")))
    files[e.path().string()] = e.is_regular_file() ? read_file(e.path().string()) : "(not a file)";
  return files;
}

bool empty_dir(const std::string& path) {
  return !std::filesystem::exists(path) || std::filesystem::is_empty(path);
}

struct TransferCall : ::testing::Test {
  void SetUp() override {
    if (!have_lrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    // A connection the other end has closed fails the expectation instead of
    // ending the test program.
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(system.init("FILE SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
    payload = every_byte_file();
    system.dir.write("FILES/GAMES/ALLBYTES.BIN", payload);
    std::filesystem::create_directories(received.path());
    modem = std::make_unique<Process>(Process::Spec{{bin_dir() + "/marlin-modem", "--telnet", "127.0.0.1:0", "--raw",
                                                     "127.0.0.1:0", "--line", system.file("marlin-com1.sock")},
                                                    {},
                                                    system.path(),
                                                    system.file("modem.log")});
    ASSERT_TRUE(eventually([&] { return system.read("modem.log").find("ready") != std::string::npos; }, 5000));
    telnet_port = port_after("telnet callers on 127.0.0.1:");
    raw_port = port_after("raw callers on 127.0.0.1:");
    start_host();
  }
  void start_host() {
    Process::Spec spec;
    spec.argv = {bin_dir() + "/marlin"};
    spec.env = {"MARLIN_CONSOLE=headless", "MARLIN_COM1=modem:" + system.file("marlin-com1.sock")};
    spec.cwd = system.path();
    spec.output = system.file("host.log");
    host.reset();
    host = std::make_unique<Process>(spec);
    ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << system.read("host.log");
  }
  int port_after(const std::string& key) {
    std::string log = system.read("modem.log");
    size_t at = log.find(key);
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + key.size());
  }
  // Logs on as the sysop and walks to the file menu.
  void to_file_menu(Terminal& t) { e2e::to_file_menu(t, "FILE", "SYSOP", "SECRET"); }
  // Downloads ALLBYTES.BIN with the protocol of key `key`, received by
  // `receiver` on the caller's end.
  void download(Terminal& t, int fd, char key, const std::vector<std::string>& receiver) {
    t.send("F");
    ASSERT_TRUE(t.expect("Enter Download File Name: ")) << t.rest();
    t.send("allbytes.bin\r");
    ASSERT_TRUE(t.expect("Protocol: ")) << t.rest();
    t.send(std::string(1, key));
    ASSERT_TRUE(t.expect("Starting file transfer:") && t.expect(" seconds is given up.\r\n")) << t.rest();
    EXPECT_EQ(run_on_connection(receiver, fd, received.path(), 60000, nullptr, taken(t)), 0);
    back_at_file_menu(t);
    EXPECT_TRUE(read_file(received.file("ALLBYTES.BIN")) == payload) << "the file came through changed";
    std::filesystem::remove(received.file("ALLBYTES.BIN"));
  }
  // After a transfer the host waits for the line to be quiet (what the
  // caller's program sends last is no keys), then draws the menu again.
  void back_at_file_menu(Terminal& t) { ASSERT_TRUE(t.expect_after_pauses("File command: ")) << t.rest() << system.syslog(); }
  void log_off(Terminal& t) {
    t.send("GY");
    EXPECT_EQ(host->wait_exit(), 1) << system.read("host.log");
  }

  // Members are destroyed in reverse order: the host is stopped first, then the modem, and the
  // directories they work in go last.
  System system;
  TempDir received;
  std::string payload;
  std::unique_ptr<Process> modem, host;
  int telnet_port = 0, raw_port = 0;
};

TEST_F(TransferCall, RawAndTelnetCallersDownloadEveryByteWithZmodemAndYmodem) {
  {
    RawCaller caller(raw_port);
    ASSERT_GE(caller.fd(), 0);
    to_file_menu(caller);
    // lrzsz picks the protocol by the name it is run under: rz receives ZMODEM, rb YMODEM.
    download(caller, caller.fd(), 'Z', {"/usr/bin/rz", "-q", "-y"});
    download(caller, caller.fd(), 'Y', {"/usr/bin/rb", "-q", "-y"});
    log_off(caller);
  }
  EXPECT_EQ(user_u16(system, UserRecord::FILES_DOWNLOADED), 2);
  // A time of 0 checks the log once without waiting, which is enough because the host has already
  // exited.
  EXPECT_TRUE(system.syslog_has("EXECUTE: sz -q " + system.file("FILES/GAMES/ALLBYTES.BIN"), 0)) << system.syslog();

  start_host();
  {
    BinaryTelnet caller(telnet_port);
    to_file_menu(caller);
    download(caller, caller.fd(), 'Z', {"/usr/bin/rz", "-q", "-y"});
    download(caller, caller.fd(), 'Y', {"/usr/bin/rb", "-q", "-y"});
    log_off(caller);
  }
  // The same user called twice, so the counter carries over: 2 from the raw call and 2 from the
  // telnet call.
  EXPECT_EQ(user_u16(system, UserRecord::FILES_DOWNLOADED), 4);
}

TEST_F(TransferCall, AZmodemUploadIsCataloguedAndAKilledOrEscapingOneIsNot) {
  RawCaller caller(raw_port);
  ASSERT_GE(caller.fd(), 0);
  to_file_menu(caller);
  std::filesystem::create_directories(system.file("outbox"));
  system.dir.write("outbox/NEWGAME.ZIP", payload);

  caller.send("U");
  ASSERT_TRUE(caller.expect("Enter Upload File Name: ")) << caller.rest();
  caller.send("newgame.zip\r");
  ASSERT_TRUE(caller.expect("Protocol: ")) << caller.rest();
  caller.send("Z");
  ASSERT_TRUE(caller.expect("Starting file transfer:") && caller.expect(" seconds is given up.\r\n")) << caller.rest();
  EXPECT_EQ(run_on_connection({"/usr/bin/sz", "-q", "NEWGAME.ZIP"}, caller.fd(), system.file("outbox"), 60000, nullptr,
                              taken(caller)), 0);
  ASSERT_TRUE(caller.expect("Enter description for NEWGAME.ZIP:")) << caller.rest();
  caller.send("A game of every byte\r");
  back_at_file_menu(caller);
  EXPECT_TRUE(read_file(system.file("FILES/UPLOADS/NEWGAME.ZIP")) == payload);
  auto records = catalog(system, "FILES/UPLOADS");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].cat_name(), "NEWGAME.ZIP");
  EXPECT_EQ(records[0].cat_size(), payload.size());
  EXPECT_EQ(records[0].cat_description(), "A game of every byte");
  struct stat st;
  ASSERT_EQ(::stat(system.file("FILES/UPLOADS/NEWGAME.ZIP").c_str(), &st), 0);
  struct tm local;
  localtime_r(&st.st_mtime, &local);
  EXPECT_EQ(records[0].cat_date(), dos_date_of(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  // Only the caller's file arrived: the host wrote nothing of its own beside it.
  EXPECT_EQ(caller.screen.find("Upload refused"), std::string::npos) << caller.screen;
  EXPECT_TRUE(empty_dir(system.file("UPLOAD1")));

  // A second upload whose sender is killed in the middle: no record, no count.
  system.dir.write("outbox/HALF.ZIP", std::string(4 << 20, 'h'));
  caller.send("U");
  ASSERT_TRUE(caller.expect("Enter Upload File Name: ")) << caller.rest();
  caller.send("half.zip\r");
  ASSERT_TRUE(caller.expect("Protocol: ")) << caller.rest();
  caller.send("Z");
  ASSERT_TRUE(caller.expect("Starting file transfer:") && caller.expect(" seconds is given up.\r\n")) << caller.rest();
  int code = run_on_connection({"/usr/bin/sz", "-q", "-l", "1024", "HALF.ZIP"}, caller.fd(), system.file("outbox"),
                               60000, [&](pid_t pid) {
                                 // It arrives in the node's work directory, never in the area.
                                 eventually([&] { return std::filesystem::exists(system.file("UPLOAD1/HALF.ZIP")); },
                                            20000);
                                 ::kill(-pid, SIGKILL);
                               },
                               taken(caller));
  EXPECT_EQ(code, 128 + SIGKILL);
  // What the dead sender left on the line is cancelled for the host's rz.
  caller.send(std::string(10, '\x18') + std::string(10, '\b'));
  ASSERT_TRUE(caller.expect("** UPLOAD ABORTED **", 90000)) << caller.rest();
  ASSERT_TRUE(caller.expect_after_pauses("File command: ")) << caller.rest();
  EXPECT_FALSE(std::filesystem::exists(system.file("FILES/UPLOADS/HALF.ZIP")));
  EXPECT_TRUE(empty_dir(system.file("UPLOAD1")));

  // A sender that names a path outside the area: the host's rz, restricted,
  // refuses it; nothing is written outside the area and nothing catalogued.
  // The sender is not told and would go on trying: it is stopped once the
  // host's rz has ended.
  std::filesystem::create_directories(system.file("outbox/sub"));
  system.dir.write("outbox/ESCAPE.BIN", "out of bounds");
  caller.send("U");
  ASSERT_TRUE(caller.expect("Enter Upload File Name: ")) << caller.rest();
  caller.send("escape.bin\r");
  ASSERT_TRUE(caller.expect("Protocol: ")) << caller.rest();
  caller.send("Z");
  ASSERT_TRUE(caller.expect("Starting file transfer:") && caller.expect(" seconds is given up.\r\n")) << caller.rest();
  const size_t log_before = system.syslog().size();
  run_on_connection({"/usr/bin/sz", "-q", "-f", "../ESCAPE.BIN"}, caller.fd(), system.file("outbox/sub"), 60000,
                    [&](pid_t pid) {
                      eventually([&] { return system.syslog().find("EXIT CODE = ", log_before) != std::string::npos; });
                      ::kill(-pid, SIGKILL);
                    },
                    taken(caller));
  EXPECT_EQ(system.syslog().find("EXIT CODE = 0", log_before), std::string::npos) << system.syslog();
  ASSERT_TRUE(caller.expect("** UPLOAD ABORTED **")) << caller.rest();
  ASSERT_TRUE(caller.expect_after_pauses("File command: ")) << caller.rest();
  EXPECT_FALSE(std::filesystem::exists(system.file("FILES/ESCAPE.BIN")));
  EXPECT_FALSE(std::filesystem::exists(system.file("FILES/UPLOADS/ESCAPE.BIN")));
  log_off(caller);
  records = catalog(system, "FILES/UPLOADS");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(user_u16(system, UserRecord::FILES_UPLOADED), 1);
}

// The protocol menus marlin-sysop init writes work out of the box in both
// directions: XMODEM down, YMODEM and XMODEM up (ZMODEM both ways and YMODEM
// down are above). These protocols wait for an answer to every block, so the
// file is the every-byte part alone; XMODEM pads the last block with Ctrl-Z.
TEST_F(TransferCall, TheInitMenusCarryXmodemAndYmodemBothWays) {
  const std::string small = payload.substr(0, 64 * 256 + 21);
  system.dir.write("FILES/GAMES/SMALL.BIN", small);
  RawCaller caller(raw_port);
  ASSERT_GE(caller.fd(), 0);
  to_file_menu(caller);
  auto padded = [&](const std::string& got) {
    return got.size() >= small.size() && got.size() - small.size() < 1024 && got.compare(0, small.size(), small) == 0 &&
           got.find_first_not_of('\x1a', small.size()) == std::string::npos;
  };

  caller.send("F");
  ASSERT_TRUE(caller.expect("Enter Download File Name: ")) << caller.rest();
  caller.send("small.bin\r");
  ASSERT_TRUE(caller.expect("Protocol: ")) << caller.rest();
  caller.send("X");
  ASSERT_TRUE(caller.expect("Starting file transfer:") && caller.expect(" seconds is given up.\r\n")) << caller.rest();
  EXPECT_EQ(run_on_connection({"/usr/bin/rx", "-q", "SMALL.BIN"}, caller.fd(), received.path(), 60000, nullptr,
                              taken(caller)),
            0);
  back_at_file_menu(caller);
  EXPECT_TRUE(padded(read_file(received.file("SMALL.BIN")))) << "the file came through changed";

  std::filesystem::create_directories(system.file("outbox"));
  struct Upload {
    char key;
    std::string name;
    std::vector<std::string> sender;
  } uploads[] = {
      {'Y', "NEWY.BIN", {"/usr/bin/sb", "-q", "NEWY.BIN"}},
      {'X', "NEWX.BIN", {"/usr/bin/sx", "-q", "NEWX.BIN"}},
  };
  for (const Upload& u : uploads) {
    system.dir.write("outbox/" + u.name, small);
    caller.send("U");
    ASSERT_TRUE(caller.expect("Enter Upload File Name: ")) << caller.rest();
    caller.send(u.name + "\r");
    ASSERT_TRUE(caller.expect("Protocol: ")) << caller.rest();
    caller.send(std::string(1, u.key));
    ASSERT_TRUE(caller.expect("Starting file transfer:") && caller.expect(" seconds is given up.\r\n")) << caller.rest();
    EXPECT_EQ(run_on_connection(u.sender, caller.fd(), system.file("outbox"), 60000, nullptr, taken(caller)), 0)
        << u.key;
    ASSERT_TRUE(caller.expect("Enter description for " + u.name + ":")) << caller.rest();
    caller.send("Sent with " + std::string(1, u.key) + "MODEM\r");
    back_at_file_menu(caller);
    std::string got = system.read("FILES/UPLOADS/" + u.name);
    EXPECT_TRUE(u.key == 'X' ? padded(got) : got == small) << u.key;
  }
  log_off(caller);
  auto records = catalog(system, "FILES/UPLOADS");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].cat_name(), "NEWY.BIN");
  EXPECT_EQ(records[0].cat_size(), small.size());
  EXPECT_EQ(records[0].cat_description(), "Sent with YMODEM");
  EXPECT_EQ(records[1].cat_name(), "NEWX.BIN");
  EXPECT_EQ(records[1].cat_description(), "Sent with XMODEM");
  EXPECT_EQ(user_u16(system, UserRecord::FILES_UPLOADED), 2);
  EXPECT_EQ(user_u16(system, UserRecord::FILES_DOWNLOADED), 1);
}

TEST_F(TransferCall, ACallerWhoHangsUpMidTransferEndsTheCallAndTheProgram) {
  {
    RawCaller caller(raw_port);
    ASSERT_GE(caller.fd(), 0);
    to_file_menu(caller);
    caller.send("F");
    ASSERT_TRUE(caller.expect("Enter Download File Name: ")) << caller.rest();
    caller.send("allbytes.bin\r");
    ASSERT_TRUE(caller.expect("Protocol: ")) << caller.rest();
    caller.send("Z");
    ASSERT_TRUE(caller.expect("Starting file transfer:") && caller.expect(" seconds is given up.\r\n")) << caller.rest();
    ASSERT_TRUE(system.syslog_has("EXECUTE: sz")) << system.syslog();
  }  // hangs up while sz waits for a receiver
  EXPECT_EQ(host->wait_exit(), 2) << system.read("host.log");
  EXPECT_TRUE(system.syslog_has("** LOST CARRIER **", 0)) << system.syslog();
  EXPECT_EQ(user_u16(system, UserRecord::FILES_DOWNLOADED), 0);
  // No sz of this system is left behind.
  std::string proc_match = system.file("FILES/GAMES/ALLBYTES.BIN");
  bool left = false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string cmdline = read_file(entry.path().string() + "/cmdline");
    for (char& c : cmdline)
      if (c == '\0') c = ' ';
    if (cmdline.find(proc_match) != std::string::npos) left = true;
  }
  EXPECT_FALSE(left);
}

TEST_F(TransferCall, AMessageUploadedAsAFileIsStoredAndItsFileRemoved) {
  RawCaller caller(raw_port);
  ASSERT_GE(caller.fd(), 0);
  to_file_menu(caller);
  caller.send("Q");
  ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();
  caller.send("M");
  ASSERT_TRUE(caller.expect_after_pauses("Message command: ")) << caller.rest();
  std::filesystem::create_directories(system.file("outbox"));
  system.dir.write("outbox/upload.msg", "Written off line.\r\nSecond line.\r\n");

  caller.send("U");
  ASSERT_TRUE(caller.expect("Protocol: ")) << caller.rest();
  caller.send("Z");
  ASSERT_TRUE(caller.expect("Starting file transfer:") && caller.expect(" seconds is given up.\r\n")) << caller.rest();
  EXPECT_EQ(run_on_connection({"/usr/bin/sz", "-q", "upload.msg"}, caller.fd(), system.file("outbox"), 60000, nullptr,
                              taken(caller)), 0);
  ASSERT_TRUE(caller.expect("Enter Message Board Number or <ENTER> to Exit: ")) << caller.rest();
  caller.send("2\r");
  ASSERT_TRUE(caller.expect("Message To? ")) << caller.rest();
  caller.send("ALL\r");
  ASSERT_TRUE(caller.expect("Message Subject? ")) << caller.rest();
  caller.send("FROM A FILE\r");
  ASSERT_TRUE(caller.expect("Is this message private <y,N>? ")) << caller.rest();
  caller.send("N");
  ASSERT_TRUE(caller.expect("for None: ")) << caller.rest();
  caller.answer("\r");
  ASSERT_TRUE(caller.expect("Is this correct <Y,n>? ")) << caller.rest();
  caller.send("Y");
  ASSERT_TRUE(caller.expect("#1 saved.")) << caller.rest();
  ASSERT_TRUE(caller.expect_after_pauses("Message command: ")) << caller.rest();
  log_off(caller);

  EXPECT_NE(system.read("MSGTXT.MSG").find("Written off line."), std::string::npos);
  EXPECT_EQ(system.read("MSGHDR.MSG").size(), 128u);
  EXPECT_FALSE(std::filesystem::exists(system.file("FILES/UPLOADS/upload.msg")));
  EXPECT_TRUE(catalog(system, "FILES/UPLOADS").empty());
  EXPECT_TRUE(system.syslog_has("Uploaded Msg# 1 To: ALL Subj: FROM A FILE", 0)) << system.syslog();
}

// A caller (not the sysop) tries what a hostile one would: system files by
// name, a name another area holds, and senders whose file is not the one
// typed (another name, escape sequences, a leading '-', a system file).
// Each is refused; the areas and their catalogs stay as they were, byte for
// byte, and nothing is left in the node's work directory.
TEST_F(TransferCall, ACallersUploadTouchesNoSystemFileNoOtherFileAndNoOtherName) {
  const size_t caller_record_at = system.read("USERLOG.DAT").size();
  add_caller(system, "PLAIN CALLER", "PW1");
  RawCaller caller(raw_port);
  ASSERT_GE(caller.fd(), 0);
  e2e::to_file_menu(caller, "PLAIN", "CALLER", "PW1");
  const auto before = areas_snapshot(system);

  // Refused at the question: no transfer starts.
  for (const char* typed : {"files.cat", "userlog.dat", "menu0000.ctl"}) {
    caller.send("U");
    ASSERT_TRUE(caller.expect("Enter Upload File Name: ")) << caller.rest();
    caller.send(std::string(typed) + "\r");
    ASSERT_TRUE(caller.expect("** ACCESS DENIED **")) << typed << caller.rest();
    ASSERT_TRUE(caller.expect_after_pauses("File command: ")) << caller.rest();
  }
  caller.send("U");
  ASSERT_TRUE(caller.expect("Enter Upload File Name: ")) << caller.rest();
  caller.send("advent.txt\r");  // in the games area
  ASSERT_TRUE(caller.expect("File already exists")) << caller.rest();
  ASSERT_TRUE(caller.expect_after_pauses("File command: ")) << caller.rest();

  // Refused once the sender's file has arrived.
  std::filesystem::create_directories(system.file("outbox"));
  struct Sent {
    std::string typed, sent, words;
  } sent[] = {
      {"NICE.ZIP", "OTHER.ZIP", "Upload refused: OTHER.ZIP, not the file named"},
      {"NICE.ZIP", "\x1b[2J\x1b[8m.ZIP", "Upload refused: <1B>[2J<1B>[8m.ZIP, control or non-ASCII characters"},
      {"NICE.ZIP", "-RF.ZIP", "Upload refused: -RF.ZIP, starts with '-'"},
      {"FILES.ZIP", "FILES.CAT", "Upload refused: FILES.CAT, a system file"},
      {"USERLOG.ZIP", "USERLOG.DAT", "Upload refused: USERLOG.DAT, a system file"},
  };
  for (const Sent& k : sent) {
    system.dir.write("outbox/" + k.sent, "the sender's bytes");
    caller.send("U");
    ASSERT_TRUE(caller.expect("Enter Upload File Name: ")) << caller.rest();
    caller.send(k.typed + "\r");
    ASSERT_TRUE(caller.expect("Protocol: ")) << caller.rest();
    caller.send("Z");
    ASSERT_TRUE(caller.expect("Starting file transfer:") && caller.expect(" seconds is given up.\r\n")) << caller.rest();
    const size_t from = caller.screen.size();
    // "--" so that sz takes a name with a leading '-' as a file.
    EXPECT_EQ(run_on_connection({"/usr/bin/sz", "-q", "--", k.sent}, caller.fd(), system.file("outbox"), 60000,
                                nullptr, taken(caller)),
              0)
        << k.words;
    ASSERT_TRUE(caller.expect(k.words)) << caller.rest() << system.syslog();
    ASSERT_TRUE(caller.expect("Upload file not found")) << caller.rest();
    ASSERT_TRUE(caller.expect_after_pauses("File command: ")) << caller.rest();
    EXPECT_EQ(caller.screen.find("\x1b[2J", from), std::string::npos);
    EXPECT_TRUE(system.syslog_has(k.words, 0)) << system.syslog();
    EXPECT_TRUE(empty_dir(system.file("UPLOAD1"))) << k.words;
    std::filesystem::remove(system.file("outbox/" + k.sent));
  }
  log_off(caller);
  EXPECT_TRUE(areas_snapshot(system) == before) << "an area changed";
  EXPECT_EQ(system.syslog().find('\x1b'), std::string::npos);
  EXPECT_TRUE(system.syslog_has("REQUESTED SYSTEM FILE: USERLOG.DAT", 0)) << system.syslog();
  EXPECT_EQ(user_u16(system, caller_record_at + UserRecord::FILES_UPLOADED), 0);
}

// Two callers at two nodes upload one new name at the same moment: one gets
// it, the other is told; one file, one record. The winner's call is cut at
// the description question: the file stays, catalogued without a
// description, and neither node leaves anything in its work directory.
TEST(TransferNodes, TwoCallersUploadingOneNewNameAtOnceOneGetsItTheOtherIsTold) {
  if (!have_lrzsz()) GTEST_SKIP() << "lrzsz is not installed";
  std::signal(SIGPIPE, SIG_IGN);
  System system;
  ASSERT_EQ(system.init("FILE SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  add_caller(system, "ANNA ONE", "PW1");
  add_caller(system, "BERT TWO", "PW2");
  Process modem({{bin_dir() + "/marlin-modem", "--telnet", "127.0.0.1:0", "--raw", "127.0.0.1:0", "--lines", "2", "--line",
                  system.file("marlin-com%d.sock")},
                 {},
                 system.path(),
                 system.file("modem.log")});
  ASSERT_TRUE(eventually([&] { return system.read("modem.log").find("ready") != std::string::npos; }, 5000));
  const std::string key = "raw callers on 127.0.0.1:";
  const std::string modem_log = system.read("modem.log");
  ASSERT_NE(modem_log.find(key), std::string::npos) << modem_log;
  const int port = std::atoi(modem_log.c_str() + modem_log.find(key) + key.size());
  std::vector<std::unique_ptr<Process>> hosts;
  for (int n = 1; n <= 2; ++n) {
    Process::Spec spec;
    spec.argv = {bin_dir() + "/marlin", "-N" + std::to_string(n)};
    spec.env = {"MARLIN_CONSOLE=headless",
                "MARLIN_COM1=modem:" + system.file("marlin-com" + std::to_string(n) + ".sock")};
    spec.cwd = system.path();
    spec.output = system.file("host" + std::to_string(n) + ".log");
    hosts.push_back(std::make_unique<Process>(spec));
  }
  ASSERT_TRUE(eventually([&] { return count_of(system.syslog(), "SYSTEM READY FOR ACCESS ON") >= 2; }))
      << system.syslog();

  struct Side {
    std::string first, last, password, bytes;
    std::unique_ptr<RawCaller> caller;
  } sides[] = {{"ANNA", "ONE", "PW1", std::string(300000, 'a'), nullptr},
               {"BERT", "TWO", "PW2", std::string(300000, 'b'), nullptr}};
  for (Side& side : sides) {
    side.caller = std::make_unique<RawCaller>(port);
    ASSERT_GE(side.caller->fd(), 0);
    e2e::to_file_menu(*side.caller, side.first, side.last, side.password);
    std::filesystem::create_directories(system.file("outbox-" + side.first));
    system.dir.write("outbox-" + side.first + "/SAME.ZIP", side.bytes);
  }
  for (Side& side : sides) {
    side.caller->send("U");
    ASSERT_TRUE(side.caller->expect("Enter Upload File Name: ")) << side.caller->rest();
    side.caller->send("same.zip\r");
    ASSERT_TRUE(side.caller->expect("Protocol: ")) << side.caller->rest();
    side.caller->send("Z");
    ASSERT_TRUE(side.caller->expect("Starting file transfer:") && side.caller->expect(" seconds is given up.\r\n")) << side.caller->rest();
  }
  std::vector<std::thread> senders;
  int codes[2] = {-1, -1};
  for (int i = 0; i < 2; ++i) {
    std::string already = taken(*sides[i].caller);
    senders.emplace_back([&, i, already] {
      codes[i] = run_on_connection({"/usr/bin/sz", "-q", "SAME.ZIP"}, sides[i].caller->fd(),
                                   system.file("outbox-" + sides[i].first), 60000, nullptr, already);
    });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 0);

  // What each caller is shown next names the file: the description
  // question, or the refusal.
  int winner = -1, told = 0;
  for (int i = 0; i < 2; ++i) {
    RawCaller& c = *sides[i].caller;
    ASSERT_TRUE(c.expect("SAME.ZIP", 60000)) << c.rest() << system.syslog();
    const std::string just = c.screen.substr(0, c.mark);
    auto ends_with = [&](const std::string& text) {
      return just.size() >= text.size() && just.compare(just.size() - text.size(), text.size(), text) == 0;
    };
    if (ends_with("Enter description for SAME.ZIP")) {
      winner = i;
    } else if (ends_with("Upload refused: SAME.ZIP")) {
      ASSERT_TRUE(c.expect(", a file of that name arrived meanwhile")) << c.rest();
      ++told;
    }
  }
  ASSERT_NE(winner, -1) << system.syslog();
  EXPECT_EQ(told, 1);
  const int loser = 1 - winner;
  ASSERT_TRUE(sides[loser].caller->expect_after_pauses("File command: ")) << sides[loser].caller->rest();
  sides[loser].caller->send("GY");
  EXPECT_EQ(hosts[static_cast<size_t>(loser)]->wait_exit(), 1);
  // The winner hangs up at the description question.
  ASSERT_TRUE(sides[winner].caller->expect(">")) << sides[winner].caller->rest();
  sides[winner].caller.reset();
  EXPECT_EQ(hosts[static_cast<size_t>(winner)]->wait_exit(), 2) << system.syslog();

  EXPECT_TRUE(read_file(system.file("FILES/UPLOADS/SAME.ZIP")) == sides[winner].bytes);
  auto records = catalog(system, "FILES/UPLOADS");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].cat_name(), "SAME.ZIP");
  EXPECT_EQ(records[0].cat_size(), sides[winner].bytes.size());
  EXPECT_EQ(records[0].cat_description(), "");
  EXPECT_TRUE(system.syslog_has("Upload refused: SAME.ZIP, a file of that name arrived meanwhile", 0))
      << system.syslog();
  EXPECT_TRUE(empty_dir(system.file("UPLOAD1")));
  EXPECT_TRUE(empty_dir(system.file("UPLOAD2")));
  size_t in_area = 0;
  for (const auto& e : std::filesystem::directory_iterator(system.file("FILES/UPLOADS"))) in_area += e.is_regular_file();
  EXPECT_EQ(in_area, 2u);  // SAME.ZIP and FILES.CAT
}

}  // namespace
}  // namespace marlin::e2e

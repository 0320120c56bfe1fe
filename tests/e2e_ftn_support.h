// What end-to-end tests of a message network share: a Marlin system joined
// to the network by marlin-sysop ftn setup, its binkd running as a daemon on
// a loopback port, its cycle run by hand, and packets and stored messages
// made the way other systems' programs make them.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ftn_stored_msg.h"
#include "data/msg_header.h"
#include "data/user_record.h"
#include "e2e_support.h"

namespace marlin::e2e {

constexpr const char* BINKD = "/usr/sbin/binkd";
constexpr const char* CRASHMAIL = "/usr/bin/crashmail";
constexpr const char* CRASHWRITE = "/usr/bin/crashwrite";

inline bool network_programs_installed() {
  return ::access(BINKD, X_OK) == 0 && ::access(CRASHMAIL, X_OK) == 0 && ::access(CRASHWRITE, X_OK) == 0;
}

// The names of the files in `dir` (not . and ..), sorted.
inline std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One system of the network.
struct NetSystem {
  System system;
  std::string address;
  int port = free_port();
  std::unique_ptr<Process> binkd;
  std::unique_ptr<Modem> modem_;

  // The system's one modem, started at its first call.
  Modem& modem() {
    if (!modem_) modem_ = std::make_unique<Modem>(system);
    return *modem_;
  }

  std::string net(const std::string& name = "") const { return system.file("FTN") + (name.empty() ? "" : "/" + name); }

  // marlin-sysop with `args`; its exit code, its output in `out`.
  int sysop(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv = {bin_dir() + "/marlin-sysop"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string log = system.file("sysop-run.log");
    ::unlink(log.c_str());
    Process p({argv, {}, system.path(), log});
    int rc = p.wait_exit(60000);
    if (out) *out = read_file(log);
    return rc;
  }
  int setup(std::vector<std::string> links, std::string* out = nullptr) {
    std::vector<std::string> args = {"ftn", "setup", system.path(), "--address", address, "--listen",
                                     "127.0.0.1:" + std::to_string(port)};
    args.insert(args.end(), links.begin(), links.end());
    return sysop(args, out);
  }
  int cycle(bool poll, std::string* out = nullptr) {
    std::vector<std::string> args = {"ftn", "cycle", system.path()};
    if (poll) args.push_back("--poll");
    return sysop(args, out);
  }
  // binkd as a daemon on the generated configuration, once it listens.
  bool start_binkd() {
    binkd = std::make_unique<Process>(
        Process::Spec{{BINKD, net("binkd.cfg")}, {}, system.path(), system.file("binkd.out")});
    return eventually([&] {
      return read_file(net("log/binkd.log")).find("listen on 127.0.0.1:" + std::to_string(port)) != std::string::npos;
    }, 10000);
  }
  std::string binkd_log() const { return read_file(net("log/binkd.log")); }
  // How many cycle lines SYSLOG.TXT holds.
  size_t cycles() const { return count_of(system.syslog(), "FTN cycle: tossed"); }
};

// A message of the base with its text.
struct BaseMessage {
  MsgHeader header;
  std::string text;
};
inline std::vector<BaseMessage> base_messages(const System& system) {
  std::vector<BaseMessage> out;
  std::string hdrs = system.read("MSGHDR.MSG"), txt = system.read("MSGTXT.MSG");
  for (size_t at = 0; at + MSG_HEADER_SIZE <= hdrs.size(); at += MSG_HEADER_SIZE) {
    BaseMessage m{MsgHeader::decode(reinterpret_cast<const uint8_t*>(hdrs.data() + at), MSG_HEADER_SIZE), ""};
    if (m.header.text_offset >= 0 && static_cast<size_t>(m.header.text_offset) < txt.size()) {
      m.text = txt.substr(static_cast<size_t>(m.header.text_offset));
      m.text = m.text.substr(0, m.text.find('\0'));
    }
    out.push_back(m);
  }
  return out;
}
inline std::vector<BaseMessage> on_board(const System& system, int board) {
  std::vector<BaseMessage> out;
  for (const BaseMessage& m : base_messages(system))
    if (m.header.board == board) out.push_back(m);
  return out;
}

// A caller of level 10 whose terminal shows the PC's characters as they
// are (what such a caller types is stored as it is).
inline void add_pc_user(System& system, const std::string& name, const std::string& password) {
  UserRecord r;
  r.set_name(name);
  r.set_password(password);
  r.set_privilege_level(10);
  r.set_terminal_flags(TERM_LINE_FEEDS | TERM_IBM_GRAPHICS);
  r.set_terminal_width(80);
  r.set_terminal_lines(0);
  r.set_auth2_flags(0x8000);
  std::string users = system.read("USERLOG.DAT");
  users.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  system.dir.write("USERLOG.DAT", users);
}

// A stored message as a mail reader of the system leaves it for the tosser:
// Local, not yet sent.
inline std::string stored_message(const std::string& from, const std::string& to, const std::string& subject,
                                  const std::string& text) {
  FtnStoredMsg m;
  m.from = from;
  m.to = to;
  m.subject = subject;
  m.date_time = "02 Jan 27  10:00:00";
  m.attribute = FTN_LOCAL;
  m.text = text;
  return m.encode();
}

// A packet made by crashwrite in `dir` (the one file there): an echomail
// message of `area` from `from` to the system `to`, with a MSGID.
inline std::string write_packet(const std::string& dir, const std::string& from, const std::string& to,
                                const std::string& area, const std::string& password, const std::string& subject) {
  const std::string text = dir + "/text.txt";
  {
    std::ofstream f(text);
    f << "A packet's text about " << subject << ".\r\n";
  }
  Process p({{CRASHWRITE, "DIR", dir, "FROMNAME", "Pat Packet", "FROMADDR", from, "TONAME", "All", "TOADDR", to,
              "SUBJECT", subject, "AREA", area, "TEXT", text, "PASSWORD", password, "ORIGIN", "Elsewhere"},
             {},
             dir,
             dir + "/crashwrite.log"});
  p.wait_exit();
  ::unlink(text.c_str());
  for (const std::string& name : files_in(dir))
    if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") return dir + "/" + name;
  return {};
}

}  // namespace marlin::e2e

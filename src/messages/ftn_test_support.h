// A system directory set up for the network glue's tests: CONFIG.DAT with a
// mail board (1), an echo board (2, LINUX.BBS) and a local one (3), a user
// log, an empty base, FTN.CFG and BOARDS.CFG; helpers to drop stored
// messages where the tosser puts them and to read the base back.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/board_settings.h"
#include "data/config.h"
#include "data/ftn_settings.h"
#include "data/ftn_side.h"
#include "data/ftn_stored_msg.h"
#include "data/msg_header.h"
#include "data/user_record.h"
#include "messages/msg_text.h"
#include "platform/fake_clock.h"
#include "platform/temp_dir.h"

namespace marlin {

struct StoredHeader {
  MsgHeader header;
  std::string text;  // as the program reads it: LF line ends
};

struct FtnSystemDir {
  TempDir dir;
  FakeClock clock;
  FtnSystem system;
  BoardSettings boards;

  explicit FtnSystemDir(const std::string& boards_cfg = "board 2\n echo LINUX.BBS\nboard 1\n netmail 1\n",
                        const std::string& ftn_cfg = "address 2:5020/1043\nuplink 2:5020/1042\norigin Marlin Test\n") {
    clock.set(2027, 1, 2, 12, 0, 0);
    Config c;
    c.system.system_name = "MARLIN TEST";
    const char* names[] = {"MAIL", "LINUX", "LOCAL"};
    for (int i = 0; i < 3; ++i) {
      c.boards[static_cast<size_t>(i)].name = names[i];
      c.boards[static_cast<size_t>(i)].board_flags = static_cast<uint16_t>(BOARD_ACTIVE | (i == 0 ? BOARD_MAIL : 0));
    }
    const std::vector<uint8_t> bytes = config_encode(c);
    dir.write("CONFIG.DAT", std::string(bytes.begin(), bytes.end()));
    std::string users;
    for (const char* name : {"SYSOP", "JANE DOE", "JOHN SMITH"}) {
      UserRecord u;
      u.set_name(name);
      users.append(reinterpret_cast<const char*>(u.image.data()), USER_RECORD_SIZE);
    }
    dir.write("USERLOG.DAT", users);
    dir.write("MSGHDR.MSG", "");
    dir.write("MSGTXT.MSG", "");
    dir.write("BOARDS.CFG", boards_cfg);
    dir.write("FTN.CFG", ftn_cfg);
    reload();
  }

  void reload() {
    system = *read_ftn_system(dir.path());
    boards = *parse_board_settings(dir.read("BOARDS.CFG"));
  }

  std::string echo_dir(const std::string& tag = "LINUX.BBS") const { return ftn_echo_dir(system.dir, tag); }
  std::string netmail_dir() const { return ftn_netmail_dir(system.dir); }

  // A stored message as the tosser leaves it in `where` (n from 2: 1.msg is
  // the tosser's own).
  void drop(const std::string& where, int n, const std::string& bytes) const {
    std::filesystem::create_directories(where);
    std::ofstream f(where + "/" + std::to_string(n) + ".msg", std::ios::binary);
    f << bytes;
  }

  static std::string stored(const std::string& from, const std::string& to, const std::string& subject,
                            const std::string& text, const std::string& date = "02 Jan 27  10:00:00",
                            uint16_t attribute = FTN_SENT) {
    FtnStoredMsg m;
    m.from = from;
    m.to = to;
    m.subject = subject;
    m.date_time = date;
    m.attribute = attribute;
    m.text = text;
    return m.encode();
  }

  std::vector<StoredHeader> base() const {
    std::vector<StoredHeader> out;
    const std::string hdrs = dir.read("MSGHDR.MSG"), txt = dir.read("MSGTXT.MSG");
    for (size_t at = 0; at + MSG_HEADER_SIZE <= hdrs.size(); at += MSG_HEADER_SIZE) {
      StoredHeader s;
      s.header = MsgHeader::decode(reinterpret_cast<const uint8_t*>(hdrs.data() + at), MSG_HEADER_SIZE);
      std::string t = txt.substr(static_cast<size_t>(s.header.text_offset));
      t = t.substr(0, t.find('\0'));
      for (size_t p; (p = t.find("\r\n")) != std::string::npos;) t.replace(p, 2, "\n");
      s.text = t;
      out.push_back(s);
    }
    return out;
  }

  std::map<uint16_t, FtnSide> side() const { return ftn_side_read(dir.path()); }

  static std::vector<std::string> files_in(const std::string& where) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(where, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace marlin

// A system for tests of the message commands: three boards (a standard one
// that shows every header line, a mail board, one that asks about privacy),
// an empty message base, a caller on a fake line who types one key each time
// the system waits for one, and readers of the files as they are on disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/config.h"
#include "platform/dos_text.h"
#include "io/end_call.h"
#include "log/syslog.h"
#include "messages/msg_commands.h"
#include "messages/msg_file.h"
#include "testing/caller_script.h"
#include "testing/test_rig.h"

namespace marlin {

// The command a menu's message code runs, as the session's entries wire
// them; the tests name commands by their codes. Null for any other code.
inline MsgCommand msg_command_of(int code) {
  static const struct {
    int code;
    MsgCommand command;
  } COMMANDS[] = {{70, mail_check},       {71, scan_command},   {72, read_command},
                  {73, enter_message},    {74, delete_by_number}, {75, edit_message},
                  {76, merge_file_message}, {78, combined_settings}, {79, combined_list}};
  for (const auto& c : COMMANDS)
    if (c.code == code) return c.command;
  return nullptr;
}

struct MsgSystem : TestRig {
  MsgSystem() : fake(attach_line()) {
    Config& c = bbs.config;
    c.system.log_flags = LOG_TO_FILE;
    add_board(1, "GENERAL", BOARD_ACTIVE);
    add_board(2, "EMAIL", BOARD_ACTIVE | BOARD_MAIL);
    add_board(3, "CHOICE", BOARD_ACTIVE | BOARD_ASK_PRIVATE);
    c.board_count = 3;
    bbs.session.sysop_name = "THE SYSOP";
    set_local_colours(bbs.io, bbs.io.screen.fg, bbs.io.screen.bg);
    dir.write("MSGHDR.MSG", "");
    dir.write("MSGTXT.MSG", "");
    as_user("JOHN DOE", 10);
    input_option(bbs.io, OPTION_SET, IN_TIMEOUT, 0xFF);
    input_option(bbs.io, OPTION_SET, IN_TIMEOUT_MINUTES, 1);
    clock.on_wait = [this] {
      if (!fake.input.empty()) return;
      if (next < keys.size()) {
        if (pace.ready(clock, keys[next])) fake.input += keys[next++];
      }
      else if (drop_when_typed) fake.carrier_on = false;
    };
    msgbase_init(bbs);
  }

  // Appends a message to the files as the base editor would (text with CR LF
  // line ends and a NUL), then builds the board index again.
  void put(uint16_t number, uint8_t board, const std::string& from, const std::string& to,
           const std::string& text, uint8_t flags = 0, uint16_t reply_to = 0, const std::string& password = "") {
    std::string txt = dir.read("MSGTXT.MSG");
    MsgHeader h;
    h.msg_number = number;
    h.board = board;
    h.msg_from = from;
    h.msg_to = to;
    h.subject = "SUBJECT " + std::to_string(number);
    h.msg_flags = flags;
    h.reply_to = reply_to;
    h.msg_password = password;
    h.text_offset = static_cast<int32_t>(txt.size());
    for (char c : text) txt += c == '\n' ? std::string("\r\n") : std::string(1, c);
    txt.push_back('\0');
    dir.write("MSGTXT.MSG", txt);
    put_header(h);
  }
  void put_header(const MsgHeader& h) {
    ByteImage img = h.encode();
    dir.write("MSGHDR.MSG", dir.read("MSGHDR.MSG") + std::string(reinterpret_cast<const char*>(img.data()), img.size()));
    msgbase_free(bbs);
    msgbase_init(bbs);
  }

  void add_board(int n, const std::string& name, uint16_t flags, uint16_t read_level = 0,
                 uint16_t write_level = 0) {
    BoardDef& b = bbs.config.boards[static_cast<size_t>(n - 1)];
    b.name = name;
    b.board_flags = flags;
    b.header_flags = 0x0007;
    b.read_level = read_level;
    b.write_level = write_level;
  }

  void as_user(const std::string& name, int level) {
    bbs.user = UserRecord{};
    bbs.user.set_name(name);
    bbs.user.set_privilege_level(static_cast<int16_t>(level));
    bbs.session.user_is_sysop = level == 255;
  }

  // The commands' view of this system; `arg1` is the command's argument.
  MsgRun view() {
    MsgRun r{bbs.io, bbs.config, bbs.session, bbs.user, bbs.msgbase, arg1, log_off, free_space};
    return r;
  }

  // Runs a code with these keys; false when the call ended inside it.
  bool run(int code, const std::string& typed) {
    keys = typed;
    next = 0;
    fake.output.clear();
    fake.carrier_on = true;
    try {
      MsgRun r = view();
      if (MsgCommand command = msg_command_of(code)) msg_command(r, command);
    } catch (const EndCall&) {
      msgbase_close(bbs);
      return false;
    }
    return true;
  }

  std::string sent() {
    io_flush(bbs.io);
    return fake.output;
  }

  std::vector<MsgHeader> headers() {
    std::vector<MsgHeader> out;
    std::string bytes = dir.read("MSGHDR.MSG");
    for (size_t at = 0; at + MSG_HEADER_SIZE <= bytes.size(); at += MSG_HEADER_SIZE)
      out.push_back(MsgHeader::decode(reinterpret_cast<const uint8_t*>(bytes.data() + at), MSG_HEADER_SIZE));
    return out;
  }
  // The stored text at an offset, as on disk up to its NUL.
  std::string text_at(int32_t offset) {
    std::string bytes = dir.read("MSGTXT.MSG");
    if (offset < 0 || static_cast<size_t>(offset) >= bytes.size()) return {};
    return bytes.substr(static_cast<size_t>(offset), bytes.find('\0', static_cast<size_t>(offset)) - offset);
  }
  bool work_file_left() { return std::filesystem::exists(dir.file("ED.MSG")); }
  std::string log() { return unix_line_ends(dir.read("SYSLOG.TXT")); }

  FakeLine& fake;
  std::string arg1;
  std::function<void()> log_off;
  FreeSpace free_space;
  std::string keys;
  size_t next = 0;
  TypingPace pace;  // ENTERs typed as a person reads first
  bool drop_when_typed = true;  // the caller hangs up once the keys are typed
};

}  // namespace marlin

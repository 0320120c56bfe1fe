// One whole call in process, for hostile callers: a new system made by the
// sysop's init, the host run from its start over the test modem (or the
// local keyboard), the caller's bytes typed as the host waits, carrier
// dropped when the script says, and the data files checked afterwards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "init.h"
#include "platform/dos_text.h"
#include "io/end_call.h"
#include "session/marlin_main.h"
#include "session/testing.h"
#include "testing/caller_script.h"
#include "test_modem.h"
#include "data/msg_header.h"
#include "data/user_record.h"

namespace marlin::chaos {

// What one caller does.
struct Script {
  bool local = false;         // the sysop presses L at the waiting screen instead of a call
  std::string keys;           // everything typed, in order
  std::vector<size_t> chunks;  // sizes of the pieces typed, one piece per wait (cycled); empty: 1
  long drop_after = -1;       // carrier falls after this many waits of the call; -1: when typed out
  bool silent_after = false;  // after the keys, stay on the line without typing
  int start_hour = 12, start_minute = 0, start_second = 0;  // the clock when the host starts
  std::string drop_when_sent;  // carrier falls once the host has sent this (after all keys)
  std::function<void(const std::string& dir)> prepare;  // changes the new system before the call
  std::vector<std::string> args;  // the host's command line
};

struct Outcome {
  int exit_code = -1;
  std::string sent;       // what the host sent down the line
  std::string syslog;     // SYSLOG.TXT after the call
  size_t user_records = 0;
  std::string problem;    // empty when every invariant holds
  long waits = 0;
  long waits_after_drop = 0;  // how long the host took to end once the caller was gone
};

// Waits a run may take at most: long enough for a time-out after silence
// (minutes of ticks), short enough that a hang shows as a failure.
constexpr long WAIT_CAP = 150000;

// How long a caller whose keys are typed waits on a line without an input
// time-out before hanging up: minutes of ticks, well inside the cap.
constexpr long NO_TIMEOUT_PATIENCE = 5000;

// Thrown through the host when a run goes past its cap; never the host's own.
struct Hung {};

// A system directory made once per process by init; each run works in a copy.
inline const std::string& template_system() {
  static TempDir dir;
  static bool made = [] {
    InitOptions o;
    o.dir = dir.path();
    o.password = "SECRET";
    InitResult r = sysop_init(o, PackedDate{12, 22, 26});
    if (!r.ok) std::fprintf(stderr, "init failed: %s\n", r.error.c_str());
    return r.ok;
  }();
  (void)made;
  return dir.path();
}

inline std::string read_all(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The data files after a call: whole user records with the sysop first,
// whole callers log entries, one last-caller line.
inline std::string check_files(const std::string& dir) {
  std::string users = read_all(dir + "/USERLOG.DAT");
  if (users.size() % USER_RECORD_SIZE != 0 || users.size() < USER_RECORD_SIZE)
    return "USERLOG.DAT is " + std::to_string(users.size()) + " bytes";
  UserRecord sysop = user_record_from_bytes(reinterpret_cast<const uint8_t*>(users.data()), USER_RECORD_SIZE);
  if (sysop.name() != "SYSOP" || sysop.privilege_level() != 255)
    return "record 1 is no longer the sysop: '" + sysop.name() + "'";
  std::string callers = read_all(dir + "/CALLERS.DAT");
  if (callers.size() % 8 != 0) return "CALLERS.DAT is " + std::to_string(callers.size()) + " bytes";
  std::string last = read_all(dir + "/LASTCALL.DAT");
  if (last.size() < 2 || last.compare(last.size() - 2, 2, "\r\n") != 0 ||
      last.find_first_of("\r\n") != last.size() - 2)
    return "LASTCALL.DAT is not one line: '" + last + "'";
  // Read back, the line is cut at the first control character.
  for (size_t i = 0; i + 2 < last.size(); ++i)
    if (static_cast<unsigned char>(last[i]) < 32 || static_cast<unsigned char>(last[i]) >= 127)
      return "LASTCALL.DAT holds a control character: '" + last + "'";
  // The message base: whole headers, each text inside MSGTXT.MSG, no work file left.
  std::string hdrs = read_all(dir + "/MSGHDR.MSG");
  if (hdrs.size() % MSG_HEADER_SIZE != 0) return "MSGHDR.MSG is " + std::to_string(hdrs.size()) + " bytes";
  size_t text_size = read_all(dir + "/MSGTXT.MSG").size();
  for (size_t at = 0; at < hdrs.size(); at += MSG_HEADER_SIZE) {
    MsgHeader h = MsgHeader::decode(reinterpret_cast<const uint8_t*>(hdrs.data() + at), MSG_HEADER_SIZE);
    if (h.text_offset < 0 || static_cast<size_t>(h.text_offset) >= text_size)
      return "message #" + std::to_string(h.msg_number) + " points outside MSGTXT.MSG";
  }
  if (std::filesystem::exists(dir + "/ED.MSG")) return "ED.MSG was left behind";
  return {};
}

// A few messages to read: to the sysop on board 1, a reply chain on the
// general board, a private one and a mail message.
inline void add_message_fixture(const std::string& dir) {
  struct M {
    uint16_t number;
    uint8_t board;
    const char* from;
    const char* to;
    uint8_t flags;
    uint16_t reply_to;
    const char* password;
  } msgs[] = {
      {1, 1, "JOE BLOW", "SYSOP", 0, 0, ""},
      {2, 2, "JOE BLOW", "ALL", MSG_HAS_REPLIES, 0, "PW"},
      {3, 2, "SYSOP", "JOE BLOW", MSG_HAS_REPLIES, 2, ""},
      {4, 2, "JOE BLOW", "SYSOP", MSG_PRIVATE, 3, ""},
      {5, 3, "JOE BLOW", "SYSOP", MSG_PRIVATE, 0, ""},
  };
  std::string hdrs, txt;
  for (const M& m : msgs) {
    MsgHeader h;
    h.msg_number = m.number;
    h.board = m.board;
    h.msg_from = m.from;
    h.msg_to = m.to;
    h.subject = "ABOUT " + std::to_string(m.number);
    h.msg_flags = m.flags;
    h.reply_to = m.reply_to;
    h.msg_password = m.password;
    h.text_offset = static_cast<int32_t>(txt.size());
    txt += "Message " + std::to_string(m.number) + "\r\nsecond line\r\n";
    txt.push_back('\0');
    ByteImage img = h.encode();
    hdrs.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  for (auto& [name, bytes] : {std::pair{"/MSGHDR.MSG", &hdrs}, std::pair{"/MSGTXT.MSG", &txt}}) {
    std::FILE* f = std::fopen((dir + name).c_str(), "wb");
    if (!f) continue;
    std::fwrite(bytes->data(), 1, bytes->size(), f);
    std::fclose(f);
  }
}

// Users and calls enough that the user search and the callers list run over
// more than a page.
inline void add_listing_fixture(const std::string& dir) {
  std::string log = read_all(dir + "/USERLOG.DAT");
  if (log.size() < USER_RECORD_SIZE) return;
  UserRecord r = user_record_from_bytes(reinterpret_cast<const uint8_t*>(log.data()), USER_RECORD_SIZE);
  r.set_privilege_level(10);
  for (int i = 0; i < 30; ++i) {
    r.set_name("AAA USER" + std::to_string(i));
    log.append(reinterpret_cast<const char*>(r.image.bytes().data()), USER_RECORD_SIZE);
  }
  std::string calls;
  for (int i = 0; i < 40; ++i) calls += std::string("\x02\x00\x96\x59\x00\x60\x00\x00", 8);
  for (auto& [name, bytes] : {std::pair{"/USERLOG.DAT", &log}, std::pair{"/CALLERS.DAT", &calls}}) {
    std::FILE* f = std::fopen((dir + name).c_str(), "wb");
    if (!f) continue;
    std::fwrite(bytes->data(), 1, bytes->size(), f);
    std::fclose(f);
  }
}

// Runs one call of `script` through the whole host.
inline Outcome run_call(const Script& script) {
  Outcome out;
  TestSystem ts;
  TestModem modem(ts.clock);  // outlives the line the host holds
  ts.clock.set(2026, 12, 22, script.start_hour, script.start_minute, script.start_second);
  std::error_code ec;
  std::filesystem::copy(template_system(), ts.dir.path(), std::filesystem::copy_options::recursive, ec);
  if (ec) {
    out.problem = "cannot copy the system: " + ec.message();
    return out;
  }
  if (script.prepare) script.prepare(ts.dir.path());

  ts.bbs.open_line = [&](int) { return modem.open_line(); };

  size_t typed = 0;       // keys handed over so far
  size_t chunk_index = 0;
  long call_waits = 0;    // waits since the call began
  bool started = false;   // the call (or the local logon) has begun
  bool pressed_l = false;
  size_t sent_at_keys_end = 0;  // output before the last piece was typed
  long quiet_waits = 0;   // waits since the host last sent anything before the call
  long idle_waits = 0;    // waits since the host last sent anything during the call
  size_t host_sent = 0;
  bool online = false;    // the call has connected
  bool ended = false;     // the call is over; no more rings
  auto next_chunk = [&] {
    size_t n = script.chunks.empty() ? 1 : script.chunks[chunk_index++ % script.chunks.size()];
    if (n == 0) n = 1;
    std::string piece = script.keys.substr(typed, n);
    typed += piece.size();
    return piece;
  };

  auto drop = [&] {
    modem.hang_up();
    ended = true;
  };
  // ENTERs typed as a person reads the question first.
  TypingPace pace;
  ts.clock.on_wait = [&] {
    ++out.waits;
    if (out.waits > WAIT_CAP) throw Hung{};
    modem.pump();
    if (modem.from_host.size() != host_sent) {
      host_sent = modem.from_host.size();
      quiet_waits = 0;
      idle_waits = 0;
    }
    if (online && !modem.modem.carrier()) ended = true;
    if (modem.modem.online()) online = true;
    if (ended) ++out.waits_after_drop;
    if (script.local) {
      // The waiting screen is up once the modem has been set up.
      if (!pressed_l) {
        if (modem.commands > 0 && ++quiet_waits > 40) {
          ts.console.push_text("L");
          pressed_l = true;
          started = true;
        }
        return;
      }
      ++call_waits;
      if (typed < script.keys.size() && !ts.console.key_waiting(nullptr) && pace.ready(ts.clock, script.keys[typed])) {
        for (char c : next_chunk()) ts.console.push_key(Key{static_cast<uint8_t>(c), 0});
      }
      return;
    }
    if (!modem.host_attached()) return;
    if (!started) {
      // The host is in its wait once the modem has been quiet a while; the
      // caller rings and the modem answers by itself (S0=1).
      if (modem.commands > 0 && modem.dtr && !ended && ++quiet_waits > 40) {
        modem.call();
        started = true;
      }
      return;
    }
    if (!online || ended) return;
    ++call_waits;
    if ((script.drop_after >= 0 && call_waits >= script.drop_after) ||
        (!script.drop_when_sent.empty() && typed == script.keys.size() &&
         modem.caller_saw.find(script.drop_when_sent, sent_at_keys_end) != std::string::npos)) {
      drop();
      return;
    }
    // The connect reply is read first; the caller types after it.
    if (call_waits < 40) return;
    if (typed < script.keys.size()) {
      if (modem.host_backlog() == 0 && pace.ready(ts.clock, script.keys[typed])) modem.type(next_chunk());
      sent_at_keys_end = modem.caller_saw.size();
    } else if (!script.silent_after && script.drop_after < 0 && script.drop_when_sent.empty()) {
      drop();
    } else if (!ts.bbs.io.in.timeout && ++idle_waits > NO_TIMEOUT_PATIENCE) {
      // The input time-out is off (the return from an external program
      // leaves it so): only the caller can end this wait, and does.
      drop();
    }
  };

  try {
    out.exit_code = marlin_main(ts.bbs, script.args);
  } catch (const Hung&) {
    out.problem = "no end after " + std::to_string(WAIT_CAP) + " waits";
  } catch (const EndCall& e) {
    out.problem = "EndCall escaped: " + std::to_string(e.reason);
  } catch (const ProgramExit& e) {
    out.problem = "ProgramExit escaped: " + std::to_string(e.code);
  } catch (const std::exception& e) {
    out.problem = std::string("exception escaped: ") + e.what();
  } catch (...) {
    out.problem = "unknown exception escaped";
  }
  ts.clock.on_wait = nullptr;
  out.sent = modem.from_host;
  out.syslog = unix_line_ends(read_all(ts.dir.path() + "/SYSLOG.TXT"));
  out.user_records = read_all(ts.dir.path() + "/USERLOG.DAT").size() / USER_RECORD_SIZE;
  if (out.problem.empty()) out.problem = check_files(ts.dir.path());
  return out;
}

}  // namespace marlin::chaos

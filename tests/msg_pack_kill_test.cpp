// A message base pack killed (SIGKILL) at every write it makes: before each
// write, rename, removal and sync of the pack's process in turn, then the
// start-up's settling of the base. What is left is the old base or the new
// one, whole, with the users' pointers of that base, and nothing beside it.
// After each kill the real host is started on a copy of what is left too:
// it settles the base at its start, and a caller reads every message and
// posts one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/msg_header.h"
#include "data/user_record.h"
#include "e2e_messages.h"
#include "e2e_support.h"
#include "messages/msg_pack.h"
#include "platform/atomic_litter.h"
#include "platform/temp_dir.h"
#include "traced_kill.h"

namespace marlin::e2e {
namespace {

const char* const FILES[] = {"MSGHDR.MSG", "MSGTXT.MSG", "USERLOG.DAT", "MSGNUM.MAP"};

// A system made by marlin-sysop init once, copied for each run.
const System& template_system() {
  static System* made = [] {
    auto* s = new System;
    s->init("SYSOP", "SECRET");
    return s;
  }();
  return *made;
}

// A base of 40 messages on two boards, every third deleted, replies to
// earlier ones, and users with pointers all over it, after the sysop's
// record in a copy of the initialised system.
void make_base(const TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(template_system().path()))
    std::filesystem::copy(e.path(), dir.file(e.path().filename()), std::filesystem::copy_options::recursive);
  std::string hdrs, txt;
  for (uint16_t n = 1; n <= 40; ++n) {
    MsgHeader h;
    h.msg_number = n;
    h.board = static_cast<uint8_t>(1 + n % 2);
    h.msg_date = {6, 1, 24};
    h.subject = "S" + std::to_string(n);
    h.reply_to = n > 2 ? static_cast<uint16_t>(n - 2) : 0;
    h.msg_flags = n % 3 == 0 ? MSG_DELETED : 0;
    h.text_offset = static_cast<int32_t>(txt.size());
    txt += "Body of S" + std::to_string(n) + "\r\n" + std::string(n * 50, 'x') + "\r\n";
    txt.push_back('\0');
    ByteImage img = h.encode();
    hdrs.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  std::string users = dir.read("USERLOG.DAT");
  for (uint16_t u = 0; u < 30; ++u) {
    UserRecord r;
    r.set_name("USER " + std::to_string(u));
    r.set_high_msg_read(static_cast<uint16_t>(u * 3 % 45));
    users.append(reinterpret_cast<const char*>(r.image.data()), USER_RECORD_SIZE);
  }
  dir.write("MSGHDR.MSG", hdrs);
  dir.write("MSGTXT.MSG", txt);
  dir.write("USERLOG.DAT", users);
}

PackOptions options() {
  PackOptions o;
  o.renumber = true;
  o.today = {6, 15, 24};
  o.wait_ms = 2000;
  return o;
}

std::vector<std::string> state_of(const TempDir& dir) {
  std::vector<std::string> s;
  for (const char* f : FILES) s.push_back(file_exists(dir.file(f)) ? dir.read(f) : "(none)");
  return s;
}

std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The pack killed at its k-th write.
Killed pack_killed_at(const std::string& dir, int k) {
  return killed_at_write([&] { return msg_pack(dir, options()).ok; }, k);
}

// A copy of a system directory's files.
void copy_files(const System& from, const System& to) {
  for (const auto& e : std::filesystem::directory_iterator(from.path()))
    std::filesystem::copy(e.path(), to.file(e.path().filename()), std::filesystem::copy_options::overwrite_existing);
}

// The subjects of the headers of a MSGHDR.MSG, in order (those not deleted
// only, with `live`).
std::vector<std::string> subjects_of(const std::string& hdrs, bool live = false) {
  std::vector<std::string> subjects;
  for (size_t at = 0; at + MSG_HEADER_SIZE <= hdrs.size(); at += MSG_HEADER_SIZE) {
    MsgHeader h = MsgHeader::decode(reinterpret_cast<const uint8_t*>(hdrs.data() + at), MSG_HEADER_SIZE);
    if (!live || !(h.msg_flags & MSG_DELETED)) subjects.push_back(h.subject);
  }
  return subjects;
}

// The host started on what a kill left: it settles the base at its start
// (the old one or the new one, with nothing beside it), then the sysop reads
// every message and posts one, which takes the next number. Empty when all
// went well.
std::string host_check(System& system, const std::vector<std::string>& before,
                       const std::vector<std::string>& after, const std::string& post) {
  Modem modem(system);
  if (modem.telnet_port <= 0) return "no modem: " + read_file(modem.log);
  Host host(system, modem);
  if (!eventually([&] { return system.syslog().find("SYSTEM READY FOR ACCESS ON") != std::string::npos; }))
    return "the host is not ready:\n" + system.read("host.log") + system.syslog();
  const std::vector<std::string> now = state_of(system.dir);
  if (now != before && now != after) return "the host found neither the old base nor the new one";
  for (const std::string& name : names_in(system.dir))
    if (name.find(".NEW") != std::string::npos || name == MSG_PACK_JOURNAL || name.find(".tmp") != std::string::npos)
      return "left beside the base: " + name;
  const std::vector<std::string> kept = subjects_of(now[0]);
  const std::vector<std::string> shown = subjects_of(now[0], true);
  const MsgHeader last =
      MsgHeader::decode(reinterpret_cast<const uint8_t*>(now[0].data() + now[0].size() - MSG_HEADER_SIZE), MSG_HEADER_SIZE);

  Caller caller(modem.telnet_port);
  Steps steps = marlin::log_on_steps("SYSOP", "", "SECRET");
  for (const auto& step : main_menu_steps("M")) steps.push_back(step);
  for (const auto& step : read_all_steps()) steps.push_back(step);
  std::string fault = dialogue(caller, steps);
  if (!fault.empty()) return "reading: " + fault;
  // Every kept message is shown, in order, with its text.
  for (const std::string& subject : shown)
    if (!caller.expect("Body of " + subject + "\r\n")) return "reading: " + subject + " is not shown:\n" + caller.rest();
  steps = post_and_save_steps(post);
  steps.insert(steps.begin() + 2, {"Message To? ", "ALL\r"});  // the sysop is asked whom to
  for (auto& step : steps)
    if (step.first == "saved.") step.first = "#" + std::to_string(last.msg_number + 1) + " saved.";
  steps.push_back({"Message command: ", "GY"});
  steps.push_back({"** CALL TERMINATED **", ""});
  fault = dialogue(caller, steps);
  if (!fault.empty()) return "posting: " + fault;
  if (host.process.wait_exit() == Process::RUNNING) return "the host does not end after the call";
  std::set<std::string> seen;
  fault = check_messages(system, seen);
  if (!fault.empty()) return fault;
  std::vector<std::string> expected = kept;
  expected.push_back(post);
  if (subjects_of(system.read("MSGHDR.MSG")) != expected) return "the base after the call is not the one read plus the post";
  return {};
}

TEST(MsgPackKill, KilledAtEveryWriteItLeavesTheOldBaseOrTheNewOneWhole) {
  System reference;
  make_base(reference.dir);
  const std::vector<std::string> before = state_of(reference.dir);
  const std::vector<std::string> names_before = names_in(reference.dir);
  ASSERT_TRUE(msg_pack(reference.path(), options()).ok);
  const std::vector<std::string> after = state_of(reference.dir);
  const std::vector<std::string> names_after = names_in(reference.dir);
  ASSERT_NE(before, after);

  // The kills first, one at a time and with no other thread running (a
  // traced child forked beside threads may find a lock of its allocator
  // held), each on a base of its own; a copy of what each left is kept for
  // the host. The last point is the pack that ended before its write.
  struct Point {
    int k = 0;
    Killed killed;
    std::unique_ptr<System> system, twin;
  };
  std::vector<Point> points;
  for (int k = 1;; ++k) {
    Point point{k, {}, std::make_unique<System>(), std::make_unique<System>()};
    make_base(point.system->dir);
    point.killed = pack_killed_at(point.system->path(), k);
    if (!point.killed.killed && k == 1) GTEST_SKIP() << "the pack cannot be traced here";
    copy_files(*point.system, *point.twin);
    const bool last = !point.killed.killed;
    points.push_back(std::move(point));
    if (last) break;
  }
  // Then what is left, a few points at a time (each with its own host and
  // modem): the real host on the copy settles the base and a caller goes on
  // with it; on the original what a host does at its start, what is there,
  // and a second pack over it.
  std::atomic<size_t> next{0};
  std::atomic<int> olds{0}, news{0};
  auto check_point = [&](const Point& point) {
    SCOPED_TRACE("killed at write " + std::to_string(point.k) + " (" + point.killed.what + ")");
    EXPECT_EQ(host_check(*point.twin, before, after, "P" + std::to_string(point.k)), "");
    System& system = *point.system;
    EXPECT_NE(msg_pack_recover(system.path(), 1000), PackRecovery::failed);
    sweep_atomic_litter(system.path());
    const std::vector<std::string> now = state_of(system.dir);
    const bool old = now == before;
    if (old) {
      EXPECT_EQ(names_in(system.dir), names_before);
    } else {
      EXPECT_EQ(now, after) << "neither the old base nor the new one";
      EXPECT_EQ(names_in(system.dir), names_after);
    }
    EXPECT_TRUE(msg_pack(system.path(), options()).ok);
    if (point.killed.killed) ++(old ? olds : news);
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w)
    workers.emplace_back([&] {
      for (size_t i = next++; i < points.size(); i = next++) check_point(points[i]);
    });
  for (std::thread& t : workers) t.join();
  EXPECT_GT(olds, 3);
  EXPECT_GT(news, 3) << "kills after the commit";
  RecordProperty("kill_points", static_cast<int>(points.size()));
}

}  // namespace
}  // namespace marlin::e2e

// The import and the export of network mail killed (SIGKILL) as they enter
// each write, rename, removal and sync they make in turn, then run again to
// the end (the import, every few kills, killed once more on the way): every
// stored message is in the base exactly once, with its side record and its
// reply link, and no stored file is left; every local post leaves exactly
// once, under one MSGID.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "data/ftn_text.h"
#include "messages/ftn_export.h"
#include "messages/ftn_import.h"
#include "messages/ftn_test_support.h"
#include "traced_kill.h"

namespace marlin {
namespace {

constexpr int ECHOES = 70;  // more than one batch
constexpr int NETMAILS = 3;

void deliver(const FtnSystemDir& s) {
  for (int i = 1; i <= ECHOES; ++i) {
    std::string text = "\x01MSGID: 1:2/3 " + std::to_string(1000 + i) + "\r";
    if (i > 1 && i % 3 == 0) text += "\x01REPLY: 1:2/3 " + std::to_string(1000 + i - 1) + "\r";
    text += "Body " + std::to_string(i) + "\r";
    s.drop(s.echo_dir(), i + 1, FtnSystemDir::stored("Sender", "All", "Echo " + std::to_string(i), text));
  }
  // One delivered twice, without a MSGID.
  s.drop(s.echo_dir(), ECHOES + 5, FtnSystemDir::stored("Sender", "All", "Twice", "same\r"));
  s.drop(s.echo_dir(), ECHOES + 6, FtnSystemDir::stored("Sender", "All", "Twice", "same\r"));
  for (int i = 1; i <= NETMAILS; ++i)
    s.drop(s.netmail_dir(), i + 1, FtnSystemDir::stored("Far", "Jane Doe", "Mail " + std::to_string(i), "hi " + std::to_string(i) + "\r"));
}

bool import_killed_at(FtnSystemDir& s, int k) {
  return killed_at_write([&] { return ftn_import(s.dir.path(), s.system, s.boards, s.clock).ok; }, k).killed;
}

// Empty when the base holds every message once, as it should; else what is wrong.
std::string check(const FtnSystemDir& s) {
  std::map<std::string, int> seen;
  std::map<std::string, uint16_t> number_of;
  std::vector<StoredHeader> base = s.base();
  for (const StoredHeader& m : base) {
    ++seen[m.header.subject];
    number_of[m.header.subject] = m.header.msg_number;
  }
  for (const auto& [subject, n] : seen)
    if (n != 1) return subject + " is in the base " + std::to_string(n) + " times";
  if (seen.size() != ECHOES + NETMAILS + 1) return std::to_string(seen.size()) + " messages in the base";
  std::map<uint16_t, FtnSide> side = s.side();
  for (const StoredHeader& m : base) {
    auto at = side.find(m.header.msg_number);
    if (at == side.end() || !at->second.has(SIDE_FROM_NETWORK))
      return "no side record for " + m.header.subject;
    const std::string& subject = m.header.subject;
    if (subject.rfind("Echo ", 0) == 0) {
      const int i = std::stoi(subject.substr(5));
      const uint16_t parent = i > 1 && i % 3 == 0 ? number_of["Echo " + std::to_string(i - 1)] : 0;
      if (m.header.reply_to != parent) return subject + " is not linked to its parent";
      if (m.text != "Body " + std::to_string(i) + "\n") return subject + " has the text '" + m.text + "'";
    }
  }
  if (!FtnSystemDir::files_in(s.echo_dir()).empty() || !FtnSystemDir::files_in(s.netmail_dir()).empty())
    return "stored files are left";
  return {};
}

TEST(FtnImportKill, KilledAtEveryWriteNothingIsLostOrDoubled) {
  int k = 1;
  for (;; ++k) {
    FtnSystemDir s;
    deliver(s);
    if (!import_killed_at(s, k)) {
      EXPECT_EQ(check(s), "") << "not killed";
      break;
    }
    // Every fifth time the run after the kill is killed too.
    if (k % 5 == 0) import_killed_at(s, k / 2 + 1);
    FtnImportResult r = ftn_import(s.dir.path(), s.system, s.boards, s.clock);
    ASSERT_TRUE(r.ok) << "after a kill at write " << k << ": " << r.error;
    const std::string fault = check(s);
    ASSERT_EQ(fault, "") << "after a kill at write " << k;
  }
  EXPECT_GT(k, ECHOES * 2) << "the import was killed at each of its writes";
}

constexpr int POSTS = 6;

// Local posts on the echo board and one netmail, after a first export that
// set the marks.
void post_locally(FtnSystemDir& s) {
  EXPECT_TRUE(ftn_export(s.dir.path(), s.system, s.boards, s.clock).ok);
  FtnBase base;
  ASSERT_EQ(base.open(s.dir.path(), 100, nullptr), FtnHold::held);
  std::vector<FtnNewMessage> batch(POSTS);
  for (int i = 0; i < POSTS; ++i) {
    batch[i].header.board = i == POSTS - 1 ? 1 : 2;
    batch[i].header.msg_from = "JOHN SMITH";
    batch[i].header.msg_to = "ALL";
    batch[i].header.subject = "Post " + std::to_string(i);
    batch[i].header.msg_date = {1, 2, 27};
    batch[i].text = "text " + std::to_string(i) + "\n";
  }
  ASSERT_TRUE(base.append(batch, nullptr, 0, 100, nullptr));
  FtnSide netmail;
  netmail.number = batch.back().header.msg_number;
  netmail.flags = SIDE_NETMAIL;
  netmail.dest = {1, 2, 3, 0};
  ASSERT_TRUE(ftn_side_append(s.dir.path(), {netmail}));
}

std::string check_sent(const FtnSystemDir& s) {
  std::map<std::string, std::string> msgid_of;
  for (const std::string& dir : {s.echo_dir(), s.netmail_dir()})
    for (const std::string& name : FtnSystemDir::files_in(dir)) {
      if (name.find(".tmp") != std::string::npos) return "left behind: " + name;
      std::ifstream f(dir + "/" + name, std::ios::binary);
      std::optional<FtnStoredMsg> m = FtnStoredMsg::decode(std::string(std::istreambuf_iterator<char>(f), {}));
      if (!m) return name + " is damaged";
      if (msgid_of.count(m->subject)) return m->subject + " was written twice";
      msgid_of[m->subject] = split_ftn_text(m->text).msgid;
    }
  if (msgid_of.size() != POSTS) return std::to_string(msgid_of.size()) + " posts written";
  std::set<std::string> ids;
  for (const auto& [subject, id] : msgid_of) ids.insert(id);
  if (ids.size() != POSTS) return "two posts share a MSGID";
  return {};
}

TEST(FtnExportKill, KilledAtEveryWriteEachPostLeavesOnce) {
  int k = 1;
  for (;; ++k) {
    FtnSystemDir s;
    post_locally(s);
    if (!killed_at_write([&] { return ftn_export(s.dir.path(), s.system, s.boards, s.clock).ok; }, k).killed) {
      EXPECT_EQ(check_sent(s), "") << "not killed";
      break;
    }
    FtnExportResult r = ftn_export(s.dir.path(), s.system, s.boards, s.clock);
    ASSERT_TRUE(r.ok) << "after a kill at write " << k << ": " << r.error;
    ASSERT_EQ(check_sent(s), "") << "after a kill at write " << k;
    r = ftn_export(s.dir.path(), s.system, s.boards, s.clock);
    ASSERT_EQ(r.exported, 0) << "after a kill at write " << k;
  }
  EXPECT_GT(k, POSTS * 4) << "the export was killed at each of its writes";
}

}  // namespace
}  // namespace marlin

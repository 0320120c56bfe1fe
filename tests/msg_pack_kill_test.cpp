// A message base pack killed (SIGKILL) at every write it makes: before each
// write, rename, removal and sync of the pack's process in turn, then the
// start-up's settling of the base. What is left is the old base or the new
// one, whole, with the users' pointers of that base, and nothing beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/msg_header.h"
#include "data/user_record.h"
#include "messages/msg_pack.h"
#include "platform/atomic_litter.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

const char* const FILES[] = {"MSGHDR.MSG", "MSGTXT.MSG", "USERLOG.DAT", "MSGNUM.MAP"};

// A base of 40 messages on two boards, every third deleted, replies to
// earlier ones, and users with pointers all over it.
void make_base(const TempDir& dir) {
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
  std::string users;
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

bool is_write(uint64_t nr) {
  for (long w : {SYS_write, SYS_pwrite64, SYS_writev, SYS_rename, SYS_renameat, SYS_renameat2, SYS_unlink,
                 SYS_unlinkat, SYS_fsync, SYS_fdatasync, SYS_ftruncate, SYS_openat})
    if (nr == static_cast<uint64_t>(w)) return true;
  return false;
}

// Runs the pack in a child traced by the test and kills it as it enters its
// `k`-th write (from 1); false when the pack ended before that.
bool pack_killed_at(const std::string& dir, int k) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::ptrace(PTRACE_TRACEME, 0, 0, 0);
    ::raise(SIGSTOP);
    PackResult r = msg_pack(dir, options());
    ::_exit(r.ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int writes = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, pid, 0, 0);
    if (::waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) return false;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !is_write(info.entry.nr)) continue;
    if (++writes < k) continue;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) == pid && !WIFSIGNALED(status) && !WIFEXITED(status)) {
    }
    return true;
  }
}

TEST(MsgPackKill, KilledAtEveryWriteItLeavesTheOldBaseOrTheNewOneWhole) {
  TempDir reference;
  make_base(reference);
  const std::vector<std::string> before = state_of(reference);
  const std::vector<std::string> names_before = names_in(reference);
  ASSERT_TRUE(msg_pack(reference.path(), options()).ok);
  const std::vector<std::string> after = state_of(reference);
  const std::vector<std::string> names_after = names_in(reference);
  ASSERT_NE(before, after);

  int olds = 0, news = 0, k = 1;
  for (;; ++k) {
    TempDir dir;
    make_base(dir);
    bool killed = pack_killed_at(dir.path(), k);
    if (!killed && k == 1) GTEST_SKIP() << "the pack cannot be traced here";
    // What a host does at its start, then what is there.
    EXPECT_NE(msg_pack_recover(dir.path(), 1000), PackRecovery::failed) << "killed at write " << k;
    sweep_atomic_litter(dir.path());
    const std::vector<std::string> now = state_of(dir);
    if (now == before) {
      ++olds;
      EXPECT_EQ(names_in(dir), names_before) << "killed at write " << k;
    } else {
      ++news;
      EXPECT_EQ(now, after) << "killed at write " << k << ": neither the old base nor the new one";
      EXPECT_EQ(names_in(dir), names_after) << "killed at write " << k;
    }
    // A second pack over what is left goes through.
    EXPECT_TRUE(msg_pack(dir.path(), options()).ok) << "killed at write " << k;
    if (!killed) break;
  }
  EXPECT_GT(olds, 3);
  EXPECT_GT(news, 3) << "kills after the commit";
  RecordProperty("kill_points", k);
}

}  // namespace
}  // namespace marlin

// A program's work killed (SIGKILL) as it enters its k-th write, for the
// tests that show a kill at any moment loses and doubles nothing: the work
// runs in a child the test traces, and every write, rename, removal, sync,
// truncation and open counts.
#pragma once

#include <limits.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

namespace marlin {

inline bool is_write(uint64_t nr) {
  for (long w : {SYS_write, SYS_pwrite64, SYS_writev, SYS_rename, SYS_renameat, SYS_renameat2, SYS_unlink,
                 SYS_unlinkat, SYS_fsync, SYS_fdatasync, SYS_ftruncate, SYS_openat})
    if (nr == static_cast<uint64_t>(w)) return true;
  return false;
}

// The name (last part) of the path at `addr` in process `pid`.
inline std::string path_in(pid_t pid, uint64_t addr) {
  char buf[PATH_MAX] = {};
  iovec local{buf, sizeof buf - 1}, remote{reinterpret_cast<void*>(addr), sizeof buf - 1};
  if (::process_vm_readv(pid, &local, 1, &remote, 1, 0) <= 0) return {};
  std::string path(buf);
  return path.substr(path.find_last_of('/') + 1);
}

// The name of the file descriptor `fd` of `pid` stands for.
inline std::string fd_name(pid_t pid, uint64_t fd) {
  char target[PATH_MAX];
  ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)).c_str(), target,
                         sizeof target - 1);
  if (n <= 0) return {};
  std::string path(target, static_cast<size_t>(n));
  return path.substr(path.find_last_of('/') + 1);
}

// What the pack was about to do: "write NAME", "rename NAME", "unlink NAME"
// or the call's number.
inline std::string describe(pid_t pid, const __ptrace_syscall_info& info) {
  const uint64_t nr = info.entry.nr;
  const auto& a = info.entry.args;
  if (nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev) return "write " + fd_name(pid, a[0]);
  if (nr == SYS_rename) return "rename " + path_in(pid, a[0]);
  if (nr == SYS_renameat || nr == SYS_renameat2) return "rename " + path_in(pid, a[1]);
  if (nr == SYS_unlink) return "unlink " + path_in(pid, a[0]);
  if (nr == SYS_unlinkat) return "unlink " + path_in(pid, a[1]);
  return "call " + std::to_string(nr);
}

struct Killed {
  bool killed = false;  // false: the pack ended before that write
  std::string what;     // what it was about to do
};

// Runs `work` in a child traced by the test and kills it as it enters its
// `k`-th write (from 1); not killed when it ended before that.
inline Killed killed_at_write(const std::function<bool()>& work, int k) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::ptrace(PTRACE_TRACEME, 0, 0, 0);
    ::raise(SIGSTOP);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int writes = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, pid, 0, 0);
    if (::waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) return {};
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !is_write(info.entry.nr)) continue;
    if (++writes < k) continue;
    Killed done{true, describe(pid, info)};
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) == pid && !WIFSIGNALED(status) && !WIFEXITED(status)) {
    }
    return done;
  }
}

}  // namespace marlin

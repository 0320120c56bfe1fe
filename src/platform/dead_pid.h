// For tests of what is left behind by processes that are gone: a pid that
// was a process a moment ago and is none now.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace marlin {

inline pid_t dead_pid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status;
  ::waitpid(pid, &status, 0);
  return pid;
}

}  // namespace marlin

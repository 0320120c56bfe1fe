// The temporary files a killed writer leaves: write_file_atomic's
// PATH.tmp<pid>-<n> beside the file it was replacing, never renamed because
// the process died first. A node removes them at its start, in the
// directories where the shared files it replaces live.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace marlin {

// Removes from `dir` (not below it) every regular file whose name is a
// temporary name of the atomic writer and whose process is gone: no process
// has its pid, or the one that has it started after the file was last
// written (the pid was given again). A live owner's file is kept, and so is
// any file whose owner cannot be told. The number removed.
int sweep_atomic_litter(const std::string& dir);

// When process `pid` started, in seconds since the epoch: 0 when there is no
// such process, -1 when it lives but its start cannot be read.
std::time_t process_start_time(long pid);

// The start of a process in clock ticks after boot, from the text of its
// /proc/<pid>/stat; -1 when the text has none.
long long proc_stat_start_ticks(std::string_view stat);

}  // namespace marlin

/*
 * Puts files of each kind the sweep must tell apart into a scratch directory, runs it once and
 * checks what is left. A second test covers the process start times and the stat parsing behind
 * them.
 */
#include "platform/atomic_litter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/dead_pid.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

// Moves a file's access and modification times `seconds` into the past, as if it had last been
// written then.
void age(const std::string& path, std::time_t seconds) {
  struct timeval times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
  ::utimes(path.c_str(), times);
}

TEST(AtomicLitter, RemovesOnlyTheTemporariesOfProcessesThatAreGone) {
  TempDir dir;
  const std::string dead = atomic_temp_name("VOTES.TXT", dead_pid(), 0);
  const std::string live = atomic_temp_name("LASTCALL.DAT", ::getpid(), 1);
  // This process's pid on a file written before it started: a process that
  // had the pid once, and died.
  const std::string reused = atomic_temp_name("FILES.CAT", ::getpid(), 0);
  const std::string dead_dir = atomic_temp_name("AREA", dead_pid(), 0);
  for (const std::string& name : {dead, live, reused, std::string("VOTES.TXT"), std::string("NOTES.tmp")})
    dir.write(name, "x");
  // The age is this process's running time plus a day: 10 seconds after the start it is 86410,
  // which dates the write 24 hours before the start.
  age(dir.file(reused), 24 * 3600 + std::time(nullptr) - process_start_time(::getpid()));
  // A directory under a dead process's temporary name must stay, since the sweep takes regular
  // files only.
  std::filesystem::create_directory(dir.file(dead_dir));

  EXPECT_EQ(sweep_atomic_litter(dir.path()), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.file(dead)));
  EXPECT_FALSE(std::filesystem::exists(dir.file(reused)));
  for (const std::string& kept : {live, std::string("VOTES.TXT"), std::string("NOTES.tmp"), dead_dir})
    EXPECT_TRUE(std::filesystem::exists(dir.file(kept))) << kept;
  EXPECT_EQ(sweep_atomic_litter(dir.file("NO-SUCH-DIR")), 0);
}

TEST(AtomicLitter, ProcessStartTimes) {
  const std::time_t mine = process_start_time(::getpid());
  EXPECT_GT(mine, 0);
  EXPECT_LE(mine, std::time(nullptr) + 1);
  EXPECT_EQ(process_start_time(dead_pid()), 0);
  // Pid 0 counts as no process.
  EXPECT_EQ(process_start_time(0), 0);
  // The start is the 22nd field, counted after the command's last ')'.
  EXPECT_EQ(proc_stat_start_ticks("12 (a) b) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 4242 99 100"), 4242);
  EXPECT_EQ(proc_stat_start_ticks("12 (x) S 1 2 3"), -1);
  EXPECT_EQ(proc_stat_start_ticks("no parenthesis"), -1);
  EXPECT_EQ(proc_stat_start_ticks(""), -1);
}

}  // namespace
}  // namespace marlin

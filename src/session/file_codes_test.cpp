#include "session/file_codes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/dead_pid.h"
#include "session/testing.h"

namespace marlin {
namespace {


// A start sweeps what a killed writer left wherever the host replaces
// shared files: the system directory, every area of AREA.CTL and the node's
// own door-file directory; nothing else is touched.
TEST(SweepLitter, TheSystemTheAreasAndTheNodesDoorDirectory) {
  TestSystem t;
  t.bbs.session.node_number = 2;
  for (const char* dir : {"UP", "NODE2", "OTHER"}) std::filesystem::create_directories(t.dir.file(dir));
  t.dir.write("AREA.CTL", "UPLOADS UP X\r\n");
  const pid_t gone = dead_pid();
  const std::string swept[] = {atomic_temp_name("LASTCALL.DAT", gone, 0),
                               atomic_temp_name("UP/FILES.CAT", gone, 1),
                               atomic_temp_name("NODE2/DOOR.SYS", gone, 0)};
  const std::string kept[] = {atomic_temp_name("OTHER/FILES.CAT", gone, 0),
                              atomic_temp_name("VOTES.TXT", ::getpid(), 0), "UP/FILES.CAT"};
  for (const std::string& f : swept) t.dir.write(f, "x");
  for (const std::string& f : kept) t.dir.write(f, "x");
  sweep_litter(t.bbs);
  for (const std::string& f : swept) EXPECT_FALSE(std::filesystem::exists(t.dir.file(f))) << f;
  for (const std::string& f : kept) EXPECT_TRUE(std::filesystem::exists(t.dir.file(f))) << f;
}

}  // namespace
}  // namespace marlin

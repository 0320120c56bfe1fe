#include "log/tool_log.h"

#include <cstdio>

#include "data/config.h"
#include "platform/datetime.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/record.h"

namespace marlin {

bool tool_log_line(const std::string& home, Clock& clock, const std::string& text) {
  Config config;
  // Without a readable CONFIG.DAT the line still goes to the file: a tool's
  // report of trouble is worth more than the setting.
  if (config_load(config, dos_resolve(home, "CONFIG.DAT")) && !(config.system.log_flags & LOG_TO_FILE)) return true;
  File f(dos_resolve(home, "SYSLOG.TXT"), "a");
  if (!f) return false;
  const std::string line = dos_line_ends(now_text(clock) + " " + text + "\n");
  return std::fwrite(line.data(), 1, line.size(), f.get()) == line.size();
}

}  // namespace marlin

#include "users/user_search.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/io_scope.h"
#include "io/prompt.h"
#include "io/log_line.h"
#include "users/user_log.h"

namespace marlin {

namespace {

// Records read from the file at a time.
constexpr size_t SEARCH_BLOCK_RECORDS = 128;

bool is_stop(int key) { return key == 'S' || key == 's'; }

// Whether the name field of a record's bytes (up to its terminator, at most
// its width) holds `wanted`.
bool name_contains(const uint8_t* record, const char* wanted) {
  const char* name = reinterpret_cast<const char*>(record + UserRecord::NAME);
  return std::string_view(name, strnlen(name, UserRecord::NAME_WIDTH)).find(wanted) != std::string_view::npos;
}

// The listing of one matching record; the key that stopped it, or 0.
int show_match(Io& io, const UserRecord& r) {
  const PackedDate d = r.last_call_date();
  const PackedTime t = r.last_call_time();
  int key = term_printf(io, "\nUser Name......: %s\n", r.name().c_str());
  if (!key) key = term_printf(io, "From...........: %s\n", r.city_state().c_str());
  if (!key)
    key = term_printf(io, "Last Called....: %02d/%02d/%02d  %02d:%02d:%02d\n", d.month, d.day, d.year,
                      t.hour, t.minute, t.second);
  return key;
}

// Closes the user log when the search ends, also when the end of the call
// cuts it off.
struct LogCloser {
  UserContext u;
  ~LogCloser() { user_log_close(u); }
};

}  // namespace

bool user_search(UserContext u) {
  Io& io = u.io;
  char wanted[32] = {};
  term_puts(io, "\nEnter Name to Find or <ENTER> to Exit: ");
  if (input_field(io, "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu", wanted) <= 0) return false;

  if (!user_log_open(u)) {
    io_report(io, "Can't open user log for search\n");
    return false;
  }
  LogCloser closer{u};
  IoScope listing(io);
  term_puts(io, "\nSearching for all matching records...\n");
  listing.stoppable_listing(u.user.terminal_lines());

  UserLog& log = u.log;
  UserRecord record;  // the search leaves the current user record alone
  // The file is read in large blocks and only the name of each record is
  // looked at; a matching record is taken whole for its listing.
  std::vector<uint8_t> block(SEARCH_BLOCK_RECORDS * USER_RECORD_SIZE);
  int matches = 0;
  bool stopped = false;
  for (uint32_t n = 1; n <= log.count && !stopped;) {
    const size_t want = std::min<size_t>(SEARCH_BLOCK_RECORDS, log.count - n + 1);
    const size_t got = user_read_block(log, static_cast<uint16_t>(n), block);
    for (size_t i = 0; i < want && !stopped; ++i, ++n) {
      const uint8_t* bytes = block.data() + i * USER_RECORD_SIZE;
      if (i < got && name_contains(bytes, wanted)) {
        record.image = ByteImage(bytes, USER_RECORD_SIZE, USER_RECORD_SIZE);
        ++matches;
        stopped = is_stop(show_match(io, record));
      } else {
        stopped = is_stop(session_poll_key(io));
      }
    }
  }
  if (!stopped && !is_stop(term_printf(io, "\nMatching record(s) = %d\n", matches))) press_enter(io);
  return true;
}

}  // namespace marlin

// #VOTE and #RESULTS.
#include "scl/scl_vote.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "io/log_line.h"
#include "io/prompt.h"
#include "platform/text_utils.h"
#include "scl/scl_interp.h"
#include "scl/scl_word.h"
#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/leading_int.h"
#include "platform/record.h"
#include "platform/unique_fd.h"

namespace marlin {

std::string scl_result_line(int count, int percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%3d  %3d%c", count, percent, '%');
  return text;
}

int scl_result_count(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  LeadingInt n = leading_int(line.substr(i), {.blanks = "", .cap = SCL_VOTE_COUNT_MAX});
  return n.negative ? 0 : static_cast<int>(n.value);
}

namespace {

// Reads a result file's lines into $1, $2, ... up to `lines` of them;
// variables beyond the file's end keep what they held. False (reported) for
// a line without a line end, or when a variable cannot take the line.
bool load_results(SclRun& run, std::FILE* f, int lines) {
  std::string line;
  for (int k = 1; k <= lines; ++k) {
    SclLine r = scl_read_line(f, line);
    if (r == SclLine::END) break;
    if (r == SclLine::TOO_LONG) {
      scl_report(run, "Input line too long\n");
      return false;
    }
    if (!scl_var_set(run.vars, k, line)) return false;
  }
  return true;
}

// The variables' counts with the chosen one's grown by one, and every line
// made again with its percentage. A count at the 16-bit limit stays there:
// the vote is not counted rather than the count turning negative.
bool count_vote(SclRun& run, int n, size_t chosen) {
  std::vector<long> counts(static_cast<size_t>(n), 0);
  for (int k = 1; k <= n; ++k) {
    std::string text;
    if (!scl_var_get(run.vars, k, text)) return false;
    counts[static_cast<size_t>(k - 1)] = scl_result_count(text);
  }
  long& mine = counts[chosen];
  if (mine < SCL_VOTE_COUNT_MAX) ++mine;
  long total = 0;
  for (long c : counts) total += c;
  for (int k = 1; k <= n; ++k) {
    long c = counts[static_cast<size_t>(k - 1)];
    int percent = total > 0 ? static_cast<int>(c * 100 / total) : 0;
    if (!scl_var_set(run.vars, k, scl_result_line(static_cast<int>(c), percent))) return false;
  }
  return true;
}

}  // namespace

bool scl_vote(SclRun& run) {
  std::optional<std::string> choices = scl_word(run.line, run.pos);
  if (!choices) return false;
  size_t chosen;
  do {
    int key = term_getc(run.host.io);
    chosen = (key > 0 && key < 256) ? choices->find(static_cast<char>(key)) : std::string::npos;
    // A caller does not see the letter case a poll wants: a key whose other
    // case is a choice takes that choice.
    if (chosen == std::string::npos && key > 0 && key < 128) {
      const int other = ascii_upper(key) != key ? ascii_upper(key) : ascii_lower(key);
      if (other != key) chosen = choices->find(static_cast<char>(other));
    }
  } while (chosen == std::string::npos);
  scl_var_set(run.vars, 0, std::string(1, (*choices)[chosen]));

  bool ok = true;
  std::optional<std::string> file = scl_item(run, ok);
  if (!ok) return false;
  if (!file) return true;

  const int n = static_cast<int>(choices->size());
  const std::string path = scl_path(run, *file);
  // What the variables held before, for a count begun again (below).
  std::vector<std::optional<std::string>> before(static_cast<size_t>(n));
  for (int k = 1; k <= n; ++k) {
    std::string text;
    if (scl_var_get(run.vars, k, text)) before[static_cast<size_t>(k - 1)] = text;
  }
  // Other nodes may vote at the same moment: the tally is read, counted and
  // replaced whole under the lock of the file under the name (a node that
  // waited for it counts on the file that took its place). A poll without a
  // file has nothing to lock: its first tally is made only if no other node
  // made one meanwhile, else the count is done again on that one.
  for (int attempt = 0;; ++attempt) {
    UniqueFd held;
    const NamedLock lock = lock_named_file(path, O_RDWR, LockKind::exclusive, held);
    if (lock == NamedLock::busy || lock == NamedLock::failed) {
      scl_report(run, "Can't open result file\n");
      return false;
    }
    if (lock == NamedLock::held) {
      File f = File::reading(held.get());
      if (!f) {
        scl_report(run, "Can't open result file\n");
        return false;
      }
      if (!load_results(run, f.get(), n)) return false;
    } else {
      for (int k = 1; k <= n; ++k)
        if (!scl_var_set(run.vars, k, scl_result_line(0, 0))) return false;
    }
    if (!count_vote(run, n, chosen)) return false;

    std::string tally;
    for (int k = 1; k <= n; ++k) {
      std::string text;
      scl_var_get(run.vars, k, text);
      tally += text + "\r\n";
    }
    std::string error;
    if (write_file_atomic(path, tally, &error, {.create_only = lock == NamedLock::missing})) return true;
    if (lock == NamedLock::missing && errno == EEXIST && attempt < 100) {
      for (int k = 1; k <= n; ++k)
        if (const auto& text = before[static_cast<size_t>(k - 1)]) scl_var_set(run.vars, k, *text);
      continue;
    }
    // The old tally stays as it was.
    scl_report(run, "Can't open result file\n");
    io_log(run.host.io, "%s\n", error.c_str());
    return false;
  }
}

bool scl_results(SclRun& run) {
  std::optional<std::string> file = scl_word(run.line, run.pos);
  if (!file) return false;
  File f(scl_path(run, *file), "rb");
  if (!f) {
    scl_report(run, "Result file not found\n");
    return false;
  }
  return load_results(run, f.get(), SCL_CHOICES_MAX);
}

const SclStatement SCL_VOTE = {"#VOTE", 0, scl_vote};
const SclStatement SCL_RESULTS = {"#RESULTS", 0, scl_results};

}  // namespace marlin

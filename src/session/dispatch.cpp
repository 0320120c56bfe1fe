/*
 * Carries out one numbered function code for a session. Each Operations object holds its own row
 * per table entry, so replacing or emptying an operation there leaves the shared table as it is.
 * dispatch() finds the row, expands macros in the session's arguments in place, then reports an
 * unknown code, reports an unavailable one, or runs the operation with the extras its entry's
 * flags ask for. The two hooks may be unset and are then passed over.
 */
#include "session/dispatch.h"

#include <string>

#include "io/io.h"
#include "io/prompt.h"
#include "io/serial.h"
#include "log/syslog.h"
#include "session/bbs.h"
#include "session/code_table.h"
#include "session/macros.h"

namespace marlin {

const char* const LISTING_HINT = "\nPress <P> to Pause or <S> to Stop Listing\n\n";

void dispatch_clear_screen(Bbs& bbs) {
  Io& io = bbs.io;
  if (bbs.io.port && serial_carrier(bbs.io.port.get())) {
    // The terminal's own clear sequence, all three bytes as they stand.
    std::string seq = bbs.user.terminal_code();
    // The loop goes by length, so a zero byte inside the sequence is sent too.
    for (unsigned char c : seq) serial_putc(bbs.io.port.get(), c);
  }
  term_set_colour(io, io.screen.local_fg, io.screen.local_bg);
  term_clear_screen(io);
  more_reset(io);
}

namespace {

void draw_status_line(Bbs& bbs) {
  if (auto& f = dispatch_operations(bbs).status_line) f(bbs);
}

void not_available(Bbs& bbs, const CodeEntry& e) {
  syslog_printf(bbs, "Function code %d (%s) is not available\n", e.code, e.name);
  term_puts(bbs.io, "\nThat function is not available.\n");
  // The menu is drawn again straight after; let the caller read the notice.
  press_enter(bbs.io);
}

void invalid_code(Bbs& bbs) {
  report_printf(bbs, "** INVALID FUNCTION CODE **\n");
  press_enter(bbs.io);
  if (auto& f = dispatch_operations(bbs).menu_return) f(bbs, 0);
}

}  // namespace

Operations::Operations() {
  codes.reserve(code_table().size());
  for (const CodeEntry* e : code_table()) codes.push_back(Row{e, e->run});
}

Operations::Row* Operations::find(int code) {
  for (Row& r : codes)
    if (r.entry->code == code) return &r;
  return nullptr;
}

// The cast lets both overloads share one search, which changes nothing; the result is const again.
const Operations::Row* Operations::find(int code) const { return const_cast<Operations*>(this)->find(code); }

bool Operations::available(int code) const {
  const Row* r = find(code);
  return r && r->run;
}

void Operations::keep_only(std::span<const CodeEntry> entries) {
  for (Row& r : codes) {
    bool kept = false;
    // Entries are matched by address, so a copy of an entry with the same code would not keep its
    // row.
    for (const CodeEntry& e : entries) kept = kept || &e == r.entry;
    if (!kept) r.run = nullptr;
  }
}

Operations& dispatch_operations(Bbs& bbs) { return bbs.operations; }

bool dispatch_stand_in(Bbs& bbs, int code, Operation operation) {
  Operations::Row* r = dispatch_operations(bbs).find(code);
  if (!r) return false;
  r->run = std::move(operation);
  return true;
}

bool dispatch_code_known(int code) { return code_table_find(code) != nullptr; }

int dispatch(Bbs& bbs, int code) {
  const Operations::Row* row = dispatch_operations(bbs).find(code);
  // A command-line entry gets its first argument with the macros still in it, so a value holding a
  // blank can still become a single program argument.
  if (!row || !(row->entry->flags & CODE_COMMAND_LINE))
    expand_macros(bbs, bbs.session.function_arg1, FUNCTION_ARG_MAX);
  expand_macros(bbs, bbs.session.function_arg2, FUNCTION_ARG_MAX);

  if (!row) {
    invalid_code(bbs);
    term_putc(bbs.io, '\n');
    return -1;
  }
  const CodeEntry& e = *row->entry;
  if (!row->run) {
    not_available(bbs, e);
  } else {
    // Copies: the operation may put other operations in place itself, and
    // the arguments it is given stay as they were when it was chosen.
    const Operation op = row->run;
    const std::string arg1 = bbs.session.function_arg1, arg2 = bbs.session.function_arg2;
    if (e.flags & CODE_LISTING_HINT) term_puts(bbs.io, LISTING_HINT);
    if (e.flags & CODE_LOG_ARG) syslog_printf(bbs, "%s: %s\n", e.log_label, arg1.c_str());
    // If the operation throws, as a program exit does, the status line and the closing line break
    // are skipped.
    op(bbs, CodeCall{code, arg1, arg2});
    if (e.flags & CODE_STATUS_AFTER) draw_status_line(bbs);
  }
  term_putc(bbs.io, '\n');
  return 0;
}

}  // namespace marlin

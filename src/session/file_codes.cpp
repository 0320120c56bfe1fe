/*
 * Connects numbered function codes to the file operations through one table. At registration each
 * row becomes a handler in the dispatcher; when its code is called, the handler builds a FileAreas
 * from the Bbs of that moment and passes it on with the call's two arguments.
 */
#include "session/file_codes.h"

#include "files/file_areas.h"
#include "files/file_list.h"
#include "files/file_maintenance.h"
#include "session/bbs.h"
#include "session/dispatch.h"

namespace marlin {

namespace {

// The file operations' view of the run, for one operation.
template <typename F>
void with_areas(Bbs& bbs, const CodeCall& call, F&& f) {
  // Built anew for each call and gone when it returns, so the sysop flag and terminal lines are
  // read as they stand then, not as they were at registration.
  FileAreas fa{bbs.io, bbs.env, bbs.session.home_dir, bbs.session.user_is_sysop, bbs.user.terminal_lines(),
               bbs.previous_call.date};
  f(fa, call.arg1, call.arg2);
}

using FileOperation = void (*)(FileAreas&, const std::string& arg1, const std::string& arg2);

// Lambdas without captures convert to the plain function pointer, giving all rows one signature.
// Codes 6 and 7 use both arguments; the others ignore the second.
const struct {
  int code;
  FileOperation op;
} FILE_CODES[] = {
    {1, [](FileAreas& fa, const std::string& a, const std::string&) { file_list(fa, a); }},
    {2, [](FileAreas& fa, const std::string& a, const std::string&) { file_new_since(fa, a); }},
    {3, [](FileAreas& fa, const std::string& a, const std::string&) { file_search_name(fa, a); }},
    {4, [](FileAreas& fa, const std::string& a, const std::string&) { file_search_word(fa, a); }},
    {5, [](FileAreas& fa, const std::string& a, const std::string&) { file_search_date(fa, a); }},
    {6, [](FileAreas& fa, const std::string& a, const std::string& b) { file_copy(fa, a, b); }},
    {7, [](FileAreas& fa, const std::string& a, const std::string& b) { file_move(fa, a, b); }},
    {8, [](FileAreas& fa, const std::string& a, const std::string&) { file_describe(fa, a); }},
    {9, [](FileAreas& fa, const std::string& a, const std::string&) { file_delete(fa, a); }},
    {10, [](FileAreas& fa, const std::string& a, const std::string&) { catalog_purge(fa, a); }},
};

}  // namespace

void file_register_operations(Bbs& bbs) {
  for (const auto& c : FILE_CODES) {
    // Copied so that the handler holds the pointer by value.
    FileOperation op = c.op;
    dispatch_register(bbs, c.code, [op](Bbs& bbs, const CodeCall& call) { with_areas(bbs, call, op); });
  }
}

}  // namespace marlin

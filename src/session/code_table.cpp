/*
 * Joins the entries of the parts into one list sorted by code, which the lookup and the duplicate
 * check both rely on.
 */
#include "session/code_table.h"

#include <algorithm>

namespace marlin {

const std::vector<const CodeEntry*>& code_table() {
  // Built on the first call and then kept. It holds pointers into the parts, so their entries must
  // live as long as the table.
  static const std::vector<const CodeEntry*> table = [] {
    std::vector<const CodeEntry*> all;
    for (std::span<const CodeEntry> part :
         {file_code_entries(), transfer_code_entries(), console_code_entries(), menu_code_entries(),
          message_code_entries(), offline_code_entries(), user_code_entries(), logoff_code_entries(), time_code_entries(),
          script_code_entries(), who_code_entries(), session_code_entries()})
      for (const CodeEntry& e : part) all.push_back(&e);
    std::stable_sort(all.begin(), all.end(), [](const CodeEntry* a, const CodeEntry* b) { return a->code < b->code; });
    return all;
  }();
  return table;
}

const CodeEntry* code_table_find(int code) {
  const auto& table = code_table();
  // Finds the first code not below the one sought: 11 lands on 20, which does not match, so the
  // result is null.
  auto at = std::lower_bound(table.begin(), table.end(), code,
                             [](const CodeEntry* e, int c) { return e->code < c; });
  return at != table.end() && (*at)->code == code ? *at : nullptr;
}

int code_table_duplicate() {
  // Sorting has put equal codes side by side, so comparing neighbours is enough.
  const auto& table = code_table();
  auto at = std::adjacent_find(table.begin(), table.end(),
                               [](const CodeEntry* a, const CodeEntry* b) { return a->code == b->code; });
  return at == table.end() ? 0 : (*at)->code;
}

}  // namespace marlin

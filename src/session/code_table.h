// The table of every function code: the entries of the files that wire
// codes, each part defined beside its operations, put together here.
#pragma once

#include <span>
#include <vector>

#include "session/code_entry.h"

namespace marlin {

// Every entry, in the order of the codes.
const std::vector<const CodeEntry*>& code_table();
// The entry of a code, or null for a code outside the table.
const CodeEntry* code_table_find(int code);
// The first code that has more than one entry; 0 when each has one.
int code_table_duplicate();

// The parts, one for each file that defines entries.
std::span<const CodeEntry> file_code_entries();      // file_codes.cpp: 1-10
std::span<const CodeEntry> transfer_code_entries();  // transfer_codes.cpp: 20-22, 30, 40-43, 50, 51, 77
std::span<const CodeEntry> console_code_entries();   // sysop_console.cpp: 23, 123
std::span<const CodeEntry> menu_code_entries();      // menu_codes.cpp: 60-63
std::span<const CodeEntry> message_code_entries();   // message_codes.cpp: 70-76, 78, 79
std::span<const CodeEntry> offline_code_entries();   // offline_codes.cpp: 80, 81
std::span<const CodeEntry> user_code_entries();      // user_codes.cpp: 90-101
std::span<const CodeEntry> logoff_code_entries();    // logoff.cpp: 120, 124, 125
std::span<const CodeEntry> time_code_entries();      // show_time.cpp: 121, 122
std::span<const CodeEntry> script_code_entries();    // scripts.cpp: 127
std::span<const CodeEntry> who_code_entries();       // who_is_on.cpp: 130
std::span<const CodeEntry> session_code_entries();   // session_codes.cpp: 126, 128, 129, 140, 141

}  // namespace marlin

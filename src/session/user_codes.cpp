// The codes that change the caller's own record (90 to 92, the flag codes
// 93 to 100) and the user search (101).
#include "session/bbs.h"
#include "session/code_table.h"
#include "users/user_log.h"
#include "users/user_search.h"
#include "users/user_update.h"

namespace marlin {

namespace {

// A setting the caller changes is saved at once, so it sticks even when
// nothing later in the call saves the record.
void save_current_user(Bbs& bbs) { user_save(bbs, bbs.userlog.current); }

void toggle_expert(Bbs& bbs, const CodeCall&) {
  bbs.user.set_user_flags(bbs.user.user_flags() ^ USER_EXPERT);
  save_current_user(bbs);
}

void set_logon_command(Bbs& bbs, const CodeCall& call) {
  bbs.user.set_logon_command(call.arg1);
  save_current_user(bbs);
}

// Codes 93 to 100: the flag word and whether the bit of the first argument
// is set or cleared are the entry's.
template <FlagWord word, bool set>
void flag_command(Bbs& bbs, const CodeCall& call) {
  if (set) user_flag_set(bbs.user, word, call.arg1);
  else user_flag_clear(bbs.user, word, call.arg1);
  save_current_user(bbs);
}

constexpr bool SET = true, CLEAR = false;

const CodeEntry USER_CODES[] = {
    {90, "expert mode toggle", 0, toggle_expert},
    {91, "user record update", 0, [](Bbs& bbs, const CodeCall&) { user_update_screen(bbs); }},
    {92, "logon command", 0, set_logon_command},
    {93, "user flag set", 0, flag_command<FlagWord::user_flags, SET>},
    {94, "user flag clear", 0, flag_command<FlagWord::user_flags, CLEAR>},
    {95, "user flag 2 set", 0, flag_command<FlagWord::user_flags2, SET>},
    {96, "user flag 2 clear", 0, flag_command<FlagWord::user_flags2, CLEAR>},
    {97, "access flag 1 set", 0, flag_command<FlagWord::auth1_flags, SET>},
    {98, "access flag 1 clear", 0, flag_command<FlagWord::auth1_flags, CLEAR>},
    {99, "access flag 2 set", 0, flag_command<FlagWord::auth2_flags, SET>},
    {100, "access flag 2 clear", 0, flag_command<FlagWord::auth2_flags, CLEAR>},
    {101, "user search", 0, [](Bbs& bbs, const CodeCall&) { user_search(bbs); }},
};

}  // namespace

std::span<const CodeEntry> user_code_entries() { return USER_CODES; }

}  // namespace marlin

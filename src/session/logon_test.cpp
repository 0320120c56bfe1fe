/*
 * Runs whole logons against a fake clock, phone line and console, with the data files in a test
 * directory, and then checks both what the caller saw and what was written to disk. The fixture
 * writes a configuration and a two-record user log, the script answers prompts from the clock's
 * wait callback, and run() turns the outcome into one number. Settings and user records reach the
 * logon through the files, so a test that changes them writes them again before run(). A second
 * call in the same test needs reconnect() first. The name joining rules are also tested directly,
 * without a call.
 */
#include "session/logon.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "session/caller_statistics.h"
#include "session/callers_log.h"
#include "data/config.h"
#include "session/logon_name.h"
#include "session/tasks.h"
#include "session/who_is_on.h"
#include "platform/caller_text_cases.h"
#include "platform/key_decoder.h"
#include "users/user_log.h"
#include "session/testing.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

// These texts are both the configured prompts and the strings the scripts wait for, so the two
// uses cannot drift apart.
constexpr const char* FIRST = "First name?";
constexpr const char* LAST = "Last name?";

// A system with a sysop (record 1) and one caller (record 2), and a remote
// caller on the line who answers prompts as they are shown.
struct LogonTest : ::testing::Test {
  // Record 2 last called on 03/14/24, the day before the clock's date, with 4 calls that day and
  // 10 logons in all. A normal logon therefore leaves 11 logons and restarts the daily count at 1,
  // and many expected values below rest on this.
  LogonTest() {
    c.t.clock.set(2024, 3, 15, 10, 30, 0);
    Config cfg;
    SystemConfig& s = cfg.system;
    s.log_flags = LOG_TO_FILE;
    s.system_flags = SYS_NEW_USERS;
    s.input_timeout_minutes = 1;  // a prompt nobody answers ends the call
    s.system_name = "HARBOUR BBS";
    s.first_name_prompt = FIRST;
    s.last_name_prompt = LAST;
    s.name_prompt_char = '>';
    s.new_user_privilege = 10;
    s.new_user_time_limit = 30;
    s.new_user_logons_per_day = 3;
    s.new_user_logon_command = "NEWBIE.CMD";
    cfg.boards[0].name = "GENERAL";
    cfg.terminals[0].name = "ANSI";
    cfg.terminals[0].flags = TERM_ANSI_COLOR | TERM_LINE_FEEDS;
    cfg.terminals[0].width = 80;
    cfg.terminals[0].lines = 24;
    // The settings were made through a reference into cfg, so the copy is taken after the last of
    // them; a field set later would not reach the file.
    config = cfg;
    write_config();

    UserRecord sysop = test_user("SYSOP", "HOME");
    sysop.set_privilege_level(255);
    UserRecord john = test_user("JOHN SMITH", "BOSTON, MA");
    john.set_password("SECRET");
    john.set_time_limit(60);
    john.set_last_call_date(PackedDate{3, 14, 24});
    john.set_last_call_time(PackedTime{9, 0, 0});
    john.set_calls_today(4);
    john.set_total_logons(10);
    users = {sysop, john};
    write_users();
    c.bbs.session.session_baud = 2400;
  }

  // Writes the file and nothing else: a change to config has no effect on the call until this has
  // run.
  void write_config() {
    std::vector<uint8_t> bytes = config_encode(config);
    c.t.dir.write("CONFIG.DAT", std::string(bytes.begin(), bytes.end()));
  }
  // Replaces the whole log with the fixture's copies, so anything a previous call stored is lost
  // unless the test first reads it back into users. Records are numbered from 1, which makes
  // users[1] record 2. The index is rebuilt from the new log before record 1 is made current. A
  // failed ASSERT here leaves this helper but not the calling test.
  void write_users() {
    write_user_log(c.t, users);
    ASSERT_TRUE(user_index_build(c.bbs));
    user_load(c.bbs, 1);
  }
  // The same caller calls again on the same line.
  void reconnect() {
    // With the old output gone, a check that some text was not shown speaks of the new call alone.
    // The port is opened again because a refused call leaves the session without one.
    c.line.output.clear();
    c.line.input.clear();
    c.line.carrier_on = true;
    session_set_port(c.bbs.io, serial_open_line(c.t.clock, c.line, 1));
    c.bbs.session.session_baud = 2400;
  }
  // Runs the logon; -reason when the call was cut off.
  int run(int kind = LOGON_REMOTE) {
    // EndCall carries a reason for calls that were cut off. Its negative keeps them apart from the
    // values logon() itself returns, so a time-out is expected as -END_INPUT_TIMEOUT.
    try {
      return logon(c.bbs, kind);
    } catch (const EndCall& e) {
      return -e.reason;
    }
  }
  // Reads from disk, not from the record in memory. n counts from 1: record 2 starts one record
  // size into the file and needs two full records to be there. When the file is too short an empty
  // record comes back, so the test fails on a comparison instead of reading past the end.
  UserRecord stored(uint16_t n) {
    std::string bytes = c.t.dir.read("USERLOG.DAT");
    if (bytes.size() < n * USER_RECORD_SIZE) return UserRecord{};
    return user_record_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()) + (n - 1) * USER_RECORD_SIZE,
                                  USER_RECORD_SIZE);
  }
  // The division drops a partial record at the end of the file, which is why the carrier test also
  // checks the remainder.
  size_t user_count() { return c.t.dir.read("USERLOG.DAT").size() / USER_RECORD_SIZE; }
  std::string syslog() { return unix_line_ends(c.t.dir.read("SYSLOG.TXT")); }
  bool seen(const std::string& text) { return c.seen().find(text) != std::string::npos; }

  CallerTestOn<TestSystem> c;
  Config config;
  std::vector<UserRecord> users;
};

// In the first row the first ';' becomes the joining space and the second starts the password. A
// ';' in the last-name answer starts the password at once, because the two prompts have already
// separated the names. Nine digits typed as a password are cut to eight. In the last row the first
// name already fills all 31 characters, so nothing of the last name fits.
TEST(JoinName, SemicolonsSpacesAndTypedAheadPasswords) {
  struct Case {
    const char* first;
    const char* last;
    const char* name;
    const char* password;
  } cases[] = {
      {"JOHN;SMITH;SECRET", "", "JOHN SMITH", "SECRET"},
      {"JOHN SMITH;SECRET", "", "JOHN SMITH SECRET", ""},  // one ';' joins, it does not cut
      {"JOHN", "SMITH", "JOHN SMITH", ""},
      {"JOHN", "SMITH;PW", "JOHN SMITH", "PW"},
      {"JOHN SMITH", "", "JOHN SMITH", ""},  // empty last-name answer: the space is stripped
      {"A;B;123456789", "", "A B", "12345678"},
      {";", "", "", ""},
      {"JOHN;;", "", "JOHN", ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", "LONG", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE", ""},
  };
  for (const Case& k : cases) {
    EnteredName e = join_name(k.first, k.last);
    EXPECT_EQ(e.name, k.name) << k.first << "|" << k.last;
    EXPECT_EQ(e.password, k.password) << k.first << "|" << k.last;
    EXPECT_LE(e.name.size(), 31u);
  }
}

TEST_F(LogonTest, TypedAheadPasswordLogsOnWithoutQuestions) {
  c.script({{FIRST, "john;smith;secret\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_FALSE(seen("Is this correct"));
  EXPECT_TRUE(seen("HARBOUR BBS welcomes JOHN SMITH\nFrom BOSTON, MA\n"));
  EXPECT_TRUE(seen("Professional Marlin(TM) - Version 3.0a\n"));
  UserRecord u = stored(2);
  EXPECT_EQ(u.total_logons(), 11);
  // The stored count was 4, but it belonged to the day before, so it starts again instead of going
  // to 5.
  EXPECT_EQ(u.calls_today(), 1);  // first call of the day
  EXPECT_EQ(u.last_call_date().day, 15);
  EXPECT_EQ(stored(1).system_calls(), 1u);
  EXPECT_EQ(c.bbs.session.session_time_limit, 60);
  EXPECT_FALSE(c.bbs.session.limit_cut_by_task);
  // The record now holds the date of this call, so the date of the one before survives only in
  // previous_call.
  EXPECT_EQ(c.bbs.previous_call.date.day, 14);
  EXPECT_NE(syslog().find("USER: JOHN SMITH BOSTON, MA\n"), std::string::npos);
  EXPECT_EQ(c.t.dir.read("LASTCALL.DAT"), "JOHN SMITH BOSTON, MA 03/15/24 10:30:00\r\n");
  std::string callers = c.t.dir.read("CALLERS.DAT");
  ASSERT_EQ(callers.size(), 8u);
  CallerRecord r = caller_record_from_bytes(reinterpret_cast<const uint8_t*>(callers.data()), 8);
  EXPECT_EQ(r.user_number(), 2);
  EXPECT_EQ(r.date().month, 3);
  EXPECT_EQ(r.time().minute, 30);
}

TEST_F(LogonTest, OneSemicolonMakesThePasswordPartOfTheName) {
  // The single ';' turns into a space, and JOHN SMITH SECRET is nobody in the log. Answering N
  // brings the name prompt back, which is why it is counted twice. The script has no answer for
  // the second one, and the one-minute input time-out ends the call.
  c.script({{FIRST, "JOHN SMITH;SECRET\r"}, {"new user", "N"}});
  EXPECT_EQ(run(), -END_INPUT_TIMEOUT);
  EXPECT_TRUE(seen("Not found. Are you a new user <y,N>? "));
  EXPECT_EQ(c.count_of(FIRST), 2u);
}

TEST_F(LogonTest, EmptyLastNamePromptTakesTheLineUnchanged) {
  config.system.last_name_prompt = "";
  write_config();
  // With no last-name prompt the space typed in the line separates the names, and the lookup still
  // finds the upper-case record.
  c.script({{FIRST, "John Smith\r"}, {"Is this correct", "Y"}, {"Enter Password: ", "secret\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_FALSE(seen(LAST));
}

TEST_F(LogonTest, WrongPasswordsAreLoggedMaskedAndSetTheWarning) {
  c.t.dir.write("LASTCALL.DAT", "ANN LEE SALEM, MA 03/14/24 08:00:00\r\n");
  c.script({{FIRST, "JOHN\r"},
            {LAST, "SMITH\r"},
            {"Is this correct <Y,n>? ", "\r"},
            {"Enter Password: ", "hunter\r"},
            {"Enter Password: ", "x\r"},
            {"Enter Password: ", "abcdefgh\r"}});
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(seen("** INVALID PASSWORD **\n"));
  std::string log = syslog();
  // The mask has one star for each character typed: six for hunter, one for x and eight for
  // abcdefgh.
  EXPECT_NE(log.find("PASSWORD ATTEMPT [******]\n"), std::string::npos);
  EXPECT_NE(log.find("PASSWORD ATTEMPT [*]\n"), std::string::npos);
  EXPECT_NE(log.find("PASSWORD ATTEMPT [********]\n"), std::string::npos);
  // The stars alone would not show that the password stayed out of the log, so the typed words are
  // searched for as well.
  for (const char* typed : {"HUNTER", "hunter", "ABCDEFGH"}) EXPECT_EQ(log.find(typed), std::string::npos);
  EXPECT_NE(log.find("** CALL TERMINATED **\n"), std::string::npos);
  UserRecord u = stored(2);
  EXPECT_TRUE(u.user_flags() & USER_PASSWORD_WARNING);
  // A failed call still raises the total from 10 to 11, while the date and time of the last call
  // stay as they were.
  EXPECT_EQ(u.total_logons(), 11);
  EXPECT_FALSE(c.bbs.io.port);  // hung up and closed
  // Whoever failed the password was not the user: their last call, the
  // callers log and the last-caller line are left as they were.
  EXPECT_EQ(u.last_call_date().day, 14);
  EXPECT_EQ(u.last_call_time().hour, 9);
  EXPECT_EQ(c.t.dir.read("CALLERS.DAT"), "");
  EXPECT_EQ(c.t.dir.read("LASTCALL.DAT"), "ANN LEE SALEM, MA 03/14/24 08:00:00\r\n");
  EXPECT_TRUE(seen("HARBOUR BBS welcomes JOHN SMITH\n"));  // the dialogue is the same
}

TEST_F(LogonTest, TheSysopsHotKeysAtThePasswordPromptCostNoTry) {
  int hooks_run = 0;
  set_hot_keys(c.bbs.io, [&] { ++hooks_run; }, [&] { ++hooks_run; });
  c.script({{FIRST, "JOHN\r"}, {LAST, "SMITH\r"}, {"Is this correct <Y,n>? ", "\r"}});
  // script() has put its answers in the wait callback. Assigning a new callback would lose them,
  // so the old one is kept and called first from within the new one.
  auto answer_names = c.t.clock.on_wait;
  size_t prompts_answered = 0;
  c.t.clock.on_wait = [&] {
    answer_names();
    // The callback runs again and again while a prompt is open. Comparing the number of prompts
    // shown so far with the number answered gives each prompt exactly one input.
    size_t prompts = c.count_of("Enter Password: ");
    if (prompts == prompts_answered) return;
    prompts_answered = prompts;
    // Three hot keys, then the caller types the password.
    if (prompts <= 3) c.t.console.push_key(Key{0, static_cast<uint8_t>(prompts == 2 ? SCAN_F1 + 1 : SCAN_F1)});
    else c.type("SECRET\r");
  };
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_EQ(hooks_run, 3);
  EXPECT_EQ(syslog().find("PASSWORD ATTEMPT"), std::string::npos);
  EXPECT_FALSE(stored(2).user_flags() & USER_PASSWORD_WARNING);
}

TEST_F(LogonTest, PasswordWarningIsShownAtTheNextLogon) {
  users[1].set_user_flags(USER_PASSWORD_WARNING);
  write_users();
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}, {"CHANGE YOUR PASSWORD", "\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_TRUE(seen("\nWARNING: SOMEONE HAS ATTEMPTED TO LOG-ON UNDER YOUR NAME.\n"
                   "FOR INCREASED PROTECTION, PLEASE CHANGE YOUR PASSWORD.\n"));
  EXPECT_NE(syslog().find("** PASSWORD WARNING ISSUED **\n"), std::string::npos);
  // The flag has to be gone from the record in memory as well as from the file; otherwise a later
  // save of that record would bring the warning back.
  EXPECT_FALSE(c.bbs.user.user_flags() & USER_PASSWORD_WARNING);
  EXPECT_FALSE(stored(2).user_flags() & USER_PASSWORD_WARNING);  // given once
}

TEST_F(LogonTest, NoAtIsThisCorrectAsksTheNameAgainWithoutATry) {
  // The second time round the password is typed after the last name, so the logon finishes without
  // a password prompt or a second question about the name.
  c.script({{FIRST, "JOHN\r"}, {LAST, "SMITH\r"}, {"Is this correct <Y,n>? ", "N"},
            {FIRST, "JOHN\r"}, {LAST, "SMITH;SECRET\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_FALSE(seen("Enter Password"));
  EXPECT_EQ(syslog().find("PASSWORD ATTEMPT"), std::string::npos);
}

TEST_F(LogonTest, EmptyStoredPasswordNeedsNoQuestion) {
  users[1].set_password("");
  write_users();
  c.script({{FIRST, "JOHN\r"}, {LAST, "SMITH\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_FALSE(seen("Is this correct"));
}

TEST_F(LogonTest, LockedOutUserIsRefusedAfterThePasswordWithCountersGrown) {
  users[1].set_user_flags(USER_LOCKED_OUT);
  write_users();
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}});
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(seen("** LOCKED OUT **\n"));
  EXPECT_TRUE(seen("** CALL TERMINATED **\n"));
  UserRecord u = stored(2);
  EXPECT_EQ(u.total_logons(), 11);
  // The count goes from 4 to 5 although the last call was on another day: a refused logon adds to
  // the old count and does not restart it.
  EXPECT_EQ(u.calls_today(), 5);
  EXPECT_FALSE(c.bbs.io.port);
}

TEST_F(LogonTest, DailyLimitCountsOnlyCallsOfTheSameDay) {
  users[1].set_logons_per_day(1);
  write_users();
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}});
  EXPECT_EQ(run(), LOGON_DONE);  // previous call was yesterday
  EXPECT_EQ(stored(2).calls_today(), 1);

  // Takes over the record as the first call left it, with today's date and a count of 1. Otherwise
  // write_users() would put yesterday's date back and the second call would be let in too. The
  // count now rises to 2, which is over the limit of 1.
  users[1] = stored(2);
  write_users();
  reconnect();
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}});
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(seen("** EXCEEDED LOGON LIMIT (1 PER DAY) **\n"));
  EXPECT_EQ(stored(2).calls_today(), 2);
}

TEST_F(LogonTest, TimeLimitFollowsTheNextTask) {
  users[1].set_time_limit(0);
  write_users();
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  // A limit of 0 in the record does not mean no time: with no task timer started, the session gets
  // 12000.
  EXPECT_EQ(c.bbs.session.session_time_limit, 12000);
  EXPECT_FALSE(seen("NOTE:"));
}

TEST_F(LogonTest, TaskIn45MinutesCutsTheLimitAndSaysSo) {
  // A few ticks pass while the caller types: 45 whole minutes are left when
  // the limit is fixed.
  task_timer_start(c.bbs, 46);
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  task_timer_start(c.bbs, 0);
  // The record allows 60 minutes, so the 45 left before the task are fewer and become the limit.
  // The flag tells this case from a limit that comes from the record, as in the plain logon where
  // it stays false.
  EXPECT_EQ(c.bbs.session.session_time_limit, 45);
  EXPECT_TRUE(c.bbs.session.limit_cut_by_task);
  // The note gives one minute less than the session limit, 44 against 45.
  EXPECT_TRUE(seen("\nNOTE: System is going down in 44 minute(s) for scheduled tasks.\n\n"));
}

TEST_F(LogonTest, OffLineShowsTheNoticeAndEndsTheCall) {
  config.system.system_flags |= SYS_OFFLINE;
  write_config();
  // The length is passed because the text holds a zero byte, at which a plain C string would end.
  // The expected output shows how the odd characters are treated: the text goes on after the 0x1A,
  // the tab comes out as eight spaces, and the zero byte vanishes so that id and x join.
  c.t.dir.write("SYSTEMID.TXT", std::string("Harbour\x1A\tid\0x\n", 14));
  c.t.dir.write("OFFLINE.TXT", "Closed for repairs\r\n");
  EXPECT_EQ(run(), 0);
  std::string s = c.seen();
  EXPECT_NE(s.find("Harbour        idx\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Closed for repairs"), std::string::npos);
  EXPECT_NE(s.find("** CALL TERMINATED **"), std::string::npos);
  // No script is set for this call, since it has to end before any name is asked for.
  EXPECT_EQ(s.find(FIRST), std::string::npos);
  EXPECT_FALSE(c.bbs.io.port);
}

TEST_F(LogonTest, NewUserRegistersAndIsAskedNoPassword) {
  c.script({{FIRST, "ANN\r"},
            {LAST, "LEE\r"},
            {"new user", "Y"},
            {"line feeds", "Y"},
            {"register", "\r"},
            {"Which Terminal", "A"},
            {"Street Address", "1 MAIN ST\r"},
            {"City and State", "salem, ma\r"},
            {"Phone Number", "555-1234\r"},
            {"Logon Password", "\r"},  // refused: a password is required
            {"Logon Password", "pw\r"},
            {"Exit: ", "\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_FALSE(seen("Enter Password:"));
  EXPECT_FALSE(seen("Is this correct"));
  ASSERT_EQ(user_count(), 3u);
  UserRecord u = stored(3);
  EXPECT_EQ(u.name(), "ANN LEE");
  EXPECT_EQ(u.city_state(), "SALEM, MA");
  EXPECT_EQ(u.password(), "PW");
  // Privilege, time limit and logon command are not asked in the form; they come from the new-user
  // settings made in the fixture.
  EXPECT_EQ(u.privilege_level(), 10);
  EXPECT_EQ(u.time_limit(), 30);
  EXPECT_EQ(u.logon_command(), "NEWBIE.CMD");
  EXPECT_EQ(u.total_logons(), 1);
  EXPECT_EQ(u.calls_today(), 1);
  EXPECT_EQ(u.first_call_date().day, 15);
  EXPECT_EQ(stored(1).name(), "SYSOP");  // record 1 untouched but its call counter
  EXPECT_NE(syslog().find("NEW USER: ANN LEE SALEM, MA\n"), std::string::npos);
  // rfind with position 0 matches at the start of the text only, so the date and time that follow
  // are left unchecked.
  EXPECT_EQ(c.t.dir.read("LASTCALL.DAT").rfind("ANN LEE SALEM, MA ", 0), 0u);
  std::string callers = c.t.dir.read("CALLERS.DAT");
  ASSERT_EQ(callers.size(), 8u);
  EXPECT_EQ(static_cast<uint8_t>(callers[0]), 3);
}

// Another node registers the same name while this caller fills in the form:
// the caller is told, chooses another name (a taken one is refused too) and
// keeps the answers given.
TEST_F(LogonTest, ANameTakenDuringTheFormIsAskedForAgain) {
  // The entry with an empty answer types nothing but makes the script wait for the refusal of JOHN
  // SMITH, so that ANNE goes to the name prompt after it. The form's questions are listed once,
  // because the answers are kept while the name is asked again.
  c.script({{FIRST, "ANN\r"},
            {LAST, "LEE\r"},
            {"new user", "Y"},
            {"line feeds", "Y"},
            {"register", "\r"},
            {"Which Terminal", "A"},
            {"Street Address", "1 MAIN ST\r"},
            {"City and State", "salem, ma\r"},
            {"Phone Number", "555-1234\r"},
            {"Logon Password", "pw\r"},
            {"Exit: ", "\r"},
            {FIRST, "JOHN\r"},
            {LAST, "SMITH\r"},
            {"taken too", ""},
            {FIRST, "ANNE\r"},
            {LAST, "LEE\r"}});
  auto answer = std::move(c.t.clock.on_wait);
  bool raced = false;
  c.t.clock.on_wait = [&, answer] {
    // The phone prompt comes after ANN LEE was looked up and found free, which opens the gap the
    // test needs. The record is appended straight to the file and this system's index is not
    // rebuilt, just as when another node writes it. The raced flag keeps later waits from adding
    // it again.
    if (!raced && c.line.output.find("Phone Number") != std::string::npos) {
      raced = true;
      c.t.dir.write("USERLOG.DAT", c.t.dir.read("USERLOG.DAT") + user_log_bytes({test_user("ANN LEE", "ELSEWHERE")}));
    }
    answer();
  };
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_TRUE(seen("The name ANN LEE was just taken by another caller; please choose another."));
  ASSERT_EQ(user_count(), 4u);
  // Record 3 belongs to the other node and must survive, so this caller's record goes in as number
  // 4.
  EXPECT_EQ(stored(3).city_state(), "ELSEWHERE");
  UserRecord u = stored(4);
  EXPECT_EQ(u.name(), "ANNE LEE");
  EXPECT_EQ(u.city_state(), "SALEM, MA");
  EXPECT_EQ(u.password(), "PW");
  EXPECT_EQ(stored(2).name(), "JOHN SMITH");  // the taken name tried is left alone
  EXPECT_NE(syslog().find("NAME JUST TAKEN: ANN LEE\n"), std::string::npos);
  EXPECT_NE(syslog().find("NEW USER: ANNE LEE SALEM, MA\n"), std::string::npos);
}

// A new user's name and city, typed with terminal commands, are stored
// without them: in the user log, the last caller line and who is on.
TEST_F(LogonTest, NameAndCityTypedWithTerminalCommandsAreStoredWithout) {
  for (const EscapeCase& e : ESCAPE_CASES) {
    reconnect();
    users.resize(2);
    // Each case starts from two records again: this replaces the log in which the case before
    // stored its new user as record 3.
    write_users();
    // A ';' in the name would start a password typed ahead.
    std::string name = escape_sample(e);
    std::replace(name.begin(), name.end(), ';', '-');
    c.script({{FIRST, name + "\r"},
              {LAST, "LEE\r"},
              {"new user", "Y"},
              {"line feeds", "Y"},
              {"register", "\r"},
              {"Which Terminal", "A"},
              {"Street Address", "1 MAIN ST\r"},
              {"City and State", escape_sample(e) + "\r"},
              {"Phone Number", "555-1234\r"},
              {"Logon Password", "pw\r"},
              {"Exit: ", "\r"}});
    ASSERT_EQ(run(), LOGON_DONE) << e.name;
    ASSERT_EQ(user_count(), 3u) << e.name;
    UserRecord u = stored(3);
    // Looking for SAFE as well makes sure that the ordinary text around the command is kept; a
    // field emptied altogether would pass the first check.
    for (const std::string& field : {u.name(), u.city_state(), c.t.dir.read("LASTCALL.DAT")}) {
      EXPECT_FALSE(terminal_command_in(field)) << e.name << ": " << field;
      EXPECT_NE(field.find("SAFE"), std::string::npos) << e.name << ": " << field;
    }
    for (const auto& entry : std::filesystem::directory_iterator(c.t.dir.path()))
      if (entry.path().filename().string().rfind("WHOSON", 0) == 0) {
        EXPECT_FALSE(terminal_command_in(c.t.dir.read(entry.path().filename().string()))) << e.name;
      }
    who_clear(c.bbs);
  }
}

TEST_F(LogonTest, DeclinedRegistrationLeavesOnlyTheLastCallLine) {
  c.script({{FIRST, "ANN\r"}, {LAST, "LEE\r"}, {"new user", "Y"}, {"line feeds", "N"}, {"register", "N"}});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(user_count(), 2u);
  // The note in brackets stands where the city would be, as no city was ever asked for.
  EXPECT_EQ(c.t.dir.read("LASTCALL.DAT"), "ANN LEE (NO REGISTRATION) 03/15/24 10:30:00\r\n");
  EXPECT_FALSE(file_exists(c.t.dir.file("CALLERS.DAT")));
  EXPECT_NE(syslog().find("CALLER: ANN LEE (NO REGISTRATION)\n"), std::string::npos);
}

TEST_F(LogonTest, RegistrationRefusedWhenNewUsersAreNotTaken) {
  // Zero takes away SYS_NEW_USERS, which the fixture had set. The caller still gets the line feeds
  // question, then the text file, and never the offer to register.
  config.system.system_flags = 0;
  config.system.text_flags = TEXT_NEWUSER;
  write_config();
  c.t.dir.write("NEWUSER.TXT", "No new users, sorry.\r\n");
  c.script({{FIRST, "ANN\r"}, {LAST, "LEE\r"}, {"new user", "Y"}, {"line feeds", "Y"}, {"Continue", "\r"}});
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(seen("No new users, sorry.\n"));
  EXPECT_FALSE(seen("Do you wish to register"));
  EXPECT_NE(syslog().find("** NEW USER ACCESS DENIED **\n"), std::string::npos);
  EXPECT_EQ(user_count(), 2u);
}

TEST_F(LogonTest, OddNamesNeverCrashOrReachTheFile) {
  // High-bit and control characters, blanks and ';' alone, an overlong line.
  std::string odd = "\x01\x1b[2J\xc1\xe2;\x7f;";
  // Blanks alone and ';' alone give an empty name, so the name prompt comes straight back without
  // a new user question. The odd line and the long one do give names, which are looked up and not
  // found; N then returns to the prompt until the time-out.
  c.script({{FIRST, "   \r"},
            {FIRST, ";\r"},
            {FIRST, odd + "\r"},
            {"new user", "N"},
            {FIRST, std::string(200, 'Z') + "\r"},
            {"new user", "N"}});
  EXPECT_EQ(run(), -END_INPUT_TIMEOUT);
  EXPECT_EQ(user_count(), 2u);
  std::string s = c.seen();
  EXPECT_EQ(s.find(std::string(32, 'Z')), std::string::npos);  // cut at 31
  EXPECT_NE(s.find(std::string(31, 'Z')), std::string::npos);
}

TEST_F(LogonTest, LogonTextsAndLogon2OnlyOnce) {
  config.system.text_flags = TEXT_LOGON1 | TEXT_LOGON2 | TEXT_LOGON2_ONCE;
  write_config();
  c.t.dir.write("LOGON1.TXT", "Welcome one\r\n");
  c.t.dir.write("LOGON2.TXT", "News two\r\n");
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}, {"Continue", "\r"}, {"News two", "\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_TRUE(seen("Welcome one"));
  // The first call marks the record as having seen LOGON2. The second call starts from a record
  // with that mark set and must skip the text.
  EXPECT_TRUE(c.bbs.user.user_flags() & USER_LOGON2_SEEN);

  // Seen before: only LOGON1 this time.
  users[1].set_user_flags(USER_LOGON2_SEEN);
  write_users();
  reconnect();
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}, {"Continue", "\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_TRUE(seen("Welcome one"));
  EXPECT_FALSE(seen("News two"));
}

// LOGON.CMD runs before the name is asked; the caller's own logon script
// after the checks, with the caller's name known to the macros.
TEST_F(LogonTest, LogonScriptsRunAtTheirSteps) {
  // The name for %U is the caller's only from the welcome on: the system's
  // script before it does not see the sysop's record, which is current then.
  c.t.dir.write("LOGON.CMD", "#PRINT \"[system script for %U]\\n\"\r\n");
  c.t.dir.write("JOHN.SCL", "#PRINT \"[script of %U]\\n\"\r\n");
  users[1].set_logon_command("JOHN.SCL");
  write_users();
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  std::string s = c.seen();
  size_t banner = s.find("Version 3.0a\n"), system = s.find("[system script for ]\n"),
         name = s.find(FIRST), welcome = s.find("welcomes JOHN SMITH"), own = s.find("[script of JOHN SMITH]\n");
  // A text that was not found has the position npos, the largest value there is. Once the last
  // position is known to be real, the rising chain below can hold only if the earlier texts were
  // found too.
  ASSERT_NE(own, std::string::npos) << s;
  EXPECT_TRUE(banner < system && system < name && name < welcome && welcome < own) << s;
}

// A caller who drops carrier at any prompt of logon and registration leaves
// the user log, CALLERS.DAT and LASTCALL.DAT whole, and no new record.
TEST_F(LogonTest, CarrierDropAtEveryPromptLeavesTheFilesWhole) {
  const std::vector<std::pair<std::string, std::string>> registration = {
      {FIRST, "ANN\r"},           {LAST, "LEE\r"},
      {"new user", "Y"},          {"line feeds", "Y"},
      {"register", "Y"},          {"Which Terminal", "A"},
      {"Street Address", "X\r"},  {"City and State", "Y\r"},
      {"Phone Number", "1\r"},    {"Logon Password", "PW\r"},
      {"Exit: ", "\r"}};
  const std::vector<std::pair<std::string, std::string>> known = {
      {FIRST, "JOHN\r"}, {LAST, "SMITH\r"}, {"Is this correct", "Y"}, {"Enter Password: ", "NO\r"}};
  for (const auto* steps : {&registration, &known}) {
    // Prompts before the cut are answered and the carrier drops at the cut itself. With cut 2 in
    // the registration, ANN and LEE are typed and the line goes dead at the new user question. The
    // last answer of each list is therefore never sent.
    for (size_t cut = 0; cut < steps->size(); ++cut) {
      write_users();
      c.t.dir.write("LASTCALL.DAT", "NO CALLER   01/01/24 00:00:00\n");
      reconnect();
      FakeLine& line = c.line;
      input_option(c.bbs.io, OPTION_SET, IN_CHECK_CARRIER, 0xFF);
      const std::string drop_at = (*steps)[cut].first;
      size_t step = 0, seen_to = 0;
      c.t.clock.on_wait = [&] {
        if (step > cut) return;
        // The search starts after the prompt matched last, so text already answered cannot match a
        // second time.
        size_t at = line.output.find((*steps)[step].first, seen_to);
        if (at == std::string::npos) return;
        seen_to = at + (*steps)[step].first.size();
        if (step == cut) line.carrier_on = false;
        else line.input += (*steps)[step].second;
        ++step;
      };
      EXPECT_EQ(run(), -END_LOST_CARRIER) << "drop at " << drop_at;
      EXPECT_EQ(user_count(), 2u) << drop_at;
      // A record written in part would not change user_count(), but it would leave a remainder
      // here.
      EXPECT_EQ(c.t.dir.read("USERLOG.DAT").size() % USER_RECORD_SIZE, 0u);
      EXPECT_EQ(stored(2).name(), "JOHN SMITH");
      EXPECT_EQ(c.t.dir.read("CALLERS.DAT").size() % 8, 0u);
      std::string last = c.t.dir.read("LASTCALL.DAT");
      // The file must hold exactly one complete line: it is not empty, it ends in a line feed, and
      // its first line feed is also its last character. The line written before the call passes as
      // well, as does a full replacement.
      EXPECT_TRUE(!last.empty() && last.back() == '\n' && last.find('\n') == last.size() - 1) << last;
      // The callback refers to variables of this loop pass, so it is removed before they go out of
      // scope.
      c.t.clock.on_wait = nullptr;
    }
  }
}

TEST_F(LogonTest, UnreadableLastCallIsLoggedAndTheCallGoesOn) {
  // A directory of that name can be neither read as a file nor replaced by a new one, so both
  // error messages are provoked without changing access rights.
  std::filesystem::create_directory(c.t.dir.file("LASTCALL.DAT"));
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  std::string line = "kept";
  EXPECT_FALSE(lastcall_read(c.bbs, line));
  EXPECT_EQ(line, "kept");
  EXPECT_NE(syslog().find("Can't open LASTCALL.DAT file\n"), std::string::npos);
  EXPECT_NE(syslog().find("Can't create new LASTCALL.DAT file\n"), std::string::npos);
}

// A caller who types one key a second at the name prompt keeps the input
// time-out from ever running out, but not the time allowed for the logon.
TEST_F(LogonTest, TheLogonHasATimeOfItsOwn) {
  config.system.input_timeout_minutes = 5;
  write_config();
  struct Case {
    const char* setting;  // MARLIN_LOGON_MINUTES; null: unset
    // Unset and not a number both give 10 minutes, and 0 switches the limit off. The unset case
    // has to come first, because the variable is not removed again once a later case has set it.
    int minutes;          // when the call ends; 0: only once the caller stops typing
  } cases[] = {{nullptr, 10}, {"3", 3}, {"0", 0}, {"ten", 10}};
  for (const Case& k : cases) {
    const char* name = k.setting ? k.setting : "unset";
    if (k.setting) c.t.env.set("MARLIN_LOGON_MINUTES", k.setting);
    reconnect();
    const uint32_t start = c.t.clock.ticks();
    uint32_t last_key = start;
    c.t.clock.on_wait = [&] {
      uint32_t now = c.t.clock.ticks();
      // A key that leaves the name as it is, once a second for 20 minutes.
      if (now - last_key >= 18 && now - start < 20 * TICKS_PER_MINUTE) {
        c.line.input += "\b";
        last_key = now;
      }
    };
    int result = run();
    c.t.clock.on_wait = nullptr;
    double minutes = (c.t.clock.ticks() - start) / static_cast<double>(TICKS_PER_MINUTE);
    EXPECT_EQ(result, -END_INPUT_TIMEOUT) << name;
    if (k.minutes == 0) {
      // Without a logon limit the input time-out starts to count only when the typing stops, so
      // the call lasts longer than 20 minutes.
      EXPECT_GT(minutes, 20) << name;
    } else {
      EXPECT_NEAR(minutes, k.minutes, 0.1) << name;
      EXPECT_FALSE(seen("DISCONNECT IN ONE MINUTE")) << name;
    }
  }
}

// A user on at another node is refused at this one; the other call stays.
TEST_F(LogonTest, TheSameUserIsRefusedAtASecondNode) {
  // A second system over the same directory plays node 2: it reads the same user log and its
  // who-is-on entry is visible to the node under test.
  TestSystem other;
  other.bbs.session.home_dir = c.t.dir.path();
  other.bbs.session.node_number = 2;
  ASSERT_TRUE(user_index_build(other.bbs));
  ASSERT_EQ(user_find(other.bbs, "JOHN SMITH"), 2);
  who_set(other.bbs);
  c.t.dir.write("LASTCALL.DAT", "ANN LEE SALEM, MA 03/14/24 08:00:00\r\n");
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}});
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(seen("You are on at node 2 already; one call at a time, please.\n"));
  EXPECT_NE(syslog().find("** ALREADY ON AT NODE 2 **\n"), std::string::npos);
  EXPECT_EQ(c.t.dir.read("LASTCALL.DAT"), "ANN LEE SALEM, MA 03/14/24 08:00:00\r\n");
  // The argument is the user's record number and the result is the node where that user is on.
  // Both happen to be 2 here; seen from node 2 after the later logon, the answer is 1.
  EXPECT_EQ(who_elsewhere(c.bbs, 2), 2);  // the call at node 2 is untouched

  // Once that call has ended the user is let in, and is on at this node.
  who_clear(other.bbs);
  reconnect();
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}});
  EXPECT_EQ(run(), LOGON_DONE);
  EXPECT_EQ(who_elsewhere(other.bbs, 2), 1);
}

TEST_F(LogonTest, CallerStatisticsShowThePreviousCall) {
  c.script({{FIRST, "JOHN;SMITH;SECRET\r"}});
  ASSERT_EQ(run(), LOGON_DONE);
  c.bbs.msgbase.msg_count = 7;
  c.bbs.msgbase.low_msg = 3;
  c.bbs.msgbase.high_msg = 20;
  c.bbs.msgbase.new_msg_base = 25;  // above the highest: no new messages
  // Clears the logon's own output, so the lines checked below can come only from the statistics.
  c.line.output.clear();
  c.type_after("Continue", "\r");
  show_caller_statistics(c.bbs);
  std::string s = c.seen();
  EXPECT_NE(s.find("You are Caller#..........: 1\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Last Call Date...........: 03/14/24\n"), std::string::npos);
  EXPECT_NE(s.find("Last Call Time...........: 09:00:00\n"), std::string::npos);
  // The figures leave out the call in progress: the record already holds 11 logons and 1 call
  // today, and 10 and 0 are shown.
  EXPECT_NE(s.find("Your Total Logons........: 10\n"), std::string::npos);
  EXPECT_NE(s.find("Times Called Today.......: 0\n"), std::string::npos);
  EXPECT_NE(s.find("New Messages.............: 0\n"), std::string::npos);
  EXPECT_NE(s.find("Privilege Level..........: 0 \n"), std::string::npos);
  EXPECT_NE(s.find("Time Limit...............: 60 mins \n"), std::string::npos);
}

}  // namespace
}  // namespace marlin

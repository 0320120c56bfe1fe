/*
 * Runs the name search as a caller would: keys are typed ahead on a fake line, and the text that
 * reached the line is compared. The fixture writes a small log without building an index, since
 * the search reads the file from end to end. Besides the listing itself, the tests check each way
 * out of the search, including a lost carrier, and that input and output switches and the log file
 * are left as they were before.
 */
#include "users/user_search.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include "io/end_call.h"
#include "users/user_log.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

struct UserSearchTest : CallerTest, ::testing::Test {
  UserSearchTest() {
    UserRecord smith = test_user("JOHN SMITH", "SPRINGFIELD, IL");
    // Single digits, so the listing must pad them to 03/07/91 and 09:05:02.
    smith.set_last_call_date(PackedDate{3, 7, 91});
    smith.set_last_call_time(PackedTime{9, 5, 2});
    // The last record matches too: the search must reach it.
    write_user_log(t, {test_user("SYSOP"), smith, test_user("JANE DOE"), test_user("john smithers"),
                       test_user("AL SMTH"), test_user("BOB SMITHERS", "DOVER")});
    // This name is not in the log, which makes it visible if the search ever loads a record over
    // the caller's own.
    bbs.user = test_user("THE CALLER");
  }
};

TEST_F(UserSearchTest, ListsEveryMatchInRecordOrderThenTheCount) {
  // Typed in lower case; the input field turns it into SMI, as the echo checked below shows.
  type("smi\r");
  type_after("Press <ENTER>", "\r");
  EXPECT_TRUE(user_search(bbs));
  std::string s = seen();
  EXPECT_NE(s.find("Enter Name to Find or <ENTER> to Exit: SMI\n"), std::string::npos);
  EXPECT_NE(s.find("\nSearching for all matching records...\n"), std::string::npos);
  const std::string smith =
      "\nUser Name......: JOHN SMITH\nFrom...........: SPRINGFIELD, IL\n"
      "Last Called....: 03/07/91  09:05:02\n";
  size_t first = s.find(smith);
  size_t last = s.find("\nUser Name......: BOB SMITHERS\nFrom...........: DOVER\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(first, last);
  EXPECT_EQ(s.find("john smithers"), std::string::npos);  // the comparison keeps case
  EXPECT_EQ(s.find("AL SMTH"), std::string::npos);
  EXPECT_NE(s.find("\nMatching record(s) = 2\n"), std::string::npos);
  EXPECT_NE(s.find("Press <ENTER> to Continue"), std::string::npos);
  EXPECT_EQ(bbs.user.name(), "THE CALLER");
  // A normal return must undo the listing's key check and the input field's switches, and close
  // the log.
  EXPECT_FALSE(bbs.io.out.key_check);
  EXPECT_EQ(input_option(bbs.io, OPTION_GET, IN_FILTER, 0), 0);
  EXPECT_EQ(input_option(bbs.io, OPTION_GET, IN_UPPER_CASE, 0), 0);
  EXPECT_FALSE(bbs.userlog.file);
}

TEST_F(UserSearchTest, NoMatchShowsOnlyTheCount) {
  type("NOBODY\r");
  type_after("Press <ENTER>", "\r");
  EXPECT_TRUE(user_search(bbs));
  EXPECT_EQ(count_of("User Name"), 0u);
  EXPECT_EQ(count_of("\nMatching record(s) = 0\n"), 1u);
}

TEST_F(UserSearchTest, SStopsAtOnceWithoutCountOrPrompt) {
  // The s waits behind the ENTER and is taken when the first record, which does not match, polls
  // for a key. A stopped search still returns true, because a name was given and the log was
  // opened.
  type("SMI\rs");
  EXPECT_TRUE(user_search(bbs));
  EXPECT_EQ(count_of("BOB SMITHERS"), 0u);
  EXPECT_EQ(count_of("Matching record(s)"), 0u);
  EXPECT_EQ(count_of("Press <ENTER>"), 0u);
}

TEST_F(UserSearchTest, EnterAloneSearchesNothing) {
  type("\r");
  // An empty answer returns before the log is opened.
  EXPECT_FALSE(user_search(bbs));
  EXPECT_EQ(count_of("Searching"), 0u);
}

// Carrier lost at a page pause of the listing: the listing's switches are
// undone and the user log is closed as the end of the call unwinds.
TEST_F(UserSearchTest, CutOffAtThePauseLeavesNothingOn) {
  std::vector<UserRecord> many = {test_user("SYSOP")};
  // Each match prints four lines with the blank one, so 20 matches overrun a page of 10 lines and
  // force a pause.
  for (int i = 0; i < 20; ++i) many.push_back(test_user("SMITH " + std::to_string(i)));
  write_user_log(t, many);
  bbs.user.set_terminal_lines(10);
  input_option(bbs.io, OPTION_SET, IN_CHECK_CARRIER, 255);
  more_set_prompt(bbs.io, "More? ");
  type("SMI\r");
  // Drops the carrier during a wait, and not before the page prompt has been shown, so the call
  // ends inside the pause.
  t.clock.on_wait = [this] {
    if (line.output.find("More? ") != std::string::npos) line.carrier_on = false;
  };
  int reason = 0;
  try {
    user_search(bbs);
  } catch (const EndCall& e) {
    reason = e.reason;
  }
  // The fixture's input time-out could also end the call; the reason shows that the carrier did.
  EXPECT_EQ(reason, END_LOST_CARRIER);
  EXPECT_FALSE(bbs.io.page.on);
  EXPECT_FALSE(bbs.io.out.key_check);
  EXPECT_EQ(input_option(bbs.io, OPTION_GET, IN_FILTER, 0), 0);
  EXPECT_EQ(input_option(bbs.io, OPTION_GET, IN_UPPER_CASE, 0), 0);
  EXPECT_FALSE(bbs.userlog.file);
}

// The log is read in blocks: matches on both sides of a block's edge, a name
// that fills its field without a terminator, the last record and a partial
// record after it.
TEST_F(UserSearchTest, MatchesAcrossBlocksUpToTheLastRecord) {
  std::vector<UserRecord> many;
  for (int n = 1; n <= 300; ++n) many.push_back(test_user("MEMBER " + std::to_string(n)));
  // With 128 records to a block, 128 ends the first, 129 begins the second, and 300 is the last of
  // the short third one.
  for (int n : {128, 129, 300}) many[n - 1] = test_user("SMITH " + std::to_string(n));
  std::string full(UserRecord::NAME_WIDTH, 'X');
  full.replace(full.size() - 3, 3, "SMI");
  // Written raw because set_name would cut the text to 31 characters and lose the final I. The
  // match then lies in the last three bytes of the field of record 200.
  many[199].image.set_raw(UserRecord::NAME, UserRecord::NAME_WIDTH, full);
  write_user_log(t, many, std::string(100, 'S'));
  type("SMI\r");
  type_after("Press <ENTER>", "\r");
  EXPECT_TRUE(user_search(bbs));
  std::string s = seen();
  size_t at = 0;
  for (const std::string& name : {std::string("SMITH 128"), std::string("SMITH 129"), full, std::string("SMITH 300")}) {
    // Each find starts from the previous hit, so the names must also appear in record order.
    at = s.find("\nUser Name......: " + name + "\n", at);
    EXPECT_NE(at, std::string::npos) << name;
  }
  EXPECT_EQ(count_of("\nMatching record(s) = 4\n"), 1u);
}

TEST_F(UserSearchTest, MissingLogIsShownAndLogged) {
  bbs.config.system.log_flags = LOG_TO_FILE;
  // Removes the log that the fixture wrote.
  std::remove(t.dir.file("USERLOG.DAT").c_str());
  type("SMI\r");
  EXPECT_FALSE(user_search(bbs));
  EXPECT_EQ(count_of("Can't open user log for search\n"), 1u);
  EXPECT_NE(unix_line_ends(t.dir.read("SYSLOG.TXT")).find("Can't open user log for search"), std::string::npos);
}

}  // namespace
}  // namespace marlin

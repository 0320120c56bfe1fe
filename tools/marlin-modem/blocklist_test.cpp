#include "blocklist.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/temp_dir.h"

namespace marlin {
namespace {

IpAddress addr(const char* text) {
  auto a = IpAddress::parse(text);
  EXPECT_TRUE(a) << text;
  return a.value_or(IpAddress{});
}

TEST(IpAddress, IPv4IsKeptMappedAndLoopbackIsKnown) {
  EXPECT_EQ(addr("10.1.2.3"), addr("::ffff:10.1.2.3"));
  EXPECT_TRUE(addr("10.1.2.3").is_v4());
  EXPECT_EQ(addr("10.1.2.3").text(), "10.1.2.3");
  EXPECT_EQ(addr("2001:DB8::1").text(), "2001:db8::1");
  for (const char* l : {"127.0.0.1", "127.9.9.9", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(addr(l).is_loopback()) << l;
  for (const char* n : {"128.0.0.1", "::2", "::", "10.0.0.1"}) EXPECT_FALSE(addr(n).is_loopback()) << n;
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "01.2.3.4x", "1::2::3", "host",
                          " 1.2.3.4", "1.2.3.4 "})
    EXPECT_FALSE(IpAddress::parse(bad)) << bad;
  EXPECT_FALSE(IpAddress::parse(std::string("1.2.3.4\0", 8)));
  EXPECT_FALSE(IpAddress::parse(std::string(100, '1')));
}

// The grammar, one case a line: what is taken, what is skipped with its line
// number, and which addresses the result then blocks.
TEST(Blocklist, ParsesEntriesAndReportsBadLinesByNumber) {
  const std::string text =
      "# the sysop's list\n"              // 1 comment
      "\n"                                // 2 blank
      "   \t \r\n"                        // 3 blanks and a CR
      "192.0.2.7\n"                       // 4 one IPv4 address
      "198.51.100.0/24   # a network\n"   // 5 with a comment after it
      "10.20.30.40/8\r\n"                 // 6 host bits set: the network is 10/8
      "2001:db8:1::/48\n"                 // 7 IPv6 network
      "2001:db8:ffff::5\n"                // 8 one IPv6 address
      "::ffff:203.0.113.0/120\n"          // 9 IPv4-mapped: 203.0.113.0/24
      "not-an-address\n"                  // 10 bad
      "1.2.3.4/33\n"                      // 11 bad prefix for IPv4
      "2001:db8::/129\n"                  // 12 bad prefix for IPv6
      "1.2.3.4/\n"                        // 13 empty prefix
      "1.2.3.4/-1\n"                      // 14 sign
      "1.2.3.4 5.6.7.8\n"                 // 15 two entries
      "1.2.3.4/+8\n"                      // 16 sign
      + std::string(300, '1') + "\n"      // 17 too long
      "\x1b[2J\n"                         // 18 escape sequence: shown harmless
      "0.0.0.0/0x";                       // 19 junk after the prefix, no final newline
  BlocklistParse p = parse_blocklist(text);
  ASSERT_EQ(p.rules.size(), 6u);
  ASSERT_EQ(p.problems.size(), 10u);
  const char* lines[] = {"line 10:", "line 11:", "line 12:", "line 13:", "line 14:",
                         "line 15:", "line 16:", "line 17:", "line 18:", "line 19:"};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(p.problems[i].rfind(lines[i], 0), 0u) << p.problems[i];
  EXPECT_NE(p.problems[0].find("not an address: 'not-an-address'"), std::string::npos) << p.problems[0];
  EXPECT_NE(p.problems[7].find("too long"), std::string::npos);
  EXPECT_EQ(p.problems[8].find('\x1b'), std::string::npos) << "no control character reaches the log";

  struct Case {
    const char* address;
    bool blocked;
  } cases[] = {
      {"192.0.2.7", true},         {"::ffff:192.0.2.7", true},  {"192.0.2.8", false},
      {"198.51.100.255", true},    {"198.51.101.0", false},     {"10.255.0.1", true},
      {"11.0.0.1", false},         {"2001:db8:1:ffff::1", true}, {"2001:db8:2::1", false},
      {"2001:db8:ffff::5", true},  {"2001:db8:ffff::6", false}, {"203.0.113.99", true},
      {"203.0.114.1", false},      {"127.0.0.1", false},        {"::1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(blocklist_matches(p.rules, addr(c.address)), c.blocked) << c.address;
  // Everything: both families, since IPv4 is kept in the IPv6 form.
  BlocklistParse all = parse_blocklist("::/0\n");
  EXPECT_TRUE(blocklist_matches(all.rules, addr("8.8.8.8")));
  EXPECT_TRUE(blocklist_matches(all.rules, addr("2001:db8::1")));
  BlocklistParse v4all = parse_blocklist("0.0.0.0/0\n");
  EXPECT_TRUE(blocklist_matches(v4all.rules, addr("8.8.8.8")));
  EXPECT_FALSE(blocklist_matches(v4all.rules, addr("2001:db8::1")));
}

TEST(Blocklist, BoundsWhatItKeepsAndReports) {
  std::string many;
  for (size_t i = 0; i < BlocklistParse::MAX_RULES + 5; ++i) many += "10.0.0.1\n";
  for (int i = 0; i < 50; ++i) many += "bad\n";
  BlocklistParse p = parse_blocklist(many);
  EXPECT_EQ(p.rules.size(), BlocklistParse::MAX_RULES);
  ASSERT_EQ(p.problems.size(), 1u);
  EXPECT_NE(p.problems[0].find("too many entries"), std::string::npos);
  std::string bad;
  for (int i = 0; i < 50; ++i) bad += "bad\n";
  BlocklistParse q = parse_blocklist(bad);
  EXPECT_EQ(q.problems.size(), BlocklistParse::MAX_PROBLEMS);
  EXPECT_EQ(q.more_problems, 50 - BlocklistParse::MAX_PROBLEMS);
}

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool has(const std::vector<std::string>& log, const std::string& text) {
  for (const std::string& l : log)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST(Blocklist, FileIsReadAgainWhenItChangesAtMostEveryCheckInterval) {
  TempDir dir;
  std::string path = dir.file("blocked.txt");
  Blocklist list(path);
  std::vector<std::string> log;
  list.refresh(0, log);  // no file yet: nothing blocked, said once
  EXPECT_EQ(list.size(), 0u);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(has(log, "no address is blocked")) << log[0];
  log.clear();
  list.refresh(Blocklist::CHECK_MS, log);
  EXPECT_TRUE(log.empty());

  write(path, "192.0.2.1\nbad-line\n");
  list.refresh(Blocklist::CHECK_MS + 1, log);  // too soon to look again
  EXPECT_EQ(list.size(), 0u);
  list.refresh(2 * Blocklist::CHECK_MS, log);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_TRUE(list.blocks(addr("192.0.2.1")));
  EXPECT_TRUE(has(log, "1 entry"));
  EXPECT_TRUE(has(log, "skipped line 2: not an address: 'bad-line'"));
  log.clear();
  list.refresh(3 * Blocklist::CHECK_MS, log);  // unchanged: not read, not logged
  EXPECT_TRUE(log.empty());

  write(path, "192.0.2.2\n2001:db8::/32\n");
  // Same size and maybe the same second: the nanoseconds and size tell.
  timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  list.refresh(4 * Blocklist::CHECK_MS, log);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_FALSE(list.blocks(addr("192.0.2.1")));
  EXPECT_TRUE(list.blocks(addr("2001:db8::9")));

  // Too large: the list in use stays.
  write(path, std::string(Blocklist::MAX_BYTES + 1, '#'));
  log.clear();
  list.refresh(5 * Blocklist::CHECK_MS, log);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(has(log, "the list in use is kept"));

  // Removed: nothing blocked.
  ASSERT_EQ(unlink(path.c_str()), 0);
  list.refresh(6 * Blocklist::CHECK_MS, log);
  EXPECT_EQ(list.size(), 0u);
}

}  // namespace
}  // namespace marlin

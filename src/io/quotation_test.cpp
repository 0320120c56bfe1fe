/*
 * Checks how quotations rotate by running show_quotation on files in a temporary directory, then
 * comparing the text sent to the line, the return value and the index file left behind. Quotes
 * joins an I/O rig with such a directory, and its show() makes one call and returns what that call
 * sent. Successive calls on one Quotes share the index file, so their order matters. The last test
 * shares one quotation file between two threads.
 */
#include "io/quotation.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "io/io_testing.h"
#include "platform/record.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

struct Quotes : IoRig {
  Quotes() { attach(); }
  // What the caller saw of one quotation, CR LF as "\n".
  std::string show(const std::string& name = "QUOTES.TXT") {
    // Cleared first and flushed after the call, so that the result holds all of this call's output
    // and none of an earlier one's.
    line.output.clear();
    last = show_quotation(io, dir.file(name));
    io_flush(io);
    std::string seen;
    for (char ch : line.output)
      if (ch != '\r') seen += ch;
    return seen;
  }
  TempDir dir;
  // -1 until the first show(), a value show_quotation does not return.
  int last = -1;
};

TEST(Quotation, ThreeRotateInFileOrder) {
  Quotes q;
  q.dir.write("QUOTES.TXT", "X%%\r\nY%%\r\nZ");
  EXPECT_EQ(q.show(), "\nX\n");
  EXPECT_EQ(q.last, 1);
  // The next offset is one character past the "%%": X is at 0, the separator at 1 and 2, the CR at
  // 3, so 4 is the LF.
  EXPECT_EQ(q.dir.read("QUOTES.QIX"), "4\r\n");
  EXPECT_EQ(q.show(), "\n\nY\n");  // the LF of the separator line comes first
  EXPECT_EQ(q.show(), "\n\nZ\n");
  EXPECT_EQ(q.dir.read("QUOTES.QIX"), "0\r\n");
  EXPECT_EQ(q.show(), "\nX\n");
}

TEST(Quotation, FileShapesTable) {
  // One character after "%%" is skipped whatever it is: in "ab%%cd" the c at 4 goes and the next
  // offset is 5.
  struct Case {
    const char* name;
    const char* file;
    const char* qix;  // nullptr: no index file
    const char* seen;
    const char* next;
  } cases[] = {
      {"a separator as the last line gives one empty quotation", "X%%\r\n", "4\r\n", "\n\n\n", "0\r\n"},
      {"%% mid-line ends the quotation there", "ab%%cd\r\n", nullptr, "\nab\n", "5\r\n"},
      {"a single % is shown", "50% off%%\r\n", nullptr, "\n50% off\n", "10\r\n"},
      {"% then another character", "%a%", nullptr, "\n%a%\n", "0\r\n"},
      {"one quotation without a separator", "only one\r\n", nullptr, "\nonly one\n\n", "0\r\n"},
      {"LF line ends", "X%%\nY%%\n", "4\n", "\nY\n", "8\r\n"},
      {"an empty file", "", nullptr, "\n\n", "0\r\n"},
      {"Ctrl-Z ends the text", "X\x1AY%%", nullptr, "\nX\n", "0\r\n"},
      {"an offset past the end", "X%%\r\n", "999\r\n", "\n\n", "0\r\n"},
      {"an offset of more than 32 bits", "X%%\r\n", "99999999999999\n", "\n\n", "0\r\n"},
      {"a garbage index reads as 0", "X%%\r\nY", "garbage", "\nX\n", "4\r\n"},
      {"an empty index reads as 0", "X%%\r\nY", "", "\nX\n", "4\r\n"},
      {"separator at the very end", "X%%", nullptr, "\nX\n", "0\r\n"},
  };
  for (const auto& c : cases) {
    Quotes q;
    q.dir.write("QUOTES.TXT", c.file);
    // An empty string still creates an index file; only nullptr leaves it out.
    if (c.qix) q.dir.write("QUOTES.QIX", c.qix);
    EXPECT_EQ(q.show(), c.seen) << c.name;
    EXPECT_EQ(q.last, 1) << c.name;
    EXPECT_EQ(q.dir.read("QUOTES.QIX"), c.next) << c.name;
  }
}

TEST(Quotation, IndexNames) {
  EXPECT_EQ(quotation_index_name("QUOTES.TXT"), "QUOTES.QIX");
  EXPECT_EQ(quotation_index_name("/a/QUOTES"), "/a/QUOTES.QIX");
  EXPECT_EQ(quotation_index_name("/a/Q.TXT.BAK"), "/a/Q.QIX");
  // A dot in a directory name does not count, only one in the last part of the path.
  EXPECT_EQ(quotation_index_name("/a.b/QUOTES"), "/a.b/QUOTES.QIX");
}

TEST(Quotation, NameWithoutExtension) {
  Quotes q;
  q.dir.write("SAYINGS", "A%%\r\nB");
  EXPECT_EQ(q.show("SAYINGS"), "\nA\n");
  EXPECT_EQ(q.dir.read("SAYINGS.QIX"), "4\r\n");
}

TEST(Quotation, MissingFileShowsNothingAndChangesNothing) {
  Quotes q;
  EXPECT_EQ(q.show(), "");
  EXPECT_EQ(q.last, 0);
  EXPECT_FALSE(file_exists(q.dir.file("QUOTES.QIX")));
}

TEST(Quotation, IndexThatCannotBeCreated) {
  Quotes q;
  q.dir.write("QUOTES.TXT", "X");
  std::filesystem::create_directory(q.dir.file("QUOTES.QIX"));  // in the way
  // No output at all: the index failure shows before any of the quotation is sent.
  EXPECT_EQ(q.show(), "");
  EXPECT_EQ(q.last, 0);
}

// Two nodes showing quotations at once: each call takes the next one, so
// every quotation comes round equally often.
TEST(Quotation, TwoNodesAtOnceTakeEachQuotationInTurn) {
  Quotes a, b;
  std::string text;
  for (char c = 'A'; c < 'E'; ++c) text += std::string(1, c) + "%%\r\n";
  // Without its last CR LF the text ends in D's "%%", which sends the index back to 0; with it, an
  // empty fifth quotation would join the round.
  a.dir.write("QUOTES.TXT", text.substr(0, text.size() - 2));
  std::map<std::string, int> seen_a, seen_b;
  auto node = [&](Quotes& q, std::map<std::string, int>& seen) {
    for (int i = 0; i < 100; ++i) {
      q.line.output.clear();
      EXPECT_EQ(show_quotation(q.io, a.dir.file("QUOTES.TXT")), 1);
      io_flush(q.io);
      std::string shown;
      for (char ch : q.line.output)
        if (ch >= 'A' && ch <= 'Z') shown += ch;
      ++seen[shown];
    }
  };
  std::thread other([&] { node(b, seen_b); });
  node(a, seen_a);
  other.join();
  // 200 calls over 4 quotations make 50 each, however the threads interleave; the maps are read
  // together only after the join.
  for (const char* quote : {"A", "B", "C", "D"}) EXPECT_EQ(seen_a[quote] + seen_b[quote], 50) << quote;
}

}  // namespace
}  // namespace marlin

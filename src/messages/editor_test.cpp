#include "messages/editor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <random>
#include <string>

#include "io/io_testing.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A remote caller at the editor. Once the keys are used up the input
// time-out ends the call, as it would for a caller who stopped typing.
struct EditorCall : IoRig {
  EditorCall() {
    attach();
    input_option(io, OPTION_SET, IN_TIMEOUT, 0xFF);
    input_option(io, OPTION_SET, IN_TIMEOUT_MINUTES, 1);
    // One key each time the editor waits for one, as a caller types: keys
    // typed ahead during output would otherwise be taken by the output.
    clock.on_wait = [this] {
      if (line.input.empty() && next < keys.size()) line.input += keys[next++];
    };
  }
  int run(const std::string& typed, int width = 79, bool edit = false) {
    keys += typed;
    return editor_run(io, width, edit ? work : "", work);
  }
  std::string sent() {
    io_flush(io);
    return line.output;
  }
  TempDir dir;
  std::string work = dir.file("ED.MSG");
  std::string keys;
  size_t next = 0;
};

TEST(EditorLimits, Table) {
  struct Case {
    int width, L, N;
  } cases[] = {{79, 73, 432}, {39, 33, 941}, {19, 13, 2285}};
  for (const Case& c : cases) {
    EXPECT_EQ(editor_limits(c.width).max_length, c.L);
    EXPECT_EQ(editor_limits(c.width).max_lines, c.N);
  }
}

TEST(Editor, TypedLinesAreSavedWithLineFeedsAndOneNul) {
  EditorCall call;
  EXPECT_EQ(call.run("Hello there\rSecond line\r\rS"), EDITOR_SAVED);
  EXPECT_EQ(read_file(call.work), std::string("Hello there\nSecond line\n") + '\0');
  std::string out = call.sent();
  EXPECT_NE(out.find("You have 432 lines available for message entry."), std::string::npos);
  EXPECT_NE(out.find("   [" + std::string(71, '-') + "]\r\n"), std::string::npos);
  EXPECT_NE(out.find("01>Hello there\r\n02>Second line\r\n03>\r\n"), std::string::npos);
  EXPECT_NE(out.find("<L>ist, <C>ontinue, <E>dit, <S>ave, <H>elp or <A>bort? "), std::string::npos);
}

TEST(Editor, AbortWritesNothingAndHelpIsAsDocumented) {
  EditorCall call;
  EXPECT_EQ(call.run("text\r\rHA"), EDITOR_ABANDONED);
  EXPECT_FALSE(std::ifstream(call.work).good());
  std::string out = call.sent();
  EXPECT_NE(out.find("\r\nCommmand       Description\r\n---------------------------------------------\r\n"
                     "<L>ist         List message text\r\n"),
            std::string::npos);
  EXPECT_NE(out.find("<A>bort        Abort message entry and exit\r\n"), std::string::npos);
}

TEST(Editor, AnEmptyTextIsNeverSaved) {
  // Nothing typed, or blanks only: "Message aborted", no work file.
  for (const char* typed : {"\rS", "   \r\t\r\rS"}) {
    EditorCall call;
    EXPECT_EQ(call.run(typed), EDITOR_ABANDONED) << typed;
    EXPECT_FALSE(std::ifstream(call.work).good());
    EXPECT_NE(call.sent().find("or <A>bort? S\r\n\r\nMessage aborted\r\n"), std::string::npos) << call.sent();
  }
}

TEST(Editor, PcCharactersOfAUtf8CallerAreStoredAsPcCharacters) {
  EditorCall call;
  input_option(call.io, OPTION_SET, IN_STRIP_HIGH_BIT, 0);
  apply_terminal_settings(call.io, TerminalSettings{.flags = TERM_IBM_GRAPHICS | TERM_UTF8 | TERM_LINE_FEEDS});
  EXPECT_EQ(call.run("Caf\xc3\xa9 \xe2\x96\x91\r\rS"), EDITOR_SAVED);
  EXPECT_EQ(read_file(call.work), std::string("Caf\x82 \xb0\n") + '\0');
  EXPECT_NE(call.sent().find("01>Caf\xc3\xa9 \xe2\x96\x91\r\n"), std::string::npos);
}

TEST(Editor, TypingPastTheLineMovesThePartialWordOn) {
  EditorCall call;
  std::string first = std::string(68, 'a') + " word";  // 73 characters: the line is full
  std::string solid(73, 'b');                         // no blank: stays whole
  EXPECT_EQ(call.run(first + "s end\r" + solid + "next\r\rS"), EDITOR_SAVED);
  EXPECT_EQ(read_file(call.work),
            std::string(68, 'a') + "\nwords end\n" + solid + "\nnext\n" + std::string(1, '\0'));
  // The carried word is rubbed out and shown again after the next prompt.
  EXPECT_NE(call.sent().find("\b \b\b \b\b \b\b \b\r\n02>word"), std::string::npos);
}

TEST(Editor, ChangeOnAFullLineThatWouldGrowFailsAndKeepsIt) {
  EditorCall call;
  std::string full = "a" + std::string(72, 'x');  // 73 characters
  write_file(call.work, full + "\n");
  // The loaded text ends in a line feed, so it has an empty last line too.
  EXPECT_EQ(call.run("EC1\ra\raa\r\rS", 79, true), EDITOR_SAVED);
  EXPECT_NE(call.sent().find("\r\n** LINE NOT CHANGED **\r\n"), std::string::npos) << call.sent();
  EXPECT_EQ(read_file(call.work), full + "\n\n" + std::string(1, '\0'));
}

TEST(Editor, EditCommandsDeleteInsertReplaceAndBadNumbers) {
  EditorCall call;
  write_file(call.work, std::string("one\ntwo\nthree", 13));
  std::string keys =
      "ED0\r"          // number 0: nothing
      "D9\r"           // past the last line: nothing
      "D\r"            // ENTER: nothing
      "D2\r"           // one three
      "I1\rzero\r"     // zero one three
      "R3\rTHREE\r"    // zero one THREE
      "C2\rn\rN\r"     // zero oNe THREE
      "\rS";
  EXPECT_EQ(call.run(keys, 79, true), EDITOR_SAVED);
  EXPECT_EQ(read_file(call.work), std::string("zero\noNe\nTHREE\n") + '\0');
}

TEST(Editor, ListShowsTheRangeAndStopsOnS) {
  EditorCall call;
  write_file(call.work, "one\ntwo\nthree");
  EXPECT_EQ(call.run("L2\r\rA", 79, true), EDITOR_ABANDONED);
  std::string out = call.sent();
  EXPECT_NE(out.find("\r\nLines range from 1 to 3\r\n"), std::string::npos);
  EXPECT_NE(out.find("Press <P> to Pause or <S> to Stop Listing\r\n\r\n02:two\r\n03:three\r\n"),
            std::string::npos);
  EXPECT_EQ(out.find("01:one"), std::string::npos);
}

TEST(Editor, FullBufferRefusesMoreText) {
  EditorCall call;
  // Width 1006: lines of 1000 characters, 31 of them.
  std::string keys;
  for (int i = 0; i < 31; ++i) keys += "x\r";
  keys += "CEI1\r\rS";
  EXPECT_EQ(call.run(keys, 1006), EDITOR_SAVED);
  std::string out = call.sent();
  size_t first = out.find("\r\nBuffer full\r\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find("\r\nBuffer full\r\n", first + 1), std::string::npos);  // C again
  // I does nothing with a full buffer: no line number is asked.
  EXPECT_EQ(out.find("Enter Line Number to Insert"), std::string::npos);
  std::string file = read_file(call.work);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 31);
}

TEST(EditorLoad, LongLinesBreakAtTheirLastBlankAndLineEndsAreDosOrUnix) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"broken at the last blank", "aaa bb ccc\n", {"aaa bb", "ccc", ""}},
      {"a full line ending in a blank stays", "aaa bbb ccc\n", {"aaa bbb ", "ccc", ""}},
      {"no blank: split hard", "abcdefghij", {"abcdefgh", "ij"}},
      {"exactly full then line end", "abcdefgh\nx", {"abcdefgh", "x"}},
      {"CR LF and Ctrl-Z", "one\r\ntwo\r\n\x1Atrailing", {"one", "two", ""}},
      {"NUL ends the text", std::string("one\0two", 7), {"one"}},
      {"empty file", "", {""}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir.file("T"), c.text);
    std::vector<std::string> lines;
    EXPECT_TRUE(editor_load(dir.file("T"), 8, 100, lines)) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
  write_file(dir.file("T"), "1\n2\n3\n4\n5\n");
  std::vector<std::string> lines;
  editor_load(dir.file("T"), 8, 3, lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(editor_load(dir.file("missing"), 8, 3, lines));
  EXPECT_TRUE(lines.empty());
}

TEST(EditorChange, Table) {
  struct Case {
    std::string line, old_text, new_text;
    bool ok;
    std::string after;
  } cases[] = {
      {"a cat sat", "at", "og", true, "a cog sog"},
      {"aaa", "a", "aa", true, "aaaaaa"},        // replacements are not searched again
      {"abc", "x", "y", true, "abc"},            // nothing to change: success
      {"abc", "", "y", false, "abc"},
      {"abc", "b", "", false, "abc"},
      {"", "b", "c", false, ""},
      {"aaaaaaaa", "a", "bb", false, "aaaaaaaa"},  // would exceed 10
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(editor_change(line, c.old_text, c.new_text, 10), c.ok) << c.line;
    EXPECT_EQ(line, c.after) << c.line;
  }
}

TEST(Editor, PasteOfAHundredKilobytesAndStormsEndCleanly) {
  std::mt19937 rng(19);
  std::string paste;
  while (paste.size() < 100 * 1024) {
    int r = static_cast<int>(rng() % 100);
    if (r < 3) paste += '\r';
    else if (r < 5) paste += '\b';
    else if (r < 6) paste += '\x18';
    else paste += static_cast<char>(rng() % 256);
  }
  EditorCall call;
  input_option(call.io, OPTION_SET, IN_STRIP_HIGH_BIT, 0);
  int result = 0;
  try {
    result = call.run(paste + "\rS");
  } catch (const EndCall&) {
    result = -1;  // the keys ran out somewhere inside: the time-out ended the call
  }
  EXPECT_NE(result, 0);
  if (result == EDITOR_SAVED) {
    std::string file = read_file(call.work);
    size_t start = 0;
    for (size_t nl; (nl = file.find('\n', start)) != std::string::npos; start = nl + 1)
      EXPECT_LE(nl - start, 73u);
  }
}

// The work file cannot be written: the text is not saved and the caller and
// the log are told why; a work file that cannot be read loads as nothing.
TEST(Editor, WorkFileFaultsAreReportedAndNothingIsSaved) {
  struct Case {
    const char* what;
    std::string work;
    const char* fault;
  };
  TempDir dir;
  std::filesystem::create_symlink("/dev/full", dir.file("FULL"));
  const Case cases[] = {
      {"no such directory", dir.file("NONE/ED.MSG"), "Editor: file open fault\r\n"},
      {"disk full", dir.file("FULL"), "Editor: Disk write error\r\n"},
  };
  for (const Case& c : cases) {
    EditorCall e;
    std::string log;
    set_log_hook(e.io, [&](const char* text) { log += text; });
    e.work = c.work;
    EXPECT_EQ(e.run("text\r\rS"), EDITOR_ABANDONED) << c.what;
    EXPECT_NE(e.sent().find(c.fault), std::string::npos) << c.what << e.sent();
    EXPECT_NE(e.sent().find("Error: message not saved\r\n"), std::string::npos) << c.what;
    EXPECT_NE(log.find("Error: message not saved\n"), std::string::npos) << c.what;
    EXPECT_NE(log.find(" (BEFORE CALLOC)\n"), std::string::npos) << c.what;
    EXPECT_EQ(log.find("+++ EDITOR: 0 "), std::string::npos) << "the host's free memory is logged";
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("FULL")));  // the broken work file is gone

  EditorCall e;
  std::string log;
  set_log_hook(e.io, [&](const char* text) { log += text; });
  std::filesystem::create_directory(e.dir.file("LOADME"));
  e.keys = "new\r\rS";
  EXPECT_EQ(editor_run(e.io, 79, e.dir.file("LOADME"), e.work), EDITOR_SAVED);
  EXPECT_NE(e.sent().find("Editor: Read error\r\n"), std::string::npos) << e.sent();
  EXPECT_EQ(read_file(e.work), std::string("new\n\0", 5));  // entry began at once on an empty buffer
}

}  // namespace
}  // namespace marlin

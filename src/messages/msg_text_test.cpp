/*
 * Checks the DOS text functions on temporary files, comparing raw bytes on disk with the
 * characters the program gets. A Stream starts at its first byte. Its text() reads on from the
 * current position, while bytes() rewinds first and leaves the stream at its end, so the order of
 * calls in a test matters.
 */
#include "messages/msg_text.h"

#include <gtest/gtest.h>

#include <string>

namespace marlin {
namespace {

// A temporary stream holding `bytes`, positioned at the start.
struct Stream {
  explicit Stream(const std::string& bytes = "") : f(std::tmpfile()) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
  }
  // Closing a tmpfile also deletes it.
  ~Stream() { std::fclose(f); }
  std::string bytes() {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
    return s;
  }
  std::string text() {  // as the program reads it, up to NUL or end
    std::string s;
    int c;
    while ((c = text_getc(f)) > 0) s.push_back(static_cast<char>(c));
    return s;
  }
  std::FILE* f;
};

TEST(MsgText, ReadsAsTheProgramSeesIt) {
  struct Case {
    const char* name;
    std::string disk;
    std::string seen;
  } cases[] = {
      {"crlf", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"bare lf", "one\ntwo", "one\ntwo"},
      {"lone cr kept", "a\rb\r", "a\rb\r"},
      {"cr cr lf", "a\r\r\nb", "a\r\nb"},
      {"nul ends", std::string("first\r\n\0second", 14), "first\n"},
      {"ctrl-z ends", "text\x1Amore", "text"},
      {"empty", "", ""},
  };
  for (auto& c : cases) {
    Stream s(c.disk);
    EXPECT_EQ(s.text(), c.seen) << c.name;
  }
}

TEST(MsgText, CtrlZKeepsAnsweringEnd) {
  // The literal is split because \x1Ab would take the b as a further hex digit.
  Stream s("a\x1A" "b");
  EXPECT_EQ(text_getc(s.f), 'a');
  EXPECT_EQ(text_getc(s.f), TEXT_EOF);
  EXPECT_EQ(text_getc(s.f), TEXT_EOF);
}

TEST(MsgText, CopyIntoTheBaseWritesCrLfAndOneNul) {
  Stream work("Hello\nWorld\n");  // an editor work file with bare line feeds
  Stream base("old\r\n");
  base.bytes();
  std::fseek(base.f, 0, SEEK_END);
  int32_t offset = text_end(base.f);
  EXPECT_EQ(offset, 5);
  ASSERT_TRUE(text_copy(work.f, base.f));
  // 5 old bytes, two lines of 7 with their CR LF, and the NUL make 20.
  EXPECT_EQ(base.bytes(), std::string("old\r\nHello\r\nWorld\r\n\0", 20));
}

TEST(MsgText, CopyOutOfTheBaseStopsAtTheNulOfThatText) {
  // The first text fills six bytes and its NUL the seventh, so the second starts at offset 7.
  Stream base(std::string("A\r\nB\r\n\0C\r\n\0", 11));
  Stream work;
  ASSERT_TRUE(text_seek(base.f, 0));
  ASSERT_TRUE(text_copy(base.f, work.f));
  EXPECT_EQ(work.bytes(), std::string("A\r\nB\r\n\0", 7));
  // The second text, read from its own offset.
  ASSERT_TRUE(text_seek(base.f, 7));
  EXPECT_EQ(base.text(), "C\n");
}

TEST(MsgText, TextWithoutNulEndsAtEndOfFileAndOffsetsOutsideReadEmpty) {
  Stream base("no terminator");
  ASSERT_TRUE(text_seek(base.f, 3));
  EXPECT_EQ(base.text(), "terminator");
  ASSERT_TRUE(text_seek(base.f, 1000));  // past the end
  EXPECT_EQ(base.text(), "");
  EXPECT_FALSE(text_seek(base.f, -1));
}

TEST(MsgText, WriteErrorIsReported) {
  Stream src("some text\n");
  // This device opens normally but refuses the bytes. The short text fits the stream buffer, so
  // the error appears only when text_copy flushes.
  std::FILE* ro = std::fopen("/dev/full", "w");
  ASSERT_NE(ro, nullptr);
  EXPECT_FALSE(text_copy(src.f, ro));
  std::fclose(ro);
  EXPECT_FALSE(text_copy(nullptr, nullptr));
}

}  // namespace
}  // namespace marlin

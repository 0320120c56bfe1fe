// No message a caller leaves carries terminal commands to its readers: the
// table of injected commands over every way a message is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "messages/msg_commands.h"
#include "messages/msg_test_support.h"
#include "platform/caller_text_cases.h"

namespace marlin {
namespace {

using ::testing::HasSubstr;

// What the sysop's terminal gets reading message `number` of GENERAL: an
// ANSI terminal that is sent PC characters as they are, which acts on every
// command of the table.
std::string read_as_sysop(MsgSystem& s, int number) {
  s.as_user("THE SYSOP", 255);
  output_option(s.bbs.io, OPTION_SET, OUT_ANSI, 1);
  output_option(s.bbs.io, OPTION_SET, OUT_IBM_GRAPHICS, 1);
  s.arg1 = "GENERAL";
  s.run(72, "I" + std::to_string(number) + "\rN");
  return s.sent();
}

void expect_stored_clean(MsgSystem& s, const char* name) {
  for (const MsgHeader& h : s.headers()) {
    EXPECT_FALSE(terminal_command_in(h.msg_from + h.msg_to + h.subject)) << name;
    EXPECT_FALSE(terminal_command_in(s.text_at(h.text_offset))) << name;
  }
}

TEST(MessageEscapes, TypedInTheLineEditorAndTheHeaderQuestions) {
  for (const EscapeCase& c : ESCAPE_CASES) {
    MsgSystem s;
    s.arg1 = "GENERAL";
    // Subject, no password, confirmed; one line of text; saved.
    s.run(73, escape_sample(c) + "\r\r\r" + escape_sample(c) + "\r\rS\r");
    ASSERT_EQ(s.headers().size(), 1u) << c.name;
    expect_stored_clean(s, c.name);
    std::string seen = read_as_sysop(s, 1);
    EXPECT_EQ(injected_command_in(seen, c), "") << c.name;
    EXPECT_THAT(seen, HasSubstr("SAFE")) << c.name;
    EXPECT_THAT(seen, HasSubstr("TEXT")) << c.name;
  }
}

TEST(MessageEscapes, AnUploadedMessageKeepsItsTextButNoCommand) {
  std::string file = "tab\there caf\x82\r\n";
  for (const EscapeCase& c : ESCAPE_CASES) file += escape_sample(c) + "\r\n";
  MsgSystem s;
  s.dir.write("UPLOAD.MSG", file);
  s.arg1 = "GENERAL";
  s.keys = "Uploaded\r\r\r";  // subject, no password, confirmed
  MsgRun run = s.view();
  ASSERT_TRUE(message_from_file(run, s.dir.file("UPLOAD.MSG"), "UPLOAD.MSG", true));
  // The ESC sequences go whole, the 8-bit CSI alone.
  EXPECT_EQ(s.text_at(s.headers()[0].text_offset),
            std::string("tab\there caf\x82\r\n") +
                "SAFETEXT\r\nSAFETEXT\r\nSAFETEXT\r\nSAFETEXT\r\nSAFETEXT\r\nSAFE2JTEXT\r\n");
  std::string seen = read_as_sysop(s, 1);
  for (const EscapeCase& c : ESCAPE_CASES) EXPECT_EQ(injected_command_in(seen, c), "") << c.name;
  EXPECT_THAT(seen, HasSubstr("here caf\x82\r\n"));
}

// A text stored before it was cleaned (or by another program) is stored
// clean when a caller edits it; a reply or a forwarded copy of a message
// takes only what the caller typed and the stored header.
TEST(MessageEscapes, AnEditedTextIsStoredClean) {
  MsgSystem s;
  s.put(1, 1, "JOHN DOE", "ALL", "old \x1b[2Jtext\n");
  s.arg1 = "GENERAL";
  // Message 1, edit it, keep the text as it is, save.
  s.run(75, "1\rYS");
  ASSERT_EQ(s.headers().size(), 1u);
  // (a text ending in a line end gets an empty last line in the editor)
  EXPECT_EQ(s.text_at(s.headers()[0].text_offset), "old text\r\n\r\n");
}

TEST(MessageEscapes, RepliesAndForwardsTypedWithCommands) {
  for (const EscapeCase& c : ESCAPE_CASES) {
    MsgSystem s;
    s.put(1, 1, "MARY ROE", "JOHN DOE", "question\n");
    s.arg1 = "GENERAL";
    // Read #1, reply with a new subject and a line of text, save, forward the
    // reply to a name typed with the command.
    s.run(72, "F\rRY" + escape_sample(c) + "\r\r" + escape_sample(c) + "\r\rS" "Y" + escape_sample(c) +
                  "\rN" "S");
    ASSERT_EQ(s.headers().size(), 3u) << c.name;
    expect_stored_clean(s, c.name);
  }
}

}  // namespace
}  // namespace marlin

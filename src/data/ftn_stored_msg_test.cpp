/*
 * Checks the stored message codec, the date parser and the control line splitter against fixture
 * files and small texts written in place. The fixtures run the whole path: file bytes through
 * FtnStoredMsg::decode, its text through split_ftn_text, and the result through ftn_visible_cp437.
 * Tables of cases hold the refusals and the character set conversions, each with the exact error
 * or bytes expected.
 */
#include "data/ftn_stored_msg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "data/ftn_text.h"

namespace marlin {
namespace {

// Read in binary so that CR and NUL bytes arrive unchanged. A file that cannot be opened gives an
// empty string, which decode then refuses as shorter than a header.
std::string fixture(const std::string& name) {
  std::ifstream f(std::string(MARLIN_SOURCE_DIR) + "/tests/fixtures/ftn/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// What the tosser stored: every field at its offset, and the bytes it left
// behind the names' NULs coming back as they were.
TEST(FtnStoredMsg, ReadsTheTossersFilesByteForByte) {
  const std::string echo = fixture("echo.msg");
  ASSERT_EQ(echo.size(), 373u);
  std::string error;
  std::optional<FtnStoredMsg> m = FtnStoredMsg::decode(echo, &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->from, "Hub Sysop");
  EXPECT_EQ(m->to, "All");
  EXPECT_EQ(m->subject, "Golden echo");
  EXPECT_EQ(m->date_time, "02 Jan 27  19:20:57");
  EXPECT_EQ(m->attribute, FTN_SENT);
  EXPECT_EQ(m->orig_net, 0) << "echomail carries its addresses in the text";
  // 373 bytes less the 190 of the header and the closing NUL leave 182 of text. This holds only if
  // the file's first NUL after the header is its last byte.
  EXPECT_EQ(m->text.size(), echo.size() - FTN_MSG_HEADER_SIZE - 1);
  EXPECT_EQ(m->encode(), echo);

  const std::string net = fixture("netmail.msg");
  m = FtnStoredMsg::decode(net, &error);
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->to, "Jane Doe");
  EXPECT_EQ(m->subject, "Netmail golden");
  EXPECT_EQ((FtnAddress{m->orig_zone, m->orig_net, m->orig_node, m->orig_point}), (FtnAddress{2, 5020, 1042, 0}));
  EXPECT_EQ((FtnAddress{m->dest_zone, m->dest_net, m->dest_node, m->dest_point}), (FtnAddress{2, 5020, 1043, 0}));
  EXPECT_EQ(m->attribute, FTN_PRIVATE | FTN_SENT);
  EXPECT_EQ(m->encode(), net);
  // Changing one text and one number shows that encode writes the members over the image, while
  // the untouched `to` comes through.
  m->subject = "Changed";
  m->attribute = FTN_LOCAL;
  std::optional<FtnStoredMsg> again = FtnStoredMsg::decode(m->encode());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->subject, "Changed");
  EXPECT_EQ(again->attribute, FTN_LOCAL);
  EXPECT_EQ(again->to, "Jane Doe");
}

// Each case breaks one rule of decode and expects the message of that rule, so the order of the
// checks matters too.
TEST(FtnStoredMsg, RefusesADamagedFile) {
  const std::string good = fixture("echo.msg");
  std::string no_nul = good.substr(0, good.size() - 1);
  std::string full_from = good;
  // All 36 bytes of the field are filled, which leaves no room for its NUL.
  full_from.replace(0, 36, std::string(36, 'x'));
  // One byte over the limit: the NUL is found at 131073, past 131072. The last case drops that NUL
  // and must still be told as too long, not as a missing NUL.
  std::string huge = good.substr(0, FTN_MSG_HEADER_SIZE) + std::string(FTN_MSG_MAX_TEXT + 1, 'a') + '\0';
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {good.substr(0, 189), "shorter than its header"},
      {no_nul, "the text has no NUL"},
      {full_from, "the from field has no NUL"},
      {huge, "the text is longer than 131072 bytes"},
      {huge.substr(0, huge.size() - 1), "the text is longer than 131072 bytes"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(FtnStoredMsg::decode(c.bytes, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  // A header and a lone NUL make a valid message with an empty text.
  EXPECT_TRUE(FtnStoredMsg::decode(good.substr(0, FTN_MSG_HEADER_SIZE) + std::string(1, '\0')));
}

TEST(FtnStoredMsg, DatesInBothFormsAndNoOther) {
  std::optional<FtnDate> d = parse_ftn_date("02 Jan 27  19:20:57");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->at.year, 2027);
  EXPECT_EQ(d->date, (PackedDate{1, 2, 27}));
  EXPECT_EQ(d->time, (PackedTime{19, 20, 57}));
  // 6 is Saturday, worked out from the date, as this form names no weekday.
  EXPECT_EQ(d->at.weekday, 6);
  d = parse_ftn_date("Mon  1 Jan 90 02:34");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->at.year, 1990);
  EXPECT_EQ(d->at.day, 1);
  // The form without seconds gives 0 for them, and the day's leading blank is accepted.
  EXPECT_EQ(d->time, (PackedTime{2, 34, 0}));
  EXPECT_TRUE(parse_ftn_date("29 Feb 24  00:00:00"));
  // Near misses, one rule each: a single blank before the hour leaves 18 characters, a trailing
  // blank makes 20, "5x" is not all digits, and "-2" fails because no sign is allowed.
  for (const char* bad : {"", "02 Jan 27 19:20:57", "32 Jan 27  19:20:57", "29 Feb 23  00:00:00",
                          "02 Jna 27  19:20:57", "02 Jan 27  24:00:00", "02 Jan 27  19:60:00", "02 Jan 27  19:20:5x",
                          "02 Jan 27  19:20:57 ", "-2 Jan 27  19:20:57"})
    EXPECT_FALSE(parse_ftn_date(bad)) << bad;
  DateTime at;
  at.year = 2027, at.month = 1, at.day = 2, at.hour = 9, at.minute = 5, at.second = 7;
  EXPECT_EQ(format_ftn_date(at), "02 Jan 27  09:05:07");
  // What format_ftn_date writes must be readable by parse_ftn_date; the padding to two digits
  // keeps every separator in its place.
  EXPECT_TRUE(parse_ftn_date(format_ftn_date(at)));
}

TEST(FtnText, ControlLinesOutCallersTextInConverted) {
  std::optional<FtnStoredMsg> echo = FtnStoredMsg::decode(fixture("echo.msg"));
  ASSERT_TRUE(echo);
  FtnText t = split_ftn_text(echo->text);
  EXPECT_EQ(t.msgid, "2:5020/1042.0 394e1900");
  EXPECT_EQ(t.chrs, "");
  EXPECT_EQ(t.origin, (FtnAddress{2, 5020, 1042, 0}));
  EXPECT_EQ(ftn_visible_cp437(t),
            "Hello from the hub.\nSecond line with a box: \xc4\xc4\n--- CrashWrite II/Linux 1.7\n"
            " * Origin: The Hub (2:5020/1042.0)\n")
      << "SEEN-BY and PATH gone, CP437 box characters as they were";

  std::optional<FtnStoredMsg> utf8 = FtnStoredMsg::decode(fixture("utf8.msg"));
  ASSERT_TRUE(utf8);
  t = split_ftn_text(utf8->text);
  EXPECT_EQ(t.chrs, "UTF-8 4");
  // The literals are split because a hex escape takes every hex digit that follows: without the
  // break, the "e" would join \xe1, as the "C" of CHRS would join \x01 below. The 17 bytes
  // compared are the first line with its LF.
  EXPECT_EQ(ftn_visible_cp437(t).substr(0, 17), "Gr\x81\xe1" "e -- caf\x82 \xc4\xc4\n");

  // Bytes that are not UTF-8 become one "?" each, while a whole character that CP437 lacks becomes
  // a single "?". So \xff\xfe gives two and the three bytes \xe4\xb8\xad give one.
  const struct {
    const char* text;
    const char* visible;
  } cases[] = {
      {"AREA:X\r\x01" "CHRS: LATIN-1 2\r\xe9t\xe9 \xa4\r", "\x82t\x82 ?\n"},  // no CP437 currency sign
      {"\x01" "CHRS: UTF-8 4\rbad \xff\xfe end \xe4\xb8\xad\r", "bad ?? end ?\n"},
      {"\x01" "CHRS: UTF-8 4\r\xe2\x80\x9cq\xe2\x80\x9d \xe2\x82\xac\r", "\"q\" EUR\n"},
      {"\x01" "CHRS: KLINGON 1\r\xc4\r", "\xc4\n"},  // unknown: taken as it is
      {"one\r\ntwo\nthree\r\r\r", "one\ntwo\nthree\n"},
      {"ESC \x1b[2Jhere\r", "ESC here\n"},
      {"SEEN-BY: 1/1\r\x01PATH: 1/1\r", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ftn_visible_cp437(split_ftn_text(c.text)), c.visible) << c.text;
  t = split_ftn_text("AREA:LINUX\r\x01REPLY: 1:2/3.4@fidonet abcd\r\x01INTL 1:2/3 4:5/6\r\x01" "FMPT 7\rbody\r");
  EXPECT_EQ(t.area, "LINUX");
  EXPECT_EQ(ftn_id_address(t.reply), (FtnAddress{1, 2, 3, 4}));
  EXPECT_EQ(t.intl, "1:2/3 4:5/6");
  EXPECT_EQ(t.fmpt, 7);
  EXPECT_EQ(t.body, "body\n");
  EXPECT_EQ(split_ftn_text("x\rAREA:NOT\r").body, "x\nAREA:NOT\n") << "only the first line names an area";
}

// Keys are compared with each other, never with fixed values. The first pair shares a MSGID and
// differs in everything else; the second shares body, sender and date and differs only in control
// lines.
TEST(FtnText, DupeKeyIsTheMsgidElseTheTextSenderAndDate) {
  FtnText a = split_ftn_text("\x01MSGID: 1:1/1 1\rone\r"), b = split_ftn_text("\x01MSGID: 1:1/1 1\rtwo\r");
  EXPECT_EQ(ftn_dupe_key(a, "x", "d"), ftn_dupe_key(b, "y", "e"));
  FtnText c = split_ftn_text("one\r\x01PID: x\r"), d = split_ftn_text("one\rSEEN-BY: 1/2\r");
  EXPECT_EQ(ftn_dupe_key(c, "x", "d"), ftn_dupe_key(d, "x", "d")) << "control lines are not the text";
  EXPECT_NE(ftn_dupe_key(c, "x", "d"), ftn_dupe_key(c, "y", "d"));
  EXPECT_NE(ftn_dupe_key(c, "x", "d"), ftn_dupe_key(c, "x", "e"));
  // Both bodies are "one" here, yet the message with a MSGID is keyed by that alone, so the keys
  // differ.
  EXPECT_NE(ftn_dupe_key(c, "x", "d"), ftn_dupe_key(a, "x", "d"));
}

}  // namespace
}  // namespace marlin

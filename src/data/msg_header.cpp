/*
 * Converts message headers between their stored bytes and the members of MsgHeader, and describes
 * the same bytes as a field table. decode keeps the whole record in image beside the members it
 * fills, and encode lays the members over a copy of that image. Bytes that no member stands for,
 * such as the reserved stretch, therefore survive a round trip. A new field needs a place in
 * decode, encode and the table alike.
 */
#include "data/msg_header.h"

namespace marlin {

namespace {

// Rewrites a string field only when its text changed, so that the bytes
// behind the terminator of an unchanged field stay as stored.
void put_str(ByteImage& img, size_t off, size_t width, const std::string& s) {
  // The comparison sees the text up to its terminator, so a field rewritten with the same text
  // keeps whatever bytes lie behind it.
  if (img.str(off, width) != s) img.set_str(off, width, s);
}

}  // namespace

MsgHeader MsgHeader::decode(const uint8_t* data, size_t n) {
  using namespace msghdr;
  MsgHeader h;
  h.image = ByteImage(data, n, MSG_HEADER_SIZE);
  const ByteImage& b = h.image;
  h.msg_number = b.u16(NUMBER);
  h.board = b.u8(BOARD);
  // Month, day, year, one byte each; encode must write them in this same order.
  h.msg_date = {b.u8(DATE), b.u8(DATE + 1), b.u8(DATE + 2)};
  h.msg_time = {b.u8(TIME), b.u8(TIME + 1), b.u8(TIME + 2)};
  h.msg_from = b.str(FROM, NAME_WIDTH);
  h.msg_to = b.str(TO, NAME_WIDTH);
  h.subject = b.str(SUBJECT, NAME_WIDTH);
  h.reply_to = b.u16(REPLY_TO);
  h.read_count = b.u16(READ_COUNT);
  h.msg_password = b.str(PASSWORD, PASSWORD_WIDTH);
  h.msg_flags = b.u8(FLAGS);
  // Read as unsigned bits and taken as signed, so FF FF FF FF becomes -1; encode casts back and
  // gives the same four bytes.
  h.text_offset = static_cast<int32_t>(b.u32(TEXT_OFFSET));
  return h;
}

ByteImage MsgHeader::encode() const {
  using namespace msghdr;
  // Works on a copy: image keeps the record as decoded, and a change to a member shows only in the
  // bytes returned.
  ByteImage b = image;
  b.set_u16(NUMBER, msg_number);
  b.set_u8(BOARD, board);
  b.set_u8(DATE, msg_date.month);
  b.set_u8(DATE + 1, msg_date.day);
  b.set_u8(DATE + 2, msg_date.year);
  b.set_u8(TIME, msg_time.hour);
  b.set_u8(TIME + 1, msg_time.minute);
  b.set_u8(TIME + 2, msg_time.second);
  put_str(b, FROM, NAME_WIDTH, msg_from);
  put_str(b, TO, NAME_WIDTH, msg_to);
  put_str(b, SUBJECT, NAME_WIDTH, subject);
  b.set_u16(REPLY_TO, reply_to);
  b.set_u16(READ_COUNT, read_count);
  put_str(b, PASSWORD, PASSWORD_WIDTH, msg_password);
  b.set_u8(FLAGS, msg_flags);
  b.set_u32(TEXT_OFFSET, static_cast<uint32_t>(text_offset));
  return b;
}

namespace {
using K = FieldKind;

// The msg_flags field refers to this array through a span, which owns nothing, so the array must
// live as long as the layout.
constexpr FlagName MSG_FLAG_NAMES[] = {{MSG_HIDDEN, "MSG_HIDDEN"},           {MSG_FORWARDED, "MSG_FORWARDED"},
                                       {MSG_HAS_REPLIES, "MSG_HAS_REPLIES"}, {MSG_PRIVATE, "MSG_PRIVATE"},
                                       {MSG_DELETED, "MSG_DELETED"},         {MSG_RECEIVED, "MSG_RECEIVED"}};
}  // namespace

const Layout& msg_header_layout() {
  // The fields must follow one another without a gap, because the table test adds up offsets and
  // widths to MSG_HEADER_SIZE. With no min and max given, no range of values is enforced.
  static const Layout l{"record",
                        true,
                        MSG_HEADER_SIZE,
                        {
                            {"msg_number", msghdr::NUMBER, 2, K::u16},
                            {"board", msghdr::BOARD, 1, K::u8},
                            {"msg_date", msghdr::DATE, 3, K::date},
                            {"msg_time", msghdr::TIME, 3, K::time},
                            {"msg_from", msghdr::FROM, msghdr::NAME_WIDTH, K::str},
                            {"msg_to", msghdr::TO, msghdr::NAME_WIDTH, K::str},
                            {"subject", msghdr::SUBJECT, msghdr::NAME_WIDTH, K::str},
                            {"reply_to", msghdr::REPLY_TO, 2, K::u16},
                            {"read_count", msghdr::READ_COUNT, 2, K::u16},
                            {"msg_password", msghdr::PASSWORD, msghdr::PASSWORD_WIDTH, K::str},
                            {"msg_flags", msghdr::FLAGS, 1, K::flags8, MSG_FLAG_NAMES},
                            {"text_offset", msghdr::TEXT_OFFSET, 4, K::i32},
                            {"reserved", msghdr::RESERVED, msghdr::RESERVED_WIDTH, K::bytes},
                        }};
  return l;
}

}  // namespace marlin

// MESSAGES.DAT of a QWK packet and BBSID.MSG of a reply packet: 128-byte
// blocks, the first a producer's (or the BBSID's) block, then for each
// message a header block and its text in blocks of its own. Header fields are
// ASCII, blank-padded, at fixed offsets, but for the binary conference and
// logical numbers. Text lines end in 0xE3; the last block is padded with
// blanks. The QWKE extension carries addressee, writer and subject longer
// than the header's 25 characters as "To: ", "From: " and "Subject: " lines
// at the top of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/record.h"

namespace marlin {

constexpr size_t QWK_BLOCK_SIZE = 128;
constexpr uint8_t QWK_LINE_END = 0xE3;
constexpr uint8_t QWK_ACTIVE = 0xE1;
constexpr uint8_t QWK_INACTIVE = 0xE2;
constexpr size_t QWK_FIELD_WIDTH = 25;  // to, from, subject in the header

// Field offsets and widths of a header block.
namespace qwkhdr {
constexpr size_t STATUS = 0;
constexpr size_t NUMBER = 1;
constexpr size_t NUMBER_WIDTH = 7;
constexpr size_t DATE = 8;  // MM-DD-YY
constexpr size_t DATE_WIDTH = 8;
constexpr size_t TIME = 16;  // HH:MM
constexpr size_t TIME_WIDTH = 5;
constexpr size_t TO = 21;
constexpr size_t FROM = 46;
constexpr size_t SUBJECT = 71;
constexpr size_t PASSWORD = 96;
constexpr size_t PASSWORD_WIDTH = 12;
constexpr size_t REFERENCE = 108;
constexpr size_t REFERENCE_WIDTH = 8;
constexpr size_t BLOCKS = 116;
constexpr size_t BLOCKS_WIDTH = 6;
constexpr size_t ACTIVE = 122;
constexpr size_t CONFERENCE = 123;
constexpr size_t LOGICAL = 125;
constexpr size_t NET_TAG = 127;
}  // namespace qwkhdr

// Status characters: public or private, unread or read.
constexpr char QWK_PUBLIC = ' ';
constexpr char QWK_PUBLIC_READ = '-';
constexpr char QWK_PRIVATE = '+';
constexpr char QWK_PRIVATE_READ = '*';

struct QwkHeader {
  char status = QWK_PUBLIC;
  // The message number in a packet; the conference number in a reply.
  uint32_t number = 0;
  std::string date;  // MM-DD-YY
  std::string time;  // HH:MM
  std::string to, from, subject, password;
  uint32_t reference = 0;  // the message answered; 0 none
  uint32_t blocks = 0;     // this header and the text's blocks
  bool active = true;
  uint16_t conference = 0;
  uint16_t logical = 0;  // the message's place in the packet
  char net_tag = ' ';

  bool is_private() const { return status == QWK_PRIVATE || status == QWK_PRIVATE_READ; }

  ByteImage encode() const;
  // A header block, or nothing when its block count or active flag is not
  // one a header has (a text block read as a header, a damaged file).
  static std::optional<QwkHeader> decode(const uint8_t* block);
};

// The blocks a text of `bytes` bytes takes, its last one padded (an empty
// text takes none: the header alone).
uint32_t qwk_text_blocks(uint64_t bytes);

// A stored text's characters as packet text: LF as 0xE3, CR dropped.
// Returns the byte to write, or -1 for none.
inline int qwk_text_char(int c) {
  if (c == '\r') return -1;
  return c == '\n' ? QWK_LINE_END : c;
}

// A packet text back as lines ending in LF: 0xE3 (and CR LF, CR, which some
// readers write) as LF, NULs dropped, the blank padding and trailing empty
// lines dropped.
std::string qwk_text_lines(std::string_view packet_text);

// QWKE lines for fields longer than the header holds, each ended by 0xE3,
// in the order To, From, Subject; empty when all three fit.
std::string qwke_lines(const std::string& to, const std::string& from, const std::string& subject);

// The QWKE lines at the top of a reply's text (as lines ending in LF), taken
// off the text; a field not given stays empty. A blank line right after them
// goes too.
struct QwkeFields {
  std::string to, from, subject;
};
QwkeFields qwke_take(std::string& text);

// Reads block n (from 0) of a file into 128 bytes; false when it is not there.
using QwkBlockReader = std::function<bool(uint64_t block, uint8_t* out)>;

// One message met by the walk: its header and where its text lies.
struct QwkMessageAt {
  QwkHeader header;
  uint64_t first_block = 0;  // the header's block
  uint32_t index = 0;        // from 1, in the order of the file
};

// Walks a file of `blocks` blocks: block 0 is the producer's (handed to
// `first`, may be null), then each header and its text by the header's block
// count. `each` is called for every message, in order; it returns false to
// stop. The error text, or empty when the whole file was walked: a header
// that is not one, a block count of 0 or one that runs past the end. The
// walk reads only header blocks, so it is bounded by the file, whatever the
// headers claim.
std::string qwk_walk(uint64_t blocks, const QwkBlockReader& read,
                     const std::function<void(const uint8_t* block)>& first,
                     const std::function<bool(const QwkMessageAt&)>& each);

// The text of a message found by the walk, as lines ending in LF
// (qwk_text_lines); at most `limit` bytes of packet text are read.
std::string qwk_read_text(const QwkBlockReader& read, const QwkMessageAt& at, size_t limit);

}  // namespace marlin

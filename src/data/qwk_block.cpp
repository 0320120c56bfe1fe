/*
 * Moves QWK messages between 128-byte blocks and structs, in both directions. For reading,
 * qwk_walk steps from header to header, checking each through decode, and passes on positions from
 * which qwk_read_text can fetch the text through the same kind of reader. qwke_take looks for LF,
 * so it has to run on text that qwk_text_lines has already converted. For writing, encode fills
 * the header, while qwk_text_blocks counts the text without it, so a header's `blocks` is that
 * count plus 1.
 */
#include "data/qwk_block.h"

#include <algorithm>

#include "platform/leading_int.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

void put_field(ByteImage& img, size_t off, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) img.set_u8(off + i, i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

void put_number(ByteImage& img, size_t off, size_t width, uint32_t n) {
  std::string text = std::to_string(n);
  // Nines stand for a number too wide, since put_field would keep its leading digits and make
  // another number of it: 12345678 in 7 places would read 1234567.
  if (text.size() > width) text = std::string(width, '9');
  put_field(img, off, width, text);
}

// A field with its blank (or NUL) padding off the end.
std::string field(const uint8_t* block, size_t off, size_t width) {
  std::string s(reinterpret_cast<const char*>(block + off), width);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// A number field: blanks around digits only; nothing for anything else.
std::optional<uint32_t> number_field(const uint8_t* block, size_t off, size_t width) {
  std::string s = field(block, off, width);
  LeadingInt n = leading_int(s, IntRules{" ", "", UINT32_MAX});
  if (n.end != s.size()) return std::nullopt;
  return static_cast<uint32_t>(n.value);
}

bool starts_with_ignoring_case(std::string_view line, std::string_view key) {
  return line.size() >= key.size() && same_ignoring_case(line.substr(0, key.size()), key);
}

}  // namespace

ByteImage QwkHeader::encode() const {
  ByteImage img(QWK_BLOCK_SIZE);
  img.set_u8(qwkhdr::STATUS, static_cast<uint8_t>(status));
  put_number(img, qwkhdr::NUMBER, qwkhdr::NUMBER_WIDTH, number);
  put_field(img, qwkhdr::DATE, qwkhdr::DATE_WIDTH, date);
  put_field(img, qwkhdr::TIME, qwkhdr::TIME_WIDTH, time);
  put_field(img, qwkhdr::TO, QWK_FIELD_WIDTH, to);
  put_field(img, qwkhdr::FROM, QWK_FIELD_WIDTH, from);
  put_field(img, qwkhdr::SUBJECT, QWK_FIELD_WIDTH, subject);
  put_field(img, qwkhdr::PASSWORD, qwkhdr::PASSWORD_WIDTH, password);
  if (reference)
    put_number(img, qwkhdr::REFERENCE, qwkhdr::REFERENCE_WIDTH, reference);
  else
    put_field(img, qwkhdr::REFERENCE, qwkhdr::REFERENCE_WIDTH, "");
  // A `blocks` still at its default 0 is written as it stands, and decode refuses such a header,
  // so it must be set before encoding.
  put_number(img, qwkhdr::BLOCKS, qwkhdr::BLOCKS_WIDTH, blocks);
  img.set_u8(qwkhdr::ACTIVE, active ? QWK_ACTIVE : QWK_INACTIVE);
  img.set_u16(qwkhdr::CONFERENCE, conference);
  img.set_u16(qwkhdr::LOGICAL, logical);
  img.set_u8(qwkhdr::NET_TAG, static_cast<uint8_t>(net_tag));
  return img;
}

std::optional<QwkHeader> QwkHeader::decode(const uint8_t* b) {
  const uint8_t active = b[qwkhdr::ACTIVE];
  if (active != QWK_ACTIVE && active != QWK_INACTIVE) return std::nullopt;
  auto blocks = number_field(b, qwkhdr::BLOCKS, qwkhdr::BLOCKS_WIDTH);
  // qwk_walk advances by this count, so a 0 let through would keep it on the same block for ever.
  if (!blocks || *blocks == 0) return std::nullopt;
  QwkHeader h;
  h.status = static_cast<char>(b[qwkhdr::STATUS]);
  // A malformed number or reference becomes 0 and does not cost the message, as neither is needed
  // to find the next header.
  h.number = number_field(b, qwkhdr::NUMBER, qwkhdr::NUMBER_WIDTH).value_or(0);
  h.date = field(b, qwkhdr::DATE, qwkhdr::DATE_WIDTH);
  h.time = field(b, qwkhdr::TIME, qwkhdr::TIME_WIDTH);
  h.to = field(b, qwkhdr::TO, QWK_FIELD_WIDTH);
  h.from = field(b, qwkhdr::FROM, QWK_FIELD_WIDTH);
  h.subject = field(b, qwkhdr::SUBJECT, QWK_FIELD_WIDTH);
  h.password = field(b, qwkhdr::PASSWORD, qwkhdr::PASSWORD_WIDTH);
  h.reference = number_field(b, qwkhdr::REFERENCE, qwkhdr::REFERENCE_WIDTH).value_or(0);
  h.blocks = *blocks;
  h.active = active == QWK_ACTIVE;
  h.conference = static_cast<uint16_t>(b[qwkhdr::CONFERENCE] | (b[qwkhdr::CONFERENCE + 1] << 8));
  h.logical = static_cast<uint16_t>(b[qwkhdr::LOGICAL] | (b[qwkhdr::LOGICAL + 1] << 8));
  h.net_tag = static_cast<char>(b[qwkhdr::NET_TAG]);
  return h;
}

uint32_t qwk_text_blocks(uint64_t bytes) {
  // Rounds up: 128 bytes take 1 block, 129 take 2.
  uint64_t n = (bytes + QWK_BLOCK_SIZE - 1) / QWK_BLOCK_SIZE;
  return static_cast<uint32_t>(std::min<uint64_t>(n, UINT32_MAX));
}

std::string qwk_text_lines(std::string_view packet_text) {
  std::string out;
  out.reserve(packet_text.size());
  for (size_t i = 0; i < packet_text.size(); ++i) {
    // Unsigned first: 0xE3 in a signed char is negative and would not equal QWK_LINE_END.
    const uint8_t c = static_cast<uint8_t>(packet_text[i]);
    if (c == QWK_LINE_END) {
      out += '\n';
    } else if (c == '\r') {
      out += '\n';
      if (i + 1 < packet_text.size() && packet_text[i + 1] == '\n') ++i;
    } else if (c != 0) {
      out += static_cast<char>(c);
    }
  }
  // The padding of the last block, then empty lines at the end.
  while (!out.empty() && (out.back() == ' ' || out.back() == '\0' || out.back() == '\n')) out.pop_back();
  // The loop also took the last line's own ending, so one is put back; a text of nothing but
  // padding stays empty.
  if (!out.empty()) out += '\n';
  return out;
}

std::string qwke_lines(const std::string& to, const std::string& from, const std::string& subject) {
  std::string out;
  const char end = static_cast<char>(QWK_LINE_END);
  if (to.size() > QWK_FIELD_WIDTH) out += "To: " + to + end;
  if (from.size() > QWK_FIELD_WIDTH) out += "From: " + from + end;
  if (subject.size() > QWK_FIELD_WIDTH) out += "Subject: " + subject + end;
  return out;
}

QwkeFields qwke_take(std::string& text) {
  QwkeFields f;
  size_t at = 0;
  bool any = false;
  // Keys may come in any order, and a repeated one overwrites the earlier value; the first line
  // with no key ends the search.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    std::string* into = nullptr;
    size_t key = 0;
    if (starts_with_ignoring_case(line, "To:")) {
      into = &f.to;
      key = 3;
    } else if (starts_with_ignoring_case(line, "From:")) {
      into = &f.from;
      key = 5;
    } else if (starts_with_ignoring_case(line, "Subject:")) {
      into = &f.subject;
      key = 8;
    }
    if (!into) break;
    std::string value(line.substr(key));
    *into = trim(value);
    any = true;
    at = end < text.size() ? end + 1 : end;
  }
  // A text that opens with an empty line but has no keys keeps that line.
  if (any && at < text.size() && text[at] == '\n') ++at;
  text.erase(0, at);
  return f;
}

std::string qwk_walk(uint64_t blocks, const QwkBlockReader& read,
                     const std::function<void(const uint8_t* block)>& first,
                     const std::function<bool(const QwkMessageAt&)>& each) {
  uint8_t block[QWK_BLOCK_SIZE];
  if (blocks == 0 || !read(0, block)) return "the packet is empty";
  if (first) first(block);
  uint64_t at = 1;
  uint32_t index = 0;
  while (at < blocks) {
    if (!read(at, block)) return "block " + std::to_string(at) + " cannot be read";
    std::optional<QwkHeader> h = QwkHeader::decode(block);
    if (!h) return "block " + std::to_string(at) + " is not a message header";
    // Subtracting cannot wrap, as `at` is below `blocks` here: in a file of 10 blocks, a header at
    // 7 may claim at most 3.
    if (h->blocks > blocks - at)
      return "message " + std::to_string(index + 1) + " claims " + std::to_string(h->blocks) +
             " blocks, past the end of the packet";
    QwkMessageAt m{*h, at, ++index};
    // A stop asked for by `each` gives the same empty result as a full walk, so the caller has to
    // remember that it stopped.
    if (!each(m)) return {};
    at += h->blocks;
  }
  return {};
}

std::string qwk_read_text(const QwkBlockReader& read, const QwkMessageAt& at, size_t limit) {
  std::string text;
  uint8_t block[QWK_BLOCK_SIZE];
  // Starts at 1 because the count includes the header: with 3 blocks, those at first_block + 1 and
  // + 2 are text. A block that cannot be read ends the text with what came before.
  for (uint32_t i = 1; i < at.header.blocks && text.size() < limit; ++i) {
    if (!read(at.first_block + i, block)) break;
    text.append(reinterpret_cast<const char*>(block), std::min(QWK_BLOCK_SIZE, limit - text.size()));
  }
  return qwk_text_lines(text);
}

}  // namespace marlin

/*
 * Turns the bytes of a stored network message into an FtnStoredMsg and back, and a date line into
 * a DateTime with its packed forms and back. Decoding walks two tables that pair header offsets
 * with struct members; encoding walks the same tables over a copy of the kept header image, so
 * both directions agree on the layout. The date functions stand apart: decoding leaves the date
 * line as text and does not judge it.
 */
#include "data/ftn_stored_msg.h"

#include <cstdio>
#include <cstring>

#include "platform/leading_int.h"

namespace marlin {

namespace {

constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A text field of the header, with the name an error gives it. An entry added to STRINGS is
// checked, read and written with no other change.
struct Field {
  size_t off, width;
  std::string FtnStoredMsg::*value;
  const char* name;
};
constexpr Field STRINGS[] = {{ftnmsg::FROM, ftnmsg::NAME_WIDTH, &FtnStoredMsg::from, "from"},
                             {ftnmsg::TO, ftnmsg::NAME_WIDTH, &FtnStoredMsg::to, "to"},
                             {ftnmsg::SUBJECT, ftnmsg::SUBJECT_WIDTH, &FtnStoredMsg::subject, "subject"},
                             {ftnmsg::DATE, ftnmsg::DATE_WIDTH, &FtnStoredMsg::date_time, "date"}};

struct Number {
  size_t off;
  uint16_t FtnStoredMsg::*value;
};
constexpr Number NUMBERS[] = {
    {ftnmsg::TIMES_READ, &FtnStoredMsg::times_read}, {ftnmsg::DEST_NODE, &FtnStoredMsg::dest_node},
    {ftnmsg::ORIG_NODE, &FtnStoredMsg::orig_node},   {ftnmsg::COST, &FtnStoredMsg::cost},
    {ftnmsg::ORIG_NET, &FtnStoredMsg::orig_net},     {ftnmsg::DEST_NET, &FtnStoredMsg::dest_net},
    {ftnmsg::DEST_ZONE, &FtnStoredMsg::dest_zone},   {ftnmsg::ORIG_ZONE, &FtnStoredMsg::orig_zone},
    {ftnmsg::DEST_POINT, &FtnStoredMsg::dest_point}, {ftnmsg::ORIG_POINT, &FtnStoredMsg::orig_point},
    {ftnmsg::REPLY_TO, &FtnStoredMsg::reply_to},     {ftnmsg::ATTRIBUTE, &FtnStoredMsg::attribute},
    {ftnmsg::NEXT_REPLY, &FtnStoredMsg::next_reply}};

// Gives false in every case; decode ignores that and returns nullopt itself. A null `error` is
// allowed.
bool fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// A number of exactly `digits` digits (a leading blank allowed for a
// one-digit value written in two places) at `at`.
std::optional<int> number_at(std::string_view text, size_t at, size_t digits) {
  // Without this check substr would hand back a shorter piece, or throw for a start past the end.
  if (at + digits > text.size()) return std::nullopt;
  std::string_view part = text.substr(at, digits);
  if (part.front() == ' ') part.remove_prefix(1);
  LeadingInt n = leading_int(part, {.blanks = "", .signs = "", .cap = 9999});
  // The digits must reach the end of the piece, so "5x" is refused, and so is a piece of blanks.
  if (!n.digits || n.end != part.size()) return std::nullopt;
  return static_cast<int>(n.value);
}

// 1 to 12, or 0 for no month, which parse_ftn_date refuses. Case counts: "jan" gives 0.
int month_at(std::string_view text, size_t at) {
  if (at + 3 > text.size()) return 0;
  for (int m = 0; m < 12; ++m)
    if (text.substr(at, 3) == MONTHS[m]) return m + 1;
  return 0;
}

// `month` must be 1 to 12, since it indexes DAYS.
int days_in(int month, int year) {
  static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return DAYS[month - 1];
}

// Sakamoto's day of the week, 0 Sunday.
int weekday_of(int y, int m, int d) {
  static constexpr int T[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day at a year's end. For
  // 2 Jan 2027, y is 2026 and 2026 + 506 - 20 + 5 + 0 + 2 = 2519, which leaves 6, a Saturday.
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + T[m - 1] + d) % 7;
}

}  // namespace

std::optional<FtnStoredMsg> FtnStoredMsg::decode(std::string_view bytes, std::string* error) {
  if (bytes.size() < FTN_MSG_HEADER_SIZE) {
    fail(error, "shorter than its header");
    return std::nullopt;
  }
  FtnStoredMsg m;
  m.image = ByteImage(reinterpret_cast<const uint8_t*>(bytes.data()), FTN_MSG_HEADER_SIZE, FTN_MSG_HEADER_SIZE);
  for (const Field& f : STRINGS) {
    // The search stays within the field's own width, so a name that fills all 36 bytes is refused
    // instead of running into the next field.
    if (std::memchr(bytes.data() + f.off, 0, f.width) == nullptr) {
      fail(error, std::string("the ") + f.name + " field has no NUL");
      return std::nullopt;
    }
    m.*(f.value) = m.image.str(f.off, f.width);
  }
  for (const Number& n : NUMBERS) m.*(n.value) = m.image.u16(n.off);
  std::string_view text = bytes.substr(FTN_MSG_HEADER_SIZE);
  const size_t nul = text.find('\0');
  if (nul == std::string_view::npos) {
    fail(error, text.size() > FTN_MSG_MAX_TEXT ? "the text is longer than " + std::to_string(FTN_MSG_MAX_TEXT) + " bytes"
                                               : std::string("the text has no NUL"));
    return std::nullopt;
  }
  if (nul > FTN_MSG_MAX_TEXT) {
    fail(error, "the text is longer than " + std::to_string(FTN_MSG_MAX_TEXT) + " bytes");
    return std::nullopt;
  }
  // Bytes behind the first NUL are not kept, so encode does not give them back.
  m.text = std::string(text.substr(0, nul));
  return m;
}

std::string FtnStoredMsg::encode() const {
  ByteImage out = image;
  // A name written anew only when it changed: the bytes behind its NUL stay.
  for (const Field& f : STRINGS)
    if (out.str(f.off, f.width) != this->*(f.value)) out.set_str(f.off, f.width, this->*(f.value));
  for (const Number& n : NUMBERS) out.set_u16(n.off, this->*(n.value));
  std::string bytes(reinterpret_cast<const char*>(out.data()), out.size());
  // A NUL inside `text` would end it on reading, so it is cut there. With none, find gives npos
  // and the limit decides.
  bytes += text.substr(0, std::min(text.find('\0'), FTN_MSG_MAX_TEXT));
  bytes += '\0';
  return bytes;
}

// Both forms are 19 characters long, so the places of blanks and colons tell them apart. The
// second has no seconds, hence the 0 `second` starts with; its weekday name is not read, and the
// weekday is worked out from the date.
std::optional<FtnDate> parse_ftn_date(std::string_view text) {
  // "01 Jan 86  02:34:56" or "Mon  1 Jan 86 02:34"
  std::optional<int> day, year, hour, minute, second = 0;
  int month = 0;
  if (text.size() >= 19 && text[2] == ' ' && text[6] == ' ' && text[9] == ' ' && text[10] == ' ' &&
      text[13] == ':' && text[16] == ':') {
    day = number_at(text, 0, 2);
    month = month_at(text, 3);
    year = number_at(text, 7, 2);
    hour = number_at(text, 11, 2);
    minute = number_at(text, 14, 2);
    second = number_at(text, 17, 2);
    if (text.size() != 19) return std::nullopt;
  } else if (text.size() == 19 && text[3] == ' ' && text[6] == ' ' && text[10] == ' ' && text[13] == ' ' &&
             text[16] == ':') {
    day = number_at(text, 4, 2);
    month = month_at(text, 7);
    year = number_at(text, 11, 2);
    hour = number_at(text, 14, 2);
    minute = number_at(text, 17, 2);
  } else {
    return std::nullopt;
  }
  if (!day || !month || !year || !hour || !minute || !second) return std::nullopt;
  FtnDate d;
  d.at.year = *year < 80 ? 2000 + *year : 1900 + *year;
  d.at.month = month;
  d.at.day = *day;
  d.at.hour = *hour;
  d.at.minute = *minute;
  d.at.second = *second;
  // The month is known to be 1 to 12 here, as days_in needs. The full year decides on 29 Feb: 24
  // means 2024 and passes, 23 means 2023 and does not.
  if (*day < 1 || *day > days_in(month, d.at.year) || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  d.at.weekday = weekday_of(d.at.year, month, *day);
  // The packed date keeps the year's two digits, 27 for 2027.
  d.date = {static_cast<uint8_t>(month), static_cast<uint8_t>(*day), static_cast<uint8_t>(*year)};
  d.time = {static_cast<uint8_t>(*hour), static_cast<uint8_t>(*minute), static_cast<uint8_t>(*second)};
  return d;
}

std::string format_ftn_date(const DateTime& at) {
  char text[32];
  // A month out of range is written as Jan, since it would index outside MONTHS.
  const int month = at.month >= 1 && at.month <= 12 ? at.month : 1;
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", at.day % 100, MONTHS[month - 1],
                at.year % 100, at.hour % 100, at.minute % 100, at.second % 100);
  return text;
}

}  // namespace marlin

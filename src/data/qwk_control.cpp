/*
 * Builds the packet's text files as strings in memory, each line going through one helper that
 * adds the CR LF.
 */
#include "data/qwk_control.h"

namespace marlin {

namespace {

void line(std::string& out, const std::string& text) { out += text + "\r\n"; }

}  // namespace

std::string qwk_control_dat(const QwkControl& c) {
  std::string out;
  line(out, c.system_name);
  line(out, c.place);
  line(out, c.phone);
  line(out, c.sysop + ", Sysop");
  line(out, "0," + c.bbsid);
  line(out, c.date + "," + c.time);
  line(out, c.user_name);
  // The empty line must stay: readers tell these lines apart by position.
  line(out, "");
  line(out, "0");
  line(out, std::to_string(c.messages));
  // Three conferences give "2". The signed cast comes before the subtraction, so an empty list
  // gives "-1" and not a huge unsigned number.
  line(out, std::to_string(static_cast<long>(c.conferences.size()) - 1));
  for (const QwkConference& conf : c.conferences) {
    line(out, std::to_string(conf.number));
    line(out, conf.name);
  }
  line(out, "HELLO");
  line(out, "NEWS");
  line(out, "GOODBYE");
  return out;
}

std::string qwk_door_id(const std::string& version) {
  std::string out;
  line(out, "DOOR = Marlin");
  line(out, "VERSION = " + version);
  line(out, "SYSTEM = Marlin " + version);
  line(out, "MIXEDCASE = YES");
  return out;
}

std::string qwk_toreader_ext(const std::vector<QwkConference>& conferences) {
  std::string out;
  for (const QwkConference& conf : conferences) {
    // Flags add up: board 5, private and closed to posting, gives "AREA 5 aOP".
    std::string flags = "a";
    if (!conf.writable) flags += 'O';
    if (conf.private_only) flags += 'P';
    line(out, "AREA " + std::to_string(conf.number) + " " + flags);
  }
  return out;
}

}  // namespace marlin

// The text of a network message: control lines out, the callers' text in.
//
// A text's lines end in CR (a LF after it is dropped). Lines starting with
// ^A are control lines ("kludges": MSGID, REPLY, CHRS, TZUTC, INTL, FMPT,
// TOPT, PID, ...), as are SEEN-BY: lines and an AREA: line at the top;
// callers see none of them. The tear line ("--- ...") and the Origin line
// (" * Origin: TEXT (ADDRESS)") stay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/ftn_address.h"

namespace marlin {

// Bounds of what a control line value is kept to.
constexpr size_t FTN_KLUDGE_MAX = 100;

struct FtnText {
  std::string area;     // AREA: line, when there is one
  std::string msgid;    // the value after "MSGID: "
  std::string reply;
  std::string chrs;     // "LATIN-1 2"; empty: none
  std::string tzutc;
  std::string intl;     // "dest orig" of a netmail
  uint16_t fmpt = 0, topt = 0;
  std::string body;     // the visible lines, each ended by LF, as bytes of the source set
  std::optional<FtnAddress> origin;  // the address of the Origin line
};

FtnText split_ftn_text(std::string_view text);

// The visible text in the PC's character set, by the CHRS control line
// (CP437 when there is none), cleaned of terminal commands.
std::string ftn_visible_cp437(const FtnText& text);

// The address at the start of a MSGID or REPLY value ("2:5020/1042.7@fidonet
// 1a2b3c4d"), without a domain; nothing when it has none that parses.
std::optional<FtnAddress> ftn_id_address(std::string_view id);

// The key the dupe index knows a message by: its MSGID, else a hash of the
// visible text, the sender and the date line.
uint64_t ftn_dupe_key(const FtnText& text, std::string_view from, std::string_view date_time);

}  // namespace marlin

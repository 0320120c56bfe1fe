// Netmail written by a caller: on the board netmail arrives on (BOARDS.CFG's
// `netmail 1`, else the first active mail board), a caller whose level
// reaches FTN.CFG's netmail_level is asked for the addressee's network
// address after the addressee's name; the message is then noted in
// MSGFTN.DAT with that address for the export to send it. A reply to a
// netmail that came in goes back to the address it came from, unasked.
#pragma once

#include <optional>

#include "data/ftn_address.h"
#include "messages/msg_commands.h"

namespace marlin {

constexpr const char* NETMAIL_ADDRESS_PROMPT = "Network address (zone:net/node.point), <ENTER> for none? ";
constexpr const char* NETMAIL_ADDRESS_BAD = "That is no network address: zone:net/node, as 2:5020/1042\n";

enum class NetmailAnswer {
  local,      // not netmail: a message of this system
  address,    // netmail to the address
  cancelled,  // the caller gave no address
};

// For a new message on `board` (not a reply): asks for the address when the
// board and the caller are the netmail's. `to` holds the address answered.
NetmailAnswer ask_netmail_address(MsgRun& run, int board, FtnAddress& to);
// For a reply on `board` to message `number`: the address the answered
// netmail came from, or nothing.
std::optional<FtnAddress> netmail_reply_address(const MsgRun& run, int board, uint16_t number);
// After a netmail was saved (the header buffer holds it): its record.
void note_netmail(MsgRun& run, const FtnAddress& to);

}  // namespace marlin

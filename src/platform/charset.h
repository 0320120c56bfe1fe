// Texts from outside in another character set brought to the PC's (code page
// 437) through the C library's converter: characters the PC has not are
// given their nearest look-alike ("--" for a dash, "EUR" for the euro sign),
// '?' when there is none, and bytes that are not valid in the named set
// become '?' one at a time.
#pragma once

#include <string>
#include <string_view>

namespace marlin {

// The converter's name of a character set as a message names it ("LATIN-1",
// "UTF-8", "CP850", ...), or empty when it is the PC's own (CP437, IBMPC,
// ASCII) or not one this system converts (the text is then taken as it is).
std::string charset_source_name(std::string_view name);

// `text` in the character set `from` (a converter name, as above) in CP437.
std::string to_cp437(std::string_view text, const std::string& from);

}  // namespace marlin

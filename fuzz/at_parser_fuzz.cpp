// The modem's command mode: any bytes from the host, as commands or as
// online data, leave the modem in a sound state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "at_command.h"
#include "modem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The line assembler and executor on their own.
  marlin::ModemSettings settings = marlin::ModemSettings::factory(), stored = settings;
  marlin::AtLineReader reader;
  std::string echo;
  for (size_t i = 0; i < size; ++i) {
    auto line = reader.feed(data[i], settings, echo);
    if (!line) continue;
    if (line->body.size() > marlin::AT_LINE_MAX) std::abort();
    marlin::at_execute(line->body, settings, stored);
    if (settings.current_register >= marlin::MODEM_REGISTERS) std::abort();
  }

  // The whole modem, with a caller arriving and time passing on 0x01 bytes.
  marlin::ModemConfig config;
  marlin::Modem modem(config);
  int64_t now = 0;
  modem.host_attached(now);
  modem.caller_arrived(now);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x01) {
      now += 700;
      modem.tick(now);
    } else if (data[i] == 0x02) {
      modem.caller_data("x", now);
    } else {
      modem.host_data(std::string(1, static_cast<char>(data[i])), now);
    }
    if (modem.hang_up_caller) {
      modem.hang_up_caller = false;
      modem.caller_arrived(now);
    }
    modem.host_out.clear();
    modem.caller_out.clear();
  }
  return 0;
}

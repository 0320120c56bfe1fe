// What ftn setup reads back of a binkd.cfg, and the HOST:PORT and password
// checks, on any bytes: nothing read out of range, and whatever is read back
// is what the setup could have written (a password it would take, addresses
// that format again as they were).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ftn_config.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FtnEarlierSetup e = read_earlier_setup(bytes);
  for (const FtnAddress& d : e.downlinks)
    if (d.zone == 0 || d.net == 0 || parse_ftn_address(format_ftn_address(d)) != d) std::abort();
  std::string host;
  int port = 0;
  if (parse_host_port(bytes, host, port) && (port < 1 || port > 65535 || host.empty())) std::abort();
  if (check_ftn_password(bytes).empty() && (bytes.empty() || bytes.size() > 8)) std::abort();
  return 0;
}

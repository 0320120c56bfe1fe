// Random scripts, result files and key streams through the interpreter: any
// bytes, any line lengths, blocks never closed, scripts that start
// themselves. It must end (the caller hangs up when the keys run out), keep
// every file inside its directory, and leave no script counted as running.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scl/scl_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marlin;
  static SclRig* r = [] {
    auto* rig = new SclRig;
    // Names stay inside the directory whatever the script says.
    rig->host.resolve = [rig](const std::string& name) {
      std::string plain = name.empty() ? std::string("_") : name;
      for (char& c : plain)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') c = '_';
      if (plain == "." || plain == "..") plain = "_";
      return rig->dir.file(plain);
    };
    return rig;
  }();
  // The script, then after a 0xFF 0xFF pair the keys, then after another
  // the result file.
  std::string rest(reinterpret_cast<const char*>(data), size);
  auto cut = [&rest]() {
    size_t at = rest.find("\xff\xff");
    std::string part = rest.substr(0, at);
    rest = at == std::string::npos ? std::string() : rest.substr(at + 2);
    return part;
  };
  std::string script = cut(), keys = cut(), results = rest;
  r->dir.write("S.SCL", script);
  r->dir.write("POLL.TXT", results);
  r->rig.line.output.clear();
  r->rig.line.input = keys.substr(0, 256);
  r->rig.line.carrier_on = true;
  r->log.clear();
  r->calls.clear();
  r->printed.clear();
  r->type("", true);
  r->run("S.SCL");
  if (r->state.depth != 0 || r->state.runaway) __builtin_trap();
  return 0;
}

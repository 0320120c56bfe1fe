// A script host for tests: an I/O core over a fake line whose caller types
// the given keys, a temporary directory the script's files live in, and
// hooks that record what the script asked of the session.
#pragma once

#include <string>

#include "io/io.h"
#include "io/io_testing.h"
#include "platform/temp_dir.h"
#include "scl/scl_run.h"
#include "testing/caller_script.h"

namespace marlin {

struct SclRig {
  SclRig() : host{rig.io, state, dir.path(), {}, {}, {}, {}, {}, {}} {
    rig.attach();
    input_option(rig.io, OPTION_SET, IN_TIMEOUT, 255);
    input_option(rig.io, OPTION_SET, IN_TIMEOUT_MINUTES, 1);
    input_option(rig.io, OPTION_SET, IN_CHECK_CARRIER, 255);
    output_option(rig.io, OPTION_SET, OUT_IBM_GRAPHICS, 255);
    host.report = [this](const std::string& text) {
      term_puts(rig.io, text.c_str());
      log += text;
    };
    // Stands in for the session's macros: %U is the caller's name.
    host.expand = [](std::string& line) {
      for (size_t at = line.find("%U"); at != std::string::npos; at = line.find("%U", at))
        line.replace(at, 2, "JOHN DOE");
    };
    host.function = [this](int code, const std::string& a1, const std::string& a2) {
      calls += std::to_string(code) + " [" + a1 + "] [" + a2 + "]\n";
      if (code == 127) scl_run(host, a1);
    };
    host.clear_screen = [this] { term_puts(rig.io, "<CLS>"); };
    host.print = [this](const std::string& text) {
      if (!printer) return false;
      printed += text;
      return true;
    };
  }
  // Keys the caller types; with `then_hang_up` the carrier drops once they
  // have all been read.
  void type(const std::string& keys, bool then_hang_up = false) {
    rig.line.input += keys;
    if (then_hang_up)
      rig.clock.on_wait = [this] {
        if (rig.line.input.empty()) rig.line.carrier_on = false;
      };
  }
  // Runs the script; the reason when the call ended inside it, else 0.
  int run(const std::string& file) {
    try {
      scl_run(host, file);
    } catch (const EndCall& e) {
      return e.reason;
    }
    return 0;
  }
  // What the caller saw, with line ends as "\n".
  std::string seen() {
    io_flush(rig.io);
    return caller_seen(rig.line.output);
  }

  IoRig rig;
  TempDir dir;
  SclState state;
  SclHost host;
  std::string log, calls, printed;
  bool printer = true;
};

}  // namespace marlin

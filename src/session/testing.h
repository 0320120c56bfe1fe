// A whole system for tests in one object: fake clock, headless console, fake
// environment, a temporary system directory and a Bbs over them. A fake line
// can be attached as the caller's port.
#pragma once

#include <memory>
#include <string>

#include "io/serial.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/fake_clock.h"
#include "platform/fake_line.h"
#include "platform/temp_dir.h"
#include "session/bbs.h"

namespace marlin {

struct TestSystem {
  TestSystem() : bbs(clock, console, env) {
    bbs.session.home_dir = dir.path();
    bbs.session.work_dir = dir.path();
    bbs.session.area_path = dir.path();
  }
  // Makes a fake line the caller's port (a remote call with carrier).
  FakeLine& attach_line() {
    line = std::make_unique<FakeLine>();
    bbs.io.port = serial_open_line(clock, *line, 1);
    return *line;
  }

  FakeClock clock;
  Console console;
  FakeEnvironment env;
  TempDir dir;
  std::unique_ptr<FakeLine> line;
  Bbs bbs;
};

}  // namespace marlin

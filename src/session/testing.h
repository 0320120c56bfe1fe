// A whole system for tests in one object: fake clock, headless console, fake
// environment, a temporary system directory and a Bbs over them. A fake line
// can be attached as the caller's port.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "io/serial.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/fake_clock.h"
#include "platform/fake_line.h"
#include "session/bbs.h"

namespace marlin {

// A temporary directory removed with everything in it when it goes.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/marlin-test-XXXXXX";
    char* p = ::mkdtemp(tmpl);
    path_ = p ? p : "/tmp";
  }
  ~TempDir() {
    std::error_code ec;
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(file(name), std::ios::binary);
    f << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream f(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  std::string path_;
};

struct TestSystem {
  TestSystem() : bbs(clock, console, env) {
    bbs.session.home_dir = dir.path();
    bbs.session.work_dir = dir.path();
    bbs.session.area_path = dir.path();
  }
  // Makes a fake line the caller's port (a remote call with carrier).
  FakeLine& attach_line() {
    line = std::make_unique<FakeLine>();
    bbs.port = serial_open_line(clock, *line, 1);
    session_set_port(bbs.io, bbs.port.get());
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

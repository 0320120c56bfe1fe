// End-to-end helper: a program run in a window of a private tmux server, its
// screen read and keys sent through the real tmux client.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace marlin::e2e {

// A private tmux server (its socket in the system directory) holding one
// window, 80 x 25 unless told otherwise; every command runs the real tmux
// client.
class Tmux {
 public:
  explicit Tmux(const System& system) : socket_(system.file("tmux.sock")), log_(system.file("tmux.log")) {}
  ~Tmux() {
    if (started_) run({"kill-server"});
  }
  static bool available() { return ::access("/usr/bin/tmux", X_OK) == 0; }

  int run(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<std::string> argv = {"/usr/bin/tmux", "-S", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string file = out ? socket_ + ".out" : log_;
    if (out) ::unlink(file.c_str());
    Process p({argv, {"TERM=xterm-256color"}, "", file});
    int rc = p.wait_exit(10000);
    if (out) *out = read_file(file);
    return rc;
  }
  bool start(const std::string& dir, const std::string& command, int columns = 80, int rows = 25) {
    started_ = run({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-s", "m", "-c",
                    dir, command}) == 0;
    return started_;
  }
  std::string screen() {
    std::string out;
    run({"capture-pane", "-p", "-t", "m"}, &out);
    return out;
  }
  bool screen_has(const std::string& text, int ms = DEADLINE_MS) {
    return eventually([&] { return screen().find(text) != std::string::npos; }, ms);
  }
  void keys(const std::string& key) { run({"send-keys", "-t", "m", key}); }
  void text(const std::string& text) { run({"send-keys", "-t", "m", "-l", text}); }

 private:
  std::string socket_, log_;
  bool started_ = false;
};

}  // namespace marlin::e2e

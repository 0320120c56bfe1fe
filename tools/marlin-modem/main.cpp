// marlin-modem: a virtual Hayes modem for the host's line.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "daemon.h"
#include "options.h"
#include "platform/version.h"

namespace {

int stop_pipe[2] = {-1, -1};

// Only write is called here, as it may be used in a signal handler. The pipe does not block, and
// if it is full the write fails harmlessly: the read end is readable already, which is all that
// run waits for.
void on_signal(int) {
  char c = 0;
  ssize_t r = write(stop_pipe[1], &c, 1);
  (void)r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = marlin::parse_modem_options(args, error);
  if (!options) {
    std::fprintf(stderr, "marlin-modem: %s\n%s", error.c_str(), marlin::MODEM_USAGE);
    return 2;
  }
  if (options->help) {
    std::fputs(marlin::MODEM_USAGE, stdout);
    return 0;
  }
  if (options->version) {
    std::fputs(marlin::version_line("marlin-modem").c_str(), stdout);
    return 0;
  }
  // The pipe has to exist before the handlers are installed, since a signal may come at once and
  // the handler writes to it.
  if (pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("marlin-modem: pipe");
    return 1;
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // Writing to a connection its peer has closed then fails with EPIPE instead of ending the
  // process and every other line's call.
  signal(SIGPIPE, SIG_IGN);

  marlin::ModemDaemon daemon(*options);
  if (!daemon.open(error)) {
    marlin::modem_log(error);
    return 1;
  }
  std::string ready = "ready, speed " + std::to_string(options->speed) + options->connect_suffix;
  if (options->ignore_dtr) ready += ", ignoring DTR";
  if (options->connect_delay_ms > 0)
    ready += ", carrier " + std::to_string(options->connect_delay_ms) + " ms before CONNECT";
  marlin::modem_log(ready);
  daemon.run(stop_pipe[0]);
  marlin::modem_log("stopped");
  return 0;
}

// A browser caller against a telnet caller, in one run on the same system
// and modem: TCP connect to the first byte of the greeting, and 2 MB of ANSI
// text (LOGON1.TXT) shown, once through marlin-modem's telnet port and once
// through the web gateway (Debian's websockify bridging a WebSocket to the
// modem's raw listener), calls taken in turn. Goal: the gateway within 2x of
// telnet. Prints nothing but a note when websockify is not installed.
//
//   web_bench              (MARLIN_BENCH_ROUNDS=N calls of each kind, default 3)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "../tests/e2e_support.h"
#include "caller_stream.h"
#include "init.h"

namespace marlin::bench {
namespace {

using namespace marlin::e2e;

const char START_MARK[] = "BENCH-START";
const char END_MARK[] = "BENCH-END";
constexpr size_t TEXT_BYTES = 2u << 20;
const char WEBSOCKIFY[] = "/usr/bin/websockify";

// About 2 MB of a DOS text file: colours, the PC's box drawings and shades,
// a clear screen every 24 lines.
std::string dos_text() {
  std::string s = std::string(START_MARK) + "\r\n";
  for (int n = 0; s.size() < TEXT_BYTES; ++n) {
    s += "\x1b[1;3" + std::to_string(n % 8) + "m\xDA\xC4\xC4\xBF Board " + std::to_string(n);
    s += ": a message read from a browser \xB0\xB1\xB2\xDB and over telnet \xB3\x1b[0m\r\n";
    if (n % 24 == 23) s += "\x1b[2J\x1b[1;1H";
  }
  return s + END_MARK + "\r\n";
}

// A WebSocket caller as the page is one: subprotocol "binary", the keys in
// masked binary frames, the host's bytes in the frames' payloads.
class WebSocketStream : public Stream {
 public:
  explicit WebSocketStream(int port) : Stream(tcp_connect(port)) {
    if (fd_ < 0) return;
    write_all("GET /websockify HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
              "Sec-WebSocket-Protocol: binary\r\n\r\n");
  }

 private:
  std::string wrap(const std::string& keys) override {
    std::string f;
    f += '\x82';  // a whole binary frame
    if (keys.size() < 126) {
      f += static_cast<char>(0x80 | keys.size());
    } else {
      f += static_cast<char>(0x80 | 126);
      f += static_cast<char>(keys.size() >> 8);
      f += static_cast<char>(keys.size() & 0xFF);
    }
    const char mask[4] = {'\x12', '\x34', '\x56', '\x78'};
    f.append(mask, 4);
    for (size_t i = 0; i < keys.size(); ++i) f += static_cast<char>(keys[i] ^ mask[i % 4]);
    return f;
  }

  bool unwrap(const char* data, size_t n, std::string& out) override {
    in_.append(data, n);
    if (!upgraded_) {
      size_t end = in_.find("\r\n\r\n");
      if (end == std::string::npos) return in_.size() < 8192;
      if (in_.compare(0, 12, "HTTP/1.1 101") != 0) return false;
      in_.erase(0, end + 4);
      upgraded_ = true;
    }
    // Whole frames only; the rest waits for the next read.
    size_t at = 0;
    for (;;) {
      if (in_.size() - at < 2) break;
      auto b = [&](size_t i) { return static_cast<uint8_t>(in_[at + i]); };
      int opcode = b(0) & 0x0F;
      uint64_t len = b(1) & 0x7F;
      size_t head = 2;
      if (len == 126) {
        if (in_.size() - at < 4) break;
        len = (uint64_t{b(2)} << 8) | b(3);
        head = 4;
      } else if (len == 127) {
        if (in_.size() - at < 10) break;
        len = 0;
        for (size_t i = 0; i < 8; ++i) len = (len << 8) | b(2 + i);
        head = 10;
      }
      if (b(1) & 0x80) head += 4;  // a server never masks; skip it if one did
      if (in_.size() - at < head + len) break;
      if (opcode == 8) return false;
      if (opcode == 0 || opcode == 1 || opcode == 2) out.append(in_, at + head, len);
      at += head + len;
    }
    in_.erase(0, at);
    return true;
  }

  std::string in_;
  bool upgraded_ = false;
};

struct Call {
  bool ok = false;
  std::string failed_at;
  double greeting_ms = 0;  // TCP connect to the first byte of the host's
  double show_s = 0;       // the text's first byte to its last
  size_t bytes = 0;
};

// One call: the sysop logs on, the text is shown (continuous at the first
// pause), the sysop logs off.
Call one_call(Stream& s, Steady::time_point connected_at) {
  Call r;
  auto wait_for = [&](const std::string& text, int ms = DEADLINE_MS,
                      const std::function<void(const std::string&)>& on_chunk = nullptr) {
    if (s.expect(text, ms, on_chunk)) return true;
    r.failed_at = text + "\" after \"" + s.tail();
    return false;
  };
  if (!s.connected()) {
    r.failed_at = "a connection";
    return r;
  }
  auto steps = log_on_steps("SYSOP", "", "SECRET");
  if (!wait_for(steps[0].first)) return r;
  r.greeting_ms = std::chrono::duration<double>(s.first_byte_at() - connected_at).count() * 1000;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (i > 0 && !wait_for(steps[i].first)) return r;
    s.send(steps[i].second);
  }
  if (!wait_for(START_MARK)) return r;
  auto t = Steady::now();
  size_t bytes0 = s.bytes();
  bool answered = false;
  std::string tail;
  const size_t keep = std::strlen(INIT_MORE_PROMPT) - 1;
  auto more = [&](const std::string& chunk) {
    if (answered) return;
    tail += chunk;
    if (tail.find(INIT_MORE_PROMPT) != std::string::npos) {
      answered = true;
      s.send("C");
    } else if (tail.size() > 4 * keep) {
      tail.erase(0, tail.size() - keep);
    }
  };
  if (!wait_for(END_MARK, 120000, more)) return r;
  r.show_s = seconds_since(t);
  r.bytes = s.bytes() - bytes0;
  for (const auto& [prompt, keys] : main_menu_steps("G")) {
    if (!wait_for(prompt)) return r;
    s.send(keys);
  }
  if (!wait_for("Log off now? ")) return r;
  s.send("Y");
  if (!wait_for("** CALL TERMINATED **")) return r;
  r.ok = true;
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
  std::vector<double> greeting_ms, show_s;
  size_t bytes = 0;
  int failed = 0;
  void add(const Call& c) {
    if (!c.ok) {
      ++failed;
      return;
    }
    greeting_ms.push_back(c.greeting_ms);
    show_s.push_back(c.show_s);
    bytes = c.bytes;
  }
};

void print(const char* what, const Figures& f) {
  if (f.show_s.empty()) {
    std::printf("%-30s no call got through\n", what);
    return;
  }
  double s = median(f.show_s);
  std::printf("%-30s connect -> greeting %7.2f ms (best %.2f)   2 MB shown %7.1f ms (best %.1f), %6.1f MB/s\n",
              what, median(f.greeting_ms), *std::min_element(f.greeting_ms.begin(), f.greeting_ms.end()),
              s * 1000, *std::min_element(f.show_s.begin(), f.show_s.end()) * 1000,
              static_cast<double>(f.bytes) / s / 1e6);
}

int run() {
  if (::access(WEBSOCKIFY, X_OK) != 0) {
    std::printf("web_bench: %s is not installed (scripts/deps.sh): nothing measured\n", WEBSOCKIFY);
    return 0;
  }
  int rounds = 3;
  if (const char* r = std::getenv("MARLIN_BENCH_ROUNDS"); r && std::atoi(r) > 0) rounds = std::atoi(r);

  System system;
  if (system.init("SYSOP", "SECRET") != 0) {
    std::fprintf(stderr, "marlin-sysop init failed\n");
    return 1;
  }
  const std::string text = dos_text();
  system.dir.write("LOGON1.TXT", text);
  Modem modem(system, {"--raw", "127.0.0.1:0"});
  int raw_port = Modem::port_after(read_file(modem.log), "raw callers on 127.0.0.1:");
  if (modem.telnet_port <= 0 || raw_port <= 0) {
    std::fprintf(stderr, "marlin-modem did not start:\n%s", read_file(modem.log).c_str());
    return 1;
  }
  // The gateway as the run script and the unit start it (a process forked
  // for each connection), and with --libserver (a thread for each, but
  // without TLS), for comparison.
  auto start_gateway = [&](const std::vector<std::string>& options, const std::string& log) {
    int port = free_port();
    std::vector<std::string> argv = {WEBSOCKIFY};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("127.0.0.1:" + std::to_string(port));
    argv.push_back("127.0.0.1:" + std::to_string(raw_port));
    auto p = std::make_unique<Process>(Process::Spec{argv, {}, system.path(), system.file(log)});
    bool up = eventually([&] {
      int fd = tcp_connect(port);
      if (fd >= 0) ::close(fd);
      return fd >= 0;
    });
    if (!up) std::fprintf(stderr, "websockify did not start:\n%s", system.read(log).c_str());
    return std::make_pair(std::move(p), up ? port : 0);
  };
  auto [gateway, web_port] = start_gateway({}, "websockify.log");
  auto [threaded, threaded_port] = start_gateway({"--libserver"}, "websockify-libserver.log");
  if (!web_port || !threaded_port) return 1;

  std::printf("text: %.2f MB of ANSI text (LOGON1.TXT), %d calls of each kind taken in turn\n",
              static_cast<double>(text.size()) / (1 << 20), rounds);
  const char* kinds[] = {"telnet (marlin-modem)", "web gateway (websockify)", "web, websockify --libserver"};
  Figures figures[3];
  for (int i = 0; i < 3 * rounds; ++i) {
    const int kind = i % 3;
    size_t from = system.syslog().size();
    Host host(system, modem);
    if (!ready_after(system, from, DEADLINE_MS)) {
      std::fprintf(stderr, "the host did not get ready\n");
      return 1;
    }
    auto t = Steady::now();
    std::unique_ptr<Stream> s;
    if (kind == 0) {
      s = std::make_unique<TelnetStream>(tcp_connect(modem.telnet_port));
    } else {
      s = std::make_unique<WebSocketStream>(kind == 1 ? web_port : threaded_port);
    }
    Call c = one_call(*s, t);
    if (!c.ok) std::printf("%s, call %d FAILED waiting for \"%s\"\n", kinds[kind], i / 3 + 1, c.failed_at.c_str());
    figures[kind].add(c);
    s.reset();
    host.process.wait_exit(5000);
  }
  for (int k = 0; k < 3; ++k) print(kinds[k], figures[k]);
  const Figures& telnet = figures[0];
  for (int k = 1; k < 3; ++k) {
    const Figures& web = figures[k];
    if (telnet.show_s.empty() || web.show_s.empty()) continue;
    std::printf("%-30s connect -> greeting %.2fx, 2 MB %.2fx of telnet (goal <= 2x)\n", kinds[k],
                median(web.greeting_ms) / median(telnet.greeting_ms), median(web.show_s) / median(telnet.show_s));
  }
  int failed = 0;
  for (const Figures& f : figures) failed += f.failed;
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace marlin::bench

int main() { return marlin::bench::run(); }

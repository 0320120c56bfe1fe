// The caller's side of a fake line for the tests of every layer above the
// I/O core: what the caller saw, and prompts answered in turn as the host
// waits. The rigs (CallerTestOn, FilesRig, SclRig) are built on these.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake_clock.h"
#include "platform/fake_line.h"

namespace marlin {

// What the caller saw: CR and CR LF as "\n", NULs left out.
inline std::string caller_seen(const std::string& output) {
  std::string out;
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < output.size() && output[i + 1] == '\n') ++i;
    } else if (output[i] != '\0') {
      out.push_back(output[i]);
    }
  }
  return out;
}

// Answers prompts in turn: each answer is typed once its prompt has been
// shown after the previous answer (the clock's wait hook is taken for it).
inline void caller_script(FakeClock& clock, FakeLine& line, std::vector<std::pair<std::string, std::string>> steps) {
  auto state = std::make_shared<std::pair<size_t, size_t>>(0, line.output.size());  // step, seen up to
  clock.on_wait = [&line, steps = std::move(steps), state] {
    if (state->first >= steps.size()) return;
    const auto& [prompt, keys] = steps[state->first];
    size_t at = line.output.find(prompt, state->second);
    if (at == std::string::npos) return;
    line.input += keys;
    state->second = at + prompt.size();
    ++state->first;
  };
}

}  // namespace marlin

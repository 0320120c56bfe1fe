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

// Whether an answer starts with ENTER: a caller types it only once he has
// read the question, which takes longer than the host lets the ENTER that
// ended a single-key answer follow it (io/io.h, ENTER_AFTER_CHOICE_TICKS).
inline bool answer_starts_with_enter(const std::string& keys) {
  return !keys.empty() && (keys[0] == '\r' || keys[0] == '\n');
}
constexpr uint32_t CALLER_READS_QUESTION_TICKS = 12;

// Whether a typist who types one key a wait may type `key` now: an ENTER
// only once he has had time to read what the key before it brought up.
struct TypingPace {
  uint32_t last_tick = 0;
  bool ready(FakeClock& clock, char key) {
    uint32_t now = clock.ticks();
    uint32_t passed = now >= last_tick ? now - last_tick : now + TICKS_PER_DAY - last_tick;
    if ((key == '\r' || key == '\n') && passed < CALLER_READS_QUESTION_TICKS) return false;
    last_tick = now;
    return true;
  }
};

// Answers prompts in turn: each answer is typed once its prompt has been
// shown after the previous answer (the clock's wait hook is taken for it);
// one that starts with ENTER a little later, as a person reads first.
inline void caller_script(FakeClock& clock, FakeLine& line, std::vector<std::pair<std::string, std::string>> steps) {
  struct State {
    size_t step = 0, seen = 0;
    bool waiting = false;  // the prompt is seen, the answer waits for its moment
    uint32_t seen_tick = 0;
  };
  auto state = std::make_shared<State>();
  state->seen = line.output.size();
  clock.on_wait = [&clock, &line, steps = std::move(steps), state] {
    if (state->step >= steps.size()) return;
    const auto& [prompt, keys] = steps[state->step];
    if (!state->waiting) {
      size_t at = line.output.find(prompt, state->seen);
      if (at == std::string::npos) return;
      state->seen = at + prompt.size();
      state->waiting = true;
      state->seen_tick = clock.ticks();
    }
    if (answer_starts_with_enter(keys)) {
      uint32_t now = clock.ticks();
      uint32_t passed = now >= state->seen_tick ? now - state->seen_tick : now + TICKS_PER_DAY - state->seen_tick;
      if (passed < CALLER_READS_QUESTION_TICKS) return;
    }
    line.input += keys;
    state->waiting = false;
    ++state->step;
  };
}

}  // namespace marlin

// The sysop's keyboard: waiting keys, extended keys as 128 + scan code, and
// the F1 and F2 hot keys that run the services menu and the chat.
#include "io/io_internal.h"

namespace marlin {

namespace {

// Marks a hook busy while it runs, and free again however it ends.
struct BusyGuard {
  explicit BusyGuard(Hook& h) : hook(h) { hook.busy = true; }
  ~BusyGuard() { hook.busy = false; }
  Hook& hook;
};

void run_hook(Hook& hook) {
  if (!hook.run || hook.busy) return;
  BusyGuard guard(hook);
  hook.run();
}

}  // namespace

int local_key_waiting(Io& io) {
  Key k;
  if (!io.console.key_waiting(&k)) return 0;
  return k.scan * 256 + k.ch;
}

int local_read_key(Io& io) {
  // Only the console can end this wait: input from the line, which nobody
  // reads meanwhile, must not wake it again and again.
  while (!io.console.key_waiting(nullptr)) io_idle_console(io, IDLE_MAX_TICKS);
  Key k = io.console.read_key();
  int key = k.ch == 0 ? 128 + k.scan : k.ch;
  io.caller.last_key_extended = k.ch == 0;
  io.keyboard.local_escape_pressed = key == 27 ? 1 : 0;
  // Only the keys themselves: a character 187 or 188 typed at the keyboard
  // is text, not a hot key.
  if (k.ch == 0 && key == KEY_F1 && io.keyboard.services_hook.run) {
    run_hook(io.keyboard.services_hook);
    ++io.keyboard.hot_key_answers;
    io.caller.last_key_extended = false;
    io.caller.choice_answered = false;  // the empty answer is the hot key's, not a typed ENTER
    return '\r';
  }
  if (k.ch == 0 && key == KEY_F2 && io.keyboard.chat_hook.run) {
    run_hook(io.keyboard.chat_hook);
    ++io.keyboard.hot_key_answers;
    io.caller.last_key_extended = false;
    io.caller.choice_answered = false;  // the empty answer is the hot key's, not a typed ENTER
    return '\r';
  }
  return key;
}

}  // namespace marlin

/*
 * Keeps the state of one modem between a host and a caller: no call, ringing or up, and during a
 * call either command mode or online. It touches no sockets. Events come in as method calls
 * carrying the time, and the results are left in host_out, caller_out and the hang-up flags for
 * the owner to act on. Timers are plain times with -1 for off; the owner asks next_deadline when
 * to wake and then calls tick.
 */
#include "modem.h"

#include "platform/ip232.h"

namespace marlin {

Modem::Modem(const ModemConfig& config)
    : config_(config), settings_(ModemSettings::factory()), stored_(settings_) {}

// The register counts fiftieths of a second: a value of 50 gives 1000 ms.
int64_t Modem::guard_ms() const { return int64_t{settings_.s[S_GUARD_TIME]} * 20; }

void Modem::send_host_raw(std::string_view bytes) {
  if (!host_) return;
  ip232_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), host_out);
}

void Modem::result(ModemResult r) {
  send_host_raw(format_result(settings_, r, config_.speed, config_.connect_suffix));
}

// Only changes are sent. host_attached sets last_status_ to -1, which no real status equals, so a
// new host is told the state even when no bit is set.
void Modem::report_status() {
  if (!host_) return;
  bool dcd = settings_.carrier_mode == 0 || call_ == Call::UP;
  int status = (dcd ? IP232_CARRIER : 0) | (ring_bit_ ? IP232_RING : 0);
  if (status == last_status_) return;
  last_status_ = status;
  host_out += ip232_control(static_cast<uint8_t>(status));
}

// DTR is taken as raised from the start, so a host that merely reports it up makes no rising edge.
// Auto-answer stays off until the host completes a command line or lowers and raises DTR.
void Modem::host_attached(int64_t now) {
  host_ = true;
  dtr_ = true;
  last_status_ = -1;
  reader_.reset();
  hold_until_ = -1;
  answer_ready_ = false;
  keep_call_ = false;
  if (call_ == Call::UP && connect_at_ < 0) {
    // A call held over from the last host: it is online for this one.
    go_online(now);
  }
  report_status();
}

// Has to come before host_detached, which uses the mark up; a new host clears it too.
void Modem::host_keeps_call() { keep_call_ = true; }

void Modem::host_detached(int64_t now) {
  bool keep = keep_call_;
  // Cleared before any drop_call below, so that call_ended sees no host and reloads the stored
  // settings, and no result is written for a host that has gone.
  host_ = false;
  dtr_ = false;
  keep_call_ = false;
  host_out.clear();
  reader_.reset();
  escape_count_ = 0;
  answer_ready_ = false;
  if (call_ == Call::UP && keep) {
    // Closed keeping the call: it waits for the next host, for a while.
    command_mode_ = true;
    hold_until_ = now + config_.hold_ms;
  } else if (call_ == Call::UP) {
    // Gone without a word (killed, crashed): the call ends here, whatever
    // &D or --ignore-dtr say, before another host can talk to it.
    drop_call(false);
  } else {
    // Nothing held: what the host set up goes with it, so that a call
    // arriving before the next host has set the modem up again is not
    // answered into a line nobody is ready on.
    settings_ = stored_;
  }
}

// Only changes of DTR act. On a fall, mode 0 does nothing, 1 returns to command mode with the call
// kept, 2 hangs up, and 3 also reloads the stored settings first. With ignore_dtr the level is
// still recorded but has no effect here.
void Modem::host_dtr(bool up, int64_t now) {
  bool was = dtr_;
  dtr_ = up;
  if (config_.ignore_dtr) return;
  if (up) {
    if (!was) answer_ready_ = true;
    return;
  }
  if (!was) return;
  switch (settings_.dtr_mode) {
    case 0:
      break;
    case 1:
      if (online()) {
        command_mode_ = true;
        escape_count_ = 0;
        result(ModemResult::OK);
      }
      break;
    case 3:
      settings_ = stored_;
      [[fallthrough]];
    case 2:
      if (call_ == Call::UP) drop_call(true);
      break;
  }
  report_status();
  (void)now;
}

void Modem::host_data(std::string_view bytes, int64_t now) {
  if (online()) {
    online_data(bytes, now);
    return;
  }
  for (char c : bytes) command_char(static_cast<uint8_t>(c), now);
}

// Watches for three escape characters after a silence of the guard time. With a guard of 1000 ms
// and the last data at 5000, one at 6000 starts the count and two more must each follow within
// 1000 ms; if the third comes at 6400, tick enters command mode at 7400 unless more data arrives.
// An escape character above 127 turns this off.
void Modem::online_data(std::string_view bytes, int64_t now) {
  uint8_t esc = settings_.s[S_ESCAPE_CHAR];
  int64_t guard = guard_ms();
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    if (esc > 127 || escape_count_ == 3) {
      escape_count_ = 0;  // anything after the third escape character cancels it
    } else if (escape_count_ == 0) {
      if (b == esc && now - last_host_data_ >= guard) {
        escape_count_ = 1;
        escape_at_ = now;
      }
    } else if (b == esc && now - escape_at_ <= guard) {
      ++escape_count_;
      escape_at_ = now;
    } else {
      escape_count_ = 0;
    }
    last_host_data_ = now;
  }
  // The escape characters go to the caller like any data, as on a real line.
  caller_out.append(bytes);
}

void Modem::command_char(uint8_t ch, int64_t now) {
  std::string echo;
  auto line = reader_.feed(ch, settings_, echo);
  send_host_raw(echo);
  if (!line) return;
  // Any finished line counts, even a faulty one: it shows that a host is there to take a call.
  answer_ready_ = true;
  if (line->too_long) {
    result(ModemResult::ERROR);
    return;
  }
  AtOutcome out = at_execute(line->body, settings_, stored_);
  send_host_raw(out.info);
  if (out.error) {
    result(ModemResult::ERROR);
    report_status();
    return;
  }
  // Hanging up comes before the action, and without NO CARRIER, so a plain hang-up command is
  // answered with OK alone. A call that is still ringing is not touched.
  if (out.hang_up && call_ == Call::UP) drop_call(false);
  switch (out.action) {
    case AtOutcome::NONE:
      result(ModemResult::OK);
      break;
    case AtOutcome::ANSWER:
      if (call_ == Call::RINGING) {
        answer(now);
      } else if (call_ == Call::UP) {
        result(ModemResult::ERROR);
      } else {
        result(ModemResult::NO_CARRIER);
      }
      break;
    case AtOutcome::ONLINE:
      if (call_ == Call::UP) {
        // CONNECT is queued first because go_online may send the backlog, which has to follow it.
        result(ModemResult::CONNECT);
        go_online(now);
      } else {
        result(ModemResult::NO_CARRIER);
      }
      break;
    case AtOutcome::DIAL:
      // This modem only answers.
      result(settings_.extended >= 2 ? ModemResult::NO_DIALTONE : ModemResult::NO_CARRIER);
      break;
  }
  report_status();
}

void Modem::go_online(int64_t now) {
  command_mode_ = false;
  escape_count_ = 0;
  // The guard time before an escape runs from here, not from data of an earlier spell online.
  last_host_data_ = now;
  if (host_ && !backlog_.empty()) {
    send_host_raw(backlog_);
    backlog_.clear();
  }
}

bool Modem::caller_arrived(int64_t now) {
  if (call_ != Call::NONE) return false;
  call_ = Call::RINGING;
  settings_.s[S_RING_COUNT] = 0;
  backlog_.clear();
  ring_give_up_ = now + config_.ring_timeout_ms;
  ring(now);
  return true;
}

// Rings once and answers if the count is reached. With an auto-answer count of 2 and rings 6000 ms
// apart, a call arriving at 0 is answered at 6000, after its second RING. A count of 0 never
// answers by itself.
void Modem::ring(int64_t now) {
  ++settings_.s[S_RING_COUNT];
  ring_bit_ = true;
  ring_off_ = now + config_.ring_pulse_ms;
  next_ring_ = now + config_.ring_interval_ms;
  result(ModemResult::RING);
  report_status();
  int need = settings_.s[S_AUTO_ANSWER];
  bool dtr_ok = dtr_ || settings_.dtr_mode == 0 || config_.ignore_dtr;
  if (need > 0 && settings_.s[S_RING_COUNT] >= need && host_ && dtr_ok && answer_ready_) answer(now);
}

void Modem::answer(int64_t now) {
  call_ = Call::UP;
  settings_.s[S_RING_COUNT] = 0;
  ring_bit_ = false;
  next_ring_ = ring_off_ = ring_give_up_ = -1;
  reader_.reset();
  if (config_.connect_delay_ms > 0) {
    // Carrier first; the connect message follows on its own.
    command_mode_ = true;
    connect_at_ = now + config_.connect_delay_ms;
    report_status();
    return;
  }
  connected(now);
  report_status();
}

void Modem::connected(int64_t now) {
  connect_at_ = -1;
  result(ModemResult::CONNECT);
  go_online(now);
}

// With a host attached its settings stay, but it must show itself ready again before the next call
// is answered automatically.
void Modem::call_ended() {
  answer_ready_ = false;
  connect_at_ = -1;
  if (!host_) settings_ = stored_;
}

void Modem::caller_data(std::string_view bytes, int64_t /*now*/) {
  if (call_ != Call::UP) return;  // no data path before the call is answered
  if (online() && host_) {
    send_host_raw(bytes);
    return;
  }
  // Cannot wrap, since this is the only place the backlog grows and it stops at BACKLOG_MAX. What
  // does not fit is dropped, so the oldest bytes are kept.
  size_t room = BACKLOG_MAX - backlog_.size();
  backlog_.append(bytes.substr(0, room));
}

void Modem::caller_gone(int64_t /*now*/) {
  if (call_ == Call::NONE) return;
  bool was_up = call_ == Call::UP;
  call_ = Call::NONE;
  command_mode_ = true;
  ring_bit_ = false;
  next_ring_ = ring_off_ = ring_give_up_ = hold_until_ = -1;
  settings_.s[S_RING_COUNT] = 0;
  backlog_.clear();
  escape_count_ = 0;
  // A caller who leaves while it rings ends no connection: the host gets no NO CARRIER and stays
  // ready for the next call.
  if (was_up) {
    reader_.reset();
    result(ModemResult::NO_CARRIER);
    call_ended();
  }
  report_status();
}

// Ends the call from this side; the owner closes the caller's connection when it sees
// hang_up_caller. `tell_host` is false where the host asked for the hang-up or is not there.
void Modem::drop_call(bool tell_host) {
  call_ = Call::NONE;
  hang_up_caller = true;
  command_mode_ = true;
  ring_bit_ = false;
  next_ring_ = ring_off_ = ring_give_up_ = hold_until_ = -1;
  backlog_.clear();
  escape_count_ = 0;
  call_ended();
  if (tell_host) result(ModemResult::NO_CARRIER);
  report_status();
}

void Modem::tick(int64_t now) {
  // Ends the old pulse before a new ring can start. In a late tick the other order would keep the
  // ring bit set throughout, and the host would see no new pulse.
  if (ring_off_ >= 0 && now >= ring_off_) {
    ring_off_ = -1;
    ring_bit_ = false;
    report_status();
  }
  // Tested before the next ring, so that when both are due the call is given up without one more
  // RING.
  if (call_ == Call::RINGING && ring_give_up_ >= 0 && now >= ring_give_up_) {
    call_ = Call::NONE;
    ring_bit_ = false;
    next_ring_ = ring_off_ = ring_give_up_ = -1;
    settings_.s[S_RING_COUNT] = 0;
    hang_up_caller = true;
    caller_not_answered = true;
    report_status();
  }
  if (call_ == Call::RINGING && next_ring_ >= 0 && now >= next_ring_) ring(now);
  if (call_ == Call::UP && connect_at_ >= 0 && now >= connect_at_) connected(now);
  if (call_ == Call::UP && !host_ && hold_until_ >= 0 && now >= hold_until_) drop_call(false);
  if (escape_count_ == 3 && online() && now - escape_at_ >= guard_ms()) {
    escape_count_ = 0;
    command_mode_ = true;
    reader_.reset();
    result(ModemResult::OK);
  }
}

// The conditions match those in tick. A time offered here that tick would not clear would stay in
// the past and wake the loop over and over.
int64_t Modem::next_deadline() const {
  int64_t best = -1;
  auto consider = [&](int64_t t) {
    if (t >= 0 && (best < 0 || t < best)) best = t;
  };
  consider(ring_off_);
  if (call_ == Call::RINGING) {
    consider(next_ring_);
    consider(ring_give_up_);
  }
  if (call_ == Call::UP && !host_) consider(hold_until_);
  if (call_ == Call::UP) consider(connect_at_);
  if (escape_count_ == 3 && online()) consider(escape_at_ + guard_ms());
  return best;
}

}  // namespace marlin

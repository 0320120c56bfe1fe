// What end-to-end tests of the message base share: callers added to a
// system's user log, the dialogues of posting and reading a message from the
// message menu, a caller posting until told to stop, and the check that the base
// on the disk is whole.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "data/msg_header.h"
#include "data/user_record.h"
#include "e2e_support.h"

namespace marlin::e2e {

struct Account {
  std::string first, last, password;
  std::string name() const { return first + " " + last; }
};

// Appends the accounts to the user log as callers of level 10 with line
// feeds and no page pauses.
inline void add_users(System& system, const std::vector<Account>& accounts) {
  std::string users = system.read("USERLOG.DAT");
  for (const Account& a : accounts) {
    UserRecord r;
    r.set_name(a.name());
    r.set_password(a.password);
    r.set_privilege_level(10);
    r.set_terminal_flags(TERM_LINE_FEEDS);
    r.set_terminal_width(80);
    r.set_terminal_lines(0);
    r.set_auth2_flags(0x8000);  // as a new caller of the demo: not voted yet
    users.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  }
  system.dir.write("USERLOG.DAT", users);
}

inline Steps log_on_steps(const Account& a) { return marlin::log_on_steps(a.first, a.last, a.password); }

// The editor's prompt of line n.
inline std::string line_prompt(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d>", n);
  return text;
}

// From the message menu to the editor's last question, the text's first
// line naming the subject (so that a text saved under another message's
// header shows); `more` lines follow it, typed ahead.
inline Steps post_steps(const std::string& subject, int more = 0) {
  std::string lines = "Body of " + subject + "\r";
  for (int i = 0; i < more; ++i) lines += "and a line of words to make the text longer, number " + std::to_string(i) + "\r";
  return {{"Message command: ", "E"},
          {"Enter Message Board Number or <ENTER> to Exit: ", "1\r"},
          {"Message Subject? ", subject + "\r"},
          {"Is this message private <y,N>? ", "N"},
          {"Enter Message Password, <ENTER> for None: ", "\r"},
          {"Is this correct <Y,n>? ", "Y"},
          {"01>", lines},
          {line_prompt(more + 2), "\r"}};
}
inline const char* const SAVE_PROMPT = "<L>ist, <C>ontinue, <E>dit, <S>ave, <H>elp or <A>bort? ";

// A post from the message menu saved; the message menu comes next.
inline Steps post_and_save_steps(const std::string& subject) {
  Steps steps = post_steps(subject);
  steps.push_back({SAVE_PROMPT, "S"});
  steps.push_back({"saved.", ""});
  steps.push_back({"Forward this message to another user <y,N>? ", "N"});
  return steps;
}

// From the message menu: every message of the boards the caller reaches read
// forward from the first, without pauses; the message menu comes next.
inline Steps read_all_steps() {
  return {{"Message command: ", "R"},
          {"Selection? ", "F"},
          {"Pause after each message <Y,n>? ", "N"},
          {"Starting Message Number or <ENTER> for First: ", "\r"}};
}

// A caller at another node posting one message after another until told to
// stop (each subject PREFIX N; reading the whole base between posts when
// asked), then logging off.
class PostingCaller {
 public:
  PostingCaller(int port, const Account& a, std::string prefix, int pause_ms, bool read_between)
      : caller_(port), account_(a), prefix_(std::move(prefix)), pause_ms_(pause_ms), read_between_(read_between) {}
  ~PostingCaller() { finish(); }

  // Logs on; empty when the message menu came.
  std::string log_on() {
    std::string fault = dialogue(caller_, log_on_steps(account_));
    return fault.empty() ? dialogue(caller_, main_menu_steps("M")) : fault;
  }
  void start() {
    thread_ = std::thread([this] { run(); });
  }
  // Stops after the message in hand and logs off; the fault, if any.
  std::string finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return fault_;
  }
  int saved() const { return saved_; }

 private:
  void run() {
    for (int i = 1; !stop_; ++i) {
      fault_ = dialogue(caller_, post_and_save_steps(prefix_ + std::to_string(i)));
      if (!fault_.empty()) return;
      ++saved_;
      if (read_between_) {
        fault_ = dialogue(caller_, read_all_steps());
        if (!fault_.empty()) return;
      }
      // Paced, so that the base stays small over the run.
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms_));
    }
    fault_ = dialogue(caller_, {{"Message command: ", "GY"}, {"** CALL TERMINATED **", ""}});
  }

  Caller caller_;
  Account account_;
  std::string prefix_;
  int pause_ms_;
  bool read_between_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> saved_{0};
  std::string fault_;
};

// Every header whole, its number above the one before, its text inside
// MSGTXT.MSG and the one typed for its subject ("Body of " and the subject);
// each subject once (added to `subjects`). Empty when all is well.
inline std::string check_messages(const System& system, std::set<std::string>& subjects) {
  std::string hdrs = system.read("MSGHDR.MSG"), txt = system.read("MSGTXT.MSG");
  if (hdrs.size() % MSG_HEADER_SIZE != 0) return "MSGHDR.MSG ends in a torn header";
  int last = 0;
  for (size_t at = 0; at + MSG_HEADER_SIZE <= hdrs.size(); at += MSG_HEADER_SIZE) {
    MsgHeader h = MsgHeader::decode(reinterpret_cast<const uint8_t*>(hdrs.data() + at), MSG_HEADER_SIZE);
    std::string where = "message #" + std::to_string(h.msg_number) + " at header " +
                        std::to_string(at / MSG_HEADER_SIZE + 1);
    if (h.msg_number <= last) return where + " follows #" + std::to_string(last);
    last = h.msg_number;
    if (h.text_offset < 0 || static_cast<size_t>(h.text_offset) >= txt.size()) return where + " points outside";
    std::string text = txt.substr(static_cast<size_t>(h.text_offset));
    text = text.substr(0, text.find('\0'));
    if (text.rfind("Body of " + h.subject + "\r\n", 0) != 0) return where + " (" + h.subject + ") has the text '" + text + "'";
    if (!subjects.insert(h.subject).second) return where + " repeats " + h.subject;
  }
  return {};
}

// Every user's highest message read at most the highest number of the base
// (which a pack keeps so); empty when so.
inline std::string check_pointers(const System& system) {
  std::string hdrs = system.read("MSGHDR.MSG");
  const int high = hdrs.size() < MSG_HEADER_SIZE
                       ? 0
                       : MsgHeader::decode(reinterpret_cast<const uint8_t*>(hdrs.data() + hdrs.size() - MSG_HEADER_SIZE),
                                           MSG_HEADER_SIZE)
                             .msg_number;
  std::string users = system.read("USERLOG.DAT");
  for (size_t at = 0; at + USER_RECORD_SIZE <= users.size(); at += USER_RECORD_SIZE) {
    UserRecord u = user_record_from_bytes(reinterpret_cast<const uint8_t*>(users.data() + at), USER_RECORD_SIZE);
    if (u.high_msg_read() > high)
      return u.name() + " has read up to #" + std::to_string(u.high_msg_read()) + ", above the highest #" +
             std::to_string(high);
  }
  return {};
}

}  // namespace marlin::e2e

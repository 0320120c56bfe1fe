// marlin-sysop init: a new, complete system directory that the host can run
// at once: configuration, the sysop's user record, the menus, an empty
// message base and the texts shown at logon.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/datetime.h"
#include "data/menu_entry.h"
#include "data/config.h"
#include "data/user_record.h"

namespace marlin {

// The modes of what `init` creates: the system directory, and the files that
// hold passwords (the user log, the message headers).
constexpr unsigned SYSTEM_DIR_MODE = 0750;
constexpr unsigned PRIVATE_FILE_MODE = 0600;

struct InitOptions {
  std::string dir;
  std::string sysop_name = "SYSOP";
  std::string password;  // empty: a random one is made and reported once
  std::string system_name = "Marlin BBS";
  bool force = false;    // write over an existing system
};

struct InitResult {
  bool ok = false;
  std::string error;
  std::string password;         // the sysop's password as stored
  bool password_generated = false;
};

// Checks a name or password the way the logon will read it back; empty when
// it is usable, else why not.
std::string check_sysop_name(const std::string& name);
std::string check_password(const std::string& password);

// 8 upper-case letters and digits from `random_device` (/dev/urandom); empty
// when it cannot be read.
std::string generate_password(const std::string& random_device = "/dev/urandom");

// The pieces of a new system, each built with the record's own encoder.
Config init_config(const std::string& system_name);
UserRecord init_sysop_record(const std::string& name, const std::string& password,
                             const TerminalDef& terminal, const PackedDate& today);
// Menu file name and its entries, the main menu first.
std::vector<std::pair<std::string, std::vector<MenuEntry>>> init_menus();
// The protocol menus of uploads and downloads (part of init_menus).
constexpr const char* PROTOCOL_MENU_DOWNLOAD = "PROTDOWN";
// The page pause of a new system, worded after the keys that work there.
constexpr const char* INIT_MORE_PROMPT = "More: S stops, C for continuous, any other key goes on ";
constexpr const char* PROTOCOL_MENU_UPLOAD = "PROTUP";
std::vector<std::pair<std::string, std::vector<MenuEntry>>> init_protocol_menus();
// Text file name and its DOS text (CR LF line ends).
std::vector<std::pair<std::string, std::string>> init_texts(const std::string& system_name);

// The data files a system directory is recognised by.
bool system_exists(const std::string& dir);

// Writes the whole system into options.dir (created when missing).
InitResult sysop_init(const InitOptions& options, const PackedDate& today);

}  // namespace marlin

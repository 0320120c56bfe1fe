// marlin-sysop: the sysop's tools.
//   marlin-sysop init DIR [--sysop NAME] [--password WORD|-] [--name TEXT] [--force]
//   marlin-sysop dump FILE [-o TEXT]
//   marlin-sysop load TEXT -o FILE
//   marlin-sysop catalog DIR [--describe NAME TEXT]
//   marlin-sysop passwd DIR NAME
//   marlin-sysop msgpack DIR [--renumber] [--dry-run] [--wait SECONDS]
//   marlin-sysop boards DIR
//   marlin-sysop ftn import|export DIR [--wait SECONDS]
//   marlin-sysop ftn setup DIR --address Z:N/F[.P] --uplink Z:N/F[.P]@HOST:PORT --password P|- ...
//   marlin-sysop ftn cycle DIR [--poll] [--wait SECONDS]
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "catalog_dir.h"
#include "dump.h"
#include "ftn_cmd.h"
#include "ftn_cycle.h"
#include "ftn_setup.h"
#include "init.h"
#include "load.h"
#include "msg_pack_cmd.h"
#include "passwd.h"
#include "platform/datetime.h"
#include "platform/environment.h"
#include "platform/leading_int.h"
#include "platform/system_clock.h"
#include "platform/text_utils.h"
#include "platform/version.h"

namespace {

// Turns a command line into one call on the marlin library. main picks a handler by the first word
// and hands it the words after that; the handler sorts them into options and names, makes the call
// and returns the exit status of the process. Work that fails gives 1 and a command line that
// can't be used gives 2, while msgpack, boards and the ftn commands pass on the status their run
// function returns. Results go to standard output, complaints to standard error. The handlers
// share no changing state, so each can be altered alone, but this text has to follow the options
// they accept.
const char* const USAGE =
    "usage: marlin-sysop init DIR [--sysop NAME] [--password WORD|-] [--name TEXT] [--force]\n"
    "       marlin-sysop dump FILE [-o TEXT] [--type TYPE]\n"
    "       marlin-sysop load TEXT -o FILE\n"
    "       marlin-sysop catalog DIR [--describe NAME TEXT]\n"
    "       marlin-sysop passwd DIR NAME\n"
    "       marlin-sysop msgpack DIR [--renumber] [--dry-run] [--wait SECONDS]\n"
    "       marlin-sysop boards DIR\n"
    "       marlin-sysop ftn import|export DIR [--wait SECONDS]\n"
    "       marlin-sysop ftn setup DIR [--address Z:N/F[.P]] [--uplink Z:N/F[.P]@HOST:PORT]\n"
    "                     [--downlink Z:N/F[.P]]... [--password P|-] [--dir NETDIR]\n"
    "                     [--listen ADDR:PORT] [--domain NAME]\n"
    "       marlin-sysop ftn cycle DIR [--poll] [--wait SECONDS]\n"
    "       marlin-sysop --help | --version\n"
    "  init       create a new system directory that marlin can run at once\n"
    "  --sysop    the sysop's name (record 1 of the user log; default SYSOP)\n"
    "  --password the sysop's password, up to 8 characters; \"-\" reads it from\n"
    "             standard input; without it a random one is made and shown once\n"
    "  --name     the system's name shown to callers\n"
    "  --force    write over a system that is already there\n"
    "  dump       write a data file (CONFIG.DAT, USERLOG.DAT, *.CTL, MSGHDR.MSG,\n"
    "             CALLERS.DAT, FILES.CAT) as editable text, to TEXT or standard output\n"
    "  --type     the type of a file whose name does not say it (a copy), as the\n"
    "             text's type line names it: USERLOG.DAT, *.CTL, ...\n"
    "  load       rebuild the data file FILE from such a text\n"
    "  catalog    bring the FILES.CAT of the file area DIR up to date: a record for\n"
    "             every file not yet listed (described by its FILE_ID.DIZ when it\n"
    "             is a ZIP that has one), records of files that are gone marked M\n"
    "  --describe set the description of the file NAME to TEXT\n"
    "  passwd     set the password of the user NAME of the system in DIR (asked\n"
    "             for twice, not shown; read from standard input when that is\n"
    "             not a terminal)\n"
    "  msgpack    pack the message base of the system in DIR: deleted messages and\n"
    "             those past their board's retention (BOARDS.CFG) removed, texts\n"
    "             compacted, every stored number brought along; safe to kill and\n"
    "             with nodes running (exit 3: a caller stayed inside a message\n"
    "             command for the whole wait, nothing changed)\n"
    "  --renumber number the kept messages 1, 2, 3 ... (done anyway when the\n"
    "             highest number is above 49152)\n"
    "  --dry-run  print what a pack would do, change nothing\n"
    "  --wait     how long to wait for callers' message commands (default 60 s)\n"
    "  boards     check BOARDS.CFG of the system in DIR and print it as read\n"
    "  ftn import take the stored messages the tosser left in the network directory\n"
    "             (FTN.CFG) into the boards of their echoes (BOARDS.CFG) and netmail\n"
    "             into the netmail board; ftn export: the messages callers wrote\n"
    "             there since the last export out as stored messages. One summary\n"
    "             line; exit 1: a damaged setting, 2: the base stayed busy (a pack,\n"
    "             or another import or export, for the whole --wait: default 30 s)\n"
    "  ftn setup  join a message network: FTN.CFG, and binkd.cfg and crashmail.prefs\n"
    "             (owner only: they hold the password; \"-\" reads it from standard\n"
    "             input) in the network directory (default FTN), with an area for\n"
    "             each board BOARDS.CFG maps to an echo; run it again after mapping\n"
    "             a board (what was given before is kept). --downlink: a system\n"
    "             this one is the hub of; --listen: where binkd listens (default\n"
    "             every address, port 24554)\n"
    "  ftn cycle  crashmail toss, ftn import, ftn export, crashmail scan, one log\n"
    "             line; --poll: have binkd call the uplink even with nothing to send.\n"
    "             A second cycle waits for the running one (--wait, default 120 s),\n"
    "             then says busy and ends with 0\n";

// FILE [-o OUT]: the one file argument and the -o value.
bool file_and_output(const std::vector<std::string>& args, std::string& file, std::string& out) {
  // The two may come in either order: "USERLOG.DAT -o u.txt" and "-o u.txt USERLOG.DAT" give the
  // same result. A second file name or an unknown option ends the loop with false. A lone "-"
  // passes as a file name, because only words longer than one character count as options.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      // The bound is tested before ++i steps onto the value. The value is taken as it stands, even
      // when it begins with a dash.
      if (i + 1 >= args.size() || !out.empty()) return false;
      out = args[++i];
    } else if (file.empty() && !(args[i].size() > 1 && args[i][0] == '-')) {
      file = args[i];
    } else {
      return false;
    }
  }
  // A missing -o is not a fault here: `out` just stays empty, and each caller decides whether it
  // can do without one.
  return !file.empty();
}

// Takes its arguments by value because it cuts --type and its value out of them, leaving
// file_and_output only the words it knows. {"copy", "--type", "*.CTL", "-o", "t"} becomes {"copy",
// "-o", "t"}.
int dump_command(std::vector<std::string> args) {
  std::string file, out, error;
  marlin::FileKind kind = marlin::FileKind::none;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--type") continue;
    // The type is put in upper case first, so "userlog.dat" is looked up as "USERLOG.DAT". A
    // --type that is the last word is looked up as an empty type; the erase below removes two
    // elements, so it must be reached only when a value is there.
    const std::string type = marlin::upper(i + 1 < args.size() ? args[i + 1] : "");
    if ((kind = marlin::file_kind_from_type(type)) == marlin::FileKind::none) {
      std::cerr << "marlin-sysop: --type needs one of CONFIG.DAT, USERLOG.DAT, *.CTL, MSGHDR.MSG, CALLERS.DAT,"
                   " FILES.CAT\n";
      return 2;
    }
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    // Only the first --type is taken out. Another one stays in `args`, where file_and_output
    // refuses it as an unknown option unless it stands as the value of -o.
    break;
  }
  if (!file_and_output(args, file, out)) {
    std::cerr << USAGE;
    return 2;
  }
  // Without --type, `kind` is still none and the type has to come from the file's name. An empty
  // `out` sends the text to the stream passed here.
  if (!marlin::sysop_dump(file, out, std::cout, error, kind)) {
    std::cerr << "marlin-sysop: " << error << "\n";
    return 1;
  }
  return 0;
}

int load_command(const std::vector<std::string>& args) {
  std::string text, out, error;
  // Unlike dump, load insists on -o, since it has no standard output form to fall back on.
  if (!file_and_output(args, text, out) || out.empty()) {
    std::cerr << USAGE;
    return 2;
  }
  if (!marlin::sysop_load(text, out, error)) {
    std::cerr << "marlin-sysop: " << error << "\n";
    return 1;
  }
  return 0;
}

int catalog_command(const std::vector<std::string>& args) {
  std::string dir, name, text, error;
  bool describe = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // Both values must be there, hence i + 2. A --describe with fewer, or a second one, falls
    // through to the usage text because of its dash. Name and text are taken by position, so a
    // description may itself start with a dash.
    if (args[i] == "--describe" && !describe && i + 2 < args.size()) {
      describe = true;
      name = args[i + 1];
      text = args[i + 2];
      i += 2;
    } else if (dir.empty() && !(args[i].size() > 1 && args[i][0] == '-')) {
      dir = args[i];
    } else {
      std::cerr << USAGE;
      return 2;
    }
  }
  if (dir.empty()) {
    std::cerr << USAGE;
    return 2;
  }
  // Describing is a run of its own: it returns before catalog_directory, so files not yet listed
  // are not added by the same command.
  if (describe) {
    if (!marlin::catalog_describe(dir, name, text, error)) {
      std::cerr << "marlin-sysop: " << error << "\n";
      return 1;
    }
    return 0;
  }
  marlin::CatalogDirResult r;
  if (!marlin::catalog_directory(dir, r, error)) {
    std::cerr << "marlin-sysop: " << error << "\n";
    return 1;
  }
  std::cout << r.added << " file(s) added, " << r.missing << " marked missing";
  // Skipped files don't make the run fail. The count joins the summary line, the details go to
  // standard error, and the status stays 0.
  if (r.skipped) std::cout << ", " << r.skipped << " skipped (names no catalog may hold)";
  std::cout << "\n";
  for (const std::string& refusal : r.refusals) std::cerr << "marlin-sysop: skipped " << refusal << "\n";
  return 0;
}

int passwd_command(const std::vector<std::string>& args) {
  // The emptiness test must come before args[0][0]. Exactly two words are taken, so a user name
  // with a space in it has to be quoted in the shell.
  if (args.size() != 2 || args[0].empty() || args[0][0] == '-') {
    std::cerr << USAGE;
    return 2;
  }
  std::string error;
  std::string password;
  // A person at a terminal goes through read_new_password; a pipe or a file is read without
  // prompts, so scripts get no extra output.
  if (::isatty(STDIN_FILENO)) {
    password = marlin::read_new_password(STDIN_FILENO, std::cin, std::cout, error);
  } else if (std::getline(std::cin, password)) {
    // From a script: one line, given once.
    if (!password.empty() && password.back() == '\r') password.pop_back();
  }
  // Every way of getting no password meets here. Only read_new_password can fill `error`, so an
  // empty pipe is reported with the general words.
  if (password.empty()) {
    std::cerr << "marlin-sysop: " << (error.empty() ? "no password given" : error) << "\n";
    return 1;
  }
  if (!marlin::set_user_password(args[0], args[1], password, error)) {
    std::cerr << "marlin-sysop: " << error << "\n";
    return 1;
  }
  std::cout << "Password set.\n";
  return 0;
}

int init_command(const std::vector<std::string>& args) {
  using namespace marlin;
  InitOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Fetches the word after the current option and moves the loop past it by changing the
    // captured `i`. `a` stays bound to the option itself, so the message names the right one. On
    // false the complaint has been printed already, and the caller just returns 2.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        std::cerr << "marlin-sysop: " << a << " needs a value\n" << USAGE;
        return false;
      }
      out = args[++i];
      return true;
    };
    if (a == "--sysop") {
      if (!value(options.sysop_name)) return 2;
    } else if (a == "--password") {
      if (!value(options.password)) return 2;
      // "-" is only a marker and is overwritten by the line read, so it can't itself be a password
      // given on the command line.
      if (options.password == "-") {
        // Kept off the command line, where other users of the machine see it.
        if (!std::getline(std::cin, options.password) || options.password.empty()) {
          std::cerr << "marlin-sysop: no password on standard input\n";
          return 2;
        }
        if (!options.password.empty() && options.password.back() == '\r') options.password.pop_back();
      }
    } else if (a == "--name") {
      if (!value(options.system_name)) return 2;
    } else if (a == "--force") {
      // Only recorded here; what it permits is decided inside sysop_init.
      options.force = true;
    } else if (!a.empty() && a[0] == '-') {
      // Here even a lone "-" is refused as an option, whereas the other loops would take it for a
      // name.
      std::cerr << "marlin-sysop: unknown option " << a << "\n" << USAGE;
      return 2;
    } else if (options.dir.empty()) {
      options.dir = a;
    } else {
      std::cerr << "marlin-sysop: more than one directory given\n" << USAGE;
      return 2;
    }
  }
  if (options.dir.empty()) {
    std::cerr << USAGE;
    return 2;
  }
  SystemEnvironment env;
  // MARLIN_CLOCK, or an empty string when it is not set, chooses the clock, so the date written
  // into the new system comes from the same setting the other commands use.
  std::unique_ptr<Clock> clock = make_system_clock(env.get_or("MARLIN_CLOCK", ""));
  InitResult r = sysop_init(options, today_packed(*clock));
  if (!r.ok) {
    std::cerr << "marlin-sysop: " << r.error << "\n";
    return 1;
  }
  // Put in upper case for the messages below, including the passwd command the sysop is told to
  // type.
  const std::string name = upper(options.sysop_name);
  std::cout << "Created a new system in " << options.dir << "\n"
            << "Sysop (user record 1): " << name << "\n";
  // Only a password made by the program is shown; one given by the sysop is not echoed. The name
  // in the hint is in quotes because passwd takes it as a single word.
  if (r.password_generated)
    std::cout << "Sysop password: " << r.password << "   (shown only this once: write it down)\n"
              << "A forgotten password is set anew with: marlin-sysop passwd " << options.dir << " \"" << name
              << "\"\n";
  std::cout << "Terminal types new callers choose from (CONFIG.DAT, edited with CED):\n"
               "  A ANSI COLOR        colour, no PC box drawings\n"
               "  B ANSI PC GRAPHICS  colour and the PC's characters as they are:\n"
               "                      SyncTERM, NetRunner, PuTTY set to CP437, DOS programs\n"
               "  C PLAIN ASCII       no colour, no PC characters\n"
               "  D UPPER CASE ONLY\n"
               "  E ANSI UTF-8        colour and the PC's characters sent as UTF-8: telnet\n"
               "                      in today's terminals (Linux and macOS terminals, tmux,\n"
               "                      PuTTY, Windows Terminal)\n";
  return 0;
}

// The seconds of a --wait option (0 to 3600); false, said, for anything else.
bool parse_wait_seconds(const std::string& text, int& seconds) {
  // With no blanks and no signs allowed, " 5" and "-5" have no leading digits and are refused.
  // "60s" stops at position 2 of 3, so the end test refuses it, and "3601" is over the cap. The
  // cap also keeps the callers' seconds * 1000 at 3600000 or less, well inside an int. On refusal
  // `seconds` is left as it was.
  marlin::LeadingInt s = marlin::leading_int(text, {.blanks = "", .signs = "", .cap = 3600});
  if (!s.digits || s.end != text.size() || s.over) {
    std::cerr << "marlin-sysop: --wait takes 0 to 3600 seconds\n";
    return false;
  }
  seconds = static_cast<int>(s.value);
  return true;
}

int msgpack_command(const std::vector<std::string>& args) {
  marlin::MsgPackCommand c;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--renumber") {
      c.renumber = true;
    } else if (args[i] == "--dry-run") {
      c.dry_run = true;
    } else if (args[i] == "--wait" && i + 1 < args.size()) {
      // parse_wait_seconds has already said what is wrong, so the usage text is not added. A
      // --wait with no word after it fails the bound test above and ends in the usage branch.
      if (!parse_wait_seconds(args[++i], c.wait_seconds)) return 2;
    } else if (c.dir.empty() && !(args[i].size() > 1 && args[i][0] == '-')) {
      c.dir = args[i];
    } else {
      std::cerr << USAGE;
      return 2;
    }
  }
  if (c.dir.empty()) {
    std::cerr << USAGE;
    return 2;
  }
  marlin::SystemEnvironment env;
  std::unique_ptr<marlin::Clock> clock = marlin::make_system_clock(env.get_or("MARLIN_CLOCK", ""));
  // The status is passed through unchanged, so scripts see the 3 that stands for a busy message
  // base.
  return marlin::run_msg_pack(c, *clock, std::cout, std::cerr);
}

int boards_command(const std::vector<std::string>& args) {
  // Takes no options at all: anything but one word without a leading dash gets the usage text.
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::cerr << USAGE;
    return 2;
  }
  return marlin::run_boards_check(args[0], std::cout, std::cerr);
}

int ftn_setup_command(const std::vector<std::string>& args) {
  marlin::FtnSetupCommand c;
  std::string error;
  // The parser only fills in `error`; printing it, with the usage text, is left to this function.
  if (!marlin::parse_ftn_setup_args(args, c, error)) {
    std::cerr << "marlin-sysop: " << error << "\n" << USAGE;
    return 2;
  }
  // binkd runs this same program for the cycle after its sessions.
  char self[4096];
  // readlink writes no closing zero, so the path is built from the length it returns. If the link
  // can't be read, n is -1 and `program` keeps the value it had.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) c.program.assign(self, static_cast<size_t>(n));
  marlin::SystemEnvironment env;
  std::unique_ptr<marlin::Clock> clock = marlin::make_system_clock(env.get_or("MARLIN_CLOCK", ""));
  return marlin::run_ftn_setup(c, *clock, std::cout, std::cerr);
}

int ftn_cycle_command(const std::vector<std::string>& args) {
  marlin::FtnCycleCommand c;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--poll") {
      c.poll = true;
    } else if (args[i] == "--wait" && i + 1 < args.size()) {
      // The seconds go straight into the command; without --wait the default held by
      // FtnCycleCommand stands.
      if (!parse_wait_seconds(args[++i], c.wait_seconds)) return 2;
    } else if (c.home.empty() && !(args[i].size() > 1 && args[i][0] == '-')) {
      c.home = args[i];
    } else {
      std::cerr << USAGE;
      return 2;
    }
  }
  if (c.home.empty()) {
    std::cerr << USAGE;
    return 2;
  }
  marlin::SystemEnvironment env;
  std::unique_ptr<marlin::Clock> clock = marlin::make_system_clock(env.get_or("MARLIN_CLOCK", ""));
  // The cycle is also given the environment, which the other run functions called here are not.
  return marlin::run_ftn_cycle(c, *clock, env, std::cout, std::cerr);
}

int ftn_command(const std::vector<std::string>& args) {
  // setup and cycle have options of their own and are recognised only as the first word. Import
  // and export share the loop below, where --wait may even come before them.
  if (!args.empty() && args[0] == "setup") return ftn_setup_command({args.begin() + 1, args.end()});
  if (!args.empty() && args[0] == "cycle") return ftn_cycle_command({args.begin() + 1, args.end()});
  std::string what, dir;
  int wait_ms = marlin::FTN_HOLD_WAIT_MS;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--wait" && i + 1 < args.size()) {
      int seconds = 0;
      if (!parse_wait_seconds(args[++i], seconds)) return 2;
      // The command line counts in seconds, but the wait is held in milliseconds, as
      // FTN_HOLD_WAIT_MS is: "--wait 30" gives 30000.
      wait_ms = seconds * 1000;
    } else if (what.empty() && (args[i] == "import" || args[i] == "export")) {
      // The action has to come before the directory. Once it is set, the same word is read as a
      // directory, so "import import" imports into a directory named import.
      what = args[i];
    } else if (!what.empty() && dir.empty() && !(args[i].size() > 1 && args[i][0] == '-')) {
      dir = args[i];
    } else {
      std::cerr << USAGE;
      return 2;
    }
  }
  // This one test covers both words: `dir` is filled only after `what`, so from here on `what` is
  // import or export, and whatever is not import must be export.
  if (dir.empty()) {
    std::cerr << USAGE;
    return 2;
  }
  marlin::SystemEnvironment env;
  std::unique_ptr<marlin::Clock> clock = marlin::make_system_clock(env.get_or("MARLIN_CLOCK", ""));
  if (what == "import") return marlin::run_ftn_import(dir, *clock, std::cout, std::cerr, wait_ms);
  return marlin::run_ftn_export(dir, *clock, std::cout, std::cerr, wait_ms);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The usage text goes to standard output in both cases, but calling with no command counts as an
  // error (2) and asking for help does not (0).
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << USAGE;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::cout << marlin::version_line("marlin-sysop");
    return 0;
  }
  // The braces build a new vector without the command word, so in every handler args[0] is the
  // first word after the command.
  if (args[0] == "init") return init_command({args.begin() + 1, args.end()});
  if (args[0] == "dump") return dump_command({args.begin() + 1, args.end()});
  if (args[0] == "load") return load_command({args.begin() + 1, args.end()});
  if (args[0] == "catalog") return catalog_command({args.begin() + 1, args.end()});
  if (args[0] == "passwd") return passwd_command({args.begin() + 1, args.end()});
  if (args[0] == "msgpack") return msgpack_command({args.begin() + 1, args.end()});
  if (args[0] == "boards") return boards_command({args.begin() + 1, args.end()});
  if (args[0] == "ftn") return ftn_command({args.begin() + 1, args.end()});
  std::cerr << "marlin-sysop: unknown command " << args[0] << "\n" << USAGE;
  return 2;
}

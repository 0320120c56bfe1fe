/*
 * Turns the program's arguments into settings. command_line_request looks for --help and --version
 * and has to be asked first, since parse_command_line takes the second dash for an unknown letter
 * and returns false. Both stop at the first argument that is empty or does not start with a dash.
 */
#include "session/command_line.h"

#include <climits>

#include "platform/leading_int.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {
// A decimal number directly after the letter: optional sign, digits up to
// the first other character; none gives 0.
int number_after_letter(const std::string& arg) {
  // The size check keeps substr from throwing on a lone dash; -N leaves an empty rest and gives 0,
  // -N3 gives 3.
  return arg.size() < 2 ? 0 : leading_int_value(std::string_view(arg).substr(2), {.blanks = ""});
}
}  // namespace

const char* const MARLIN_USAGE =
    "usage: marlin [-Bbaud] [-Cport] [-Ecode] [-M] [-Nnode] [-Tminutes]\n"
    "  Serves one call in the system directory (the current directory) and ends\n"
    "  with an exit code that says why: 0 sysop or fatal error, 1 logoff,\n"
    "  2 lost carrier, 3 input time-out, 4 time limit, others a task or a menu's.\n"
    "  -B baud     a caller is already connected at this speed (0 = local)\n"
    "  -C port     the COM port of the line, 1 or 2 (default 1)\n"
    "  -E code     end every call with this exit code\n"
    "  -M          show the modem's replies on the console\n"
    "  -N node     the node number (the door file is DORINFO<node>.DEF)\n"
    "  -T minutes  minutes until the next scheduled task\n"
    "  --help      this text;  --version  the version\n"
    "  The line of COM1/COM2 comes from MARLIN_COM1/MARLIN_COM2 (see the README).\n";

CommandLineRequest command_line_request(const std::vector<std::string>& args) {
  // Other options are passed over, so -M --help still asks for help, while a plain word before
  // --help ends the search and gives run.
  for (const std::string& arg : args) {
    if (arg.empty() || arg[0] != '-') break;
    if (arg == "--help") return CommandLineRequest::help;
    if (arg == "--version") return CommandLineRequest::version;
  }
  return CommandLineRequest::run;
}

bool parse_command_line(const std::vector<std::string>& args, SessionState& s) {
  for (const std::string& arg : args) {
    if (arg.empty() || arg[0] != '-') break;
    int n = number_after_letter(arg);
    // A lone dash gives letter 0, which no case matches, so it is refused.
    char letter = arg.size() > 1 ? upper_char(arg[1]) : 0;
    switch (letter) {
      case 'B':
        s.session_baud = n;
        break;
      case 'C':
        s.com_port = n;
        break;
      case 'E':
        s.fixed_exit_code = n;
        // 0 is a valid exit code, so the number alone cannot tell whether the option was given.
        s.fixed_exit_code_given = true;
        break;
      case 'M':
        s.verbose_modem = true;
        break;
      case 'N':
        s.node_number = n;
        break;
      case 'T':
        s.task_minutes = n;
        break;
      default:
        // Options read before this one have already changed the state.
        return false;
    }
  }
  return true;
}

}  // namespace marlin

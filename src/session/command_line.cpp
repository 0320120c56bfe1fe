#include "session/command_line.h"

#include <cctype>
#include <climits>

namespace marlin {

namespace {
// A decimal number directly after the letter, as the C library's atoi reads
// it: optional sign, digits up to the first other character; none gives 0.
int number_after_letter(const std::string& arg) {
  size_t i = 2;
  bool negative = false;
  if (i < arg.size() && (arg[i] == '-' || arg[i] == '+')) negative = arg[i++] == '-';
  long value = 0;
  while (i < arg.size() && std::isdigit(static_cast<unsigned char>(arg[i]))) {
    value = value * 10 + (arg[i++] - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}
}  // namespace

bool parse_command_line(const std::vector<std::string>& args, SessionState& s) {
  for (const std::string& arg : args) {
    if (arg.empty() || arg[0] != '-') break;
    int n = number_after_letter(arg);
    char letter = arg.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1]))) : 0;
    switch (letter) {
      case 'B':
        s.session_baud = n;
        break;
      case 'C':
        s.com_port = n;
        break;
      case 'E':
        s.fixed_exit_code = n;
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
        s.task_minutes_given = true;
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace marlin

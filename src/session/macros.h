// Command macros: the %-codes in command strings written by the sysop (menu
// arguments, script lines) replaced by values of the session before the
// string is used.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace marlin {

struct Bbs;

// Texts longer than this are used as they stand, codes included.
constexpr size_t MACRO_TEXT_MAX = 128;
// The function argument buffers hold this many characters.
constexpr size_t FUNCTION_ARG_MAX = 255;
// Names in %$NAME% are read up to this length.
constexpr size_t MACRO_ENV_NAME_MAX = 79;

// The value of a code letter (upper case), asked only when the code is used.
using MacroValue = std::function<std::string(char code)>;
// The value of an environment variable, if it is set.
using MacroEnv = std::function<std::optional<std::string>(const std::string& name)>;

// The expansion itself over given value sources; the result holds at most
// `max_len` characters.
std::string expand_macro_text(const std::string& text, size_t max_len, const MacroValue& value,
                              const MacroEnv& env);

// Expands `text` in place with the session's values; the result is cut to
// `max_len` characters (the size of the caller's buffer).
void expand_macros(Bbs& bbs, std::string& text, size_t max_len = FUNCTION_ARG_MAX);
// The same over a NUL-terminated buffer of `size` bytes.
void expand_macros(Bbs& bbs, char* text, size_t size);

}  // namespace marlin

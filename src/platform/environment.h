// The process environment (PROMPT, the %$NAME% macros, the MARLIN_* settings),
// behind an interface so that tests can give their own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marlin {

using EnvironmentEntries = std::vector<std::pair<std::string, std::string>>;

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(const std::string& name) = 0;
  virtual void set(const std::string& name, const std::string& value) = 0;
  virtual void unset(const std::string& name) = 0;
  // Every variable, for a program of the sysop's that is to see them all.
  virtual EnvironmentEntries entries() = 0;
  // The value, or `fallback` when the variable is unset or empty.
  std::string get_or(const std::string& name, const std::string& fallback) {
    auto v = get(name);
    return (v && !v->empty()) ? *v : fallback;
  }
};

// The real environment of the process (programs started later inherit it).
class SystemEnvironment : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) override;
  void set(const std::string& name, const std::string& value) override;
  void unset(const std::string& name) override;
  EnvironmentEntries entries() override;
};

class FakeEnvironment : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) override {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& name, const std::string& value) override { vars[name] = value; }
  void unset(const std::string& name) override { vars.erase(name); }
  EnvironmentEntries entries() override { return {vars.begin(), vars.end()}; }
  std::map<std::string, std::string> vars;
};

}  // namespace marlin

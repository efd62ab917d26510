#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace planemux {

// Process-wide properties given on the command line as -Dname=value.
// Written during start-up (and by tests), read from any thread afterwards.
class Properties {
 public:
  static std::optional<std::string> get(std::string_view name);
  static void set(std::string_view name, std::string_view value);
  static void clear();

  // Takes every -Dname=value argument (a bare -Dname sets the empty text) and returns the rest.
  static std::vector<std::string> applyArguments(const std::vector<std::string>& arguments);
};

}  // namespace planemux

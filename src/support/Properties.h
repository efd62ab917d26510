#pragma once

#include <cstdint>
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

// A decimal signed 64-bit integer as the JVM reads one: an optional sign and digits only.
// Throws NumberFormatError with the description "For input string: \"...\"".
std::int64_t parseDecimalLong(std::string_view text);
std::int32_t parseDecimalInt(std::string_view text);

class NumberFormatError : public std::exception {
 public:
  explicit NumberFormatError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace planemux

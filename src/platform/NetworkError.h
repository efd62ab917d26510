#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace planemux {

// A failed socket, name-resolution or DNS-SD operation. The message is the platform's own
// description ("Connection refused", "Name or service not known"), so it can be shown as is.
class NetworkError : public std::runtime_error {
 public:
  explicit NetworkError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  // The errno of the failing call, or 0 when the error did not come from one.
  int code() const { return code_; }

 private:
  int code_;
};

// A NetworkError for an errno value, with strerror's text.
NetworkError errnoError(int code);

// The port of a configuration entry as a socket takes it: an error when it is missing or outside 0..65535.
std::uint16_t checkedPort(std::optional<std::int64_t> port);

}  // namespace planemux

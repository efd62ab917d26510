#include "platform/NetworkError.h"

#include <cstring>

namespace planemux {

NetworkError errnoError(int code) {
  char buffer[256];
  // GNU strerror_r: the text may live in `buffer` or in static storage.
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return NetworkError(text, code);
}

std::uint16_t checkedPort(std::optional<std::int64_t> port) {
  if (!port) throw NetworkError("No port given");
  if (*port < 0 || *port > 65535) throw NetworkError("Port out of range: " + std::to_string(*port));
  return static_cast<std::uint16_t>(*port);
}

}  // namespace planemux

#include "helpers/FreePort.h"

#include <atomic>
#include <random>
#include <stdexcept>

#include "platform/NetworkError.h"
#include "platform/TcpListener.h"

namespace planemux::testing {

// Below the system's ephemeral range (32768 and up): a port handed out from that range can be
// taken as the local end of any outgoing connection on the machine before the program under test
// binds it, which a busy machine does within the half second a start-up takes.
std::uint16_t freePort() {
  constexpr unsigned FIRST = 20000;
  constexpr unsigned COUNT = 12000;
  static std::atomic<unsigned> next{std::random_device()()};
  for (unsigned attempt = 0; attempt < COUNT; ++attempt) {
    const auto port = static_cast<std::uint16_t>(FIRST + next++ % COUNT);
    try {
      TcpListener probe("127.0.0.1", port, 1);
      return port;
    } catch (const NetworkError&) {
      // taken: the next one
    }
  }
  throw std::runtime_error("no free port below the ephemeral range");
}

}  // namespace planemux::testing

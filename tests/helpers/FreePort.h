#pragma once

#include <cstdint>

namespace planemux::testing {

// A port on 127.0.0.1 that nothing listens on (bound once, then released), for a listener that
// the test, a component or a peer makes later. Safe to call from several threads.
std::uint16_t freePort();

}  // namespace planemux::testing

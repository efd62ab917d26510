#pragma once

#include <cstdint>
#include <vector>

namespace planemux::gdl90 {

// Base of the GDL 90 message encoders. Every encoder is class-level and keeps no state, so any
// thread may call it at any time.
class Message {
 public:
  using Bytes = std::vector<std::uint8_t>;

 protected:
  Message() = default;
};

}  // namespace planemux::gdl90

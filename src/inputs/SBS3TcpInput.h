#pragma once

#include <cstddef>

#include "inputs/TcpClientInput.h"
#include "support/Clock.h"

namespace planemux {

class IAirplaneController;

// The "sbs3_tcp" input: BaseStation text lines from a TCP server. After a failed
// attempt or a broken connection it runs without one until 60 s of silence bring the next attempt.
class SBS3TcpInput final : public TcpClientInput {
 public:
  explicit SBS3TcpInput(IAirplaneController& controller, std::size_t bufferSize = 131072,
                        const Clock& clock = systemClock());
  ~SBS3TcpInput() override;

 private:
  void runReader() override;
};

}  // namespace planemux

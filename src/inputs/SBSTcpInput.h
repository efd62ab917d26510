#pragma once

#include <cstddef>

#include "inputs/TcpClientInput.h"
#include "support/Clock.h"

namespace planemux {

class IAirplaneController;

// The "sbs_tcp" input: BaseStation binary frames from a TCP server. After a failed
// attempt or a broken connection it runs without one until 60 s of silence bring the next attempt.
class SBSTcpInput final : public TcpClientInput {
 public:
  explicit SBSTcpInput(IAirplaneController& controller, std::size_t bufferSize = 131072,
                       const Clock& clock = systemClock());
  ~SBSTcpInput() override;

 private:
  void runReader() override;
  bool exitsOnOutOfMemory() const override { return false; }
};

}  // namespace planemux

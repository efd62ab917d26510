#pragma once

#include <cstddef>

#include "inputs/TcpClientInput.h"
#include "support/Clock.h"

namespace planemux {

class IAirplaneController;

// The "beast_tcp" input: Beast binary frames from a TCP server. A broken or failed
// connection is replaced at once, then every 15 s while the attempts fail.
class BeastTcpInput final : public TcpClientInput {
 public:
  explicit BeastTcpInput(IAirplaneController& controller, std::size_t bufferSize = 131072,
                         const Clock& clock = systemClock());
  ~BeastTcpInput() override;

 private:
  void runReader() override;
};

}  // namespace planemux

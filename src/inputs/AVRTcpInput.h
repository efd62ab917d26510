#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "decoders/AVRText.h"
#include "interfaces/IInput.h"
#include "platform/NetworkInterfaces.h"
#include "support/Settings.h"
#include "support/StopSignal.h"

namespace planemux {

class AVRClientThread;
class IAirplaneController;

// The "avr" input: a TCP server that apps and decoders connect to and send AVR lines; one thread
// accepts (seeing its stop flag at least once a second), one thread serves each connection.
class AVRTcpInput final : public IInput {
 public:
  // The local address and port it listens on.
  static constexpr std::array SETTINGS{HOST_SETTING, PORT_SETTING};
  explicit AVRTcpInput(IAirplaneController& controller);
  ~AVRTcpInput() override;

  bool Start() override;
  bool Stop() override;

 private:
  void acceptLoop();
  // Joins the connection threads that have ended and drops them from `clients`.
  void reapEndedClients();

  AVRText decoder;
  std::optional<HostAddress> bindAddress;
  std::vector<std::unique_ptr<AVRClientThread>> clients;  // the accept thread's until it has ended
  std::atomic<bool> stop{false};
  StopSignal stopWake_;  // ends the accept thread's pause after a failed accept
  std::thread acceptThread;
};

}  // namespace planemux

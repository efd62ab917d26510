/*
 * Makes one connection attempt, reports a failure with a fixed line and leaves reading and retries
 * to the shared loop.
 */
#include "inputs/SBS3TcpInput.h"

#include "decoders/SBSText.h"
#include "support/Console.h"

namespace planemux {

SBS3TcpInput::SBS3TcpInput(IAirplaneController& controller, std::size_t bufferSize, const Clock& clock)
    : TcpClientInput("sbs3_tcp", "SBS3TcpInput", std::make_unique<SBSText>(controller), bufferSize, clock,
                     std::chrono::milliseconds(20)) {}

// The reader calls this class's runReader, so it must be joined before this part of the object is
// gone.
SBS3TcpInput::~SBS3TcpInput() { Stop(); }

void SBS3TcpInput::runReader() {
  resetSilence();
  try {
    openConnection();
  } catch (const std::exception&) {
    if (!stopping()) Console::line("SBS3TcpInput can't connect, waiting 60 seconds...");
  }
  readUntilStopped();
}

}  // namespace planemux

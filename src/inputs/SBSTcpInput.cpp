#include "inputs/SBSTcpInput.h"

#include "decoders/SBSBinary.h"
#include "support/ErrorReport.h"

namespace planemux {

SBSTcpInput::SBSTcpInput(IAirplaneController& controller, std::size_t bufferSize, const Clock& clock)
    : TcpClientInput("sbs_tcp", "SBSTcpInput", std::make_unique<SBSBinary>(controller), bufferSize, clock,
                     std::chrono::milliseconds(10)) {}

SBSTcpInput::~SBSTcpInput() { Stop(); }

void SBSTcpInput::runReader() {
  resetSilence();
  try {
    openConnection();
  } catch (const std::exception& error) {
    // Not the end of the feed: the passes run without a connection until the silence rule retries.
    if (!stopping()) reportError(error);
  }
  readUntilStopped();
}

}  // namespace planemux

#include "inputs/SBSTcpInput.h"

#include "support/ErrorReport.h"

namespace planemux {

SBSTcpInput::SBSTcpInput(IAirplaneController& controller, std::size_t bufferSize, const Clock& clock)
    : TcpClientInput("sbs_tcp", "SBSTcpInput", bufferSize, clock, std::chrono::milliseconds(10)), decoder(controller) {}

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

std::size_t SBSTcpInput::decodeStream(const std::uint8_t* data, std::size_t length) {
  return decoder.ProcessStream(data, length, color);
}

void SBSTcpInput::decodeChunk(const std::uint8_t* data, std::size_t length) {
  decoder.Process(data, 0, static_cast<std::int32_t>(length), "", color);
}

}  // namespace planemux

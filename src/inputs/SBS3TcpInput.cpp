#include "inputs/SBS3TcpInput.h"

#include "support/Console.h"

namespace planemux {

SBS3TcpInput::SBS3TcpInput(IAirplaneController& controller, std::size_t bufferSize, const Clock& clock)
    : TcpClientInput("sbs3_tcp", "SBS3TcpInput", bufferSize, clock, std::chrono::milliseconds(20)), decoder(controller) {}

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

std::size_t SBS3TcpInput::decodeStream(const std::uint8_t* data, std::size_t length) {
  return decoder.ProcessStream(data, length, color);
}

void SBS3TcpInput::decodeChunk(const std::uint8_t* data, std::size_t length) {
  decoder.Process(data, 0, static_cast<std::int32_t>(length), "", color);
}

}  // namespace planemux

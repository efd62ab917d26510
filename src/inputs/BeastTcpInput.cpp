#include "inputs/BeastTcpInput.h"

#include "support/Console.h"
#include "support/ErrorReport.h"

namespace planemux {

BeastTcpInput::BeastTcpInput(IAirplaneController& controller, std::size_t bufferSize, const Clock& clock)
    : TcpClientInput("beast_tcp", "BeastTcpInput", bufferSize, clock, std::chrono::milliseconds(10)),
      decoder(controller) {}

BeastTcpInput::~BeastTcpInput() { Stop(); }

void BeastTcpInput::runReader() {
  resetSilence();
  bool connectedForNextTurn = false;
  while (!stopping()) {
    try {
      if (connectedForNextTurn || openConnection()) {
        while (!stopping() && readPass() == Pass::Read) {
        }
      }
    } catch (const std::exception& error) {
      if (!stopping()) reportError(error);
    }
    connectedForNextTurn = false;
    CloseSocket();
    if (stopping()) break;
    try {
      connectedForNextTurn = openConnection();
      if (connectedForNextTurn) Console::line("Connected");
    } catch (const std::exception& error) {
      if (stopping()) break;
      Console::line(std::string("Can't connect: ") + error.what() + ", reconnecting in 15 seconds...");
      resetSilence();
      pause(15000);
    }
  }
}

std::size_t BeastTcpInput::decodeStream(const std::uint8_t* data, std::size_t length) {
  return decoder.ProcessStream(data, length, color);
}

void BeastTcpInput::decodeChunk(const std::uint8_t* data, std::size_t length) {
  decoder.Process(data, 0, static_cast<std::int32_t>(length), "", color);
}

}  // namespace planemux

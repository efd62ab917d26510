/*
 * Reads Beast data from a TCP server and reconnects when the connection ends. Each turn of
 * runReader reads until a pass does not answer Read, closes the socket and tries one new
 * connection; if that throws, it waits 15 seconds.
 */
#include "inputs/BeastTcpInput.h"

#include "decoders/BeastBinary.h"
#include "support/Console.h"
#include "support/ErrorReport.h"

namespace planemux {

BeastTcpInput::BeastTcpInput(IAirplaneController& controller, std::size_t bufferSize, const Clock& clock)
    : TcpClientInput("beast_tcp", "BeastTcpInput", std::make_unique<BeastBinary>(controller), bufferSize, clock,
                     std::chrono::milliseconds(10)) {}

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
    // The open connection was for one turn only; without this reset the next turn would read from
    // a closed socket.
    connectedForNextTurn = false;
    CloseSocket();
    if (stopping()) break;
    try {
      connectedForNextTurn = openConnection();
      if (connectedForNextTurn) Console::line("Connected");
    } catch (const std::exception& error) {
      if (stopping()) break;
      SilenceWatch::printFailedAttempt(error.what(), 15);
      resetSilence();
      pause(15000);
    }
  }
}

}  // namespace planemux

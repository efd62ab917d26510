/*
 * Listens on a TCP port and gives each accepted connection its own AVRClientThread, all feeding
 * one shared decoder. Start works out the address to show, then launches acceptLoop, which takes
 * connections and drops the clients whose threads have ended. The `clients` vector has no lock: it
 * belongs to the accept thread while that runs, and Stop touches it only after joining that
 * thread.
 */
#include "inputs/AVRTcpInput.h"

#include <fmt/format.h>

#include <chrono>
#include <system_error>

#include "inputs/AVRClientThread.h"
#include "platform/NetworkError.h"
#include "platform/TcpListener.h"
#include "support/Console.h"
#include "support/ErrorReport.h"

namespace planemux {
namespace {

std::int64_t requiredPort(const std::optional<std::int64_t>& port) {
  if (!port) throw NetworkError("No port given");
  return *port;
}

}  // namespace

AVRTcpInput::AVRTcpInput(IAirplaneController& controller) : decoder(controller) { type = "avr"; }

AVRTcpInput::~AVRTcpInput() { Stop(); }

bool AVRTcpInput::Start() {
  const bool anyInterface = !host || host->empty();
  try {
    bindAddress = anyInterface ? localHostAddress() : resolveIpv4Address(*host);
    Console::line(fmt::format("AVRTcpInput registered for {} port {}", bindAddress->text(), requiredPort(port)));
  } catch (const std::exception& error) {
    reportError(error);
    try {
      Console::line(fmt::format("AVRTcpInput partially registered for port {}", requiredPort(port)));
    } catch (const std::exception& missingPort) {
      reportError(missingPort);
      return true;
    }
  }
  // Both are cleared before the thread exists, so that a stop left from an earlier run does not
  // end the new one.
  stop = false;
  stopWake_.reset();
  try {
    acceptThread = std::thread([this] { acceptLoop(); });
  } catch (const std::system_error& error) {
    reportError(error);
    return false;
  }
  return true;
}

void AVRTcpInput::acceptLoop() {
  try {
    // Without a host, every interface, whatever address the start line showed.
    std::string listenHost = host && !host->empty() && bindAddress ? bindAddress->address : "";
    TcpListener listenSocket(listenHost, port, 50);
    AcceptPause pause("AVR input");
    while (!stop) {
      // Every turn, a connection or not: ended threads give their descriptors back at once.
      reapEndedClients();
      try {
        std::unique_ptr<TcpConnection> connection = listenSocket.accept(std::chrono::milliseconds(1000));
        // Nothing came within the second, so the loop goes round to look at the stop flag and reap
        // again.
        if (!connection) continue;
        Console::line("AVR app connected");
        clients.push_back(std::make_unique<AVRClientThread>(std::move(connection), decoder));
        try {
          clients.back()->start();
        } catch (...) {
          clients.pop_back();  // closes the connection that got no thread
          throw;
        }
        pause.accepted();
      } catch (const std::exception& error) {
        // An error that is not absorbed goes to the outer catch and ends the accepting; after an
        // absorbed one the loop waits, and Stop can cut that wait short.
        if (!pause.absorb(error)) throw;
        stopWake_.waitFor(AcceptPause::PAUSE);
      }
    }
    listenSocket.close();
  } catch (const std::exception& error) {
    reportError(error);
  }
  Console::line("[STOP] Thread for " + type + " has been finished");
}

void AVRTcpInput::reapEndedClients() {
  std::erase_if(clients, [](const std::unique_ptr<AVRClientThread>& client) {
    // A client still running is kept without joining it, because a join would block accepting
    // until its peer left.
    if (!client->finished()) return false;
    client->join();
    return true;
  });
}

bool AVRTcpInput::Stop() {
  if (acceptThread.joinable()) {
    stop = true;
    stopWake_.raise();
    acceptThread.join();
  }
  for (auto& client : clients) {
    // The stop request must come first, since the join would otherwise wait for the peer to close.
    client->requestStop();
    client->join();
  }
  clients.clear();
  return true;
}

}  // namespace planemux

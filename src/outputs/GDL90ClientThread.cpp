/*
 * Sends heartbeats and bursts of traffic reports to one destination until the shared signal is
 * raised or an error occurs. run owns the socket and reports errors, serve keeps the rhythm, and
 * both kinds of message leave through send, which frames them. Due times follow the controller's
 * clock while the waiting is done on the stop signal; pauseUntil brings the two together.
 */
#include "outputs/GDL90ClientThread.h"

#include <fmt/format.h>

#include <algorithm>

#include "domain/Airplane.h"
#include "domain/gdl90/Crc.h"
#include "domain/gdl90/HeartbeatMessage.h"
#include "domain/gdl90/TrafficReportMessage.h"
#include "platform/NetworkError.h"
#include "platform/UdpSocket.h"
#include "support/Clock.h"
#include "support/Console.h"
#include "support/ErrorReport.h"

namespace planemux {

GDL90ClientThread::GDL90ClientThread(IAirplaneController& controller, std::optional<std::string> host,
                                     std::int64_t port, StopSignal& stop, std::string type)
    : controller_(controller), host_(std::move(host)), port_(port), stop_(stop), type_(std::move(type)) {}

// Waits but does not raise the shared signal. The owner has to raise it first, or destroying a
// running sender would block.
GDL90ClientThread::~GDL90ClientThread() { join(); }

void GDL90ClientThread::start() {
  thread_ = std::thread([this] { run(); });
}

void GDL90ClientThread::join() {
  if (thread_.joinable()) thread_.join();
}

void GDL90ClientThread::run() {
  try {
    Console::line(fmt::format("GDL90 service registered for {} port {}", host_.value_or("null"), port_));
    UdpSocket socket;  // closed when the body leaves this block, by an error too
    serve(socket);
  } catch (...) {
    reportCurrentError();
  }
  Console::line(fmt::format("[STOP] Thread for {} has been finished", type_));
}

void GDL90ClientThread::serve(UdpSocket& socket) {
  socket.bind("", port_);
  std::uint16_t port = checkedPort(port_);
  const Clock& clock = controller_.clock();
  // Zero makes the first turn send a burst at once, as long as the clock reads 3001 or more.
  std::int64_t lastBurst = 0;
  while (!stop_.raised()) {
    std::int64_t now = clock.nowMs();
    // A clock set back is no reason to stop the bursts until it has caught up again.
    if (now - lastBurst >= BURST_INTERVAL_MS || now < lastBurst) {
      sendBurst(socket, port, now);
      lastBurst = now;
    }
    if (pauseUntil(now, now + CYCLE_MS)) break;
    // The clock is read again because the pause has left the turn's own time about a second
    // behind.
    send(socket, port, gdl90::HeartbeatMessage::generate(clock.nowMs()));
    Console::text(". ");
  }
}

void GDL90ClientThread::sendBurst(UdpSocket& socket, std::uint16_t port, std::int64_t now) {
  int count = 0;
  std::shared_ptr<const AirplaneList> airplanes = controller_.getAirplanesByType(SELECT_POSITIONED, "", 0);
  for (const AirplanePtr& airplane : *airplanes) {
    // An aircraft heard 4999 ms ago is still sent, one heard 5000 ms ago is not.
    if (now - airplane->lastUpdateTime() >= RECENT_MS) continue;
    send(socket, port, gdl90::TrafficReportMessage::generate(*airplane));
    ++count;
    if (stop_.raised()) break;
  }
  Console::line(fmt::format(" GDL90:{}", count));
}

void GDL90ClientThread::send(UdpSocket& socket, std::uint16_t port, const std::vector<std::uint8_t>& message) {
  socket.sendTo(host_.value_or(""), port, gdl90::Crc::prepareMessage(message));
}

bool GDL90ClientThread::pauseUntil(std::int64_t start, std::int64_t deadline) {
  const Clock& clock = controller_.clock();
  // A clock set back before the start also ends the pause, which could otherwise last as long as
  // the setback.
  for (std::int64_t current = clock.nowMs(); current < deadline && current >= start; current = clock.nowMs()) {
    auto left = std::chrono::milliseconds(deadline - current);
    // Waits in slices: 120 ms left become 50, 50 and 20 when the clock runs evenly.
    if (stop_.waitFor(std::min<std::chrono::milliseconds>(left, CLOCK_POLL))) return true;
  }
  return stop_.raised();
}

}  // namespace planemux

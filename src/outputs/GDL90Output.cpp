/*
 * Start checks the destination, then runs either one sender or a discovery listener whose callback
 * replaces the running sender when a new flight bag announces itself. The map of senders records
 * who is served, and its senders share one stop signal, which has to be lowered again before a new
 * sender starts.
 */
#include "outputs/GDL90Output.h"

#include <fmt/format.h>

#include <exception>

#include "outputs/ForeFlightThread.h"
#include "outputs/GDL90ClientThread.h"
#include "platform/NetworkInterfaces.h"
#include "support/ErrorReport.h"

namespace planemux {

GDL90Output::GDL90Output(IAirplaneController& controller) : controller_(controller) { type = "gdl90"; }

GDL90Output::~GDL90Output() { Stop(); }

bool GDL90Output::Start() {
  try {
    // Checked once here; the senders resolve their destination again for every datagram.
    if (host && !host->empty()) {
      resolveIpv4Address(*host);
    } else {
      localHostAddress();
    }
    if (auto ffport = params.text(FFPORT)) {
      discoveryThread_ = createForeFlightThread(*ffport);
      discoveryThread_->start();
      return true;
    }
    // Without a usable port no sender is made, and the output still counts as started.
    if (!port || *port < 1) return true;
    stopSenders_.reset();
    startSender(host, *port);
    return true;
  } catch (const std::exception& error) {
    reportError(error);
    return false;
  }
}

std::unique_ptr<ForeFlightThread> GDL90Output::createForeFlightThread(const std::string& ffport) {
  // The callback holds a bare `this`. That holds because Stop, which the destructor calls too,
  // joins the listener before the members go.
  return std::make_unique<ForeFlightThread>(
      ffport, type, [this](const std::string& address, std::int32_t announced) { serveAnnouncer(address, announced); });
}

std::unique_ptr<GDL90ClientThread> GDL90Output::createClientThread(const std::optional<std::string>& destination,
                                                                   std::int64_t destinationPort) {
  return std::make_unique<GDL90ClientThread>(controller_, destination, destinationPort, stopSenders_, type);
}

std::string GDL90Output::senderKey(const std::optional<std::string>& destination, std::int64_t destinationPort) {
  return fmt::format("{}_{}", destination.value_or("null"), destinationPort);
}

void GDL90Output::startSender(const std::optional<std::string>& destination, std::int64_t destinationPort) {
  auto sender = createClientThread(destination, destinationPort);
  // Taken before the move empties `sender`; from then on the map owns the object.
  GDL90ClientThread& started = *sender;
  {
    std::lock_guard lock(sendersMutex_);
    senders_.insert_or_assign(senderKey(destination, destinationPort), std::move(sender));
  }
  started.start();
}

void GDL90Output::serveAnnouncer(const std::string& address, std::int32_t announcedPort) {
  {
    std::lock_guard lock(sendersMutex_);
    if (senders_.count(senderKey(address, announcedPort)) != 0) return;
  }
  endSenders();
  // Only after the joins: lowered earlier, a sender still running could miss the signal and never
  // end.
  stopSenders_.reset();
  startSender(address, announcedPort);
}

void GDL90Output::endSenders() {
  stopSenders_.raise();
  // Moved to a local map so that the joins below run without the mutex.
  std::map<std::string, std::unique_ptr<GDL90ClientThread>> ending;
  {
    std::lock_guard lock(sendersMutex_);
    ending.swap(senders_);
  }
  for (auto& [key, sender] : ending) sender->join();
}

bool GDL90Output::Stop() {
  // The listener goes first, since its callback could otherwise start a sender after endSenders
  // had finished.
  if (discoveryThread_) {
    discoveryThread_->requestStop();
    discoveryThread_->join();
    discoveryThread_.reset();
  }
  endSenders();
  return true;
}

}  // namespace planemux

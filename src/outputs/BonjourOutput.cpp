#include "outputs/BonjourOutput.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <system_error>

#include "outputs/BonjourClientThread.h"
#include "platform/DnsSdResponder.h"
#include "platform/NetworkError.h"
#include "platform/NetworkInterfaces.h"
#include "platform/TcpListener.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

// How long Stop lets a connection thread finish the request in hand before it cuts the
// connection: a write to an app that stopped reading would otherwise never end.
constexpr std::chrono::milliseconds STOP_GRACE{1000};

// Every IPv4 address of every interface that is up, not loopback and not virtual, one line per
// address; the local host's name's address when there is none.
std::vector<HostAddress> interfaceAddresses() {
  std::vector<HostAddress> chosen;
  for (const NetworkInterface& item : listNetworkInterfaces()) {
    if (item.loopback || !item.up || item.isVirtual) continue;
    for (const std::string& address : item.ipv4Addresses) {
      Console::line(item.name + " " + address);
      chosen.push_back(HostAddress{"", address});
    }
  }
  // Keeps the list from being empty, so that registerServices has an address to try on a machine
  // with no matching interface.
  if (chosen.empty()) chosen.push_back(localHostAddress());
  return chosen;
}

// For messages only: the failure line in registerServices has to print a port that may be unset.
std::string portText(const std::optional<std::int64_t>& port) { return port ? std::to_string(*port) : "null"; }

}  // namespace

BonjourOutput::BonjourOutput(IAirplaneController& controller) : controller_(controller) { type = "bonjour"; }

BonjourOutput::~BonjourOutput() {
  // After a Stop both conditions are false, so the work is not repeated. Without it, destroying a
  // joinable std::thread would terminate the process.
  if (acceptThread_.joinable() || !responders_.empty()) Stop();
}

bool BonjourOutput::Start() {
  try {
    cacheInterval_ = parseDecimalInt(params.textOr(CACHE_INTERVAL));
  } catch (const std::exception& error) {
    reportError(error);
    return false;
  }
  registerServices();
  stopped_.store(false);
  stopWake_.reset();
  try {
    acceptThread_ = std::thread([this] { acceptLoop(); });
  } catch (const std::system_error& error) {
    // No listener: the advertisement would send apps to a port nobody serves.
    reportError(error);
    Stop();
    return false;
  }
  return true;
}

void BonjourOutput::registerServices() {
  try {
    // A configured host narrows the advertisement to one address; the listener in acceptLoop is
    // not narrowed by it.
    std::vector<HostAddress> addresses =
        host && !host->empty() ? std::vector<HostAddress>{resolveIpv4Address(*host)} : interfaceAddresses();
    for (const HostAddress& address : addresses) {
      std::uint16_t servicePort = checkedPort(port);
      if (!name) throw NetworkError("No instance name given");
      auto responder = std::make_unique<DnsSdResponder>(address);
      responder->registerService(SERVICE_TYPE, *name, servicePort, SERVICE_TXT);
      // Stored only once registered, so a responder whose registration threw is destroyed here and
      // never reaches Stop.
      responders_.push_back(std::move(responder));
      Console::line(fmt::format("Bonjour service registered for {} port {} with cacheInterval {} second(s)",
                                address.text(), servicePort, cacheInterval_));
    }
  } catch (const std::exception& error) {
    // The first failure ends the loop: if the second of three addresses fails, the first stays
    // advertised and the third is not tried. Start goes on either way.
    reportError(error);
    Console::line(fmt::format("Bonjour service partially registered for port {} with cacheInterval {} second(s)",
                              portText(port), cacheInterval_));
  }
}

void BonjourOutput::acceptLoop() {
  std::unique_ptr<TcpListener> listener;
  AcceptPause pause("Bonjour app service");
  try {
    listener = std::make_unique<TcpListener>("", port, BACKLOG);
    while (!stopped_.load()) {
      // Every turn, a connection or not: ended threads give their descriptors back at once.
      pruneEndedClients();
      try {
        std::unique_ptr<TcpConnection> connection = listener->accept(ACCEPT_TIMEOUT);
        if (!connection) continue;
        startClient(std::move(connection));
        pause.accepted();
      } catch (const std::exception& error) {
        if (!pause.absorb(error)) throw;
        stopWake_.waitFor(AcceptPause::PAUSE);
      }
    }
  } catch (...) {
    reportCurrentError();
  }
  if (listener) listener->close();
  Console::line(fmt::format("[STOP] Thread for {} has been finished", type));
}

void BonjourOutput::startClient(std::unique_ptr<TcpConnection> connection) {
  auto client = std::make_unique<BonjourClientThread>(std::move(connection), cacheInterval_, controller_);
  BonjourClientThread& started = *client;
  {
    std::lock_guard lock(clientsMutex_);
    clients_.push_back(std::move(client));
  }
  // Listed first, so that whoever reads the line finds the app connected.
  Console::line("Bonjour app connected");
  // A thread that cannot be created leaves the client ended; the next prune drops it and its
  // connection.
  started.start();
}

void BonjourOutput::pruneEndedClients() {
  std::vector<std::unique_ptr<BonjourClientThread>> ended;
  {
    std::lock_guard lock(clientsMutex_);
    // Living clients keep their order at the front: A alive, B ended, C alive becomes A, C, B, and
    // B is moved out.
    auto firstEnded =
        std::stable_partition(clients_.begin(), clients_.end(), [](const auto& client) { return client->isAlive(); });
    std::move(firstEnded, clients_.end(), std::back_inserter(ended));
    clients_.erase(firstEnded, clients_.end());
  }
  // Joined outside the lock, so hasClient does not have to wait for a thread to finish.
  for (auto& client : ended) client->join();
}

bool BonjourOutput::hasClient() {
  std::lock_guard lock(clientsMutex_);
  return std::any_of(clients_.begin(), clients_.end(), [](const auto& client) { return client->isAlive(); });
}

bool BonjourOutput::Stop() {
  // Tells whether at least one responder was closed without an error; it says nothing about the
  // threads.
  bool closedAny = false;
  for (auto& responder : responders_) {
    // Caught per responder, so that one failure does not leave the others advertised.
    try {
      responder->withdrawAll();
      responder->close();
      closedAny = true;
    } catch (const std::exception& error) {
      reportError(error);
    }
  }
  responders_.clear();

  if (acceptThread_.joinable()) {
    // The flag comes before the wake-up, so a thread roused from its pause already finds it set at
    // the loop test.
    stopped_.store(true);
    stopWake_.raise();
    acceptThread_.join();
  }

  std::vector<std::unique_ptr<BonjourClientThread>> remaining;
  {
    std::lock_guard lock(clientsMutex_);
    remaining.swap(clients_);
  }
  // All are asked before the first wait, so they wind down side by side. The grace is still
  // counted per client: three that never finish take about 3 x 1000 ms.
  for (auto& client : remaining) client->requestStop();
  for (auto& client : remaining) {
    if (!client->waitForEnd(STOP_GRACE)) client->shutdownConnection();
    client->join();
  }
  return closedAny;
}

}  // namespace planemux

/*
 * Runs the map service by wiring three request handlers to one HTTP server. Start reads the
 * settings and hands the base URL, interval and template to startServer, which builds the handlers
 * before the server that calls them. Stop ends the server alone; the handlers stay until they are
 * replaced or the output is destroyed.
 */
#include "outputs/KmlOutput.h"

#include <exception>
#include <limits>

#include "outputs/KmlHandlers.h"
#include "platform/HttpServer.h"
#include "support/Console.h"
#include "support/Numbers.h"

namespace planemux {

KmlOutput::KmlOutput(IAirplaneController& controller)
    : controller_(controller), interval_(parseDecimalInt(INTERVAL.fallback)) {
  type = "kml";
}

KmlOutput::~KmlOutput() { Stop(); }

bool KmlOutput::Start() {
  bool accepted = true;
  if (auto interval = params.text(INTERVAL)) {
    try {
      // When the value does not parse, interval_ keeps what it had, on a first Start the 5 seconds
      // from the constructor.
      interval_ = parseDecimalInt(*interval);
    } catch (const NumberFormatError&) {
      Console::line("Interval value for KML output is not correct, using 5 seconds instead");
    }
  }
  if (auto placemarkName = params.text(TEMPLATE)) {
    template_ = *placemarkName;
    if (template_.empty()) {
      Console::line("command value is not correct");
      accepted = false;
    }
  }
  std::string baseUrl;
  // The "null" text reaches no handler, since startServer refuses a missing port.
  if (host && !host->empty()) baseUrl = "http://" + *host + ":" + (port ? std::to_string(*port) : "null");
  return startServer(baseUrl) && accepted;
}

bool KmlOutput::startServer(const std::string& baseUrl) {
  // Zero passes; 70000 is refused here because the cast below would turn it into 4464.
  if (!port || *port < 0 || *port > std::numeric_limits<std::uint16_t>::max()) return false;
  try {
    kmlHandler_ = std::make_unique<KmlHandler>(baseUrl, interval_);
    realtimeHandler_ = std::make_unique<RealtimeHandler>(controller_, baseUrl, template_);
    imageHandler_ = std::make_unique<ImageHandler>();
    auto server = std::make_unique<HttpServer>();
    // The contexts hold raw pointers, so the handlers must outlive the server; server_ is declared
    // last and thus destroyed first.
    server->addContext("/kml",
                       [handler = kmlHandler_.get()](const HttpServerRequest& r) { return handler->handle(r); });
    server->addContext("/realtime",
                       [handler = realtimeHandler_.get()](const HttpServerRequest& r) { return handler->handle(r); });
    server->addContext("/img",
                       [handler = imageHandler_.get()](const HttpServerRequest& r) { return handler->handle(r); });
    server->start(static_cast<std::uint16_t>(*port));
    server_ = std::move(server);
    return true;
  } catch (const std::exception&) {
    server_.reset();
    return false;
  }
}

bool KmlOutput::Stop() {
  if (!server_) return true;
  bool stopped = true;
  try {
    server_->stop();
  } catch (const std::exception&) {
    stopped = false;
  }
  // Dropped even when stop threw, so a second Stop returns true.
  server_.reset();
  return stopped;
}

std::uint16_t KmlOutput::listeningPort() const { return server_ ? server_->port() : 0; }

}  // namespace planemux

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "interfaces/IAirplaneController.h"
#include "platform/TcpConnection.h"
#include "support/Json.h"
#include "support/StopSignal.h"

namespace planemux {

// Serves one mobile-app connection: reads the app's short requests (one read, one request),
// answers each with one JSON array (one gzip member or plain UTF-8 text, nothing around it), and
// ends the connection on the close request, after 60000 ms without a request (time from the
// aircraft table's clock), when the app closes its side, or when the service stops.
//
// Threads: the body runs on a thread of its own from start() on. requestStop(), isAlive(),
// waitForEnd(), shutdownConnection() and join() may be called from any one other thread (the
// service's); the connection and the buffer belong to the body alone.
class BonjourClientThread {
 public:
  static constexpr std::uint8_t REQ_CLOSE = 'c';
  static constexpr std::uint8_t REQ_INFO = 'Z';
  static constexpr std::uint8_t REQ_LIST_GEO = 13;
  static constexpr std::uint8_t REQ_LIST_GEO_GZIP = 14;
  static constexpr std::uint8_t REQ_LIST_GZIP = 4;
  static constexpr std::uint8_t REQ_AIRCRAFT = 6;
  static constexpr std::uint8_t REQ_AIRCRAFT_GZIP = 7;

  static constexpr std::size_t BUFFER_SIZE = 65536;
  static constexpr std::int64_t IDLE_LIMIT_MS = 60000;
  static constexpr std::chrono::milliseconds POLL_PAUSE{100};

  BonjourClientThread(std::unique_ptr<TcpConnection> connection, std::int32_t cacheInterval,
                      IAirplaneController& controller);
  ~BonjourClientThread();  // stops and joins the body if it still runs
  BonjourClientThread(const BonjourClientThread&) = delete;
  BonjourClientThread& operator=(const BonjourClientThread&) = delete;

  void start();
  // Asks the body to end after the request in hand; it sees the request within one pause.
  void requestStop();
  // Ends every wait on the connection at once, a write to an app that no longer reads included.
  void shutdownConnection();
  bool isAlive() const { return !ended_.raised(); }
  // True when the body ended within the time.
  bool waitForEnd(std::chrono::milliseconds timeout) { return ended_.waitFor(timeout); }
  void join();

  // Writes one answer, the text of a JSON array: true when written, false after printing
  // "Can't send ...".
  bool sendJSON(const std::string& text, bool gzip);
  void close();

  // The text of the answer to a list request for the aircraft whose age at `nowMs` is below
  // RECENT_AIRCRAFT_MS, or none where no answer is written (no list, or an empty one).
  // `withGeoEvents`: the one-object form with "airplanes" and "geoevents".
  static std::optional<std::string> listAnswer(IAirplaneController& controller, std::int8_t selection,
                                               std::string_view requestKey, std::int32_t cacheInterval,
                                               bool withGeoEvents, std::int64_t nowMs);
  // The answer to the service-information request.
  static Json infoAnswer(const IAirplaneController& controller);

 private:
  void run();
  // Acts on the n bytes just read; false for the close request.
  bool act(std::size_t n);
  void answerListRequest(std::size_t n);
  void answerAircraftRequest(std::int32_t icao24);

  std::unique_ptr<TcpConnection> connection_;
  const std::int32_t cacheInterval_;
  IAirplaneController& controller_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t lastReadMs_;  // the body's own after construction
  std::atomic<bool> stopped_{false};
  StopSignal pause_;  // raised with stopped_, so a pause ends at once
  StopSignal ended_;  // raised when the body has closed the connection
  std::thread thread_;
};

}  // namespace planemux

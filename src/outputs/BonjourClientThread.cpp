#include "outputs/BonjourClientThread.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <string>

#include "domain/Airplane.h"
#include "interfaces/IGeoEventHandler.h"
#include "platform/Gzip.h"
#include "support/Clock.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/Format.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

namespace planemux {
namespace {

// Length of a UTF-8 text in UTF-16 code units, as the app's protocol counts characters.
std::size_t utf16Length(std::string_view text) {
  // Continuation bytes, 10xxxxxx, add nothing. The two bytes C3 A9 count 1, and the four bytes F0
  // 9F 98 80 count 2.
  std::size_t length = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) ++length;  // a lead byte starts a character
    if (byte >= 0xF0) ++length;           // beyond the BMP: a surrogate pair
  }
  return length;
}

}  // namespace

BonjourClientThread::BonjourClientThread(std::unique_ptr<TcpConnection> connection, std::int32_t cacheInterval,
                                         IAirplaneController& controller)
    : connection_(std::move(connection)),
      cacheInterval_(cacheInterval),
      controller_(controller),
      buffer_(BUFFER_SIZE),
      // The connection counts as a first read: the idle rule runs from its acceptance.
      lastReadMs_(controller.clock().nowMs()) {}

BonjourClientThread::~BonjourClientThread() {
  // The body uses the members of this object, so it must be over before they are destroyed.
  // Joining without the request first would wait until the app leaves or the idle limit passes.
  requestStop();
  join();
}

void BonjourClientThread::start() {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (...) {
    // No body will run to raise this signal, and without it isAlive() would stay true and
    // waitForEnd() would wait out its whole time.
    ended_.raise();
    throw;
  }
}

void BonjourClientThread::requestStop() {
  // Set before the signal is raised, so that a loop woken from its pause sees the flag at its next
  // test.
  stopped_.store(true);
  pause_.raise();
}

void BonjourClientThread::shutdownConnection() { connection_->shutdown(); }

void BonjourClientThread::join() {
  if (thread_.joinable()) thread_.join();
}

void BonjourClientThread::run() {
  const Clock& clock = controller_.clock();
  try {
    while (!stopped_.load()) {
      if (clock.nowMs() - lastReadMs_ >= IDLE_LIMIT_MS) break;
      // Readable with nothing to read: the app has closed its side (or reset the connection).
      // Noticed at once, so that departed apps do not hold a descriptor and a thread each until
      // the idle rule ends them.
      const bool readable = connection_->waitReadable(std::chrono::milliseconds(0));
      if (connection_->available() == 0) {
        if (readable) break;
        pause_.waitFor(POLL_PAUSE);
        continue;
      }
      std::int64_t readAt = clock.nowMs();
      std::fill(buffer_.begin(), buffer_.end(), std::uint8_t{0});
      std::size_t n = connection_->read(buffer_.data(), buffer_.size());
      if (!act(n)) break;
      // Whatever came counts as activity, also bytes that matched no request.
      lastReadMs_ = readAt;
      pause_.waitFor(POLL_PAUSE);
    }
  } catch (...) {
    reportCurrentError();
  }
  close();
  // Ended before the line, so that whoever reads it no longer counts this app as connected.
  ended_.raise();
  Console::line("Bonjour app disconnected");
}

bool BonjourClientThread::act(std::size_t n) {
  const std::uint8_t code = buffer_[0];
  if (n == 3 || n == 7) {
    Console::line(fmt::format("Bonjour request {}", static_cast<std::int8_t>(code)));
    if (code == REQ_CLOSE) return false;
    try {
      if (code == REQ_INFO) {
        sendJSON(writeJson(infoAnswer(controller_)), true);
      } else {
        answerListRequest(n);
      }
    } catch (...) {
      reportCurrentError();
    }
  } else if (n == 4 && (code == REQ_AIRCRAFT || code == REQ_AIRCRAFT_GZIP)) {
    std::int32_t icao24 = (buffer_[1] << 16) | (buffer_[2] << 8) | buffer_[3];
    Console::line(fmt::format("Bonjour request {}: {}", code, formatHex6(icao24)));
    try {
      answerAircraftRequest(icao24);
    } catch (...) {
      reportCurrentError();
    }
  }
  return true;
}

void BonjourClientThread::answerListRequest(std::size_t n) {
  const std::uint8_t code = buffer_[0];
  std::int64_t now = controller_.clock().nowMs();
  std::string requestKey;
  if (n == 7) {
    // Bytes 3 to 6 come straight from the app, so malformed UTF-8 is replaced before they serve as
    // request key and airport code. The airport is set on the shared controller, not just for this
    // connection.
    requestKey = replaceMalformedUtf8(std::string_view(reinterpret_cast<const char*>(buffer_.data()) + 3, 4));
    controller_.setAirportIcao(requestKey);
  }
  bool withGeoEvents = code == REQ_LIST_GEO || code == REQ_LIST_GEO_GZIP;
  // The request code doubles as the selection: 0 to 2 pick a subset, while 4, 13 and 14 match no
  // subset and so select every aircraft.
  auto answer = listAnswer(controller_, static_cast<std::int8_t>(code), requestKey, cacheInterval_, withGeoEvents, now);
  if (!answer) return;
  sendJSON(*answer, code == REQ_LIST_GZIP || code == REQ_LIST_GEO_GZIP);
}

void BonjourClientThread::answerAircraftRequest(std::int32_t icao24) {
  AirplanePtr airplane = controller_.getAirplane(icao24, DECODED_FEED_DF, false, false, std::nullopt);
  if (!airplane) return;
  JsonWriter answer;
  answer.beginArray();
  airplane->writeJson(answer, true);
  sendJSON(answer.endArray().take(), buffer_[0] == REQ_AIRCRAFT_GZIP);
}

// The documents are written straight into the answer's text: no tree is built for them.
std::optional<std::string> BonjourClientThread::listAnswer(IAirplaneController& controller, std::int8_t selection,
                                                           std::string_view requestKey, std::int32_t cacheInterval,
                                                           bool withGeoEvents, std::int64_t nowMs) {
  auto list = controller.getAirplanesByType(selection, requestKey, cacheInterval);
  if (!list || list->empty()) return std::nullopt;
  JsonWriter answer(list->size() * Airplane::DOCUMENT_TEXT_HINT);
  answer.beginArray();
  if (withGeoEvents) answer.beginObject().key("airplanes").beginArray();
  for (const AirplanePtr& airplane : *list) {
    if (nowMs - airplane->lastUpdateTime() < RECENT_AIRCRAFT_MS) airplane->writeJson(answer, false);
  }
  if (withGeoEvents) {
    answer.endArray().key("geoevents").beginArray();
    for (const auto& handler : controller.geoEventHandlers()) answer.value(handler->getJson());
    answer.endArray().endObject();
  }
  return answer.endArray().take();
}

Json BonjourClientThread::infoAnswer(const IAirplaneController& controller) {
  Json info = Json::object();
  std::int32_t smartWatchPort = controller.smartWatchPort();
  // A port below 1 is left out of the object, while "info" is present in every answer, as an empty
  // array when there is no feed information.
  if (smartWatchPort >= 1) info["smartWatchPort"] = smartWatchPort;
  Json feedInfo = controller.feedInfo();
  info["info"] = feedInfo.is_null() ? Json::array() : std::move(feedInfo);
  Json answer = Json::array();
  answer.push_back(std::move(info));
  return answer;
}

bool BonjourClientThread::sendJSON(const std::string& text, bool gzip) {
  try {
    if (gzip) {
      std::string member = gzipMember(text);
      connection_->writeAll(member);
      Console::line(fmt::format("Sending ZIP srclength {} dstlength {}", utf16Length(text), member.size()));
    } else {
      connection_->writeAll(text);
    }
    return true;
  } catch (const std::exception& error) {
    Console::line(fmt::format("Can't send {}", error.what()));
    return false;
  }
}

void BonjourClientThread::close() { connection_->close(); }

}  // namespace planemux

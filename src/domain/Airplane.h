#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/ADSBEvent.h"
#include "domain/AltitudeEvent.h"
#include "interfaces/IAirplaneController.h"
#include "support/Json.h"

namespace planemux {

class Clock;
class GeoEvent;

// The state of one aircraft. Decoders feed it through addEvent on input threads; outputs read
// it on their own threads. The intake and every read of the history, the newest event per class
// and the CPR frames run under the aircraft's event lock; the single-valued fields are
// published so that no reader sees a torn value.
//
// Created only by the aircraft table (AirplaneController::getAirplane), always owned by a
// shared_ptr.
class Airplane : public std::enable_shared_from_this<Airplane> {
 public:
  Airplane(std::int32_t icao24, std::optional<std::string> color, bool recordAll, const Clock& clock);

  // lastSeen = now.
  void Touch();

  // The intake. `geoHandlers` is given only by the Mode S decoder, only with PositionEvents;
  // handlers are called on this thread after a newly resolved position was stored.
  bool addEvent(std::shared_ptr<ADSBEvent> event, std::int32_t df, std::string_view prefix,
                const GeoEventHandlers* geoHandlers);

  std::int32_t icao24() const;
  std::string flight() const;
  std::int32_t altitude() const;
  AltitudeEvent::UNITS altitudeUnit() const;
  std::int32_t speed() const;
  std::int32_t verticalSpeed() const;
  std::int32_t heading() const;
  std::int32_t squawk() const;
  double latitude() const;
  double longitude() const;
  std::int64_t lastSeen() const;
  std::int64_t lastEventTime() const;
  // max(lastSeen, lastEventTime); the age of the aircraft is now minus this.
  std::int64_t lastUpdateTime() const;

  std::optional<std::string> color() const;
  bool hasColor() const;  // a non-empty colour
  void setColor(const std::string& color);

  // The newest accepted event of a class, or none.
  std::shared_ptr<const ADSBEvent> latestEvent(EventKind kind) const;
  // A copy of the history, oldest first.
  std::vector<std::shared_ptr<const ADSBEvent>> events() const;
  std::size_t eventCount() const;
  // Appends to `out` the toJson of every event newer than `since`, newest first, and raises
  // `latest` to the newest timestamp taken; answers how many were taken. Runs under the event lock.
  std::size_t collectEventsSince(std::int64_t since, Json& out, std::int64_t& latest) const;

  Json getJson(bool withTrack) const;
  Json getElasticSearchJson() const;

  // CPR helpers.
  static int cprNLFunction(double latitude);
  static double getDirectionFromLocation(const GeoEvent& start, const GeoEvent& destination);

 private:
  // Filled in by the implementation.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace planemux

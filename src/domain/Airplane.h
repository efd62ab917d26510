#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/ADSBEvent.h"
#include "domain/EventHistory.h"
#include "domain/Events.h"
#include "domain/LatestEvents.h"
#include "interfaces/IGeoEventHandler.h"
#include "support/JsonWriter.h"
#include "support/Mutex.h"
#include "support/ThreadSafety.h"

namespace planemux {

class Clock;
class GeoEvent;
class PositionEvent;

// The state of one aircraft. Decoders feed it through addEvent on input threads; outputs read
// it on their own threads.
//
// Locks: the event lock guards the history, the newest event per class (the callsign among
// them), the two CPR frames and the colour; the whole intake of one event runs under it. The
// other single-valued fields are atomics written under the event lock and read without it; the
// position is one pair under a sequence count, so that a reader never takes the latitude of one fix
// with the longitude of another. snapshot() reads what the live outputs show under the event lock.
// Geo-event handlers are called after the event lock is released. The table's lock may be held
// when the event lock is taken, never the reverse.
//
// Created only by the aircraft table (AirplaneController::getAirplane), always owned by a
// shared_ptr.
class Airplane : public std::enable_shared_from_this<Airplane> {
 public:
  // A long flight with every event recorded: ten hours at about seven new events a second.
  // Beyond it the oldest entries are dropped.
  static constexpr std::size_t HISTORY_CAP = 250'000;
  // A gap between positions longer than this restarts the track.
  static constexpr std::int64_t TRACK_GAP_MS = 900000;

  Airplane(std::int32_t icao24, std::optional<std::string> color, bool recordAll, const Clock& clock);
  Airplane(const Airplane&) = delete;
  Airplane& operator=(const Airplane&) = delete;

  // lastSeen = now.
  void Touch();
  // Asks the processor for the lines a frame's intake reads, so that those reads, which follow a
  // look-up in a table far larger than the cache, wait for memory together instead of one after
  // another. Changes nothing.
  void prefetch() const;

  // The intake. `geoHandlers` is given only by the Mode S decoder, only with PositionEvents;
  // handlers are called on this thread after a newly resolved position was stored. An event that
  // carries a NaN or an infinity changes nothing. Always true.
  bool addEvent(std::shared_ptr<ADSBEvent> event, std::int32_t df, std::string_view prefix,
                const GeoEventHandlers* geoHandlers);
  // The same for an event the caller holds: it is copied only when it is kept, never when it
  // repeats the newest of its class.
  bool addEvent(const ADSBEvent& event, std::int32_t df, std::string_view prefix, const GeoEventHandlers* geoHandlers);

  std::int32_t icao24() const { return icao24_; }
  std::string flight() const;
  std::int32_t altitude() const { return altitude_.load(std::memory_order_acquire); }
  AltitudeEvent::UNITS altitudeUnit() const { return altitudeUnit_.load(std::memory_order_acquire); }
  std::int32_t speed() const { return speed_.load(std::memory_order_acquire); }
  std::int32_t verticalSpeed() const { return verticalSpeed_.load(std::memory_order_acquire); }
  std::int32_t heading() const { return heading_.load(std::memory_order_acquire); }
  std::int32_t squawk() const { return squawk_.load(std::memory_order_acquire); }
  struct Position {
    double latitude = 0.0;
    double longitude = 0.0;
  };
  // Both halves of one stored fix, without the event lock.
  Position position() const;
  double latitude() const { return position().latitude; }
  double longitude() const { return position().longitude; }
  std::int64_t lastSeen() const { return lastSeen_.load(std::memory_order_acquire); }
  std::int64_t lastEventTime() const { return lastEventTime_.load(std::memory_order_acquire); }
  // max(lastSeen, lastEventTime); the age of the aircraft is now minus this.
  std::int64_t lastUpdateTime() const;
  bool recordAll() const { return recordAll_; }

  // The values the live outputs show of one aircraft, all from the same moment of its intake.
  struct Snapshot {
    std::int32_t icao24 = 0;
    std::string flight;
    std::int32_t altitude = 0;
    std::int32_t speed = 0;
    std::int32_t verticalSpeed = 0;
    std::int32_t heading = 0;
    std::int32_t squawk = 0;
    double latitude = 0.0;
    double longitude = 0.0;
  };
  // Takes the event lock.
  Snapshot snapshot() const;

  std::optional<std::string> color() const;
  bool hasColor() const { return hasColor_.load(std::memory_order_acquire); }  // a non-empty colour
  // Takes the event lock.
  // Takes the colour unless the aircraft already has a non-empty one: it keeps the first it gets.
  void setColor(const std::string& color);

  // A copy of the newest accepted event of a class, or none.
  std::shared_ptr<const ADSBEvent> latestEvent(EventKind kind) const;
  // A copy of the history, oldest first.
  std::vector<std::shared_ptr<const ADSBEvent>> events() const;
  std::size_t eventCount() const;
  // When it holds events newer than `since`, writes the aircraft's entry of the event push into
  // the array open in `out`: {"icao24": "%06X", "events": [each one's document, newest first]}.
  // Raises `latest` to the newest timestamp written; answers how many events it wrote (0: no
  // entry). Runs under the event lock, so that the entry is opened only once an event is taken.
  std::size_t writeEventsSince(std::int64_t since, JsonWriter& out, std::int64_t& latest) const;

  // A little more than the text of one app document without track of a well-heard aircraft
  // (callsign, squawk, position and the three Comm-B reports: up to about 810 bytes): the room a
  // list's text takes per aircraft, so that it is written into one buffer.
  static constexpr std::size_t DOCUMENT_TEXT_HINT = 832;
  // The app document, as one object value: the track only `withTrack`.
  void writeJson(JsonWriter& out, bool withTrack) const;
  // The search document's keys, into the object open in `out`; answers the "timestamp" written.
  std::int64_t writeElasticSearchFields(JsonWriter& out) const;

  // CPR global airborne decoding of an even and an odd frame; none when the two straddle a
  // latitude zone boundary or either latitude lies beyond a pole. The newer frame decides (the odd
  // one on equal times).
  using CprPosition = Position;
  static std::optional<CprPosition> decodeCprPair(const PositionEvent& even, const PositionEvent& odd);
  static int cprNLFunction(double latitude);
  static int cprNFunction(double latitude, bool odd);
  static double cprDlonFunction(double latitude, bool odd);
  // Initial great-circle bearing from start to destination, degrees in [0, 360).
  static double getDirectionFromLocation(const GeoEvent& start, const GeoEvent& destination);

 private:
  // `owned` is the event itself when the caller gave it shared, else none.
  bool intake(const ADSBEvent& event, std::shared_ptr<ADSBEvent> owned, std::int32_t df,
              const GeoEventHandlers* geoHandlers);
  // All of these run under the event lock. The intake of a position answers whether it stored a new one.
  bool intakePosition(const PositionEvent& frame, std::int32_t df) PLANEMUX_REQUIRES(eventMutex_);
  bool intakeDecodedPosition(const GeoEvent& position, const std::shared_ptr<ADSBEvent>& owned, std::int32_t df)
      PLANEMUX_REQUIRES(eventMutex_);
  std::optional<GeoEvent> createGeoEvent() const PLANEMUX_REQUIRES(eventMutex_);
  void storePosition(double latitude, double longitude) PLANEMUX_REQUIRES(eventMutex_);
  // A CPR frame as it waits for its partner: its time and its two 17-bit counts.
  struct CprFrame {
    std::int64_t timestamp;
    std::int32_t latCpr;
    std::int32_t lonCpr;

    PositionEvent event(bool even) const { return PositionEvent(timestamp, even, latCpr, lonCpr); }
  };
  bool passesDecodedScreening(const GeoEvent& previous, const GeoEvent& next) const PLANEMUX_REQUIRES(eventMutex_);
  // Holds the event as the newest of its class; false when it repeated the held one.
  template <typename Event>
  bool store(const Event& event, const std::shared_ptr<ADSBEvent>& owned, std::int32_t df)
      PLANEMUX_REQUIRES(eventMutex_);
  // Answers the pointer the history holds the event by (`owned` when given), or none for a compact entry.
  template <typename Event>
  std::shared_ptr<ADSBEvent> appendToHistory(const Event& event, const std::shared_ptr<ADSBEvent>& owned)
      PLANEMUX_REQUIRES(eventMutex_);
  std::string_view flightUnlocked() const PLANEMUX_REQUIRES(eventMutex_);
  const GeoEvent* latestGeo() const PLANEMUX_REQUIRES(eventMutex_);
  // The keys both documents start with, and whether the newest position is older than the limit.
  void writeCommonFields(JsonWriter& out) const PLANEMUX_REQUIRES(eventMutex_);
  bool positionOlderThan(std::int64_t now, std::int64_t limitMs) const PLANEMUX_REQUIRES(eventMutex_);

  // The table names the event lock in its lock order.
  friend class AirplaneController;

  // What every frame reads first, together.
  std::atomic<std::int64_t> lastSeen_;
  std::atomic<std::int64_t> lastEventTime_{0};
  mutable Mutex eventMutex_;
  const std::int32_t icao24_;
  const bool recordAll_;
  std::atomic<bool> hasColor_;
  // Odd while the pair is being written. Sixteen bits fill a gap; a reader is misled only if
  // exactly 32768 fixes of this aircraft are stored between its two loads.
  std::atomic<std::uint16_t> positionSequence_{0};
  const Clock& clock_;

  std::atomic<std::int32_t> altitude_{0};
  std::atomic<AltitudeEvent::UNITS> altitudeUnit_{AltitudeEvent::UNITS::UNIT_FEET};
  std::atomic<std::int32_t> speed_{0};
  std::atomic<std::int32_t> verticalSpeed_{0};
  std::atomic<std::int32_t> heading_{0};
  std::atomic<std::int32_t> squawk_{0};
  std::atomic<double> latitude_{0.0};
  std::atomic<double> longitude_{0.0};
  std::optional<CprFrame> lastEvenPosition_ PLANEMUX_GUARDED_BY(eventMutex_);
  std::optional<CprFrame> lastOddPosition_ PLANEMUX_GUARDED_BY(eventMutex_);

  LatestEvents latest_ PLANEMUX_GUARDED_BY(eventMutex_);
  // The history's own pointer to the newest event of a class where it holds one (an event kept with
  // recordAll, a position too odd for a compact entry), so that a repeat refreshes it as well. Made
  // on the first need.
  std::unique_ptr<std::array<std::shared_ptr<ADSBEvent>, EVENT_KIND_COUNT>> historyShared_
      PLANEMUX_GUARDED_BY(eventMutex_);
  EventHistory events_ PLANEMUX_GUARDED_BY(eventMutex_);
  // Of the newest GeoEvent in events_.
  std::optional<std::int64_t> lastHistoryPositionTime_ PLANEMUX_GUARDED_BY(eventMutex_);
  std::optional<std::string> color_ PLANEMUX_GUARDED_BY(eventMutex_);
};

}  // namespace planemux

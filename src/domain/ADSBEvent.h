#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "support/JsonWriter.h"

namespace planemux {

// The concrete event classes, for the aircraft's newest-per-class slots.
enum class EventKind : std::uint8_t {
  Altitude,
  Flight,
  Geo,
  Heading,
  HeadingSpeedReport,
  Identity,
  Position,
  Speed,
  TrackTurnReport,
  VerticalIntention,
};
inline constexpr std::size_t EVENT_KIND_COUNT = 10;

// What a decoder heard, handed to one aircraft. The payload never changes after the event is
// handed over; the store refreshes `timestamp` and `repeatCount` on repeats (atomics, because
// output threads read them). A decoder may hand over a value it holds: the aircraft copies it
// only when it keeps it.
class ADSBEvent {
 public:
  explicit ADSBEvent(std::int64_t timestampMs) : timestamp(timestampMs) {}
  ADSBEvent(const ADSBEvent& other) : timestamp(other.timestamp.load()), repeatCount(other.repeatCount.load()) {}
  ADSBEvent& operator=(const ADSBEvent&) = delete;
  virtual ~ADSBEvent() = default;

  virtual EventKind kind() const = 0;
  virtual std::string toString() const = 0;
  virtual bool isEqual(const ADSBEvent& other) const = 0;
  // The event's document as one object value.
  virtual void writeJson(JsonWriter& out) const = 0;

  std::atomic<std::int64_t> timestamp;  // ms since the epoch
  std::atomic<std::int32_t> repeatCount{1};

 protected:
  // The other event as this event's class, or none when it is of another class.
  template <typename Event>
  const Event* sameKind(const ADSBEvent& other) const {
    return other.kind() == kind() ? static_cast<const Event*>(&other) : nullptr;
  }
  // Opens the event's object with "type" and "timestamp"; the caller adds its keys and closes it.
  void beginJson(JsonWriter& out, const char* type) const {
    out.beginObject().key("type").string(type).key("timestamp").integer(timestamp.load() / 1000);
  }
};

}  // namespace planemux

#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "support/Json.h"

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
// output threads read them).
class ADSBEvent {
 public:
  explicit ADSBEvent(std::int64_t timestampMs) : timestamp(timestampMs) {}
  ADSBEvent(const ADSBEvent&) = delete;
  ADSBEvent& operator=(const ADSBEvent&) = delete;
  virtual ~ADSBEvent() = default;

  virtual EventKind kind() const = 0;
  virtual std::string toString() const = 0;
  virtual bool isEqual(const ADSBEvent& other) const = 0;
  virtual Json toJson() const = 0;

  std::atomic<std::int64_t> timestamp;  // ms since the epoch
  std::atomic<std::int32_t> repeatCount{1};
};

}  // namespace planemux

#pragma once

#include <memory>
#include <optional>
#include <tuple>

#include "domain/Events.h"

namespace planemux {

// The newest event of each kept class, held by value in the aircraft: no heap object per class,
// and a repeat is compared against the held value without a virtual call. Raw CPR frames are
// never kept as events (they are paired into positions), so they have no slot. Not locked: the
// owner's event lock guards it.
class LatestEvents {
 public:
  template <typename Event>
  std::optional<Event>& slot() {
    return std::get<std::optional<Event>>(slots_);
  }
  template <typename Event>
  const std::optional<Event>& slot() const {
    return std::get<std::optional<Event>>(slots_);
  }

  // The held event of a class, or none.
  const ADSBEvent* find(EventKind kind) const;
  // A copy of the held event of a class, or none.
  std::shared_ptr<ADSBEvent> copy(EventKind kind) const;

 private:
  std::tuple<std::optional<AltitudeEvent>, std::optional<FlightEvent>, std::optional<GeoEvent>,
             std::optional<HeadingEvent>, std::optional<HeadingSpeedReport>, std::optional<IdentityEvent>,
             std::optional<SpeedEvent>, std::optional<TrackTurnReport>, std::optional<VerticalIntentionEvent>>
      slots_;
};

}  // namespace planemux

#pragma once

#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "domain/Events.h"

namespace planemux {

// The newest event of each kept class, held by value in the aircraft: no heap object per class,
// and a repeat is compared against the held value without a virtual call. The three Comm-B
// reports, which many aircraft never send, share one block made when the first of them arrives.
// Raw CPR frames are never kept as events (they are paired into positions), so they have no
// slot. Not locked: the owner's event lock guards it.
class LatestEvents {
 public:
  // The held event of a class, or none.
  template <typename Event>
  const Event* get() const {
    const std::optional<Event>* held = nullptr;
    if constexpr (IS_REPORT<Event>) {
      if (!reports_) return nullptr;
      held = &std::get<std::optional<Event>>(*reports_);
    } else {
      held = &std::get<std::optional<Event>>(common_);
    }
    return *held ? &**held : nullptr;
  }
  template <typename Event>
  Event* get() {
    return const_cast<Event*>(std::as_const(*this).get<Event>());
  }
  // Holds `event` as the newest of its class.
  template <typename Event>
  void hold(const Event& event) {
    if constexpr (IS_REPORT<Event>) {
      if (!reports_) reports_ = std::make_unique<Reports>();
      std::get<std::optional<Event>>(*reports_).emplace(event);
    } else {
      std::get<std::optional<Event>>(common_).emplace(event);
    }
  }

  // The held event of a class, or none.
  const ADSBEvent* find(EventKind kind) const;
  // A copy of the held event of a class, or none.
  std::shared_ptr<ADSBEvent> copy(EventKind kind) const;

 private:
  template <typename Event>
  static constexpr bool IS_REPORT =
      std::is_same_v<Event, HeadingSpeedReport> || std::is_same_v<Event, TrackTurnReport> ||
      std::is_same_v<Event, VerticalIntentionEvent>;
  using Reports = std::tuple<std::optional<HeadingSpeedReport>, std::optional<TrackTurnReport>,
                             std::optional<VerticalIntentionEvent>>;

  std::tuple<std::optional<AltitudeEvent>, std::optional<FlightEvent>, std::optional<GeoEvent>,
             std::optional<HeadingEvent>, std::optional<IdentityEvent>, std::optional<SpeedEvent>>
      common_;
  std::unique_ptr<Reports> reports_;
};

}  // namespace planemux

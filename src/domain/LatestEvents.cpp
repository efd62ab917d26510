#include "domain/LatestEvents.h"

namespace planemux {
namespace {

template <typename Event>
const ADSBEvent* held(const std::optional<Event>& slot) {
  return slot ? &*slot : nullptr;
}

template <typename Event>
std::shared_ptr<ADSBEvent> copyOf(const std::optional<Event>& slot) {
  return slot ? std::make_shared<Event>(*slot) : nullptr;
}

}  // namespace

const ADSBEvent* LatestEvents::find(EventKind kind) const {
  switch (kind) {
    case EventKind::Altitude: return held(slot<AltitudeEvent>());
    case EventKind::Flight: return held(slot<FlightEvent>());
    case EventKind::Geo: return held(slot<GeoEvent>());
    case EventKind::Heading: return held(slot<HeadingEvent>());
    case EventKind::HeadingSpeedReport: return held(slot<HeadingSpeedReport>());
    case EventKind::Identity: return held(slot<IdentityEvent>());
    case EventKind::Speed: return held(slot<SpeedEvent>());
    case EventKind::TrackTurnReport: return held(slot<TrackTurnReport>());
    case EventKind::VerticalIntention: return held(slot<VerticalIntentionEvent>());
    case EventKind::Position: return nullptr;
  }
  return nullptr;
}

std::shared_ptr<ADSBEvent> LatestEvents::copy(EventKind kind) const {
  switch (kind) {
    case EventKind::Altitude: return copyOf(slot<AltitudeEvent>());
    case EventKind::Flight: return copyOf(slot<FlightEvent>());
    case EventKind::Geo: return copyOf(slot<GeoEvent>());
    case EventKind::Heading: return copyOf(slot<HeadingEvent>());
    case EventKind::HeadingSpeedReport: return copyOf(slot<HeadingSpeedReport>());
    case EventKind::Identity: return copyOf(slot<IdentityEvent>());
    case EventKind::Speed: return copyOf(slot<SpeedEvent>());
    case EventKind::TrackTurnReport: return copyOf(slot<TrackTurnReport>());
    case EventKind::VerticalIntention: return copyOf(slot<VerticalIntentionEvent>());
    case EventKind::Position: return nullptr;
  }
  return nullptr;
}

}  // namespace planemux

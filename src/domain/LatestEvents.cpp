#include "domain/LatestEvents.h"

#include <type_traits>

namespace planemux {
namespace {

// Calls visit(slot) with the slot of `kind`; a class without a slot answers an empty Result.
template <typename Result, typename Visit>
Result visitSlot(const LatestEvents& latest, EventKind kind, Visit visit) {
  switch (kind) {
    case EventKind::Altitude: return visit(latest.slot<AltitudeEvent>());
    case EventKind::Flight: return visit(latest.slot<FlightEvent>());
    case EventKind::Geo: return visit(latest.slot<GeoEvent>());
    case EventKind::Heading: return visit(latest.slot<HeadingEvent>());
    case EventKind::HeadingSpeedReport: return visit(latest.slot<HeadingSpeedReport>());
    case EventKind::Identity: return visit(latest.slot<IdentityEvent>());
    case EventKind::Speed: return visit(latest.slot<SpeedEvent>());
    case EventKind::TrackTurnReport: return visit(latest.slot<TrackTurnReport>());
    case EventKind::VerticalIntention: return visit(latest.slot<VerticalIntentionEvent>());
    case EventKind::Position: break;
  }
  return Result{};
}

}  // namespace

const ADSBEvent* LatestEvents::find(EventKind kind) const {
  return visitSlot<const ADSBEvent*>(*this, kind,
                                     [](const auto& slot) -> const ADSBEvent* { return slot ? &*slot : nullptr; });
}

std::shared_ptr<ADSBEvent> LatestEvents::copy(EventKind kind) const {
  return visitSlot<std::shared_ptr<ADSBEvent>>(*this, kind, [](const auto& slot) -> std::shared_ptr<ADSBEvent> {
    if (!slot) return nullptr;
    return std::make_shared<std::remove_cvref_t<decltype(*slot)>>(*slot);
  });
}

}  // namespace planemux

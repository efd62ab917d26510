/*
 * Maps an event kind known only at run time to the typed slot that holds it. One switch does the
 * mapping for both public lookups, each passing a visitor: one hands out the held object, the
 * other a heap copy.
 */
#include "domain/LatestEvents.h"

#include <type_traits>

namespace planemux {
namespace {

// Calls visit(event) with the held event of `kind` or none; a class without a slot answers an
// empty Result.
template <typename Result, typename Visit>
Result visitSlot(const LatestEvents& latest, EventKind kind, Visit visit) {
  switch (kind) {
    case EventKind::Altitude: return visit(latest.get<AltitudeEvent>());
    case EventKind::Flight: return visit(latest.get<FlightEvent>());
    case EventKind::Geo: return visit(latest.get<GeoEvent>());
    case EventKind::Heading: return visit(latest.get<HeadingEvent>());
    case EventKind::HeadingSpeedReport: return visit(latest.get<HeadingSpeedReport>());
    case EventKind::Identity: return visit(latest.get<IdentityEvent>());
    case EventKind::Speed: return visit(latest.get<SpeedEvent>());
    case EventKind::TrackTurnReport: return visit(latest.get<TrackTurnReport>());
    case EventKind::VerticalIntention: return visit(latest.get<VerticalIntentionEvent>());
    case EventKind::Position: break;
  }
  return Result{};
}

}  // namespace

const ADSBEvent* LatestEvents::find(EventKind kind) const {
  // The pointer leads into this object, and the next hold of that class destroys what it points
  // to.
  return visitSlot<const ADSBEvent*>(*this, kind, [](const ADSBEvent* held) { return held; });
}

std::shared_ptr<ADSBEvent> LatestEvents::copy(EventKind kind) const {
  return visitSlot<std::shared_ptr<ADSBEvent>>(*this, kind, [](const auto* held) -> std::shared_ptr<ADSBEvent> {
    if (held == nullptr) return nullptr;
    // The visitor is generic, so `held` has its concrete class here and the copy keeps the derived
    // fields.
    return std::make_shared<std::remove_cvref_t<decltype(*held)>>(*held);
  });
}

}  // namespace planemux

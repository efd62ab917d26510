#include "domain/Airplane.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "domain/Events.h"
#include "interfaces/IGeoEventHandler.h"
#include "support/Clock.h"
#include "support/ErrorReport.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

constexpr std::int64_t CPR_PAIR_MS = 20000;
constexpr double MAX_JUMP_DEGREES = 20.0;
constexpr double MAX_HEADING_DEVIATION = 90.0;

// Longitudes are compared across the antimeridian: 179.9 and -179.9 are 0.2 degrees apart.
double longitudeDistance(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d < -180.0) d += 360.0;
  return std::fabs(d);
}

bool jumps(const GeoEvent& previous, const GeoEvent& next) {
  return std::fabs(next.latitude - previous.latitude) > MAX_JUMP_DEGREES ||
         longitudeDistance(next.longitude, previous.longitude) > MAX_JUMP_DEGREES;
}

// The angle between two directions, 0 to 180: a heading of 350 and a bearing of 10 are 20 apart.
double angleBetween(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double value) { return std::isfinite(value); });
}

// A value a decoder read as NaN or infinity ("NaN", "1e400") would stick: every later position
// fails its screening against it, and no JSON document can hold it. Such an event is dropped.
bool carriesNonFinite(const ADSBEvent& event) {
  switch (event.kind()) {
    case EventKind::Speed: {
      const auto& speed = static_cast<const SpeedEvent&>(event);
      return !finite({speed.horizontal, speed.vertical});
    }
    case EventKind::Heading: return !finite({static_cast<const HeadingEvent&>(event).heading});
    case EventKind::Geo: {
      const auto& geo = static_cast<const GeoEvent&>(event);
      return !finite({geo.latitude, geo.longitude});
    }
    case EventKind::HeadingSpeedReport: {
      const auto& report = static_cast<const HeadingSpeedReport&>(event);
      return !finite({report.magneticHeading, report.machNumber});
    }
    case EventKind::TrackTurnReport: {
      const auto& report = static_cast<const TrackTurnReport&>(event);
      return !finite({report.rollAngle, report.trackAngle, report.trackAngleRate});
    }
    case EventKind::VerticalIntention: return !finite({static_cast<const VerticalIntentionEvent&>(event).pressure});
    case EventKind::Altitude:
    case EventKind::Flight:
    case EventKind::Identity:
    case EventKind::Position: return false;
  }
  return false;
}

template <typename Event>
std::shared_ptr<ADSBEvent> copyAs(const ADSBEvent& event) {
  return std::make_shared<Event>(static_cast<const Event&>(event));
}

std::shared_ptr<ADSBEvent> copyOf(const ADSBEvent& event) {
  switch (event.kind()) {
    case EventKind::Altitude: return copyAs<AltitudeEvent>(event);
    case EventKind::Flight: return copyAs<FlightEvent>(event);
    case EventKind::Geo: return copyAs<GeoEvent>(event);
    case EventKind::Heading: return copyAs<HeadingEvent>(event);
    case EventKind::HeadingSpeedReport: return copyAs<HeadingSpeedReport>(event);
    case EventKind::Identity: return copyAs<IdentityEvent>(event);
    case EventKind::Position: return copyAs<PositionEvent>(event);
    case EventKind::Speed: return copyAs<SpeedEvent>(event);
    case EventKind::TrackTurnReport: return copyAs<TrackTurnReport>(event);
    case EventKind::VerticalIntention: return copyAs<VerticalIntentionEvent>(event);
  }
  return nullptr;
}

}  // namespace

Airplane::Airplane(std::int32_t icao24, std::optional<std::string> color, bool recordAll, const Clock& clock)
    : icao24_(icao24),
      recordAll_(recordAll),
      clock_(clock),
      color_(std::move(color)),
      hasColor_(color_.has_value() && !color_->empty()),
      lastSeen_(clock.nowMs()) {}

void Airplane::Touch() { lastSeen_.store(clock_.nowMs(), std::memory_order_release); }

std::int64_t Airplane::lastUpdateTime() const { return std::max(lastSeen(), lastEventTime()); }

std::string Airplane::flight() const {
  std::lock_guard lock(eventMutex_);
  return flight_;
}

std::optional<std::string> Airplane::color() const {
  std::lock_guard lock(colorMutex_);
  return color_;
}

void Airplane::setColor(const std::string& color) {
  std::lock_guard lock(colorMutex_);
  if (hasColor_.load(std::memory_order_relaxed)) return;
  color_ = color;
  hasColor_.store(!color.empty(), std::memory_order_release);
}

bool Airplane::addEvent(std::shared_ptr<ADSBEvent> event, std::int32_t df, std::string_view,
                        const GeoEventHandlers* geoHandlers) {
  const ADSBEvent& value = *event;
  return intake(value, std::move(event), df, geoHandlers);
}

bool Airplane::addEvent(const ADSBEvent& event, std::int32_t df, std::string_view,
                        const GeoEventHandlers* geoHandlers) {
  return intake(event, nullptr, df, geoHandlers);
}

bool Airplane::intake(const ADSBEvent& event, std::shared_ptr<ADSBEvent> owned, std::int32_t df,
                      const GeoEventHandlers* geoHandlers) {
  if (carriesNonFinite(event)) return true;
  std::shared_ptr<GeoEvent> newPosition;
  {
    std::lock_guard lock(eventMutex_);
    switch (event.kind()) {
      case EventKind::Altitude: {
        const auto& altitude = static_cast<const AltitudeEvent&>(event);
        altitude_.store(altitude.altitude, std::memory_order_release);
        altitudeUnit_.store(altitude.unit, std::memory_order_release);
        store(event, std::move(owned), df);
        break;
      }
      case EventKind::Flight:
        flight_ = static_cast<const FlightEvent&>(event).number;
        store(event, std::move(owned), df);
        break;
      case EventKind::Speed: {
        const auto& speed = static_cast<const SpeedEvent&>(event);
        speed_.store(toInt32Saturating(std::floor(speed.horizontal)), std::memory_order_release);
        verticalSpeed_.store(toInt32Saturating(std::floor(speed.vertical)), std::memory_order_release);
        store(event, std::move(owned), df);
        break;
      }
      case EventKind::Heading: {
        const auto& heading = static_cast<const HeadingEvent&>(event);
        if (heading.headingValid) heading_.store(toInt32Saturating(heading.heading), std::memory_order_release);
        store(event, std::move(owned), df);
        break;
      }
      case EventKind::Identity:
        squawk_.store(static_cast<const IdentityEvent&>(event).squawk, std::memory_order_release);
        store(event, std::move(owned), df);
        break;
      case EventKind::Position: newPosition = intakePosition(static_cast<const PositionEvent&>(event), df); break;
      case EventKind::Geo:
        newPosition = intakeDecodedPosition(static_cast<const GeoEvent&>(event), std::move(owned), df);
        break;
      case EventKind::HeadingSpeedReport:
      case EventKind::TrackTurnReport:
      case EventKind::VerticalIntention: store(event, std::move(owned), df); break;
    }
  }
  // Outside the event lock, so that a handler may read this aircraft.
  if (newPosition && geoHandlers != nullptr && !geoHandlers->empty()) {
    auto self = shared_from_this();
    for (const auto& handler : *geoHandlers) {
      try {
        handler->Process(self, newPosition);
      } catch (...) {
        reportCurrentError();
      }
    }
  }
  return true;
}

std::shared_ptr<GeoEvent> Airplane::intakePosition(const PositionEvent& frame, std::int32_t df) {
  (frame.even ? lastEvenPosition_ : lastOddPosition_).emplace(frame);
  if (!lastEvenPosition_ || !lastOddPosition_) return nullptr;
  if (std::abs(lastEvenPosition_->timestamp.load() - lastOddPosition_->timestamp.load()) >= CPR_PAIR_MS) {
    return nullptr;
  }
  auto position = createGeoEvent();
  if (!position) return nullptr;
  if (const GeoEvent* previous = latestGeo(); previous != nullptr && jumps(*previous, *position)) return nullptr;
  latitude_.store(position->latitude, std::memory_order_release);
  longitude_.store(position->longitude, std::memory_order_release);
  return std::static_pointer_cast<GeoEvent>(store(*position, nullptr, df));
}

std::shared_ptr<GeoEvent> Airplane::intakeDecodedPosition(const GeoEvent& position, std::shared_ptr<ADSBEvent> owned,
                                                          std::int32_t df) {
  if (const GeoEvent* previous = latestGeo(); previous != nullptr && !passesDecodedScreening(*previous, position)) {
    return nullptr;
  }
  latitude_.store(position.latitude, std::memory_order_release);
  longitude_.store(position.longitude, std::memory_order_release);
  altitude_.store(position.altitude, std::memory_order_release);
  return std::static_pointer_cast<GeoEvent>(store(position, std::move(owned), df));
}

bool Airplane::passesDecodedScreening(const GeoEvent& previous, const GeoEvent& next) const {
  if (next.positionTime <= previous.positionTime) return false;
  if (jumps(previous, next)) return false;
  if (next.latitude == previous.latitude && next.longitude == previous.longitude) return false;
  double bearing = getDirectionFromLocation(previous, next);
  return angleBetween(static_cast<double>(heading()), bearing) <= MAX_HEADING_DEVIATION;
}

std::optional<GeoEvent> Airplane::createGeoEvent() const {
  auto decoded = decodeCprPair(*lastEvenPosition_, *lastOddPosition_);
  if (!decoded) return std::nullopt;
  std::int64_t now = clock_.nowMs();
  return GeoEvent(now, altitude(), decoded->latitude, decoded->longitude, now, heading(), speed(), verticalSpeed());
}

std::shared_ptr<ADSBEvent> Airplane::store(const ADSBEvent& event, std::shared_ptr<ADSBEvent> owned, std::int32_t df) {
  auto& held = latest_[static_cast<std::size_t>(event.kind())];
  if (held && held->isEqual(event)) {
    const std::int64_t now = clock_.nowMs();
    held->timestamp.store(now);
    held->repeatCount.fetch_add(df == 17 ? 2 : 1);
    if (held->kind() == EventKind::Geo) events_.refreshNewestPosition(now);
    return nullptr;
  }
  if (!owned) owned = copyOf(event);
  if (recordAll_ || event.kind() == EventKind::Geo) appendToHistory(owned);
  lastEventTime_.store(event.timestamp.load(), std::memory_order_release);
  held = owned;
  return owned;
}

// Bounded in two ways: a gap of more than 15 minutes between positions drops everything up to
// the last position before it (no track reaches back across such a gap, and those events are
// older than any event-push cursor still waiting for them); and a hard cap drops the oldest.
void Airplane::appendToHistory(const std::shared_ptr<ADSBEvent>& event) {
  if (event->kind() == EventKind::Geo) {
    std::int64_t positionTime = static_cast<const GeoEvent&>(*event).positionTime;
    if (lastHistoryPositionTime_ && positionTime - *lastHistoryPositionTime_ > TRACK_GAP_MS) {
      events_.dropThroughNewestPosition();
    }
    lastHistoryPositionTime_ = positionTime;
  }
  events_.push_back(event);
  if (events_.size() > HISTORY_CAP) events_.dropOldest(1);
}

const GeoEvent* Airplane::latestGeo() const {
  return static_cast<const GeoEvent*>(latest_[static_cast<std::size_t>(EventKind::Geo)].get());
}

std::shared_ptr<const ADSBEvent> Airplane::latestEvent(EventKind kind) const {
  std::lock_guard lock(eventMutex_);
  return latest_[static_cast<std::size_t>(kind)];
}

std::vector<std::shared_ptr<const ADSBEvent>> Airplane::events() const {
  std::lock_guard lock(eventMutex_);
  std::vector<std::shared_ptr<const ADSBEvent>> copy;
  copy.reserve(events_.size());
  events_.forEach([&copy](const EventHistory::Item& item) { copy.push_back(item.event()); });
  return copy;
}

std::size_t Airplane::eventCount() const {
  std::lock_guard lock(eventMutex_);
  return events_.size();
}

std::size_t Airplane::collectEventsSince(std::int64_t since, Json& out, std::int64_t& latest) const {
  std::lock_guard lock(eventMutex_);
  std::size_t taken = 0;
  events_.forEachNewestFirst([&](const EventHistory::Item& item) {
    const std::int64_t timestamp = item.timestamp();
    if (timestamp <= since) return false;
    latest = std::max(latest, timestamp);
    // The event push still takes trees: the event's text read back. Its strings are valid UTF-8
    // (every decoder repairs or checks the text it reads), which the reader requires.
    JsonWriter text;
    item.writeJson(text);
    out.push_back(Json::parse(text.text()));
    ++taken;
    return true;
  });
  return taken;
}

}  // namespace planemux

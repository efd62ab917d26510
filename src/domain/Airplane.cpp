/*
 * Keeps the state of one aircraft: the current values, the newest event of each kind and a bounded
 * history. Both addEvent forms lead to intake, which drops non-finite values, updates the state
 * under eventMutex_, and calls the geo handlers after releasing it. Raw CPR frames are paired and
 * decoded into a position first, while decoded positions go through a stricter screening; both end
 * in store, which either refreshes a repeat or keeps a new event. Single values are atomics that
 * can be read without the lock, and latitude and longitude are tied together by a sequence number.
 */
#include "domain/Airplane.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "domain/Events.h"
#include "interfaces/IGeoEventHandler.h"
#include "support/Clock.h"
#include "support/ErrorReport.h"
#include "support/Format.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

constexpr std::int64_t CPR_PAIR_MS = 20000;
constexpr double MAX_JUMP_DEGREES = 20.0;
constexpr double MAX_HEADING_DEVIATION = 90.0;

// Longitudes are compared across the antimeridian: 179.9 and -179.9 are 0.2 degrees apart.
double longitudeDistance(double a, double b) {
  // For 170 and -170 the difference is 340, which becomes -20 and then 20. The fmod first brings
  // inputs more than one turn apart into range, so one correction is enough.
  double d = std::fmod(a - b, 360.0);
  if (d > 180.0) d -= 360.0;
  if (d < -180.0) d += 360.0;
  return std::fabs(d);
}

// Either axis alone is enough, and exactly 20 degrees still passes.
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
  // Each kind is listed and there is no default, so a compiler that checks switches can point here
  // when a kind is added.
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

}  // namespace

// lastSeen_ reads the parameter because clock_ may not be set yet. hasColor_ must be declared
// before color_ in the class, since members are initialised in declaration order and the move
// empties the parameter. An empty colour counts as none, so setColor can still supply one.
Airplane::Airplane(std::int32_t icao24, std::optional<std::string> color, bool recordAll, const Clock& clock)
    : lastSeen_(clock.nowMs()),
      icao24_(icao24),
      recordAll_(recordAll),
      hasColor_(color.has_value() && !color->empty()),
      clock_(clock),
      color_(std::move(color)) {}

// Written only when the millisecond moved on: frames of one aircraft on several threads within a
// millisecond then only read its line.
void Airplane::Touch() {
  const std::int64_t now = clock_.nowMs();
  if (lastSeen_.load(std::memory_order_relaxed) != now) lastSeen_.store(now, std::memory_order_release);
}

void Airplane::prefetch() const {
  const char* const first = reinterpret_cast<const char*>(this);
  // Only a hint to the processor, one for each 64 bytes of the object; it changes no state.
  for (std::size_t line = 0; line < sizeof(Airplane); line += 64) __builtin_prefetch(first + line);
}

std::int64_t Airplane::lastUpdateTime() const { return std::max(lastSeen(), lastEventTime()); }

// One writer at a time, under the event lock.
void Airplane::storePosition(double latitude, double longitude) {
  // The number is odd while the pair is being written and even when it is complete: from 4 it goes
  // to 5, then 6. Wrapping at 65536 keeps that parity.
  const std::uint16_t sequence = positionSequence_.load(std::memory_order_relaxed);
  positionSequence_.store(static_cast<std::uint16_t>(sequence + 1), std::memory_order_relaxed);
  // Keeps the odd number ahead of the two values, so a reader that sees a new coordinate also sees
  // that the number has moved.
  std::atomic_thread_fence(std::memory_order_release);
  latitude_.store(latitude, std::memory_order_relaxed);
  longitude_.store(longitude, std::memory_order_relaxed);
  positionSequence_.store(static_cast<std::uint16_t>(sequence + 2), std::memory_order_release);
}

Airplane::Position Airplane::position() const {
  for (;;) {
    // Takes no lock: the pair counts only if the number was even before the loads and is unchanged
    // after them, otherwise the reader tries again. Without that check it could join a new
    // latitude to an old longitude.
    const std::uint16_t before = positionSequence_.load(std::memory_order_acquire);
    Position pair{latitude_.load(std::memory_order_relaxed), longitude_.load(std::memory_order_relaxed)};
    std::atomic_thread_fence(std::memory_order_acquire);
    if ((before & 1U) == 0 && positionSequence_.load(std::memory_order_relaxed) == before) return pair;
  }
}

Airplane::Snapshot Airplane::snapshot() const {
  ExclusiveLock lock(eventMutex_);
  // Every store happens under the event lock: these loads see one state.
  return Snapshot{icao24_,
                  std::string(flightUnlocked()),
                  altitude(),
                  speed(),
                  verticalSpeed(),
                  heading(),
                  squawk(),
                  latitude_.load(std::memory_order_relaxed),
                  longitude_.load(std::memory_order_relaxed)};
}

std::string Airplane::flight() const {
  ExclusiveLock lock(eventMutex_);
  return std::string(flightUnlocked());
}

// The caller must hold eventMutex_ and copy the text before releasing it, because the view points
// into the held event, which the next callsign replaces.
std::string_view Airplane::flightUnlocked() const {
  const FlightEvent* flight = latest_.get<FlightEvent>();
  return flight != nullptr ? std::string_view(flight->number) : std::string_view();
}

std::optional<std::string> Airplane::color() const {
  ExclusiveLock lock(eventMutex_);
  return color_;
}

void Airplane::setColor(const std::string& color) {
  ExclusiveLock lock(eventMutex_);
  // The first non-empty colour wins; later calls change nothing.
  if (hasColor_.load(std::memory_order_relaxed)) return;
  color_ = color;
  hasColor_.store(!color.empty(), std::memory_order_release);
}

bool Airplane::addEvent(std::shared_ptr<ADSBEvent> event, std::int32_t df, std::string_view,
                        const GeoEventHandlers* geoHandlers) {
  // The reference is taken before the move, as the order in which arguments are evaluated is not
  // fixed. The event stays alive in intake's `owned` parameter. The pointer must not be null.
  const ADSBEvent& value = *event;
  return intake(value, std::move(event), df, geoHandlers);
}

bool Airplane::addEvent(const ADSBEvent& event, std::int32_t df, std::string_view,
                        const GeoEventHandlers* geoHandlers) {
  // With no shared pointer to hand on, store makes its own copy if the event enters the history as
  // an object.
  return intake(event, nullptr, df, geoHandlers);
}

bool Airplane::intake(const ADSBEvent& event, std::shared_ptr<ADSBEvent> owned, std::int32_t df,
                      const GeoEventHandlers* geoHandlers) {
  // The answer is true here as well, so true does not tell a caller that the event was stored.
  if (carriesNonFinite(event)) return true;
  std::shared_ptr<GeoEvent> newPosition;
  {
    ExclusiveLock lock(eventMutex_);
    bool positionStored = false;
    switch (event.kind()) {
      case EventKind::Altitude: {
        const auto& altitude = static_cast<const AltitudeEvent&>(event);
        altitude_.store(altitude.altitude, std::memory_order_release);
        altitudeUnit_.store(altitude.unit, std::memory_order_release);
        store(altitude, owned, df);
        break;
      }
      case EventKind::Flight: store(static_cast<const FlightEvent&>(event), owned, df); break;
      case EventKind::Speed: {
        const auto& speed = static_cast<const SpeedEvent&>(event);
        // Floor, not truncation: 388.768 becomes 388, and a vertical speed of -590.55 becomes
        // -591.
        speed_.store(toInt32Saturating(std::floor(speed.horizontal)), std::memory_order_release);
        verticalSpeed_.store(toInt32Saturating(std::floor(speed.vertical)), std::memory_order_release);
        store(speed, owned, df);
        break;
      }
      case EventKind::Heading: {
        const auto& heading = static_cast<const HeadingEvent&>(event);
        // An event marked invalid is still stored as the newest heading event, but the number used
        // for screening keeps its last valid value.
        if (heading.headingValid) heading_.store(toInt32Saturating(heading.heading), std::memory_order_release);
        store(heading, owned, df);
        break;
      }
      case EventKind::Identity: {
        const auto& identity = static_cast<const IdentityEvent&>(event);
        squawk_.store(identity.squawk, std::memory_order_release);
        store(identity, owned, df);
        break;
      }
      case EventKind::Position: positionStored = intakePosition(static_cast<const PositionEvent&>(event), df); break;
      case EventKind::Geo:
        positionStored = intakeDecodedPosition(static_cast<const GeoEvent&>(event), owned, df);
        break;
      case EventKind::HeadingSpeedReport: store(static_cast<const HeadingSpeedReport&>(event), owned, df); break;
      case EventKind::TrackTurnReport: store(static_cast<const TrackTurnReport&>(event), owned, df); break;
      case EventKind::VerticalIntention: store(static_cast<const VerticalIntentionEvent&>(event), owned, df); break;
    }
    // The handlers get a copy of their own: the held value changes with the next position.
    if (positionStored && geoHandlers != nullptr && !geoHandlers->empty()) {
      newPosition = std::make_shared<GeoEvent>(*latest_.get<GeoEvent>());
    }
  }
  // Outside the event lock, so that a handler may read this aircraft.
  if (newPosition) {
    // Needs the aircraft to be owned by a shared_ptr already; otherwise shared_from_this throws.
    auto self = shared_from_this();
    for (const auto& handler : *geoHandlers) {
      // The catch sits inside the loop, so a handler that throws does not keep the next ones from
      // the position.
      try {
        handler->Process(self, newPosition);
      } catch (...) {
        reportCurrentError();
      }
    }
  }
  return true;
}

// Each frame replaces the last one of its own parity, and a position needs one of both. The frame
// is kept even when no position results, so it can pair with the next one.
bool Airplane::intakePosition(const PositionEvent& frame, std::int32_t df) {
  (frame.even ? lastEvenPosition_ : lastOddPosition_)
      .emplace(CprFrame{frame.timestamp.load(), static_cast<std::int32_t>(frame.latCpr),
                        static_cast<std::int32_t>(frame.lonCpr)});
  if (!lastEvenPosition_ || !lastOddPosition_) return false;
  // Works whichever frame came first; 19999 ms apart is still a pair, 20000 is not.
  if (std::abs(lastEvenPosition_->timestamp - lastOddPosition_->timestamp) >= CPR_PAIR_MS) {
    return false;
  }
  auto position = createGeoEvent();
  if (!position) return false;
  // A rejected position leaves the previous one in place, so the next candidate is measured
  // against that again.
  if (const GeoEvent* previous = latestGeo(); previous != nullptr && jumps(*previous, *position)) return false;
  storePosition(position->latitude, position->longitude);
  return store(*position, nullptr, df);
}

bool Airplane::intakeDecodedPosition(const GeoEvent& position, const std::shared_ptr<ADSBEvent>& owned,
                                     std::int32_t df) {
  // The first position has nothing to be compared with and is taken as it is.
  if (const GeoEvent* previous = latestGeo(); previous != nullptr && !passesDecodedScreening(*previous, position)) {
    return false;
  }
  storePosition(position.latitude, position.longitude);
  altitude_.store(position.altitude, std::memory_order_release);
  return store(position, owned, df);
}

bool Airplane::passesDecodedScreening(const GeoEvent& previous, const GeoEvent& next) const {
  if (next.positionTime <= previous.positionTime) return false;
  if (jumps(previous, next)) return false;
  // Equal points have no bearing between them, so they must leave before the direction is
  // computed.
  if (next.latitude == previous.latitude && next.longitude == previous.longitude) return false;
  double bearing = getDirectionFromLocation(previous, next);
  // With a heading of 350, a bearing of 75 is 275 away, thus 85, and passes; a bearing of 81 is
  // 269 away, thus 91, and fails. A stale heading would therefore reject good positions after a
  // turn.
  return angleBetween(static_cast<double>(heading()), bearing) <= MAX_HEADING_DEVIATION;
}

std::optional<GeoEvent> Airplane::createGeoEvent() const {
  // Both frames must be present; intakePosition checks this before the call.
  auto decoded = decodeCprPair(lastEvenPosition_->event(true), lastOddPosition_->event(false));
  if (!decoded) return std::nullopt;
  std::int64_t now = clock_.nowMs();
  return GeoEvent(now, altitude(), decoded->latitude, decoded->longitude, now, heading(), speed(), verticalSpeed());
}

template <typename Event>
bool Airplane::store(const Event& event, const std::shared_ptr<ADSBEvent>& owned, std::int32_t df) {
  // Runs under eventMutex_. A value equal to the held one only refreshes time and repeat count and
  // answers false, so intake calls no handlers for it; a changed value replaces the held one and
  // answers true.
  Event* held = latest_.get<Event>();
  const auto index = static_cast<std::size_t>(Event::KIND);
  std::shared_ptr<ADSBEvent>* shared = historyShared_ ? &(*historyShared_)[index] : nullptr;
  if (held != nullptr && held->isEqual(event)) {
    const std::int64_t now = clock_.nowMs();
    const std::int32_t repeats = df == 17 ? 2 : 1;
    held->timestamp.store(now);
    held->repeatCount.fetch_add(repeats);
    // The history may hold a separate object for the same event, so it gets the same refresh and
    // both stay in agreement.
    if (shared != nullptr && *shared) {
      (*shared)->timestamp.store(now);
      (*shared)->repeatCount.fetch_add(repeats);
    }
    // A position stored in compact form has no shared object to refresh, so the history is told
    // directly.
    if constexpr (Event::KIND == EventKind::Geo) events_.refreshNewestPosition(now);
    return false;
  }
  latest_.hold(event);
  std::shared_ptr<ADSBEvent> kept;
  // Positions enter the history even without recordAll_; the other kinds only with it.
  if (recordAll_ || Event::KIND == EventKind::Geo) kept = appendToHistory(event, owned);
  // The array of shared pointers is allocated when the first one is needed, so aircraft with
  // compact positions alone do without it.
  if (kept && shared == nullptr) {
    historyShared_ = std::make_unique<std::array<std::shared_ptr<ADSBEvent>, EVENT_KIND_COUNT>>();
    shared = &(*historyShared_)[index];
  }
  // Also runs when `kept` is null: clearing the slot stops later repeats from refreshing an older
  // event that is no longer the newest.
  if (shared != nullptr) *shared = std::move(kept);
  lastEventTime_.store(event.timestamp.load(), std::memory_order_release);
  return true;
}

// Bounded in two ways: a gap of more than 15 minutes between positions drops everything up to
// the last position before it (no track reaches back across such a gap, and those events are
// older than any event-push cursor still waiting for them); and a hard cap drops the oldest.
template <typename Event>
std::shared_ptr<ADSBEvent> Airplane::appendToHistory(const Event& event, const std::shared_ptr<ADSBEvent>& owned) {
  bool compact = false;
  if constexpr (Event::KIND == EventKind::Geo) {
    // The gap is measured between position times, not arrival times, and the old track is dropped
    // before the new point goes in.
    if (lastHistoryPositionTime_ && event.positionTime - *lastHistoryPositionTime_ > TRACK_GAP_MS) {
      events_.dropThroughNewestPosition();
    }
    lastHistoryPositionTime_ = event.positionTime;
    compact = events_.pushCompactPosition(event);
  }
  std::shared_ptr<ADSBEvent> kept;
  if (!compact) {
    // Shares the decoder's object when there is one and copies only otherwise.
    kept = owned ? owned : std::make_shared<Event>(event);
    events_.pushEvent(kept);
  }
  // Each call adds one entry, so dropping one is enough to return to the cap.
  if (events_.size() > HISTORY_CAP) events_.dropOldest(1);
  return kept;
}

const GeoEvent* Airplane::latestGeo() const { return latest_.get<GeoEvent>(); }

// Answers a copy, so the caller can read it after the lock is released while the held event moves
// on.
std::shared_ptr<const ADSBEvent> Airplane::latestEvent(EventKind kind) const {
  ExclusiveLock lock(eventMutex_);
  return latest_.copy(kind);
}

std::vector<std::shared_ptr<const ADSBEvent>> Airplane::events() const {
  ExclusiveLock lock(eventMutex_);
  std::vector<std::shared_ptr<const ADSBEvent>> copy;
  copy.reserve(events_.size());
  events_.forEach([&copy](const EventHistory::Item& item) { copy.push_back(item.event()); });
  return copy;
}

std::size_t Airplane::eventCount() const {
  ExclusiveLock lock(eventMutex_);
  return events_.size();
}

std::size_t Airplane::writeEventsSince(std::int64_t since, JsonWriter& out, std::int64_t& latest) const {
  ExclusiveLock lock(eventMutex_);
  std::size_t taken = 0;
  // Walks back from the newest event and ends at the first one not later than `since`. With times
  // 900, 1000, 1200 and 1500 and `since` 1000, it writes 1500, then 1200.
  events_.forEachNewestFirst([&](const EventHistory::Item& item) {
    const std::int64_t timestamp = item.timestamp();
    if (timestamp <= since) return false;
    // The object is opened only at the first match, so an aircraft with nothing new writes nothing
    // at all.
    if (taken++ == 0) out.beginObject().key("icao24").string(formatHex6(icao24_)).key("events").beginArray();
    // `latest` is raised, never reset, so one variable can collect the maximum over several
    // aircraft.
    latest = std::max(latest, timestamp);
    item.writeJson(out);
    return true;
  });
  if (taken > 0) out.endArray().endObject();
  return taken;
}

}  // namespace planemux

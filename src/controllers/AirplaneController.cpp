#include "controllers/AirplaneController.h"

#include <fmt/format.h>

#include <limits>

#include "domain/Airplane.h"
#include "domain/Distances.h"
#include "support/Console.h"
#include "support/Format.h"
#include "support/Numbers.h"
#include "support/Properties.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

void printAll(const std::vector<std::string>& lines) {
  for (const auto& line : lines) Console::line(line);
}

}  // namespace

AirplaneController::AirplaneController(const Clock& clock) : AirplaneController(clock, StatManager::global()) {}

// The clock and the statistics are held by reference, so both must outlive the controller.
AirplaneController::AirplaneController(const Clock& clock, StatManager& stats)
    : clock_(clock), stats_(stats), timeoutSeconds_(readTimeout()), tables_() {}

AirplaneController::AirplaneController(const Clock& clock, StatManager& stats, std::string_view aircraftsCsv,
                                       std::string_view airportsCsv)
    : clock_(clock), stats_(stats), timeoutSeconds_(readTimeout()), tables_(aircraftsCsv, airportsCsv) {}

AirplaneController::~AirplaneController() = default;

// An absent property gives 300 silently; text that does not parse gives 300 too, with a console
// line saying why. The result is in seconds and is multiplied by 1000 where it meets the
// millisecond clock.
std::int64_t AirplaneController::readTimeout() {
  constexpr std::int64_t DEFAULT_TIMEOUT_SECONDS = 300;
  auto value = Properties::get("airplane.timeout");
  if (!value) return DEFAULT_TIMEOUT_SECONDS;
  try {
    return parseDecimalLong(*value);
  } catch (const NumberFormatError& error) {
    Console::line(std::string("Can't extract airplane.timeout: ") + error.what());
    return DEFAULT_TIMEOUT_SECONDS;
  }
}

Airplane* AirplaneController::findLocked(std::int32_t icao24, bool touch,
                                         const std::optional<std::string>& color) const {
  Airplane* airplane = index_.find(icao24);
  if (airplane == nullptr) return nullptr;
  airplane->prefetch();
  if (color && !airplane->hasColor()) airplane->setColor(*color);
  if (touch) airplane->Touch();
  return airplane;
}

// The caller's AirplaneHold holds the table lock shared, which the analysis cannot see through
// the interface.
Airplane* AirplaneController::findHeld(std::int32_t icao24, bool touch, const std::optional<std::string>& color) {
  tableMutex_.assertSharedHeld();
  return findLocked(icao24, touch, color);
}

// Lookups of known aircraft share the table lock; a creation takes it exclusively and looks
// again, so that exactly one thread creates a new address.
AirplanePtr AirplaneController::getAirplane(std::int32_t icao24, std::int32_t df, bool create, bool touch,
                                            const std::optional<std::string>& color) {
  {
    SharedLock lock(tableMutex_);
    if (Airplane* airplane = findLocked(icao24, touch, color)) return airplane->shared_from_this();
  }
  if (!create) return nullptr;
  AirplanePtr created;
  std::size_t total = 0;
  std::vector<std::string> removed;
  {
    ExclusiveLock lock(tableMutex_);
    if (Airplane* airplane = findLocked(icao24, touch, color)) return airplane->shared_from_this();
    if (aircraftTable_.size() > CLEANUP_THRESHOLD) removeExpiredLocked(clock_.nowMs(), removed);
    if (aircraftTable_.size() >= MAX_AIRCRAFT) {
      lock.unlock();
      printAll(removed);
      stats_.Increment("Refused_Flights");
      return nullptr;
    }
    created = std::make_shared<Airplane>(icao24, color, recordAll_.load(std::memory_order_acquire), clock_);
    aircraftTable_.emplace(icao24, created);
    index_.insert(icao24, created.get());
    byActivity_.emplace(created->lastUpdateTime(), icao24);
    total = aircraftTable_.size();
  }
  printAll(removed);
  stats_.Increment("Total_Flights");
  if (const AircraftItem* item = getAircraftItem(icao24)) {
    Console::line(fmt::format("[{}] Added {} {} {} (total {})", df, formatHex6(icao24), item->registration,
                              item->typeCode, total));
  } else {
    Console::line(fmt::format("[{}] Added {} (total {})", df, formatHex6(icao24), total));
  }
  return created;
}

void AirplaneController::CleanupAirplanes() {
  std::vector<std::string> removed;
  {
    ExclusiveLock lock(tableMutex_);
    removeExpiredLocked(clock_.nowMs(), removed);
  }
  printAll(removed);
}

// An aircraft expires when now minus its activity exceeds the limit. Its activity moves forward
// (a step back of the clock is handled below), so an expired aircraft's entry is older than the
// limit too, and only the entries in front of the first younger one need a look.
void AirplaneController::removeExpiredLocked(std::int64_t now, std::vector<std::string>& lines) {
  refileFutureLocked(now);
  const std::int64_t oldest = now - timeoutSeconds_ * 1000;
  while (!byActivity_.empty() && byActivity_.begin()->first < oldest) {
    std::int32_t icao24 = byActivity_.begin()->second;
    byActivity_.erase(byActivity_.begin());
    auto found = aircraftTable_.find(icao24);
    std::int64_t activity = found->second->lastUpdateTime();
    if (activity < oldest) {
      index_.erase(icao24);
      aircraftTable_.erase(found);
      lines.push_back(fmt::format("Removed {} (total {})", formatHex6(icao24), aircraftTable_.size()));
    } else {
      byActivity_.emplace(activity, icao24);
    }
  }
}

// An entry later than now means the clock stepped back since it was recorded; the aircraft's
// activity may since have moved back too, below its entry, so such entries are read again.
void AirplaneController::refileFutureLocked(std::int64_t now) {
  auto first = byActivity_.upper_bound(ActivityEntry{now, std::numeric_limits<std::int32_t>::max()});
  if (first == byActivity_.end()) return;
  std::vector<ActivityEntry> future(first, byActivity_.end());
  byActivity_.erase(first, byActivity_.end());
  for (auto& entry : future) {
    entry.first = index_.find(entry.second)->lastUpdateTime();
    byActivity_.insert(entry);
  }
}

std::size_t AirplaneController::size() const {
  SharedLock lock(tableMutex_);
  return aircraftTable_.size();
}

std::shared_ptr<const AirplaneList> AirplaneController::getAirplanesByType(std::int8_t selection,
                                                                           std::string_view requestKey,
                                                                           std::int32_t cacheSeconds) {
  if (requestKey.empty() && cacheSeconds >= 1) {
    ExclusiveLock lock(cacheMutex_);
    if (auto item = typeCache_.find(selection);
        item != typeCache_.end() && clock_.nowMs() - item->second.timestamp < cacheSeconds * 1000LL) {
      return item->second.snapshot;
    }
  }

  CleanupAirplanes();
  AirplaneList all;
  {
    SharedLock lock(tableMutex_);
    all.reserve(aircraftTable_.size());
    for (const auto& entry : aircraftTable_) all.push_back(entry.second);
  }
  auto airport = selectedAirport();
  auto kept = std::make_shared<AirplaneList>();
  for (auto& airplane : all) {
    if (keep(*airplane, selection, airport.get())) kept->push_back(std::move(airplane));
  }

  if (cacheSeconds >= 1) {
    ExclusiveLock lock(cacheMutex_);
    typeCache_.insert_or_assign(selection, CacheItem{kept, clock_.nowMs()});
  }
  return kept;
}

bool AirplaneController::keep(const Airplane& airplane, std::int8_t selection, const AirportItem* airport) const {
  std::int32_t altitude = airplane.altitude();
  const auto [latitude, longitude] = airplane.position();
  // Aircraft on the ground or without a position stay whatever their distance.
  if (airport != nullptr && altitude != 0 && latitude != 0.0 &&
      distanceV(latitude, longitude, airport->latitude, airport->longitude) > AIRPORT_RADIUS_MILES) {
    return false;
  }
  switch (selection) {
    case SELECT_POSITIONED: return altitude >= 1 && latitude != 0.0 && longitude != 0.0;
    case SELECT_NO_POSITION: return altitude >= 1 && latitude == 0.0 && longitude == 0.0;
    case SELECT_ZERO_ALTITUDE: return altitude == 0;
    default: return true;
  }
}

JsonEvents AirplaneController::getJsonEvents(std::int64_t since) {
  JsonEvents result{JsonWriter(), 0, since};
  result.json.beginObject().key("airplanes").beginArray();
  {
    SharedLock lock(tableMutex_);
    for (const auto& entry : aircraftTable_) {
      const Airplane& airplane = *entry.second;
      const Airplane::Position position = airplane.position();
      if (airplane.altitude() < 1 || position.latitude == 0.0 || position.longitude == 0.0) continue;
      if (airplane.writeEventsSince(since, result.json, result.lastTimestamp) > 0) ++result.airplanes;
    }
  }
  result.json.endArray();
  return result;
}

const AircraftItem* AirplaneController::getAircraftItem(std::int32_t icao24) const { return tables_.aircraft(icao24); }

std::string AirplaneController::getIcao24ByTail(std::string_view registration) const {
  return tables_.icao24ByRegistration(registration);
}

bool AirplaneController::setAirportIcao(std::string_view code) {
  auto airport = tables_.airport(code);
  if (!airport) return false;
  std::unordered_map<std::int32_t, AirplanePtr> dropped;
  {
    ExclusiveLock lock(tableMutex_);
    {
      ExclusiveLock published(publishedMutex_);
      selectedAirport_ = std::move(airport);
    }
    if (code != selectedAirportIcao_) {
      dropped.swap(aircraftTable_);
      index_.clear();
      byActivity_.clear();
      selectedAirportIcao_ = std::string(code);
    }
  }
  return true;  // the dropped aircraft are released here, outside the table lock
}

void AirplaneController::addGeoEventHandler(std::shared_ptr<IGeoEventHandler> handler) {
  geoEventHandlers_.push_back(std::move(handler));
}

// The flag is read when an aircraft is created, so this call does not reach the aircraft already
// in the table.
void AirplaneController::recordAllEvents(bool recordAll) { recordAll_.store(recordAll, std::memory_order_release); }

void AirplaneController::setFeedInfo(Json feedInfo) {
  ExclusiveLock lock(publishedMutex_);
  feedInfo_ = std::move(feedInfo);
}

Json AirplaneController::feedInfo() const {
  ExclusiveLock lock(publishedMutex_);
  return feedInfo_;
}

void AirplaneController::setSmartWatchPort(std::int32_t port) {
  smartWatchPort_.store(port, std::memory_order_release);
}

std::int32_t AirplaneController::smartWatchPort() const { return smartWatchPort_.load(std::memory_order_acquire); }

std::shared_ptr<const AirportItem> AirplaneController::selectedAirport() const {
  ExclusiveLock lock(publishedMutex_);
  return selectedAirport_;
}

}  // namespace planemux

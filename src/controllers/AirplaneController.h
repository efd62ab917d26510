#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "controllers/AirplaneIndex.h"
#include "controllers/ReferenceTables.h"
#include "domain/Airplane.h"
#include "domain/JsonEvents.h"
#include "interfaces/IAirplaneController.h"
#include "platform/WriterFirstMutex.h"
#include "support/Clock.h"
#include "support/Mutex.h"
#include "support/ThreadSafety.h"

namespace planemux {

class StatManager;

// The one aircraft table of the process (see IAirplaneController for the operations).
//
// Locks, in this order only: the table lock (finding, creating and removing aircraft, the
// selected airport's code, the whole of getJsonEvents; held shared by an AirplaneHold), then an
// aircraft's event lock. The cache lock is never held together with the table lock. The
// published values (selected airport, feed information) sit under a leaf lock. Console lines
// are written after every lock is released. The reference tables are loaded by the constructor
// and only read afterwards. Clang's analysis checks the guarded members, the locks each function
// needs and the order of the locks taken within one function.
class AirplaneController final : public IAirplaneController {
 public:
  // Past this size a creation first removes the expired aircraft.
  static constexpr std::size_t CLEANUP_THRESHOLD = 100;
  // The most aircraft the table holds: many times the traffic of the whole world, so no
  // real feed meets it, while a feed of ever-new addresses cannot take all memory (an aircraft
  // costs about 1 KB). A new address beyond it is not created and counts in "Refused_Flights".
  static constexpr std::size_t MAX_AIRCRAFT = 200'000;
  // The radius around the selected airport that lists keep, in distanceV miles.
  static constexpr double AIRPORT_RADIUS_MILES = 250.0;

  // Loads the embedded "aircrafts.csv" and "airports.csv".
  explicit AirplaneController(const Clock& clock = systemClock());
  AirplaneController(const Clock& clock, StatManager& stats);
  // For tests: reference tables from the given CSV texts instead of the embedded ones.
  AirplaneController(const Clock& clock, StatManager& stats, std::string_view aircraftsCsv,
                     std::string_view airportsCsv);
  ~AirplaneController() override;
  AirplaneController(const AirplaneController&) = delete;
  AirplaneController& operator=(const AirplaneController&) = delete;

  AirplanePtr getAirplane(std::int32_t icao24, std::int32_t df, bool create, bool touch,
                          const std::optional<std::string>& color) override;
  Airplane* findHeld(std::int32_t icao24, bool touch, const std::optional<std::string>& color) override;
  std::shared_ptr<const AirplaneList> getAirplanesByType(std::int8_t selection, std::string_view requestKey,
                                                         std::int32_t cacheSeconds) override;
  const AircraftItem* getAircraftItem(std::int32_t icao24) const override;
  std::string getIcao24ByTail(std::string_view registration) const override;
  bool setAirportIcao(std::string_view code) override;
  JsonEvents getJsonEvents(std::int64_t since) override;

  void addGeoEventHandler(std::shared_ptr<IGeoEventHandler> handler) override;
  const GeoEventHandlers& geoEventHandlers() const override { return geoEventHandlers_; }
  void recordAllEvents(bool recordAll) override;

  void setFeedInfo(Json feedInfo) override;
  Json feedInfo() const override;
  void setSmartWatchPort(std::int32_t port) override;
  std::int32_t smartWatchPort() const override;
  std::shared_ptr<const AirportItem> selectedAirport() const override;

  // Forwards to the post helper (controllers/HttpPost.h).
  std::optional<std::string> executePost(HttpClient& client, const std::string& name,
                                         const std::optional<HttpHeaders>& headers,
                                         const std::optional<std::string>& user,
                                         const std::optional<std::string>& password, const std::string& url,
                                         const std::string& body, const PostConnection& connection) override;

  const Clock& clock() const override { return clock_; }

  // Removes every aircraft silent for longer than `airplane.timeout` seconds.
  void CleanupAirplanes() PLANEMUX_EXCLUDES(tableMutex_);
  std::int64_t timeoutSeconds() const { return timeoutSeconds_; }
  std::size_t size() const PLANEMUX_EXCLUDES(tableMutex_);

 private:
  struct CacheItem {
    std::shared_ptr<const AirplaneList> snapshot;
    std::int64_t timestamp;
  };

  // `airplane.timeout` in seconds, or the default.
  static std::int64_t readTimeout();
  // (recorded last activity, address): one entry per aircraft in the table.
  using ActivityEntry = std::pair<std::int64_t, std::int32_t>;

  // Runs under the table lock; appends the "Removed" lines to print once it is released.
  void removeExpiredLocked(std::int64_t now, std::vector<std::string>& lines) PLANEMUX_REQUIRES(tableMutex_);
  // Runs under the table lock: files again the entries recorded later than `now`.
  void refileFutureLocked(std::int64_t now) PLANEMUX_REQUIRES(tableMutex_);
  // Runs under the table lock, shared or exclusive.
  Airplane* findLocked(std::int32_t icao24, bool touch, const std::optional<std::string>& color) const
      PLANEMUX_REQUIRES_SHARED(tableMutex_);
  void holdAircraft() override PLANEMUX_ACQUIRE_SHARED(tableMutex_) { tableMutex_.lock_shared(); }
  void releaseAircraft() override PLANEMUX_RELEASE_SHARED(tableMutex_) { tableMutex_.unlock_shared(); }
  bool keep(const Airplane& airplane, std::int8_t selection, const AirportItem* airport) const;

  const Clock& clock_;
  StatManager& stats_;
  const std::int64_t timeoutSeconds_;  // read before the tables load, so its message comes first
  const ReferenceTables tables_;

  // Shared for lookups, snapshots and the event snapshot; exclusive for creating and removing.
  // Writers first, so that lookups on many decoding threads never hold a creation off.
  mutable WriterFirstMutex tableMutex_ PLANEMUX_ACQUIRED_BEFORE(Airplane::eventMutex_);
  // Owns the aircraft; its order is the order of every list.
  std::unordered_map<std::int32_t, AirplanePtr> aircraftTable_ PLANEMUX_GUARDED_BY(tableMutex_);
  AirplaneIndex index_ PLANEMUX_GUARDED_BY(tableMutex_);  // the same aircraft
  // The table ordered by last activity, as it was when each entry was recorded. Decoders refresh
  // an aircraft's activity without the table lock, so an entry may be older than the aircraft;
  // expiry takes the oldest entries, reads each aircraft's time again and removes it or files
  // it again under its current time.
  std::set<ActivityEntry> byActivity_ PLANEMUX_GUARDED_BY(tableMutex_);
  std::string selectedAirportIcao_ PLANEMUX_GUARDED_BY(tableMutex_);

  Mutex cacheMutex_;
  std::map<std::int8_t, CacheItem> typeCache_ PLANEMUX_GUARDED_BY(cacheMutex_);

  mutable Mutex publishedMutex_ PLANEMUX_ACQUIRED_AFTER(tableMutex_);
  std::shared_ptr<const AirportItem> selectedAirport_ PLANEMUX_GUARDED_BY(publishedMutex_);
  Json feedInfo_ PLANEMUX_GUARDED_BY(publishedMutex_) = Json::array();
  std::atomic<std::int32_t> smartWatchPort_{0};

  // Written during start-up, before any reader exists.
  GeoEventHandlers geoEventHandlers_;
  std::atomic<bool> recordAll_{false};
};

}  // namespace planemux

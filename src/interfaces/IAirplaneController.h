#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/IGeoEventHandler.h"
#include "support/HttpHeaders.h"
#include "support/Json.h"

namespace planemux {

class Airplane;
class Clock;
class HttpClient;  // the table only hands it on to the post helper
struct AircraftItem;
struct AirportItem;
struct JsonEvents;

using AirplanePtr = std::shared_ptr<Airplane>;
using AirplaneList = std::vector<AirplanePtr>;

// Sources that deliver decoded values instead of Mode S frames pass this as their DF.
inline constexpr std::int32_t DECODED_FEED_DF = 99;
// Listing outputs and the Mode S address search use only aircraft younger than this.
inline constexpr std::int64_t RECENT_AIRCRAFT_MS = 60000;

// Selection codes of getAirplanesByType; any other value selects every aircraft.
inline constexpr std::int8_t SELECT_POSITIONED = 0;
inline constexpr std::int8_t SELECT_NO_POSITION = 1;
inline constexpr std::int8_t SELECT_ZERO_ALTITUDE = 2;
inline constexpr std::int8_t SELECT_ALL = 3;

// What one caller's posts trust beyond the defaults, and how its owner abandons a post in flight.
struct PostConnection {
  // PEM certificates trusted for these posts instead of the system's store; empty: the store.
  std::string trustedCertificatesPem;
  // A "sha256//<base64>" public-key pin the server must match as well; empty: none.
  std::string pinnedPublicKey;
  const std::atomic<bool>* cancel = nullptr;
};

// The one aircraft table of the process. Every operation is safe to call from any thread.
class IAirplaneController {
 public:
  virtual ~IAirplaneController() = default;

  // Finds the aircraft of an address, or creates it when `create` is set (one atomic step); none
  // when it is not there and not created (a full table creates nothing).
  virtual AirplanePtr getAirplane(std::int32_t icao24, std::int32_t df, bool create, bool touch,
                                  const std::optional<std::string>& color) = 0;
  // The decoders' look-up, only inside an AirplaneHold on this table: the aircraft of an address,
  // touched and coloured as by getAirplane, or none; never creates. The reference is valid while
  // the hold lives.
  virtual Airplane* findHeld(std::int32_t icao24, bool touch, const std::optional<std::string>& color) = 0;
  // The filtered list of current aircraft. The shared list is never changed after it is returned.
  // Keep the returned pointer while walking it: `for (auto& a : *getAirplanesByType(...))` walks a
  // list that the temporary pointer may already have freed.
  virtual std::shared_ptr<const AirplaneList> getAirplanesByType(std::int8_t selection, std::string_view requestKey,
                                                                 std::int32_t cacheSeconds) = 0;
  virtual const AircraftItem* getAircraftItem(std::int32_t icao24) const = 0;
  virtual std::string getIcao24ByTail(std::string_view registration) const = 0;
  virtual bool setAirportIcao(std::string_view code) = 0;
  virtual JsonEvents getJsonEvents(std::int64_t since) = 0;

  virtual void addGeoEventHandler(std::shared_ptr<IGeoEventHandler> handler) = 0;
  virtual const GeoEventHandlers& geoEventHandlers() const = 0;
  virtual void recordAllEvents(bool recordAll) = 0;

  virtual void setFeedInfo(Json feedInfo) = 0;
  virtual Json feedInfo() const = 0;
  virtual void setSmartWatchPort(std::int32_t port) = 0;
  virtual std::int32_t smartWatchPort() const = 0;
  virtual std::shared_ptr<const AirportItem> selectedAirport() const = 0;

  // Posts a JSON body to an "http" or "https" URL on the caller's HTTP client, over a connection
  // with the caller's trust, and reports the outcome on one console line; the reply, or none on
  // failure. Uses nothing of the table.
  virtual std::optional<std::string> executePost(HttpClient& client, const std::string& name,
                                                 const std::optional<HttpHeaders>& headers,
                                                 const std::optional<std::string>& user,
                                                 const std::optional<std::string>& password, const std::string& url,
                                                 const std::string& body, const PostConnection& connection) = 0;

  // The time source of the table, its aircraft and the decoders that feed it.
  virtual const Clock& clock() const = 0;

 private:
  friend class AirplaneHold;
  virtual void holdAircraft() = 0;
  virtual void releaseAircraft() = 0;
};

// While a hold lives no aircraft leaves its table, so that a decoder uses what findHeld answers
// by reference and copies no shared pointer per frame. It holds the table's lock shared: its
// thread calls nothing else of the table meanwhile (a creating getAirplane would wait for the
// hold itself), nor does anything it calls on the aircraft (addEvent's geo-event handlers).
class AirplaneHold {
 public:
  explicit AirplaneHold(IAirplaneController& table) : table_(table) { table_.holdAircraft(); }
  ~AirplaneHold() { table_.releaseAircraft(); }
  AirplaneHold(const AirplaneHold&) = delete;
  AirplaneHold& operator=(const AirplaneHold&) = delete;

 private:
  IAirplaneController& table_;
};

}  // namespace planemux

#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "domain/Airplane.h"
#include "interfaces/IGeoEventHandler.h"
#include "interfaces/IOutput.h"
#include "outputs/GeoEventQueue.h"
#include "platform/ProcessRunner.h"
#include "support/StopSignal.h"

namespace planemux {

class Clock;

// The geo trigger ("geoevent"): runs a command when an aircraft reports a position inside a
// cylinder (a radius in statute miles around a point, between two altitudes), at most once per
// TRIGGER_HOLD_OFF_MS per aircraft. Positions come from the decoding threads through Process,
// which only queues them; one worker tests them and runs the commands, one at a time.
//
// Threads: Start and Stop on the start-up / shutdown thread; Process on any decoding thread;
// getJson on the mobile-app threads (the settings it reads are guarded by settingsMutex_); the
// worker alone uses lastTriggered_ and the runner.
class GeoEventOutput final : public IOutput,
                             public IGeoEventHandler,
                             public std::enable_shared_from_this<GeoEventOutput> {
 public:
  static constexpr std::int64_t TRIGGER_HOLD_OFF_MS = 60001;
  static constexpr std::chrono::milliseconds IDLE_SLEEP{1000};
  static constexpr std::chrono::milliseconds STOP_WAIT{5000};
  // Positions beyond this many waiting (a command that takes very long) are dropped.
  static constexpr std::int64_t MAX_QUEUED = 100'000;
  // Of each stream of a command, this much is shown; the rest is read away and counted, so that a
  // command that writes without end neither fills the memory nor waits on a full pipe.
  static constexpr std::size_t SHOWN_OUTPUT_BYTES = 64 * 1024;
  // The cylinder: statute miles around the centre, feet from the lower to the upper bound.
  static constexpr Setting LATITUDE{"latitude", "0"};
  static constexpr Setting LONGITUDE{"longitude", "0"};
  static constexpr Setting RADIUS{"radius", "10"};
  static constexpr Setting MIN_ALTITUDE{"min_altitude", "1000"};
  static constexpr Setting MAX_ALTITUDE{"max_altitude", "2000"};
  static constexpr Setting COMMAND{"command"};
  static constexpr std::array SETTINGS{LATITUDE, LONGITUDE, RADIUS, MIN_ALTITUDE, MAX_ALTITUDE, COMMAND};

  // `stopWait`: how long Stop lets a running command finish before it is killed.
  explicit GeoEventOutput(
      std::unique_ptr<ProcessRunner> runner = std::make_unique<SpawnProcessRunner>(SHOWN_OUTPUT_BYTES),
      std::chrono::milliseconds stopWait = STOP_WAIT);
  ~GeoEventOutput() override;  // Stop(), when the worker still runs

  // Builds the output and registers it with the table (what start-up does for a "geoevent").
  static std::shared_ptr<GeoEventOutput> create(IAirplaneController& controller);

  // Stores the table and registers this output as one of its geo-event handlers.
  void setAirportController(IAirplaneController& controller);

  // Reads the settings, printing a message for each value that cannot be used; false when any
  // was rejected. Start does this first.
  bool configure();
  bool Start() override;
  bool Stop() override;
  IAirplaneController& getAirportController() override { return *controller_; }
  bool hasClient() override { return true; }

  bool Process(const std::shared_ptr<Airplane>& airplane, const std::shared_ptr<GeoEvent>& event) override;
  Json getJson() const override;

  // One pass of the worker over everything queued, at the time `nowMs`: on the worker, or in a
  // test after configure when no worker runs.
  void processQueued(std::int64_t nowMs);

 private:
  struct Settings {
    Settings();  // the settings' fallbacks
    double latitude;
    double longitude;
    double radius;
    std::int32_t minAltitude;
    std::int32_t maxAltitude;
    std::string command;
  };

  bool readSettings(Settings& settings) const;
  void closeQueue();
  void work();
  void handle(const GeoEventItem& item, std::int64_t nowMs);
  void runCommand(const GeoEventItem& item, const Airplane::Snapshot& airplane);
  void forgetExpired(std::int64_t nowMs);

  IAirplaneController* controller_ = nullptr;
  const std::unique_ptr<ProcessRunner> runner_;
  const std::chrono::milliseconds stopWait_;

  mutable std::mutex settingsMutex_;
  Settings settings_;  // guarded by settingsMutex_; the worker uses the copy in `active_`
  Settings active_;    // written by configure before the worker exists, then read by the worker only

  GeoEventQueue queue_;
  std::atomic<std::int64_t> queued_{0};
  std::atomic<bool> accepting_{true};

  std::unordered_map<std::int32_t, std::int64_t> lastTriggered_;  // worker only
  std::thread worker_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> cancelCommand_{false};
  StopSignal wake_;
  StopSignal finished_;
};

}  // namespace planemux

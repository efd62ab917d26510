#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "interfaces/IAirplaneController.h"
#include "interfaces/IOutput.h"
#include "platform/HttpClient.h"
#include "support/Settings.h"
#include "support/StopSignal.h"

namespace planemux {

class Clock;

// The shared structure of the posting outputs ("realtime", "rest", "elasticsearch", "apn",
// "lametric"): Start reads the settings (configure) and starts one worker thread, which runs
// beginWork once and then a tick every second until Stop. A tick runs one pass of the kind when
// more than the interval has passed since the previous pass began, so the first pass runs at once.
//
// Threads: configure, Start and Stop run on the start-up / shutdown thread; beginWork, tick and
// the passes run on the worker alone (tests call them on their own thread without starting it).
// Settings are fixed before the worker starts and only read afterwards.
class PeriodicOutput : public IOutput {
 public:
  // The worker's pace and how long Stop waits for it; tests shorten both.
  struct Timing {
    std::chrono::milliseconds tick{1000};
    std::chrono::milliseconds stopWait{5000};
  };

  // Seconds between passes. A kind with another default declares its own "interval" setting;
  // this one's 30 s is also what a value that does not parse falls back to, as its message says.
  static constexpr Setting INTERVAL{"interval", "30"};
  static constexpr Setting MODE{"mode", "0"};

  ~PeriodicOutput() override;
  PeriodicOutput(const PeriodicOutput&) = delete;
  PeriodicOutput& operator=(const PeriodicOutput&) = delete;

  bool Start() final;
  // Asks the worker to end, abandoning a post in flight, and waits for it at most `stopWait`;
  // true in every case. A worker still busy past the wait (a pass that does not post) ends on its
  // own after that pass.
  bool Stop() final;
  IAirplaneController& getAirportController() final { return controller_; }

  // Reads the kind's settings as Start does, without starting the worker; false when the output
  // cannot run.
  virtual bool configure() = 0;
  // What the worker does once before its first tick; false ends the worker (the error reported).
  virtual bool beginWork() { return true; }
  // One tick: runs a pass when more than the interval has passed since the previous pass began.
  // An error escaping the pass is reported on standard error; the next pass is one interval later.
  void tick();

  std::int64_t intervalMs() const { return intervalMs_; }

 protected:
  // `interval`: the kind's "interval" setting, whose fallback is the period until configure reads
  // the entry (and stays, for a kind that does not read it).
  PeriodicOutput(std::string typeWord, std::string stopLine, const Setting& interval, IAirplaneController& controller,
                 HttpClient& http, Timing timing);

  // One pass of the kind; `now` is the time the tick took before it.
  virtual void runPass(std::int64_t now) = 0;

  // Reads "interval" (seconds); a value that does not parse is reported and 30 s used.
  void readInterval();
  // "mode" as a signed 8-bit selection code, the fallback without the key; throws when it does not parse.
  std::int8_t readMode() const;

  // Posts through the aircraft table's operation, on this output's client and with its trust.
  std::optional<std::string> post(const std::string& url, const std::string& body,
                                  const std::optional<HttpHeaders>& headers = std::nullopt,
                                  const std::optional<std::string>& user = std::nullopt,
                                  const std::optional<std::string>& password = std::nullopt);
  // Ends the worker at once (a post in flight is abandoned) and joins it. Every kind's destructor
  // calls it first, so that no pass runs on a half-destroyed output.
  void endWorker();
  // Trust that this output's posts add to the defaults (the smart clock's device certificate).
  void setConnectionTrust(std::string certificatesPem, std::string pinnedPublicKey);

  IAirplaneController& controller_;
  const Clock& clock_;

 private:
  void workerLoop();

  const std::string stopLine_;
  const Timing timing_;
  HttpClient& http_;
  std::int64_t intervalMs_;
  PostConnection connection_;
  std::optional<std::int64_t> lastPass_;  // when the previous pass began; worker only

  std::thread worker_;
  StopSignal stopped_;
  StopSignal finished_;  // raised by the worker as its last step
  // Raised by Stop and the destructor: abandons a post in flight, and fails every later one.
  std::atomic<bool> abandon_{false};
};

}  // namespace planemux

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "interfaces/IBinaryProcessor.h"
#include "interfaces/IInput.h"
#include "platform/HttpClient.h"
#include "support/Clock.h"
#include "support/Settings.h"
#include "support/StopSignal.h"

namespace planemux {

// What adsb_exchange and opensky share: the settings, one polling thread that asks a web API for
// the traffic around a centre every `interval` seconds, the gate on the linked output's client,
// the choice of centre, the request and its console lines, and the hand-off of the body to the
// kind's decoder. The kinds differ in the URL, the headers after Accept, the request line and
// which bodies they decode.
//
// Threads: Start and Stop run on the caller's thread; the settings are written by Start before
// the poller starts and only read by it. Stop raises the stop flag, which ends the interval wait
// and abandons at once a request in progress or a decode (between two aircraft), and joins the
// poller.
class WebApiInput : public IInput {
 public:
  static constexpr double MAX_RADIUS = 250.0;
  static constexpr std::int32_t MIN_INTERVAL = 3;
  static constexpr long TIMEOUT_MS = 5000;
  // Without a centre (both 0) the linked output's airport is the centre.
  static constexpr Setting LATITUDE{"latitude", "0"};
  static constexpr Setting LONGITUDE{"longitude", "0"};
  static constexpr Setting RADIUS{"radius", "10"};
  static constexpr Setting INTERVAL{"interval", "10"};
  static constexpr Setting MLAT_COLOR{"mlat_color"};
  static constexpr const char* USER_AGENT =
      "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/41.0.2228.0 Safari/537.36";

  ~WebApiInput() override;

  // Reads the settings and starts the poller, also when a setting was bad (then false).
  bool Start() override;
  bool Stop() override;

 protected:
  struct Centre {
    double latitude;
    double longitude;
  };

  // Makes the kind's decoder, which abandons a document once `stop` is raised.
  using DecoderFactory = std::function<std::unique_ptr<IBinaryProcessor>(const std::atomic<bool>& stop)>;

  WebApiInput(std::string typeWord, const DecoderFactory& makeDecoder, const Clock& clock, HttpClient& http);

  virtual std::string requestUrl(const Centre& centre) const = 0;
  // The headers that follow User-Agent and Accept.
  virtual HttpHeaders kindHeaders() const = 0;
  // The console line printed once the reply has come.
  virtual std::string requestLine(const std::string& url) const;
  // Whether a 200 body goes to the decoder.
  virtual bool decodes(const std::string& body) const { return !body.empty(); }

  // Statute miles, as the settings left it.
  double radius() const { return radius_; }

 private:
  bool readSettings();
  void run();
  // One pass: gate, centre, request. Answers nothing; every outcome waits the interval.
  void pass();
  std::optional<Centre> centre() const;
  void request(const Centre& centre);
  void waitInterval();

  std::atomic<bool> stop_{false};  // before the decoder, which is made with it
  const std::unique_ptr<IBinaryProcessor> decoder_;
  const Clock& clock_;
  HttpClient& http_;

  // The settings' fallbacks until Start reads the entry.
  double latitude_;
  double longitude_;
  double radius_;
  std::int32_t interval_;
  std::optional<std::string> mlatColor_;

  StopSignal stopSignal_;
  std::thread poller_;
};

}  // namespace planemux

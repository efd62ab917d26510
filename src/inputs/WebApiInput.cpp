#include "inputs/WebApiInput.h"

#include <fmt/format.h>

#include <stdexcept>

#include "domain/AirportItem.h"
#include "interfaces/IAirplaneController.h"
#include "interfaces/IOutput.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

// Long enough to cost nothing, short enough that a test clock moved on is seen at once.
constexpr std::chrono::milliseconds WAIT_STEP{100};
constexpr std::chrono::milliseconds DECODER_ERROR_PAUSE{10};

}  // namespace

WebApiInput::WebApiInput(std::string typeWord, const DecoderFactory& makeDecoder, const Clock& clock, HttpClient& http)
    : decoder_(makeDecoder(stop_)),
      clock_(clock),
      http_(http),
      latitude_(parseDecimalDouble(LATITUDE.fallback)),
      longitude_(parseDecimalDouble(LONGITUDE.fallback)),
      radius_(parseDecimalDouble(RADIUS.fallback)),
      interval_(parseDecimalInt(INTERVAL.fallback)) {
  type = std::move(typeWord);
}

WebApiInput::~WebApiInput() { Stop(); }

bool WebApiInput::readSettings() {
  for (auto [setting, field] : {std::pair{LATITUDE, &latitude_}, std::pair{LONGITUDE, &longitude_}}) {
    auto value = params.text(setting);
    if (!value || value->empty()) continue;
    try {
      *field = parseDecimalDouble(*value);
    } catch (const NumberFormatError&) {
      // an unusable centre is ignored: the linked output's airport is used instead
    }
  }
  bool ok = true;
  if (auto value = params.text(RADIUS)) {
    try {
      radius_ = parseDecimalDouble(*value);
      if (radius_ > MAX_RADIUS) {
        radius_ = MAX_RADIUS;
        Console::line("Radius value can't be more than 250 miles, setting 250");
      }
    } catch (const NumberFormatError&) {
      Console::line("Radius value is not correct");
      ok = false;
    }
  }
  if (auto value = params.text(INTERVAL)) {
    try {
      interval_ = parseDecimalInt(*value);
      if (interval_ < MIN_INTERVAL) {
        interval_ = MIN_INTERVAL;
        Console::line("Interval value can't be less than 3 seconds, setting 3");
      }
    } catch (const NumberFormatError&) {
      Console::line("Interval value is not correct");
      ok = false;
    }
  }
  mlatColor_ = params.text(MLAT_COLOR);
  return ok;
}

bool WebApiInput::Start() {
  // A poller from an earlier Start must be gone first: it reads the settings written next, and
  // assigning to a joinable std::thread terminates the process.
  Stop();
  bool ok = readSettings();
  // An earlier Stop leaves the flag set, and run() would then return at once, so it is cleared
  // before the thread exists.
  stop_ = false;
  stopSignal_.reset();
  poller_ = std::thread([this] {
    try {
      run();
    } catch (...) {
      reportCurrentError();
    }
    Console::line("[STOP] Thread for " + type + " has been finished");
  });
  return ok;
}

bool WebApiInput::Stop() {
  if (poller_.joinable()) {
    // The flag goes first, so that a poller woken by the signal already finds it set.
    stop_ = true;
    stopSignal_.raise();
    poller_.join();
  }
  return true;
}

void WebApiInput::run() {
  while (!stop_) {
    pass();
    waitInterval();
  }
}

void WebApiInput::pass() {
  if (linkedOutput && !linkedOutput->hasClient()) return;
  std::optional<Centre> where = centre();
  if (!where) return;
  try {
    request(*where);
  } catch (const std::bad_alloc&) {
    // Running out of memory leaves run() and ends the poller, while other standard exceptions cost
    // only this pass.
    throw;
  } catch (const std::exception& error) {
    // A request abandoned by Stop is no failure worth a report.
    if (!stop_) reportError(error);
  }
}

std::optional<WebApiInput::Centre> WebApiInput::centre() const {
  // The pair 0, 0 means that no centre is configured, so the linked output's airport is used;
  // without a linked output, 0, 0 itself is requested. With no airport selected there is no centre
  // and the pass sends nothing.
  if (latitude_ != 0.0 || longitude_ != 0.0 || !linkedOutput) return Centre{latitude_, longitude_};
  auto airport = linkedOutput->getAirportController().selectedAirport();
  if (!airport) return std::nullopt;
  return Centre{airport->latitude, airport->longitude};
}

void WebApiInput::request(const Centre& where) {
  HttpRequest get;
  get.url = requestUrl(where);
  get.headers = {{"User-Agent", USER_AGENT}, {"Accept", "application/json"}};
  for (auto& header : kindHeaders()) get.headers.push_back(std::move(header));
  get.connectTimeoutMs = TIMEOUT_MS;
  get.readTimeoutMs = TIMEOUT_MS;
  get.cancel = &stop_;
  HttpResponse response = http_.perform(get);
  Console::line("\n" + requestLine(get.url));
  if (response.status != 200) {
    Console::line(fmt::format("ERROR Response code: {}", response.status));
    return;
  }
  Console::line(fmt::format("Response code: 200 Length: {}", response.body.size()));
  if (!decodes(response.body)) return;
  try {
    decoder_->Process(reinterpret_cast<const std::uint8_t*>(response.body.data()), 0,
                      static_cast<std::int32_t>(response.body.size()), "", mlatColor_);
  } catch (const std::out_of_range& error) {
    reportError(error);
    stopSignal_.waitFor(DECODER_ERROR_PAUSE);
  }
}

std::string WebApiInput::requestLine(const std::string& url) const { return "Sending 'GET' request to URL : " + url; }

void WebApiInput::waitInterval() {
  const std::int64_t start = clock_.nowMs();
  // Widened before multiplying: 3000000 seconds make 3000000000 ms, which 32 bits cannot hold. The
  // count starts after the pass, so the request's own duration comes on top of the interval.
  const std::int64_t length = std::int64_t{interval_} * 1000;
  while (!stop_ && clock_.nowMs() - start < length) stopSignal_.waitFor(WAIT_STEP);
}

}  // namespace planemux

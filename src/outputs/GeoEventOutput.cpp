/*
 * Positions enter through Process, which puts them on a bounded lock-free queue, and a single
 * worker thread takes them off, tests them against the cylinder and runs the command. The worker
 * reads its own copy of the settings, so only getJson and configure meet at the settings mutex.
 * The table has to be set before Start, because the worker takes its clock and the reference data
 * from it. Stop works with two flags: `stopped_` ends the worker's loop after the current pass,
 * `cancelCommand_` cuts the pass itself short.
 */
#include "outputs/GeoEventOutput.h"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <optional>
#include <string_view>

#include "domain/AircraftItem.h"
#include "domain/Airplane.h"
#include "domain/Distances.h"
#include "domain/Events.h"
#include "interfaces/IAirplaneController.h"
#include "outputs/GeoEventCommand.h"
#include "support/Clock.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/Format.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

// Past this many entries, a pass forgets the aircraft whose hold-off is over.
constexpr std::size_t TRIGGERED_PRUNE_SIZE = 1024;

// Each line of a program's output, line ends "\n", "\r\n" or "\r"; a last line without an end counts.
void printLines(std::string_view text) {
  // Empty lines are printed too: "a\r\n\nb" gives "a", "" and "b", because only a "\r\n" pair is
  // skipped as one line end.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      Console::line(text.substr(start));
      return;
    }
    Console::line(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

// What a command wrote beyond the part shown.
void printDropped(std::uint64_t bytes, std::string_view stream, std::string_view command) {
  if (bytes > 0) Console::line(fmt::format("Dropped {} more bytes of {} of command {}", bytes, stream, command));
}

// The name up to its first run of whitespace.
std::string firstWord(const std::optional<std::string>& name) {
  if (!name) return "";
  // Without whitespace `end` is npos and substr returns the whole name; a name that starts with a
  // blank gives an empty word.
  std::size_t end = name->find_first_of(" \t\n\v\f\r");
  return name->substr(0, end);
}

}  // namespace

GeoEventOutput::GeoEventOutput(std::unique_ptr<ProcessRunner> runner, std::chrono::milliseconds stopWait)
    : runner_(std::move(runner)), stopWait_(stopWait) {
  type = "geoevent";
}

GeoEventOutput::~GeoEventOutput() {
  // A std::thread destroyed while joinable terminates the program, so a running worker is ended
  // here.
  if (worker_.joinable()) Stop();
}

std::shared_ptr<GeoEventOutput> GeoEventOutput::create(IAirplaneController& controller) {
  auto output = std::make_shared<GeoEventOutput>();
  output->setAirportController(controller);
  return output;
}

void GeoEventOutput::setAirportController(IAirplaneController& controller) {
  controller_ = &controller;
  // shared_from_this needs a shared_ptr that already owns this object and throws std::bad_weak_ptr
  // without one, so this cannot be called from the constructor; create makes the shared_ptr first.
  controller.addGeoEventHandler(shared_from_this());
}

// The fallbacks are texts and go through the same parsers as configured values; one that does not
// parse throws here.
GeoEventOutput::Settings::Settings()
    : latitude(parseDecimalNumber(LATITUDE.fallback).value()),
      longitude(parseDecimalNumber(LONGITUDE.fallback).value()),
      radius(parseDecimalNumber(RADIUS.fallback).value()),
      minAltitude(parseDecimalInt(MIN_ALTITUDE.fallback)),
      maxAltitude(parseDecimalInt(MAX_ALTITUDE.fallback)),
      command(COMMAND.fallback) {}

// Goes on after a bad value, so one start prints a message for every wrong setting. An absent or
// rejected value leaves the field as the caller filled it, which is the fallback.
bool GeoEventOutput::readSettings(Settings& settings) const {
  bool accepted = true;
  auto readDouble = [&](const Setting& setting, double& field, const char* message) {
    const auto value = params.text(setting);
    if (!value) return;
    if (auto number = parseDecimalNumber(*value)) {
      field = *number;
    } else {
      Console::line(message);
      accepted = false;
    }
  };
  auto readInt = [&](const Setting& setting, std::int32_t& field, const char* message) {
    const auto value = params.text(setting);
    if (!value) return;
    try {
      field = parseDecimalInt(*value);
    } catch (const NumberFormatError&) {
      Console::line(message);
      accepted = false;
    }
  };
  readDouble(LATITUDE, settings.latitude, "Latitude value is not correct");
  readDouble(LONGITUDE, settings.longitude, "Longitude value is not correct");
  readDouble(RADIUS, settings.radius, "Radius value is not correct");
  readInt(MIN_ALTITUDE, settings.minAltitude, "min_altitude value is not correct");
  readInt(MAX_ALTITUDE, settings.maxAltitude, "max_altitude value is not correct");
  if (auto command = params.text(COMMAND)) settings.command = *command;
  // Tested after the fallback has had its chance, so an empty command refuses the start whether it
  // was configured or left at the default.
  if (settings.command.empty()) {
    Console::line("command value is not correct");
    accepted = false;
  }
  return accepted;
}

bool GeoEventOutput::configure() {
  Settings settings;
  bool accepted = readSettings(settings);
  {
    std::lock_guard lock(settingsMutex_);
    // Stored even when a value was rejected, so getJson then shows the accepted values beside the
    // fallbacks.
    settings_ = settings;
  }
  // Needs no lock, but only while no worker runs: the worker reads `active_` without one.
  active_ = settings;
  return accepted;
}

bool GeoEventOutput::Start() {
  if (!configure()) {
    // The output may already be registered with the table, and no worker will empty the queue, so
    // Process has to drop what still arrives.
    closeQueue();
    return false;
  }
  // The flags and signals are set back before the thread exists, since the worker tests `stopped_`
  // first and would end at once on a value left by an earlier Stop.
  stopped_.store(false);
  cancelCommand_.store(false);
  wake_.reset();
  finished_.reset();
  worker_ = std::thread([this] { work(); });
  return true;
}

bool GeoEventOutput::Stop() {
  if (worker_.joinable()) {
    stopped_.store(true);
    // Raised after `stopped_` is set, so a worker woken from its idle wait finds the flag and
    // leaves the loop.
    wake_.raise();
    // A command that outlives the wait is killed, so the worker always ends and is joined.
    if (!finished_.waitFor(stopWait_)) cancelCommand_.store(true);
    // std::thread has no join with a time limit, which is why the wait above is on `finished_`.
    worker_.join();
  }
  closeQueue();
  return true;
}

// The queue allows one consumer, so this runs only when the worker has been joined or was never
// started.
void GeoEventOutput::closeQueue() {
  accepting_.store(false);
  GeoEventBatch dropped = queue_.takeAll();
  while (dropped.pop()) queued_.fetch_sub(1);
}

bool GeoEventOutput::Process(const std::shared_ptr<Airplane>& airplane, const std::shared_ptr<GeoEvent>& event) {
  if (!accepting_.load(std::memory_order_acquire)) return true;
  // fetch_add returns the count before the addition: with 99,999 waiting the position is taken,
  // with 100,000 the addition is undone and the position dropped. Counting before the push keeps
  // the worker from subtracting an item that was not yet added.
  if (queued_.fetch_add(1, std::memory_order_relaxed) >= MAX_QUEUED) {
    queued_.fetch_sub(1, std::memory_order_relaxed);
    return true;
  }
  queue_.push(std::make_unique<GeoEventItem>(GeoEventItem{airplane, event, nullptr}));
  return true;
}

void GeoEventOutput::work() {
  try {
    while (!stopped_.load()) {
      if (queue_.empty()) {
        // A push does not raise `wake_`, so a position that meets an idle worker can wait up to
        // IDLE_SLEEP.
        wake_.waitFor(IDLE_SLEEP);
        continue;
      }
      processQueued(controller_->clock().nowMs());
    }
  } catch (...) {
    reportCurrentError();
  }
  Console::line("[STOP] Thread for GeoEventOutput has been finished");
  // Raised after the catch, so a worker ended by an exception does not leave Stop waiting for its
  // full time.
  finished_.raise();
}

// Takes batches until the queue is empty, all at the same `nowMs`, so positions that arrive while
// a command runs belong to this pass. `stopped_` is not looked at here: Stop lets the waiting
// positions be worked off until its wait runs out.
void GeoEventOutput::processQueued(std::int64_t nowMs) {
  if (lastTriggered_.size() >= TRIGGERED_PRUNE_SIZE) forgetExpired(nowMs);
  while (true) {
    GeoEventBatch batch = queue_.takeAll();
    if (batch.empty()) return;
    while (auto item = batch.pop()) {
      // Also done for items that are skipped after a cancel, so that the count keeps matching the
      // queue.
      queued_.fetch_sub(1, std::memory_order_relaxed);
      if (!cancelCommand_.load()) handle(*item, nowMs);
    }
    if (cancelCommand_.load()) return;  // Stop gave up waiting: the rest is dropped
  }
}

void GeoEventOutput::forgetExpired(std::int64_t nowMs) {
  std::erase_if(lastTriggered_, [nowMs](const auto& entry) { return nowMs - entry.second >= TRIGGER_HOLD_OFF_MS; });
}

// The cheap hold-off test comes first. At 60,000 ms after the last trigger the aircraft is still
// held off, at 60,001 ms it may trigger again. Both altitude bounds belong to the cylinder: with
// 1000 to 2000, an aircraft at exactly 2000 passes.
void GeoEventOutput::handle(const GeoEventItem& item, std::int64_t nowMs) {
  std::int32_t icao24 = item.airplane->icao24();
  if (auto last = lastTriggered_.find(icao24);
      last != lastTriggered_.end() && nowMs - last->second < TRIGGER_HOLD_OFF_MS) {
    return;
  }
  // One copy serves the test and the command, so the command reports the altitude that passed. It
  // is the aircraft's state now, while the position is that of the queued event.
  const Airplane::Snapshot airplane = item.airplane->snapshot();
  if (airplane.altitude < active_.minAltitude || airplane.altitude > active_.maxAltitude) return;
  double distance = distFrom(item.event->latitude, item.event->longitude, active_.latitude, active_.longitude);
  if (!(distance <= active_.radius)) return;  // NaN fails too
  // Set before the command runs, so a command that fails holds the aircraft off as well. Positions
  // outside the cylinder leave no entry.
  lastTriggered_[icao24] = nowMs;
  runCommand(item, airplane);
}

void GeoEventOutput::runCommand(const GeoEventItem& item, const Airplane::Snapshot& airplane) {
  using geocommand::keepSafeCharacters;
  // Used for the messages only; it starts as the bare template so that an error before the
  // expansion still has a command to name.
  std::string text = active_.command;
  try {
    // Null when the aircraft has no reference record; its placeholders then become empty texts.
    const AircraftItem* reference = controller_->getAircraftItem(airplane.icao24);
    auto referenceText = [&](std::string AircraftItem::*field) {
      return reference ? keepSafeCharacters(reference->*field) : std::string();
    };
    const geocommand::Values values{
        {"{icao24}", formatHex6(airplane.icao24)},
        {"{timestamp}", std::to_string(item.event->positionTime)},
        {"{latitude}", formatDouble(item.event->latitude)},
        {"{longitude}", formatDouble(item.event->longitude)},
        {"{altitude}", std::to_string(airplane.altitude)},
        {"{callsign}", keepSafeCharacters(airplane.flight)},
        {"{speed}", std::to_string(airplane.speed)},
        {"{vspeed}", std::to_string(airplane.verticalSpeed)},
        {"{squawk}", std::to_string(airplane.squawk)},
        {"{type}", referenceText(&AircraftItem::typeCode)},
        {"{operator}", referenceText(&AircraftItem::operator_)},
        {"{tail}", referenceText(&AircraftItem::registration)},
    };
    text = geocommand::expand(active_.command, values);
    // Split first and expanded afterwards, word by word: a callsign such as "AB 12" keeps its
    // blank inside one argument instead of shifting the arguments behind it.
    std::vector<std::string> argv = geocommand::splitTemplate(active_.command);
    for (std::string& argument : argv) argument = geocommand::expand(argument, values);
    ProcessResult result = runner_->run(argv, cancelCommand_);
    printLines(result.standardOutput);
    printDropped(result.droppedOutputBytes, "standard output", text);
    printLines(result.standardError);
    printDropped(result.droppedErrorBytes, "standard error", text);
    Console::line("Ran command " + text);
  } catch (const std::exception& error) {
    Console::line("Cannot run command " + text + " due to exception: " + error.what());
  }
}

Json GeoEventOutput::getJson() const {
  std::lock_guard lock(settingsMutex_);
  return Json{
      {"name", firstWord(name)},        {"minAltitude", settings_.minAltitude}, {"maxAltitude", settings_.maxAltitude},
      {"latitude", settings_.latitude}, {"longitude", settings_.longitude},     {"radius", settings_.radius}};
}

}  // namespace planemux

// The body of one event-push pass: 500 positioned aircraft with 10 new events each, from the
// table's getJsonEvents to the finished text with the push identity.
//
// BM_EventPushBody: the body as the event push makes it. BM_EventPushBodyThroughTrees, its
// reference in the same run: the same events each written as text, read back into a tree and the
// tree written again, as the push once did. The reference is handed the events already copied out
// of the aircraft, so it pays neither the table walk nor the locks the push pays. Both check once
// that they give the same bytes.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "domain/JsonEvents.h"
#include "helpers/ManualClock.h"
#include "outputs/PushBody.h"
#include "support/Console.h"
#include "support/Format.h"
#include "support/Json.h"
#include "support/JsonWriter.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::testing::ManualClock;

constexpr int kAircraft = 500;
constexpr std::size_t kEventsEach = 10;
constexpr std::int32_t kBase = 0x400000;
const std::optional<std::string> kUserKey = "69041";

struct Table {
  Table() {
    Console::setSink([](std::string_view) {});
    table.recordAllEvents(true);
    for (int i = 0; i < kAircraft; ++i) addAircraft(i);
  }

  void addAircraft(int i) {
    auto a = table.getAirplane(kBase + i, 17, true, true, std::nullopt);
    const double latitude = 50.0 + i * 0.001;
    const auto add = [&](std::shared_ptr<ADSBEvent> event, std::int32_t df) {
      a->addEvent(std::move(event), df, "", nullptr);
      clock.advance(100);
    };
    const std::int64_t now = clock.nowMs();
    add(std::make_shared<AltitudeEvent>(now, 30000 + i, AltitudeEvent::UNITS::UNIT_FEET), 17);
    add(std::make_shared<GeoEvent>(now, 30000 + i, latitude, 4.25, now, 90, 450, -640), DECODED_FEED_DF);
    add(std::make_shared<FlightEvent>(now, fmt::format("KLM{:04d}", i)), 17);
    add(std::make_shared<IdentityEvent>(now, 1000 + i % 6777), 5);
    add(std::make_shared<SpeedEvent>(now, true, -640.0, 450.5), 17);
    add(std::make_shared<HeadingEvent>(now, true, 90.125), 17);
    add(std::make_shared<TrackTurnReport>(now, 0.82f, 90.4f, 0.125f, 450, 470), 20);
    add(std::make_shared<HeadingSpeedReport>(now, 88.5f, 0.78f, 280, 0, 64), 20);
    add(std::make_shared<VerticalIntentionEvent>(now, 1013.25f, 36000, 0, 3, true, false, false), 20);
    add(std::make_shared<GeoEvent>(now, 30000 + i, latitude, 4.2625, now + 1000, 90, 450, -640), DECODED_FEED_DF);
  }

  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  const std::int64_t since = clock.nowMs() - 1;
};

// The body of one pass, as the event push writes it.
std::string pushBody(IAirplaneController& table, std::int64_t since) {
  JsonEvents events = table.getJsonEvents(since);
  writePushIdentity(events.json, kUserKey);
  return events.json.endObject().take();
}

// Each positioned aircraft's address and its events newest first, copied out of the table.
using CopiedEvents = std::vector<std::pair<std::int32_t, std::vector<std::shared_ptr<const ADSBEvent>>>>;

CopiedEvents copyEvents(IAirplaneController& table) {
  CopiedEvents copied;
  const auto list = table.getAirplanesByType(SELECT_POSITIONED, "", 0);
  for (const auto& airplane : *list) {
    auto events = airplane->events();
    copied.emplace_back(airplane->icao24(), std::vector(events.rbegin(), events.rend()));
  }
  return copied;
}

std::string bodyThroughTrees(const CopiedEvents& copied) {
  Json airplanes = Json::array();
  for (const auto& [icao24, history] : copied) {
    Json events = Json::array();
    for (const auto& event : history) {
      JsonWriter text;
      event->writeJson(text);
      events.push_back(Json::parse(text.text()));
    }
    Json entry;
    entry["icao24"] = formatHex6(icao24);
    entry["events"] = std::move(events);
    airplanes.push_back(std::move(entry));
  }
  Json body = Json::object();
  body["airplanes"] = std::move(airplanes);
  body["client"] = PUSH_CLIENT;
  if (kUserKey) body["user_key"] = *kUserKey;
  return writeJson(body);
}

void report(benchmark::State& state, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kAircraft *
                          static_cast<std::int64_t>(kEventsEach));
  state.counters["body_kb"] = static_cast<double>(bytes) / 1024;
}

// Both paths must give the same bytes, or the figures compare different work.
bool sameBodies(benchmark::State& state, Table& t) {
  const auto list = t.table.getAirplanesByType(SELECT_ALL, "", 0);
  for (const auto& airplane : *list) {
    if (airplane->eventCount() != kEventsEach) {
      state.SkipWithError("an aircraft does not hold every event");
      return false;
    }
  }
  if (pushBody(t.table, t.since) != bodyThroughTrees(copyEvents(t.table))) {
    state.SkipWithError("the two paths give different bodies");
    return false;
  }
  return true;
}

void BM_EventPushBody(benchmark::State& state) {
  Table t;
  if (!sameBodies(state, t)) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string body = pushBody(t.table, t.since);
    bytes = body.size();
    benchmark::DoNotOptimize(body.data());
  }
  report(state, bytes);
}
BENCHMARK(BM_EventPushBody)->Unit(benchmark::kMillisecond);

void BM_EventPushBodyThroughTrees(benchmark::State& state) {
  Table t;
  if (!sameBodies(state, t)) return;
  const CopiedEvents copied = copyEvents(t.table);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string body = bodyThroughTrees(copied);
    bytes = body.size();
    benchmark::DoNotOptimize(body.data());
  }
  report(state, bytes);
}
BENCHMARK(BM_EventPushBodyThroughTrees)->Unit(benchmark::kMillisecond);

}  // namespace

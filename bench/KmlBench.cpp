// The KML service's "/realtime" document over 1,000 recent positioned aircraft (every fifth with
// its own heading, the others on eight shared ones; half with a reference record), beside two
// references on the same table: the bare walk that reads each aircraft's values, and the
// aircraft JSON list the other outputs write.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "helpers/AircraftState.h"
#include "helpers/ManualClock.h"
#include "outputs/KmlHandlers.h"
#include "outputs/KmlOutput.h"
#include "platform/TcpConnection.h"
#include "support/Console.h"
#include "support/JsonWriter.h"
#include "support/Resources.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::testing::ManualClock;

constexpr int kAircraft = 1000;

struct Quiet {
  Quiet() {
    Console::setSink([](std::string_view) {});
  }
};

// Addresses of the embedded aircraft table, for the half that has a reference record.
std::vector<std::int32_t> knownAddresses(std::size_t count) {
  std::vector<std::int32_t> addresses;
  std::string_view csv = *findResource("aircrafts.csv");
  while (addresses.size() < count && !csv.empty()) {
    std::size_t end = csv.find('\n');
    std::string_view line = csv.substr(0, end);
    csv = end == std::string_view::npos ? std::string_view() : csv.substr(end + 1);
    std::size_t field = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size() && field < 5; ++i) {
      if (i == line.size() || line[i] == ',') {
        if (field == 4 && i - start == 6)
          addresses.push_back(std::stoi(std::string(line.substr(start, 6)), nullptr, 16));
        ++field;
        start = i + 1;
      }
    }
  }
  return addresses;
}

struct Traffic {
  Traffic() {
    std::vector<std::int32_t> addresses = knownAddresses(kAircraft / 2);
    for (int i = static_cast<int>(addresses.size()); i < kAircraft; ++i) addresses.push_back(0xE00000 + i);
    for (int i = 0; i < kAircraft; ++i) {
      std::int32_t heading = i % 5 == 0 ? i % 360 : (i % 8) * 45;
      planemux::testing::addAircraft(
          table, {addresses[i], "BAW" + std::to_string(100 + i), 3000 + i * 37, 250 + i % 200, (i % 7 - 3) * 500,
                  heading, 1000 + i % 7000, 50.0 + i * 0.001, -1.0 + i * 0.002});
    }
  }
  Quiet quiet;
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats};
};

Traffic& traffic() {
  static Traffic shared;
  return shared;
}

void BM_RealtimeDocument(benchmark::State& state) {
  Traffic& t = traffic();
  RealtimeHandler handler(t.table, "http://127.0.0.1:7711", "");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto airplanes = t.table.getAirplanesByType(SELECT_POSITIONED, "", 0);
    std::string document = handler.document(*airplanes, t.clock.nowMs(), "http://127.0.0.1:7711");
    bytes = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  state.counters["documents/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RealtimeDocument)->Unit(benchmark::kMillisecond);

// The whole exchange: a request over loopback to the running service and the full answer read.
void BM_RealtimeOverHttp(benchmark::State& state) {
  Traffic& t = traffic();
  KmlOutput output(t.table);
  output.port = 0;
  if (!output.Start()) {
    state.SkipWithError("the KML service did not start");
    return;
  }
  char buffer[65536];
  for (auto _ : state) {
    TcpConnection client;
    client.connect("127.0.0.1", output.listeningPort());
    client.writeAll("GET /realtime HTTP/1.1\r\nHost: bench\r\n\r\n");
    while (client.waitReadable(std::chrono::seconds(5)) && client.read(buffer, sizeof buffer) > 0) {
    }
  }
  output.Stop();
  state.counters["documents/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealtimeOverHttp)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the same list, each aircraft's values and reference record read, nothing written.
void BM_TableWalk(benchmark::State& state) {
  Traffic& t = traffic();
  for (auto _ : state) {
    auto airplanes = t.table.getAirplanesByType(SELECT_POSITIONED, "", 0);
    std::int64_t sum = 0;
    for (const AirplanePtr& airplane : *airplanes) {
      KmlAircraft aircraft = airplane->snapshot();
      const AircraftItem* item = t.table.getAircraftItem(aircraft.icao24);
      sum += aircraft.altitude + static_cast<std::int64_t>(aircraft.flight.size()) + (item != nullptr);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["walks/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TableWalk)->Unit(benchmark::kMillisecond);

// Reference: the aircraft JSON list of the same aircraft, as the app and push outputs write it.
void BM_AircraftJsonList(benchmark::State& state) {
  Traffic& t = traffic();
  for (auto _ : state) {
    auto airplanes = t.table.getAirplanesByType(SELECT_POSITIONED, "", 0);
    JsonWriter list;
    list.beginArray();
    for (const AirplanePtr& airplane : *airplanes) airplane->writeJson(list, false);
    std::string text = list.endArray().take();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["documents/s"] = benchmark::Counter(state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AircraftJsonList)->Unit(benchmark::kMillisecond);

}  // namespace

// What the traffic model holds after a Beast stream: simulated aircraft each send per second an
// even and an odd airborne position (each resolving a new position), a velocity, an all-call
// reply, a surveillance altitude and identity, and every five seconds their identification; the
// bytes go through the real Beast decoder and Mode S decoder into the real table, with the
// embedded reference tables loaded. Reports the process's resident size (VmRSS) after the
// stream, beside the resident size before the table and with only the table's reference tables
// loaded; the heap bytes per kept position and per aircraft besides its history; and the resident
// size the stream added per aircraft. Run one size per process for absolute figures:
//   bench_BeastMemoryBench --benchmark_filter='/500/'
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "BeastTrafficStream.h"
#include "controllers/AirplaneController.h"
#include "decoders/BeastBinary.h"
#include "domain/Airplane.h"
#include "helpers/ManualClock.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::bench::aircraftAddress;
using planemux::bench::halfSecond;
using planemux::testing::Bytes;

double residentMB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(4096, '\n');
  }
  return 0.0;
}

std::size_t heapBytes() { return mallinfo2().uordblks; }

std::size_t keptPositions(AirplaneController& table, int aircraft) {
  std::size_t kept = 0;
  for (int i = 0; i < aircraft; ++i) {
    if (auto airplane = table.getAirplane(aircraftAddress(i), 17, false, false, std::nullopt))
      kept += airplane->eventCount();
  }
  return kept;
}

// Arguments: the number of aircraft, the stream's length in seconds.
void BM_BeastStreamMemory(benchmark::State& state) {
  Console::setSink([](std::string_view) {});
  const auto aircraft = static_cast<int>(state.range(0));
  const auto seconds = static_cast<int>(state.range(1));
  for (auto _ : state) {
    malloc_trim(0);
    const double rssBare = residentMB();
    testing::ManualClock clock;
    StatManager stats{clock};
    AirplaneController table(clock, stats);
    BeastBinary decoder(table);
    const std::optional<std::string> color;
    malloc_trim(0);
    const double rssTables = residentMB();
    const std::size_t heapTables = heapBytes();

    Bytes stream;
    std::size_t frames = 0;
    std::size_t heapFirstSecond = 0;
    std::size_t positionsFirstSecond = 0;
    for (int round = 0; round < seconds; ++round) {
      for (bool odd : {false, true}) {
        frames += halfSecond(stream, aircraft, round, odd);
        decoder.processStream(stream.data(), stream.size(), color);
        clock.advance(500);
      }
      if (round == 0) {
        heapFirstSecond = heapBytes();
        positionsFirstSecond = keptPositions(table, aircraft);
      }
    }
    const double rssAfter = residentMB();
    const std::size_t heapAfter = heapBytes();
    const std::size_t positions = keptPositions(table, aircraft);

    const double perPosition =
        static_cast<double>(heapAfter - heapFirstSecond) / static_cast<double>(positions - positionsFirstSecond);
    const double perAircraft =
        (static_cast<double>(heapFirstSecond - heapTables) - perPosition * static_cast<double>(positionsFirstSecond)) /
        aircraft;
    state.counters["rss_MB"] = rssAfter;
    state.counters["rss_bare_MB"] = rssBare;
    state.counters["rss_tables_MB"] = rssTables;
    state.counters["rss_per_aircraft_KB"] = (rssAfter - rssTables) * 1024.0 / aircraft;
    state.counters["bytes_per_position"] = perPosition;
    state.counters["bytes_per_aircraft"] = perAircraft;
    state.counters["positions_per_aircraft"] = static_cast<double>(positions) / aircraft;
    state.counters["frames_M"] = static_cast<double>(frames) / 1e6;
  }
  Console::setSink({});
}
// 500 aircraft for about ten minutes (about 1.95 million frames); 2,000 and 10,000 aircraft with
// about 218 positions each.
BENCHMARK(BM_BeastStreamMemory)
    ->Args({500, 630})
    ->Args({2000, 109})
    ->Args({10000, 109})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

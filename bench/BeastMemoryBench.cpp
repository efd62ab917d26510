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

#include "controllers/AirplaneController.h"
#include "decoders/BeastBinary.h"
#include "domain/Airplane.h"
#include "helpers/CprEncoder.h"
#include "helpers/FeedFrames.h"
#include "helpers/ManualClock.h"
#include "helpers/ModeSFrames.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::testing::Bytes;
using Frame = std::vector<std::int32_t>;

constexpr std::uint32_t BASE_ADDRESS = 0x400000;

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

Bytes bytesOf(const Frame& frame) { return Bytes(frame.begin(), frame.end()); }

Frame airbornePosition(std::uint32_t address, double latitude, double longitude, bool odd) {
  Frame frame = testing::frameFromHex("8D40058B58C901375147EFD09357");
  testing::setBits(frame, 9, 32, address);
  const auto cpr = testing::encodeCpr(latitude, longitude, odd);
  testing::setBits(frame, 54, 54, odd ? 1 : 0);
  testing::setBits(frame, 55, 71, static_cast<std::uint64_t>(cpr.latCpr));
  testing::setBits(frame, 72, 88, static_cast<std::uint64_t>(cpr.lonCpr));
  testing::sealParity(frame);
  return frame;
}

Frame velocity(std::uint32_t address, std::uint64_t speed) {
  Frame frame = testing::frameFromHex("8D485020994409940838175B284F");
  testing::setBits(frame, 9, 32, address);
  testing::setBits(frame, 47, 56, speed);
  testing::sealParity(frame);
  return frame;
}

Frame allCall(std::uint32_t address) {
  Frame frame = testing::frameFromHex("5D000000000000");
  testing::setBits(frame, 9, 32, address);
  testing::sealParity(frame);
  return frame;
}

Frame reply(const char* hex, std::uint32_t address) {
  Frame frame = testing::frameFromHex(hex);
  testing::sealParity(frame, address);
  return frame;
}

void append(Bytes& stream, const Bytes& message) {
  const Bytes beast = testing::beastFrame(message);
  stream.insert(stream.end(), beast.begin(), beast.end());
}

void append(Bytes& stream, const Frame& frame) { append(stream, bytesOf(frame)); }

// One half second of the stream: the even or the odd half of every aircraft's second. Answers
// the number of frames.
std::size_t halfSecond(Bytes& stream, int aircraft, int round, bool odd) {
  stream.clear();
  for (int i = 0; i < aircraft; ++i) {
    const std::uint32_t address = BASE_ADDRESS + static_cast<std::uint32_t>(i) * 3;
    const double latitude = 40.0 + (i % 100) * 0.2 + round * 0.0002 + (odd ? 0.0001 : 0.0);
    const double longitude = -10.0 + (i / 100) * 0.3 + round * 0.0002;
    append(stream, airbornePosition(address, latitude, longitude, odd));
    if (!odd) {
      append(stream, velocity(address, 100 + static_cast<std::uint64_t>(i % 300)));
      append(stream, allCall(address));
      append(stream, reply("20001838000000", address));
    } else {
      append(stream, reply("2A00516D000000", address));
      if (round % 5 == 0) append(stream, testing::identificationFrame(address, "PMX" + std::to_string(i % 1000)));
    }
  }
  return static_cast<std::size_t>(aircraft) * (odd ? 2 : 4) + (odd && round % 5 == 0 ? aircraft : 0);
}

std::size_t keptPositions(AirplaneController& table, int aircraft) {
  std::size_t kept = 0;
  for (int i = 0; i < aircraft; ++i) {
    const auto address = static_cast<std::int32_t>(BASE_ADDRESS + static_cast<std::uint32_t>(i) * 3);
    if (auto airplane = table.getAirplane(address, 17, false, false, std::nullopt)) kept += airplane->eventCount();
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
        decoder.ProcessStream(stream.data(), stream.size(), color);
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

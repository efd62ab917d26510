// CPU per Beast frame as the aircraft table grows. The stream of BeastTrafficStream.h, 31 s of it
// (about 195 frames per aircraft) with the aircraft's frames interleaved as a receiver hears them, goes through the
// real Beast and Mode S decoders into a fresh table of 100, 1,000, 10,000 and 50,000 aircraft; only the decoding's
// thread CPU time counts, not the making of the stream. A smaller table decodes its stream again on fresh tables, so
// that every size decodes about ten million frames. The 100-aircraft table is the reference: each size reports its
// figure over the reference's of the same run (vs_100_aircraft).
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BeastTrafficStream.h"
#include "controllers/AirplaneController.h"
#include "decoders/BeastBinary.h"
#include "helpers/ManualClock.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::bench::halfSecond;
using planemux::testing::Bytes;

constexpr int ROUNDS = 31;
constexpr std::int64_t FRAMES_PER_SIZE = 10'000'000;
constexpr int REFERENCE_AIRCRAFT = 100;

double reference_ns_per_frame = 0.0;  // of the reference size, once it ran in this process

double threadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The stream of one table, made on the first pass and kept for the next ones when there are more.
struct Stream {
  std::vector<Bytes> halves;
  std::size_t frames = 0;
};

// Decodes the whole stream into a fresh table; answers the decoding's CPU time in ns.
double decodeIntoFreshTable(int aircraft, Stream& stream, bool keep) {
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  BeastBinary decoder(table);
  const std::optional<std::string> color;
  const bool make = stream.halves.empty();
  Bytes made;
  double cpuNs = 0.0;
  std::size_t half = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    for (bool odd : {false, true}) {
      if (make) stream.frames += halfSecond(made, aircraft, round, odd, true);
      const Bytes& bytes = make ? made : stream.halves[half++];
      const double start = threadCpuNs();
      decoder.processStream(bytes.data(), bytes.size(), color);
      cpuNs += threadCpuNs() - start;
      if (make && keep) stream.halves.push_back(made);
      clock.advance(500);
    }
  }
  return cpuNs;
}

void BM_BeastFrameCpuAtTableSize(benchmark::State& state) {
  Console::setSink([](std::string_view) {});
  const auto aircraft = static_cast<int>(state.range(0));
  const auto passes = std::max<std::int64_t>(1, FRAMES_PER_SIZE / (static_cast<std::int64_t>(aircraft) * ROUNDS * 6));
  for (auto _ : state) {
    Stream stream;
    double cpuNs = 0.0;
    for (std::int64_t pass = 0; pass < passes; ++pass) cpuNs += decodeIntoFreshTable(aircraft, stream, passes > 1);
    state.SetIterationTime(cpuNs / 1e9);
    const double frames = static_cast<double>(stream.frames) * static_cast<double>(passes);
    const double perFrame = cpuNs / frames;
    if (aircraft == REFERENCE_AIRCRAFT) reference_ns_per_frame = perFrame;
    state.counters["cpu_ns_per_frame"] = perFrame;
    state.counters["frames_M"] = frames / 1e6;
    state.counters["frames_per_aircraft"] = static_cast<double>(stream.frames) / aircraft;
    if (reference_ns_per_frame > 0.0) state.counters["vs_100_aircraft"] = perFrame / reference_ns_per_frame;
  }
  Console::setSink({});
}
BENCHMARK(BM_BeastFrameCpuAtTableSize)
    ->Arg(REFERENCE_AIRCRAFT)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

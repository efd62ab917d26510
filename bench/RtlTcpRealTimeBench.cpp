// The rtl_tcp input on a real-time stream against the bare poll loop, in one run. A local
// server streams the modes1.bin recording, repeated, at 4,000,000 bytes/s (2 MS/s of I/Q pairs)
// in writes of 16,000 bytes; first BarePollLoop reads it for the given seconds, then the real
// RtlTcpInput (3 processing threads) with its real ADSB1090 and a real aircraft table reads a
// fresh one for as long. Figure: CPU of the whole process in percent of one core, leaving out
// the server's thread and the benchmark's own: bare_cpu_percent, input_cpu_percent, and
// cpu_ratio, the input's over the bare loop's.
#include <time.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "BarePollLoop.h"
#include "RtlTcpStreamServer.h"
#include "controllers/AirplaneController.h"
#include "decoders/ADSB1090.h"
#include "inputs/RtlTcpInput.h"
#include "support/Clock.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::bench::seconds;

constexpr std::int64_t kBytesPerSecond = 4'000'000;
constexpr std::size_t kPiece = 16'000;
constexpr auto kSettle = std::chrono::seconds(1);

// CPU of the process in percent of one core while `reader` runs for `wall`, without the server's
// thread and this one.
double cpuPercent(const bench::RtlTcpStreamServer& server, std::chrono::seconds wall) {
  std::this_thread::sleep_for(kSettle);
  const double process0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double server0 = server.cpuSeconds();
  const double own0 = seconds(CLOCK_THREAD_CPUTIME_ID);
  const double wall0 = seconds(CLOCK_MONOTONIC);
  std::this_thread::sleep_for(wall);
  const double own = seconds(CLOCK_THREAD_CPUTIME_ID) - own0;
  const double serverCpu = server.cpuSeconds() - server0;
  const double process = seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
  return 100.0 * (process - serverCpu - own) / (seconds(CLOCK_MONOTONIC) - wall0);
}

void BM_RtlTcpRealTime(benchmark::State& state) {
  const auto stream = bench::readRecording();
  if (stream.empty()) {
    state.SkipWithError("modes1.bin not found");
    return;
  }
  const auto wall = std::chrono::seconds(state.range(0));
  Console::setSink([](std::string_view) {});
  for (auto _ : state) {
    double bare = 0;
    {
      bench::RtlTcpStreamServer server(stream, kBytesPerSecond, kPiece);
      bench::BarePollLoop loop(server.port(), RtlTcpInput::DEFAULT_BUFFER_SIZE);
      bare = cpuPercent(server, wall);
    }
    double input = 0;
    {
      StatManager stats;
      AirplaneController table(systemClock(), stats, "", "");
      bench::RtlTcpStreamServer server(stream, kBytesPerSecond, kPiece);
      RtlTcpInput reader(std::make_unique<ADSB1090>(table, stats), systemClock(), stats, 0, 3);
      reader.host = "127.0.0.1";
      reader.port = server.port();
      reader.Start();
      input = cpuPercent(server, wall);
      reader.Stop();
    }
    state.counters["bare_cpu_percent"] = bare;
    state.counters["input_cpu_percent"] = input;
    state.counters["cpu_ratio"] = input / bare;
  }
  Console::setSink({});
}

}  // namespace

BENCHMARK(BM_RtlTcpRealTime)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

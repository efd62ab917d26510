// The rtl_tcp input on a real-time stream against the bare poll loop, side by side in one run.
// Three local servers stream the modes1.bin recording, repeated, at 4,000,000 bytes/s (2 MS/s
// of I/Q pairs) in writes of 16,000 bytes: to BarePollLoop; to the real RtlTcpInput (3
// processing threads) with its real ADSB1090 and a real aircraft table; and to a BarePollLoop
// that demodulates each read on its own thread with an ADSB1090 of its own table, the floor of
// any reader that demodulates. All run at once for the given seconds, so that all see the same
// load on a shared machine. Figures in percent of one core: bare_cpu_percent and
// inline_cpu_percent, the two loops' threads; input_cpu_percent, the whole process without the
// servers' threads, the loops' and the benchmark's own; cpu_ratio, the input's over the bare
// loop's; inline_ratio, the inline loop's over the bare loop's; input_over_inline, the input's
// over the inline loop's. input_MBps and bare_MBps show that both kept up with the stream.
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

void BM_RtlTcpRealTime(benchmark::State& state) {
  const auto stream = bench::readRecording();
  if (stream.empty()) {
    state.SkipWithError("modes1.bin not found");
    return;
  }
  const auto wall = std::chrono::seconds(state.range(0));
  Console::setSink([](std::string_view) {});
  for (auto _ : state) {
    StatManager stats;
    AirplaneController table(systemClock(), stats, "", "");
    AirplaneController inlineTable(systemClock(), stats, "", "");
    ADSB1090 inlineDecoder(inlineTable, stats);
    bench::RtlTcpStreamServer bareServer(stream, kBytesPerSecond, kPiece);
    bench::RtlTcpStreamServer inputServer(stream, kBytesPerSecond, kPiece);
    bench::RtlTcpStreamServer inlineServer(stream, kBytesPerSecond, kPiece);
    bench::BarePollLoop loop(bareServer.port(), RtlTcpInput::DEFAULT_BUFFER_SIZE);
    bench::BarePollLoop inlineLoop(inlineServer.port(), RtlTcpInput::DEFAULT_BUFFER_SIZE, &inlineDecoder);
    RtlTcpInput input(std::make_unique<ADSB1090>(table, stats), systemClock(), stats, 0, 3);
    input.host = "127.0.0.1";
    input.port = inputServer.port();
    input.Start();
    std::this_thread::sleep_for(kSettle);

    auto others = [&] {
      return bareServer.cpuSeconds() + inputServer.cpuSeconds() + inlineServer.cpuSeconds() +
             seconds(CLOCK_THREAD_CPUTIME_ID);
    };
    const double process0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double others0 = others();
    const double bare0 = loop.cpuSeconds();
    const double inline0 = inlineLoop.cpuSeconds();
    const double wall0 = seconds(CLOCK_MONOTONIC);
    const std::uint64_t bareBytes0 = loop.readBytes();
    const std::uint64_t inputBytes0 = inputServer.sentBytes();
    std::this_thread::sleep_for(wall);
    const double bare = loop.cpuSeconds() - bare0;
    const double inlineCpu = inlineLoop.cpuSeconds() - inline0;
    const double otherCpu = others() - others0;
    const double process = seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    const double elapsed = seconds(CLOCK_MONOTONIC) - wall0;
    const double bareBytes = static_cast<double>(loop.readBytes() - bareBytes0);
    const double inputBytes = static_cast<double>(inputServer.sentBytes() - inputBytes0);
    input.Stop();

    const double inputCpu = process - otherCpu - bare - inlineCpu;
    state.counters["bare_cpu_percent"] = 100.0 * bare / elapsed;
    state.counters["input_cpu_percent"] = 100.0 * inputCpu / elapsed;
    state.counters["inline_cpu_percent"] = 100.0 * inlineCpu / elapsed;
    state.counters["cpu_ratio"] = inputCpu / bare;
    state.counters["inline_ratio"] = inlineCpu / bare;
    state.counters["input_over_inline"] = inputCpu / inlineCpu;
    state.counters["bare_MBps"] = bareBytes / elapsed / 1e6;
    state.counters["input_MBps"] = inputBytes / elapsed / 1e6;
  }
  Console::setSink({});
}

}  // namespace

BENCHMARK(BM_RtlTcpRealTime)
    ->Arg(8)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

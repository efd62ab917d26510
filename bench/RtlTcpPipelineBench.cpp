// The whole rtl_tcp pipeline against the scan alone, in one run. A local server streams the
// modes1.bin recording, repeated, as fast as the reader takes it into the real RtlTcpInput (3
// processing threads), its real ADSB1090 and a real aircraft table. Figure: scanned pairs per
// CPU-second of the whole process, leaving out the server's thread and the benchmark's own
// (pipeline_Mpairs_per_cpu_s), beside ModeSDemodulator::scan alone on one thread over the same
// stream in memory in chunks of the default read size with their 240-pair overlap
// (scan_Mpairs_per_cpu_s); cpu_ratio is the pipeline's CPU per pair over the scan's. A scanned
// pair is a tested position: every pair of a chunk but its last 240. dropped_share is the part of
// the stream read but never scanned because the processing threads fell behind. The floor of any
// reader that demodulates, in the same run: BarePollLoop reading the stream from a server of its
// own and handing each read to an ADSB1090 on its own thread (inline_Mpairs_per_cpu_s, its
// thread's CPU; inline_ratio, its CPU per pair over the scan's).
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
#include "decoders/ModeSDemodulator.h"
#include "inputs/RtlTcpInput.h"
#include "support/Clock.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::bench::seconds;

constexpr std::size_t kChunkBytes = 131072;
constexpr std::size_t kOverlapBytes = 2 * ModeSDemodulator::FRAME_PAIRS;
constexpr std::int32_t kProcessingThreads = 3;

// Counts the positions that the wrapped demodulator tests.
class CountingDecoder final : public IBinaryProcessor {
 public:
  explicit CountingDecoder(std::unique_ptr<IBinaryProcessor> decoder, std::atomic<std::int64_t>& pairs)
      : decoder_(std::move(decoder)), pairs_(pairs) {}
  bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
               const std::optional<std::string>& color) override {
    decoder_->Process(data, offset, length, prefix, color);
    const std::int64_t tested = length / 2 - static_cast<std::int64_t>(ModeSDemodulator::FRAME_PAIRS);
    if (tested > 0) pairs_.fetch_add(tested, std::memory_order_relaxed);
    return false;
  }

 private:
  std::unique_ptr<IBinaryProcessor> decoder_;
  std::atomic<std::int64_t>& pairs_;
};

// Pairs per thread CPU-second of the scan alone over `stream`, scanned `rounds` times.
double scanPairsPerCpuSecond(const std::vector<std::uint8_t>& stream, int rounds) {
  std::int64_t frames = 0;
  const ModeSDemodulator::FrameSink sink = [&frames](std::int32_t, std::span<std::int32_t>) { ++frames; };
  const double started = seconds(CLOCK_THREAD_CPUTIME_ID);
  std::int64_t pairs = 0;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t start = 0; start < stream.size(); start += kChunkBytes) {
      const std::size_t from = start < kOverlapBytes ? 0 : start - kOverlapBytes;
      const std::size_t to = std::min(stream.size(), start + kChunkBytes);
      ModeSDemodulator::scan(stream.data() + from, to - from, sink);
      pairs += static_cast<std::int64_t>((to - from) / 2) - static_cast<std::int64_t>(ModeSDemodulator::FRAME_PAIRS);
    }
  }
  benchmark::DoNotOptimize(frames);
  return static_cast<double>(pairs) / (seconds(CLOCK_THREAD_CPUTIME_ID) - started);
}

void BM_RtlTcpPipeline(benchmark::State& state) {
  static const auto stream = bench::repeatedRecording(100u << 20);
  if (stream.empty()) {
    state.SkipWithError("modes1.bin not found");
    return;
  }
  const auto wall = std::chrono::seconds(state.range(0));
  Console::setSink([](std::string_view) {});
  for (auto _ : state) {
    const double scan = scanPairsPerCpuSecond(stream, 3);

    StatManager stats;
    AirplaneController table(systemClock(), stats, "", "");
    std::atomic<std::int64_t> pairs{0};
    bench::RtlTcpStreamServer server(stream, 0, 1 << 20);
    RtlTcpInput input(std::make_unique<CountingDecoder>(std::make_unique<ADSB1090>(table, stats), pairs), systemClock(),
                      stats, 0, kProcessingThreads);
    input.host = "127.0.0.1";
    input.port = server.port();
    input.Start();
    while (pairs.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const std::int64_t pairs0 = pairs.load();
    const std::uint64_t sent0 = server.sentBytes();
    const double process0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double server0 = server.cpuSeconds();
    const double own0 = seconds(CLOCK_THREAD_CPUTIME_ID);
    std::this_thread::sleep_for(wall);
    const double own = seconds(CLOCK_THREAD_CPUTIME_ID) - own0;
    const double serverCpu = server.cpuSeconds() - server0;
    const double process = seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    const std::uint64_t sent = server.sentBytes() - sent0;
    const std::int64_t scanned = pairs.load() - pairs0;
    input.Stop();

    std::atomic<std::int64_t> inlinePairs{0};
    CountingDecoder inlineDecoder(std::make_unique<ADSB1090>(table, stats), inlinePairs);
    bench::RtlTcpStreamServer inlineServer(stream, 0, 1 << 20);
    double inlineRate = 0;
    {
      bench::BarePollLoop loop(inlineServer.port(), RtlTcpInput::DEFAULT_BUFFER_SIZE, &inlineDecoder);
      while (inlinePairs.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const std::int64_t inline0 = inlinePairs.load();
      const double inlineCpu0 = loop.cpuSeconds();
      std::this_thread::sleep_for(wall);
      inlineRate = static_cast<double>(inlinePairs.load() - inline0) / (loop.cpuSeconds() - inlineCpu0);
    }

    const double pipeline = static_cast<double>(scanned) / (process - serverCpu - own);
    state.counters["pipeline_Mpairs_per_cpu_s"] = pipeline / 1e6;
    state.counters["scan_Mpairs_per_cpu_s"] = scan / 1e6;
    state.counters["cpu_ratio"] = scan / pipeline;
    state.counters["inline_Mpairs_per_cpu_s"] = inlineRate / 1e6;
    state.counters["inline_ratio"] = scan / inlineRate;
    state.counters["pipeline_cores"] = (process - serverCpu - own) / static_cast<double>(wall.count());
    state.counters["dropped_share"] = 1.0 - 2.0 * static_cast<double>(scanned) / static_cast<double>(sent);
  }
  Console::setSink({});
}

}  // namespace

BENCHMARK(BM_RtlTcpPipeline)
    ->Arg(3)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

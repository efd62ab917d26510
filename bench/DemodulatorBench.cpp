// Demodulator throughput in sample pairs per second on one core (items_per_second), over the
// modes1.bin recording repeated to more than 100 MB and over full-scale noise, in chunks of the
// default read-buffer size (131072 bytes) that carry the 240 pairs before them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "decoders/ModeSDemodulator.h"

namespace {

using planemux::ModeSDemodulator;

constexpr std::size_t kStreamBytes = 100u << 20;
constexpr std::size_t kChunkBytes = 131072;
// Two bytes make one sample pair, so 240 pairs come to 480 bytes.
constexpr std::size_t kOverlapBytes = 2 * ModeSDemodulator::FRAME_PAIRS;

std::vector<std::uint8_t> repeatedRecording() {
  std::ifstream file(PLANEMUX_TESTDATA_DIR "/modes1.bin", std::ios::binary);
  const std::vector<std::uint8_t> recording((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> stream;
  // Whole copies are appended until the size is reached, so the stream may run past it by part of
  // a recording. An unreadable file leaves the recording empty; without that test the loop would
  // never end, and scanStream reports the empty stream instead.
  while (!recording.empty() && stream.size() < kStreamBytes)
    stream.insert(stream.end(), recording.begin(), recording.end());
  return stream;
}

std::vector<std::uint8_t> noise() {
  // The fixed seed gives the same bytes on every run, so figures from separate runs compare.
  std::mt19937 random(7);
  std::vector<std::uint8_t> stream(kStreamBytes);
  for (auto& value : stream) value = static_cast<std::uint8_t>(random());
  return stream;
}

template <typename ScanFunction>
void scanStream(benchmark::State& state, const std::vector<std::uint8_t>& stream, ScanFunction scanChunk) {
  if (stream.size() < kStreamBytes) {
    state.SkipWithError("modes1.bin not found");
    return;
  }
  // Counts over all iterations; the division at the end turns it into frames per pass.
  std::int64_t frames = 0;
  const ModeSDemodulator::FrameSink sink = [&frames](std::int32_t, std::span<std::int32_t>) { ++frames; };
  for (auto _ : state) {
    for (std::size_t start = 0; start < stream.size(); start += kChunkBytes) {
      // The first chunk has nothing before it. The second starts at 131072, so it scans from
      // 130592 to 262144: 131552 bytes.
      const std::size_t from = start < kOverlapBytes ? 0 : start - kOverlapBytes;
      const std::size_t to = std::min(stream.size(), start + kChunkBytes);
      scanChunk(stream.data() + from, to - from, sink);
    }
    benchmark::DoNotOptimize(frames);
  }
  // Counts each pair of the stream once per pass; the overlap scanned again with each later chunk
  // is left out.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size() / 2));
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void BM_ScanRecording(benchmark::State& state) {
  // Static, because the library may call this function several times while settling the iteration
  // count; the stream is built once, outside the timed loop.
  static const auto stream = repeatedRecording();
  scanStream(state, stream, ModeSDemodulator::scan);
}

void BM_ScanNoise(benchmark::State& state) {
  static const auto stream = noise();
  scanStream(state, stream, ModeSDemodulator::scan);
}

void BM_ReferenceRecording(benchmark::State& state) {
  static const auto stream = repeatedRecording();
  scanStream(state, stream, ModeSDemodulator::referenceScan);
}

void BM_ReferenceNoise(benchmark::State& state) {
  static const auto stream = noise();
  scanStream(state, stream, ModeSDemodulator::referenceScan);
}

}  // namespace

BENCHMARK(BM_ScanRecording)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanNoise)->Unit(benchmark::kMillisecond);
// A single pass over the stream is timed, not a count the library picks.
BENCHMARK(BM_ReferenceRecording)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReferenceNoise)->Unit(benchmark::kMillisecond)->Iterations(1);

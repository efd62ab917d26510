// ModeS.Process throughput in frames per second (items_per_second) into a table of 500 aircraft:
// a realistic mix of valid frames (DF 17 positions, velocities and identifications, DF 11 and
// DF 4/5/20/21 surveillance replies), DF 11/17 frames with one inverted bit (the repair path) and
// with two (repair tried and failed), with the statistics service off and on; plus the CRC and
// the repair alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <random>
#include <vector>

#include "controllers/AirplaneController.h"
#include "decoders/ModeS.h"
#include "helpers/ManualClock.h"
#include "helpers/ModeSFrames.h"
#include "support/StatManager.h"

namespace {

using planemux::AirplaneController;
using planemux::ModeS;
using planemux::StatManager;
using planemux::testing::frameFromHex;
using planemux::testing::sealParity;
using planemux::testing::setBits;
using Frame = std::vector<std::int32_t>;

constexpr int AIRCRAFT = 500;

Frame extendedSquitter(std::uint32_t address, const char* hex) {
  Frame frame = frameFromHex(hex);
  setBits(frame, 9, 32, address);
  return frame;
}

// Ten frames per aircraft, each aircraft at its own place, speed and track.
std::vector<Frame> validMix() {
  std::vector<Frame> frames;
  for (int i = 0; i < AIRCRAFT; ++i) {
    const auto address = static_cast<std::uint32_t>(0x400000 + i * 8);
    const auto step = static_cast<std::uint64_t>(i % 200);
    Frame even = extendedSquitter(address, "8D40058B58C901375147EFD09357");
    setBits(even, 55, 71, 39848 + step);
    setBits(even, 72, 88, 83951 + step);
    Frame odd = extendedSquitter(address, "8D40058B58C904A87F402D3B8C59");
    setBits(odd, 55, 71, 21567 + step);
    setBits(odd, 72, 88, 81965 + step);
    Frame speed = extendedSquitter(address, "8D485020994409940838175B284F");
    setBits(speed, 47, 56, 100 + step);
    Frame turn = speed;
    setBits(turn, 58, 67, 150 + step);
    Frame identification = extendedSquitter(address, "8D4840D6202CC371C32CE0576098");
    Frame allCall = frameFromHex("5D000000000000");
    setBits(allCall, 9, 32, address);
    for (Frame* frame : {&even, &odd, &speed, &turn, &identification, &allCall}) {
      sealParity(*frame);
      frames.push_back(*frame);
    }
    for (const char* hex :
         {"20001838000000", "2A00516D000000", "A00018388C89F534800496000000", "A8001EBCAEE57730A80106000000"}) {
      Frame reply = frameFromHex(hex);
      sealParity(reply, address);
      frames.push_back(reply);
    }
  }
  std::shuffle(frames.begin(), frames.end(), std::mt19937(1));
  return frames;
}

// DF 11 and DF 17 frames of the mix with `bits` distinct bits inverted after the format field.
std::vector<Frame> damaged(int bits) {
  std::mt19937 random(2);
  std::vector<Frame> frames;
  for (const Frame& frame : validMix()) {
    const int df = frame[0] >> 3;
    if (df != 11 && df != 17) continue;
    Frame copy = frame;
    std::vector<int> positions(frame.size() * 8 - 5);
    for (std::size_t j = 0; j < positions.size(); ++j) positions[j] = static_cast<int>(j) + 5;
    std::shuffle(positions.begin(), positions.end(), random);
    for (int b = 0; b < bits; ++b) copy[static_cast<std::size_t>(positions[b] / 8)] ^= 0x80 >> (positions[b] % 8);
    frames.push_back(copy);
  }
  return frames;
}

// One table of 500 aircraft (filled by one pass over the mix) and its decoder, shared by the
// threads of a benchmark.
struct Table {
  explicit Table(bool countStatistics) {
    if (countStatistics) {
      stats.startWithPeriod((std::filesystem::temp_directory_path() / "planemux_modes_bench_stats.txt").string(),
                            std::chrono::hours(24));
    }
    for (Frame frame : validMix()) modeS.Process(frame, frame[0] >> 3, "", color);
  }
  planemux::testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController controller{clock, stats, "", ""};
  ModeS modeS{controller, stats};
  const std::optional<std::string> color{"blue"};
};

// The frames side by side in memory, as a feed's read buffer holds them.
struct PackedFrame {
  std::array<std::int32_t, 14> values;
  std::size_t size;
};

std::vector<PackedFrame> packed(const std::vector<Frame>& frames) {
  std::vector<PackedFrame> result;
  for (const Frame& frame : frames) {
    PackedFrame p{};
    std::copy(frame.begin(), frame.end(), p.values.begin());
    p.size = frame.size();
    result.push_back(p);
  }
  return result;
}

// The aircraft a frame speaks of: announced in DF 11 and DF 17, overlaid on the parity otherwise.
std::uint32_t addressOf(const Frame& frame) {
  const int df = frame[0] >> 3;
  if (df == 11 || df == 17) return static_cast<std::uint32_t>(frame[1] << 16 | frame[2] << 8 | frame[3]);
  Frame copy = frame;
  return ModeS::CalculateICAO(copy);
}

// With `ownAircraft`, each thread takes only the frames of its share of the aircraft.
void processFrames(benchmark::State& state, Table& table, const std::vector<Frame>& source, bool ownAircraft = false) {
  std::vector<Frame> chosen;
  const auto threads = static_cast<std::uint32_t>(state.threads());
  for (const Frame& frame : source) {
    if (!ownAircraft || (addressOf(frame) - 0x400000) / 8 % threads == static_cast<std::uint32_t>(state.thread_index()))
      chosen.push_back(frame);
  }
  const auto frames = packed(chosen);
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * 997 % frames.size();
  for (auto _ : state) {
    // Process may repair the frame in place: hand it a copy, as the feed decoders do.
    PackedFrame frame = frames[next];
    if (++next == frames.size()) next = 0;
    table.modeS.Process(std::span(frame.values.data(), frame.size), frame.values[0] >> 3, "", table.color);
    // Time moves about 1 ms every 16 frames of all threads together. One thread moves it, as
    // the system clock has one writer: clock writes on every thread would measure the clock.
    if ((next & 15) == 0 && state.thread_index() == 0) table.clock.advance(state.threads());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_ValidMix(benchmark::State& state) {
  static Table table(false);
  static const auto frames = validMix();
  processFrames(state, table, frames);
}

void BM_ValidMixCounted(benchmark::State& state) {
  static Table table(true);
  static const auto frames = validMix();
  processFrames(state, table, frames);
}

// Each thread decodes the frames of its own share of the aircraft, as inputs that hear
// different aircraft do: the table, its lock and the counters are shared, the aircraft are
// not. Beside BM_ValidMixCounted it shows what an aircraft fed from several cores costs.
void BM_ValidMixCountedOwnAircraft(benchmark::State& state) {
  static Table table(true);
  static const auto frames = validMix();
  processFrames(state, table, frames, true);
}

void BM_RepairOneBit(benchmark::State& state) {
  static Table table(false);
  static const auto frames = damaged(1);
  processFrames(state, table, frames);
}

void BM_RepairTwoBitsFails(benchmark::State& state) {
  static Table table(false);
  static const auto frames = damaged(2);
  processFrames(state, table, frames);
}

void BM_CalculateCRC(benchmark::State& state) {
  static const auto frames = validMix();
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ModeS::CalculateCRC(frames[next]));
    if (++next == frames.size()) next = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_FixSingleBitError(benchmark::State& state) {
  static const auto frames = damaged(1);
  std::size_t next = 0;
  std::array<std::int32_t, 14> buffer{};
  for (auto _ : state) {
    const Frame& frame = frames[next];
    if (++next == frames.size()) next = 0;
    std::copy(frame.begin(), frame.end(), buffer.begin());
    benchmark::DoNotOptimize(ModeS::FixSingleBitError(std::span(buffer.data(), frame.size())));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_ValidMix)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_ValidMixCounted)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_ValidMixCountedOwnAircraft)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_RepairOneBit);
BENCHMARK(BM_RepairTwoBitsFails);
BENCHMARK(BM_CalculateCRC);
BENCHMARK(BM_FixSingleBitError);

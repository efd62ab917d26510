// Frames per second through one beast_tcp reader and lines per second through one sbs3_tcp
// reader (items_per_second), each fed over loopback by a local server that writes as fast as it
// can: DF17 identification frames of 1000 aircraft, or BaseStation position lines of 1000
// aircraft, through the real Mode S decoder and aircraft table. Each iteration writes one batch
// and ends when the batch's last record, for an address of its own, has reached the table.
// BM_BeastTcpReaderFrameByFrame writes every frame by itself, so most reads carry one frame, as
// on a live feed; its process_cpu_ns_per_frame counter (both ends) shows what a fixed cost per
// read, such as zeroing the read buffer, adds. The scans alone, in memory, for comparison.
#include <time.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controllers/AirplaneController.h"
#include "decoders/BeastBinary.h"
#include "decoders/SBSText.h"
#include "helpers/FeedFrames.h"
#include "inputs/BeastTcpInput.h"
#include "inputs/SBS3TcpInput.h"
#include "platform/TcpListener.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::testing::Bytes;

constexpr int kAircraft = 1000;
constexpr int kBatchRecords = 200000;

Bytes beastBatch() {
  std::vector<Bytes> frames;
  for (int k = 0; k < kAircraft; ++k) {
    frames.push_back(testing::beastFrame(testing::identificationFrame(0x300000 + k * 7, "BNC" + std::to_string(k)), k));
  }
  Bytes batch;
  for (int k = 0; k < kBatchRecords; ++k)
    batch.insert(batch.end(), frames[k % kAircraft].begin(), frames[k % kAircraft].end());
  return batch;
}

std::string textLine(std::uint32_t icao, int k) {
  return fmt::format(
      "MSG,3,1,1,{:06X},1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000,,{},,,{:.5f},{:.5f},,,0,0,0,0\r\n", icao,
      30000 + k % 1000, 50.0 + (k % 977) * 0.001, 8.0 + (k % 983) * 0.001);
}

Bytes textBatch() {
  std::string batch;
  for (int k = 0; k < kBatchRecords; ++k) batch += textLine(0x300000 + (k % kAircraft) * 7, k);
  return Bytes(batch.begin(), batch.end());
}

// The server side: one accepted connection, written to by the benchmark thread.
struct Feed {
  Feed() : listener("127.0.0.1", 0, 1) {}
  void accept() {
    while (!connection) connection = listener.accept(std::chrono::milliseconds(1000));
  }
  TcpListener listener;
  std::unique_ptr<TcpConnection> connection;
};

double processCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// `pieceSize` 0 writes each batch at once, otherwise in pieces of that many bytes.
template <typename Input>
void throughInput(benchmark::State& state, const Bytes& batch, const std::function<Bytes(std::uint32_t)>& sentinel,
                  std::size_t pieceSize = 0) {
  Console::setSink([](std::string_view) {});
  StatManager stats;
  AirplaneController table(systemClock(), stats, "", "");
  Feed feed;
  Input input(table);
  input.host = "127.0.0.1";
  input.port = feed.listener.port();
  input.Start();
  feed.accept();
  std::uint32_t last = 0xF00000;
  double cpuStart = processCpuNs();
  for (auto _ : state) {
    ++last;
    Bytes end = sentinel(last);
    if (pieceSize == 0) {
      feed.connection->writeAll(batch.data(), batch.size());
    } else {
      for (std::size_t sent = 0; sent < batch.size(); sent += pieceSize) {
        feed.connection->writeAll(batch.data() + sent, std::min(pieceSize, batch.size() - sent));
      }
    }
    feed.connection->writeAll(end.data(), end.size());
    while (!table.getAirplane(static_cast<std::int32_t>(last), DECODED_FEED_DF, false, false, std::nullopt)) {
      std::this_thread::yield();
    }
  }
  state.counters["process_cpu_ns_per_frame"] =
      (processCpuNs() - cpuStart) / static_cast<double>(state.iterations() * (kBatchRecords + 1));
  state.SetItemsProcessed(state.iterations() * (kBatchRecords + 1));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(batch.size()));
  input.Stop();
  Console::setSink({});
}

void BM_BeastTcpReader(benchmark::State& state) {
  static const Bytes batch = beastBatch();
  throughInput<BeastTcpInput>(
      state, batch, [](std::uint32_t icao) { return testing::beastFrame(testing::identificationFrame(icao, "LAST")); });
}
BENCHMARK(BM_BeastTcpReader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BeastTcpReaderFrameByFrame(benchmark::State& state) {
  static const Bytes batch = beastBatch();
  throughInput<BeastTcpInput>(
      state, batch, [](std::uint32_t icao) { return testing::beastFrame(testing::identificationFrame(icao, "LAST")); },
      testing::beastFrame(testing::identificationFrame(0x300000, "BNC0"), 0).size());
}
BENCHMARK(BM_BeastTcpReaderFrameByFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SBS3TcpReader(benchmark::State& state) {
  static const Bytes batch = textBatch();
  throughInput<SBS3TcpInput>(state, batch, [](std::uint32_t icao) {
    std::string line = textLine(icao, 0);
    return Bytes(line.begin(), line.end());
  });
}
BENCHMARK(BM_SBS3TcpReader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BeastScan(benchmark::State& state) {
  static const Bytes batch = beastBatch();
  std::size_t frames = 0;
  for (auto _ : state) {
    BeastBinary::scan(batch.data(), batch.size(), [&frames](std::span<std::int32_t> frame, std::int32_t df) {
      benchmark::DoNotOptimize(frame[0] + df);
      ++frames;
    });
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_BeastScan)->Unit(benchmark::kMillisecond);

// What zeroing the whole default read buffer before each read would cost per read.
void BM_ZeroReadBuffer(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(131072);
  for (auto _ : state) {
    std::fill(buffer.begin(), buffer.end(), 0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(BM_ZeroReadBuffer);

}  // namespace

// CPU per frame of the beast_tcp, sbs3_tcp and avr inputs on a live feed against the same
// stream in bulk, and against dump1090-mutability reading the same feed beside them.
// The feed: DF17 identification frames of 1000 aircraft in turn, through the real decoders and
// a real aircraft table; as Beast frames, BaseStation position lines or AVR lines.
// Real time: one write per frame at 6,500 frames/s, as a receiver sends each frame as it hears
// it, for the given seconds after one to settle; the input and the peer each on a feed of its
// own, at the same time, so that both see the same load on a shared machine. Bulk: 300 rounds
// of the 1000 frames, written as fast as they are read, until the reader has read all and its
// CPU time stands still.
// Counters, in microseconds of CPU per frame: real_time_us and bulk_us of the input (the whole
// process without the writers' threads and the benchmark's own), peer_real_time_us and
// peer_bulk_us of dump1090-mutability (absent when it is not installed, and the label says so;
// it has no BaseStation text input); real_time_over_bulk and real_time_over_peer;
// bare_real_time_us, BarePollLoop on a third such feed: the least any reader that pauses 10 ms
// when nothing has come pays for its reads, before decoding anything.
// frames_per_second shows that the feed kept its rate.
#include <time.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BarePollLoop.h"
#include "FeedWriter.h"
#include "MutabilityPeer.h"
#include "controllers/AirplaneController.h"
#include "helpers/FeedFrames.h"
#include "inputs/AVRTcpInput.h"
#include "inputs/BeastTcpInput.h"
#include "inputs/SBS3TcpInput.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::bench::seconds;

constexpr int kAircraft = 1000;
constexpr double kFramesPerSecond = 6500;
constexpr std::size_t kBulkRounds = 300;
constexpr auto kSettle = std::chrono::seconds(1);
constexpr std::size_t kReadBuffer = 131072;

std::uint32_t address(int k) { return 0x300000 + static_cast<std::uint32_t>(k) * 7; }

std::string text(const testing::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

std::vector<std::string> beastFrames() {
  std::vector<std::string> frames;
  for (int k = 0; k < kAircraft; ++k) {
    frames.push_back(text(testing::beastFrame(testing::identificationFrame(address(k), fmt::format("RT{}", k)), k)));
  }
  return frames;
}

std::vector<std::string> avrLines() {
  std::vector<std::string> lines;
  for (int k = 0; k < kAircraft; ++k) {
    lines.push_back(testing::avrLine(testing::identificationFrame(address(k), fmt::format("RT{}", k))));
  }
  return lines;
}

std::vector<std::string> baseStationLines() {
  std::vector<std::string> lines;
  for (int k = 0; k < kAircraft; ++k) {
    lines.push_back(fmt::format(
        "MSG,3,1,1,{:06X},1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000,,{},,,{:.5f},{:.5f},,,0,0,0,0\r\n",
        address(k), 30000 + k, 50.0 + k * 0.001, 8.0 + k * 0.001));
  }
  return lines;
}

// One input of the kind under test, with its own aircraft table, and the connection that feeds it.
struct Kind {
  std::function<std::vector<std::string>()> records;
  // Starts an input on `table` and answers the writer's end of its feed.
  std::function<std::unique_ptr<IInput>(IAirplaneController& table, int& feedFd)> start;
  // The peer's input port for this feed, 0 when it has no such input.
  std::function<std::uint16_t(const bench::MutabilityPeer&)> peerPort;
};

template <typename Input>
std::unique_ptr<IInput> startClientInput(IAirplaneController& table, int& feedFd) {
  std::uint16_t port = 0;
  const int listenFd = bench::listenLocal(port);
  auto input = std::make_unique<Input>(table);
  input->host = "127.0.0.1";
  input->port = port;
  input->Start();
  feedFd = bench::acceptOne(listenFd);
  ::close(listenFd);
  return input;
}

std::unique_ptr<IInput> startAvrInput(IAirplaneController& table, int& feedFd) {
  auto input = std::make_unique<AVRTcpInput>(table);
  input->host = "127.0.0.1";
  input->port = bench::freePort();
  input->Start();
  feedFd = bench::connectLocal(static_cast<std::uint16_t>(*input->port));
  return input;
}

const Kind kBeast{beastFrames, startClientInput<BeastTcpInput>,
                  [](const bench::MutabilityPeer& peer) { return peer.beastPort(); }};
const Kind kBaseStation{baseStationLines, startClientInput<SBS3TcpInput>,
                        [](const bench::MutabilityPeer&) { return std::uint16_t{0}; }};
const Kind kAvr{avrLines, startAvrInput, [](const bench::MutabilityPeer& peer) { return peer.avrPort(); }};

// CPU seconds of this process outside the writers' threads and the benchmark's own.
double inputCpu(const std::vector<const bench::FeedWriter*>& writers) {
  double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - seconds(CLOCK_THREAD_CPUTIME_ID);
  for (const auto* writer : writers) cpu -= writer->cpuSeconds();
  return cpu;
}

// Waits until the bulk is written and read, and `cpu` has stood still for 50 ms; answers `cpu`.
double settledCpu(const bench::FeedWriter& writer, const std::function<double()>& cpu) {
  while (!writer.written() || writer.unread() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  double last = cpu();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double now = cpu();
    if (now - last < 0.0005) return now;
    last = now;
  }
}

double inputBulkUsPerFrame(const Kind& kind, const std::vector<std::string>& records) {
  StatManager stats;
  AirplaneController table(systemClock(), stats, "", "");
  int fd = -1;
  auto input = kind.start(table, fd);
  double cpu0 = 0;
  double cpu1 = 0;
  std::uint64_t frames = 0;
  {
    bench::FeedWriter writer(fd, records, 0, kBulkRounds);
    auto cpu = [&writer] { return inputCpu({&writer}); };
    cpu0 = cpu();
    cpu1 = settledCpu(writer, cpu);
    frames = writer.sentRecords();
  }
  input->Stop();
  return 1e6 * (cpu1 - cpu0) / static_cast<double>(frames);
}

double peerBulkUsPerFrame(std::uint16_t port, const bench::MutabilityPeer& peer,
                          const std::vector<std::string>& records) {
  bench::FeedWriter writer(bench::connectLocal(port), records, 0, kBulkRounds);
  auto cpu = [&peer] { return peer.cpuSeconds(); };
  const double cpu0 = cpu();
  const double cpu1 = settledCpu(writer, cpu);
  return 1e6 * (cpu1 - cpu0) / static_cast<double>(writer.sentRecords());
}

void feedRealTime(benchmark::State& state, const Kind& kind) {
  const auto records = kind.records();
  const auto wall = std::chrono::seconds(state.range(0));
  Console::setSink([](std::string_view) {});
  for (auto _ : state) {
    bench::MutabilityPeer peer;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint16_t peerPort = peer.running() ? kind.peerPort(peer) : 0;

    StatManager stats;
    AirplaneController table(systemClock(), stats, "", "");
    int fd = -1;
    auto input = kind.start(table, fd);
    std::uint16_t barePort = 0;
    const int bareListener = bench::listenLocal(barePort);
    double inputCpuTime = 0;
    double bareCpuTime = 0;
    double peerCpuTime = 0;
    double frames = 0;
    double bareFrames = 0;
    double peerFrames = 0;
    double elapsed = 0;
    {
      bench::FeedWriter writer(fd, records, kFramesPerSecond, 0);
      bench::BarePollLoop bareLoop(barePort, kReadBuffer);
      bench::FeedWriter bareWriter(bench::acceptOne(bareListener), records, kFramesPerSecond, 0);
      std::optional<bench::FeedWriter> peerWriter;
      if (peerPort != 0) peerWriter.emplace(bench::connectLocal(peerPort), records, kFramesPerSecond, 0);
      std::vector<const bench::FeedWriter*> writers = {&writer, &bareWriter};
      if (peerWriter) writers.push_back(&*peerWriter);
      std::this_thread::sleep_for(kSettle);

      const double cpu0 = inputCpu(writers);
      const double bare0 = bareLoop.cpuSeconds();
      const double peer0 = peer.cpuSeconds();
      const double wall0 = seconds(CLOCK_MONOTONIC);
      const std::uint64_t sent0 = writer.sentRecords();
      const std::uint64_t bareSent0 = bareWriter.sentRecords();
      const std::uint64_t peerSent0 = peerWriter ? peerWriter->sentRecords() : 0;
      std::this_thread::sleep_for(wall);
      bareCpuTime = bareLoop.cpuSeconds() - bare0;
      inputCpuTime = inputCpu(writers) - cpu0 - bareCpuTime;
      peerCpuTime = peer.cpuSeconds() - peer0;
      elapsed = seconds(CLOCK_MONOTONIC) - wall0;
      frames = static_cast<double>(writer.sentRecords() - sent0);
      bareFrames = static_cast<double>(bareWriter.sentRecords() - bareSent0);
      peerFrames = peerWriter ? static_cast<double>(peerWriter->sentRecords() - peerSent0) : 0;
    }
    ::close(bareListener);
    input->Stop();

    const double realTimeUs = 1e6 * inputCpuTime / frames;
    state.counters["bare_real_time_us"] = 1e6 * bareCpuTime / bareFrames;
    const double bulkUs = inputBulkUsPerFrame(kind, records);
    state.counters["real_time_us"] = realTimeUs;
    state.counters["bulk_us"] = bulkUs;
    state.counters["real_time_over_bulk"] = realTimeUs / bulkUs;
    state.counters["frames_per_second"] = frames / elapsed;
    if (peerPort != 0) {
      const double peerRealTimeUs = 1e6 * peerCpuTime / peerFrames;
      state.counters["peer_real_time_us"] = peerRealTimeUs;
      state.counters["peer_bulk_us"] = peerBulkUsPerFrame(peerPort, peer, records);
      state.counters["real_time_over_peer"] = realTimeUs / peerRealTimeUs;
    } else if (!peer.running()) {
      state.SetLabel("dump1090-mutability not installed: no peer figures");
    }
  }
  Console::setSink({});
}

void BM_BeastTcpFeed(benchmark::State& state) { feedRealTime(state, kBeast); }
void BM_SBS3TcpFeed(benchmark::State& state) { feedRealTime(state, kBaseStation); }
void BM_AvrFeed(benchmark::State& state) { feedRealTime(state, kAvr); }

}  // namespace

BENCHMARK(BM_BeastTcpFeed)->Arg(5)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SBS3TcpFeed)->Arg(5)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_AvrFeed)->Arg(5)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();

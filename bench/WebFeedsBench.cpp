// Decoding one web-API answer into the aircraft table: an OpenSky answer of 10,000 state vectors
// and an exchange answer of 5,000 aircraft, each through its decoder as the poller hands it over.
// The time per iteration is the time per document (ms). peak_heap_mb is the most heap the pass
// held above what was held before it (the poller's copy of the body, the parsed document and
// what the table gained), counted by this program's operator new; table_mb what the table holds.
//
// First argument 0: an empty table each pass (every aircraft created, as at the first poll),
// 1: a table that already holds the aircraft (every later poll).
// Second argument: threads of other inputs (BaseStation text for 1,000 other aircraft) decoding
// into the same table during the pass; 0 is the reference.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CountedHeap.h"
#include "OpenSkyAnswer.h"
#include "controllers/AirplaneController.h"
#include "decoders/JsonText.h"
#include "decoders/OpenSkyText.h"
#include "decoders/SBSText.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;

constexpr int kStateVectors = 10000;
constexpr int kExchangeAircraft = 5000;
constexpr std::uint32_t kBase = 0x300000;
constexpr std::uint32_t kOtherBase = 0xA00000;

std::string exchangeDocument() {
  std::string text = R"({"ac":[)";
  for (int k = 0; k < kExchangeAircraft; ++k) {
    if (k > 0) text += ',';
    text +=
        fmt::format(R"({{"hex":"{:06x}","type":"adsb_icao","flight":"CS{:04d}  ","r":"PH-{:03d}","t":"B738",)"
                    R"("alt_baro":{},"alt_geom":{},"gs":{:.1f},"track":{:.2f},"baro_rate":{},"squawk":"{:04d}",)"
                    R"("category":"A3","lat":{:.6f},"lon":{:.6f},"nic":8,"rc":186,"seen_pos":0.4,"version":2,)"
                    R"("mlat":[],"tisb":[],"messages":{},"seen":0.1,"rssi":-21.4}})",
                    kBase + k, k, k % 1000, 3000 + k % 35000, 3100 + k % 35000, 120.0 + k % 330, (k * 7) % 360 + 0.25,
                    (k % 41) * 64 - 1280, k % 7777, 50.0 + (k % 89) * 0.01, 4.0 + (k % 97) * 0.01, 1000 + k);
  }
  return text + R"(],"msg":"No error","now":1700000001000,"total":5000,"ctime":1700000001050,"ptime":21})";
}

std::string otherFeedChunk() {
  std::string chunk;
  for (int k = 0; k < 1000; ++k) {
    chunk += fmt::format(
        "MSG,3,1,1,{:06X},1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000,,{},,,{:.5f},{:.5f},,,0,0,0,0\r\n",
        kOtherBase + k, 30000 + k, 52.0 + (k % 97) * 0.001, 5.0 + (k % 89) * 0.001);
  }
  return chunk;
}

// Other inputs decoding into the same table on threads of their own while it lives.
class OtherInputs {
 public:
  OtherInputs(AirplaneController& table, int threads) : decoder_(table) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this] {
        static const std::string chunk = otherFeedChunk();
        while (!stop_.load(std::memory_order_relaxed)) {
          decoder_.Process(reinterpret_cast<const std::uint8_t*>(chunk.data()), 0,
                           static_cast<std::int32_t>(chunk.size()), "", std::nullopt);
        }
      });
    }
  }
  ~OtherInputs() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }

 private:
  SBSText decoder_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

template <typename Decoder>
bool decode(AirplaneController& table, const std::string& document) {
  // The poller's own copy of the body, as it hands it over.
  const std::string body = document;
  Decoder decoder(table);
  return decoder.Process(reinterpret_cast<const std::uint8_t*>(body.data()), 0, static_cast<std::int32_t>(body.size()),
                         "", std::string("red"));
}

template <typename Decoder>
void decodeDocument(benchmark::State& state, const std::string& document) {
  Console::setSink([](std::string_view) {});
  const bool sameTable = state.range(0) == 1;
  const int others = static_cast<int>(state.range(1));
  StatManager stats;
  const std::size_t empty = counted_heap::inUse.load();
  auto table = std::make_unique<AirplaneController>(systemClock(), stats, "", "");
  if (sameTable) decode<Decoder>(*table, document);
  auto background = std::make_unique<OtherInputs>(*table, others);
  double peakMb = 0;
  for (auto _ : state) {
    if (!sameTable) {
      state.PauseTiming();
      background.reset();
      table = std::make_unique<AirplaneController>(systemClock(), stats, "", "");
      background = std::make_unique<OtherInputs>(*table, others);
      state.ResumeTiming();
    }
    const std::size_t before = counted_heap::inUse.load();
    counted_heap::peak.store(before);
    benchmark::DoNotOptimize(decode<Decoder>(*table, document));
    peakMb = std::max(peakMb, static_cast<double>(counted_heap::peak.load() - before) / (1024.0 * 1024.0));
  }
  background.reset();
  state.counters["peak_heap_mb"] = peakMb;
  state.counters["table_mb"] = static_cast<double>(counted_heap::inUse.load() - empty) / (1024.0 * 1024.0);
  state.counters["document_mb"] = static_cast<double>(document.size()) / (1024.0 * 1024.0);
  state.counters["aircraft"] = static_cast<double>(table->size());
  Console::setSink({});
}

void BM_OpenSkyDocument(benchmark::State& state) {
  static const std::string document = bench::openSkyAnswer(kStateVectors, kBase);
  decodeDocument<OpenSkyText>(state, document);
}
BENCHMARK(BM_OpenSkyDocument)
    ->ArgsProduct({{0, 1}, {0, 2}})
    ->ArgNames({"same_table", "other_inputs"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ExchangeDocument(benchmark::State& state) {
  static const std::string document = exchangeDocument();
  decodeDocument<JsonText>(state, document);
}
BENCHMARK(BM_ExchangeDocument)
    ->ArgsProduct({{0, 1}, {0, 2}})
    ->ArgNames({"same_table", "other_inputs"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

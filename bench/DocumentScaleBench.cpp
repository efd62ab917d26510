// How decoding and loading grow with the size of the document. Each figure has its reference in
// the same run: a plain parse of the same text into a document tree (Json::parse), which the
// decode or load should cost about as much as, at every size alike.
//
// BM_ExchangeAnswer/N: an exchange answer of N aircraft (about 150 bytes each, so that 400,000
// stay under the poller's 64 MB cap) decoded into an empty table; BM_OpenSkyAnswer/N the same
// aircraft as OpenSky state vectors; BM_PlainParse*/N the parse alone.
// BM_Configuration/MB: a configuration of that many megabytes (entries under an ignored key)
// read as start-up reads it; BM_ConfigurationOfEmptyObjects/MB: the same of {} entries.
// BM_OpenSkyResident: one OpenSky answer of about 60 MB decoded as the poller hands it over, into
// an empty table. peak_rss_mb is the most resident memory above what was resident before,
// rss_after_mb what stays resident once the table is gone, body_mb the answer itself. The heap
// figures separate the decoder from the table (counted by this program's operator new):
// peak_heap_mb the most heap held above what was held before, table_heap_mb what the table holds
// at the end; known_peak_heap_mb the most heap above that for the next answer, whose aircraft the
// table holds already (the decoder's own cost, with the poller's copy of the body).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "CountedHeap.h"
#include "Main.h"
#include "OpenSkyAnswer.h"
#include "controllers/AirplaneController.h"
#include "decoders/JsonText.h"
#include "decoders/OpenSkyText.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;

constexpr std::uint32_t kBase = 0x100000;

std::string exchangeAnswer(std::int64_t aircraft) {
  std::string text = R"({"now":1700000001000,"ac":[)";
  for (std::int64_t k = 0; k < aircraft; ++k) {
    if (k > 0) text += ',';
    text += fmt::format(R"({{"hex":"{:06x}","flight":"CS{:04d}  ","alt_baro":{},"gs":{:.1f},"track":{:.2f},)"
                        R"("baro_rate":{},"squawk":"{:04d}","lat":{:.5f},"lon":{:.5f},"mlat":[],"seen":0.1}})",
                        kBase + k, k % 10000, 3000 + k % 35000, 120.0 + k % 330, (k * 7) % 360 + 0.25,
                        (k % 41) * 64 - 1280, k % 7777, 50.0 + (k % 89) * 0.01, 4.0 + (k % 97) * 0.01);
  }
  return text + R"(],"msg":"No error","total":0})";
}

// Entries of every kind's usual keys under a key start-up ignores, `megabytes` long in all.
std::string configuration(std::int64_t megabytes, bool empty) {
  std::string text = R"({"input":[],"output":[],"saved":[)";
  const std::size_t size = static_cast<std::size_t>(megabytes) << 20;
  for (int k = 0; text.size() < size; ++k) {
    if (k > 0) text += ',';
    text += empty ? std::string("{}")
                  : fmt::format(R"({{"type":"sbs3_tcp","name":"receiver {}","host":"10.0.{}.{}","port":{}}})", k,
                                k / 256 % 256, k % 256, 30000 + k % 1000);
  }
  return text + "]}";
}

template <typename Decoder>
void decodeAnswer(benchmark::State& state, const std::string& answer) {
  Console::setSink([](std::string_view) {});
  StatManager stats;
  for (auto _ : state) {
    state.PauseTiming();
    auto table = std::make_unique<AirplaneController>(systemClock(), stats, "", "");
    Decoder decoder(*table);
    state.ResumeTiming();
    benchmark::DoNotOptimize(decoder.Process(reinterpret_cast<const std::uint8_t*>(answer.data()), 0,
                                             static_cast<std::int32_t>(answer.size()), "", std::nullopt));
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.counters["document_mb"] = static_cast<double>(answer.size()) / (1 << 20);
  Console::setSink({});
}

void parsePlain(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    Json document = Json::parse(text);
    benchmark::DoNotOptimize(document);
    state.PauseTiming();
    document = Json();
    state.ResumeTiming();
  }
  state.counters["document_mb"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_ExchangeAnswer(benchmark::State& state) { decodeAnswer<JsonText>(state, exchangeAnswer(state.range(0))); }
void BM_PlainParseExchange(benchmark::State& state) { parsePlain(state, exchangeAnswer(state.range(0))); }
void BM_OpenSkyAnswer(benchmark::State& state) {
  decodeAnswer<OpenSkyText>(state, bench::openSkyAnswer(state.range(0), kBase));
}
void BM_PlainParseOpenSky(benchmark::State& state) { parsePlain(state, bench::openSkyAnswer(state.range(0), kBase)); }

void BM_Configuration(benchmark::State& state) {
  const std::string text = configuration(state.range(0), false);
  for (auto _ : state) benchmark::DoNotOptimize(parseConfiguration(text));
}
void BM_PlainParseConfiguration(benchmark::State& state) { parsePlain(state, configuration(state.range(0), false)); }
void BM_ConfigurationOfEmptyObjects(benchmark::State& state) {
  const std::string text = configuration(state.range(0), true);
  for (auto _ : state) benchmark::DoNotOptimize(parseConfiguration(text));
}
void BM_PlainParseEmptyObjects(benchmark::State& state) { parsePlain(state, configuration(state.range(0), true)); }

#define BY_AIRCRAFT(name)             \
  BENCHMARK(name)                     \
      ->Arg(50000)                    \
      ->Arg(100000)                   \
      ->Arg(200000)                   \
      ->Arg(400000)                   \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()                 \
      ->MinTime(1.0)
BY_AIRCRAFT(BM_ExchangeAnswer);
BY_AIRCRAFT(BM_PlainParseExchange);
BY_AIRCRAFT(BM_OpenSkyAnswer);
BY_AIRCRAFT(BM_PlainParseOpenSky);
#define BY_MEGABYTES(name) \
  BENCHMARK(name)->Arg(4)->Arg(8)->Arg(16)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0)
BY_MEGABYTES(BM_Configuration);
BY_MEGABYTES(BM_PlainParseConfiguration);
BENCHMARK(BM_ConfigurationOfEmptyObjects)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainParseEmptyObjects)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident size in MB from /proc/self/status: "VmRSS" now, "VmHWM" the peak since the last reset.
double residentMb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_OpenSkyResident(benchmark::State& state) {
  Console::setSink([](std::string_view) {});
  const std::string answer = bench::openSkyAnswer(470000, kBase);
  StatManager stats;
  constexpr double MB = 1 << 20;
  double peak = 0, after = 0, peakHeap = 0, tableHeap = 0, knownPeakHeap = 0;
  auto poll = [&answer](OpenSkyText& decoder) {
    const std::string body = answer;  // the poller's own body
    benchmark::DoNotOptimize(decoder.Process(reinterpret_cast<const std::uint8_t*>(body.data()), 0,
                                             static_cast<std::int32_t>(body.size()), "", std::nullopt));
  };
  for (auto _ : state) {
    const double before = residentMb("VmRSS");
    resetPeakResident();
    {
      const std::size_t heapBefore = counted_heap::inUse.load();
      counted_heap::peak.store(heapBefore);
      AirplaneController table(systemClock(), stats, "", "");
      OpenSkyText decoder(table);
      poll(decoder);
      peak = residentMb("VmHWM") - before;
      peakHeap = static_cast<double>(counted_heap::peak.load() - heapBefore) / MB;
      const std::size_t held = counted_heap::inUse.load();
      tableHeap = static_cast<double>(held - heapBefore) / MB;
      counted_heap::peak.store(held);
      poll(decoder);
      knownPeakHeap = static_cast<double>(counted_heap::peak.load() - held) / MB;
    }
    after = residentMb("VmRSS") - before;
  }
  state.counters["body_mb"] = static_cast<double>(answer.size()) / MB;
  state.counters["peak_rss_mb"] = peak;
  state.counters["rss_after_mb"] = after;
  state.counters["peak_heap_mb"] = peakHeap;
  state.counters["table_heap_mb"] = tableHeap;
  state.counters["known_peak_heap_mb"] = knownPeakHeap;
  Console::setSink({});
}
BENCHMARK(BM_OpenSkyResident)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

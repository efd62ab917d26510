// Mobile-app answers over 1,000 recent aircraft with the documents a well-heard feed gives: gzip
// list answers per second with the table's list cache on and off (items_per_second; on one thread
// and on eight at once), the answer's size on the wire (answer_bytes, and the JSON it holds:
// json_bytes), and the parts of one answer: the list with its documents as text, the gzip member
// alone. Each gzip figure stands beside the same work compressed by zlib at its default level
// (the "zlib" cases), the reference measured in the same run. The connection itself (one request
// per 100 ms pause per app) is left out: it caps one app, not the service.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "controllers/AirplaneController.h"
#include "helpers/ManualClock.h"
#include "helpers/WellHeardTraffic.h"
#include "helpers/ZlibGzip.h"
#include "outputs/BonjourClientThread.h"
#include "platform/Gzip.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;

constexpr int AIRCRAFT = 1000;
constexpr std::int32_t CACHE_ON = 10;
constexpr std::int32_t CACHE_OFF = 0;

// One table for every benchmark; the manual clock never moves, so all aircraft stay recent and
// a cached list stays fresh.
struct Traffic {
  testing::ManualClock clock;
  StatManager stats{clock};
  std::unique_ptr<AirplaneController> table;

  Traffic() {
    Console::setSink([](std::string_view) {});  // the loading and creation lines
    table = std::make_unique<AirplaneController>(clock, stats);
    table->recordAllEvents(true);
    for (int i = 0; i < AIRCRAFT; ++i) testing::addWellHeardAircraft(*table, i);
    Console::setSink({});
  }
};

Traffic& traffic() {
  static Traffic instance;
  return instance;
}

std::string listText(std::int32_t cacheInterval) {
  Traffic& t = traffic();
  auto answer = BonjourClientThread::listAnswer(*t.table, BonjourClientThread::REQ_LIST_GZIP, "", cacheInterval, false,
                                                t.clock.nowMs());
  return std::move(*answer);
}

using Compressor = std::string (*)(std::string_view);

// What the connection thread does for the request 4, 0, 0 up to the write.
void BM_GzipListAnswer(benchmark::State& state, Compressor compress) {
  std::int32_t cacheInterval = static_cast<std::int32_t>(state.range(0));
  std::size_t answerBytes = 0;
  std::size_t jsonBytes = 0;
  for (auto _ : state) {
    std::string text = listText(cacheInterval);
    std::string member = compress(text);
    benchmark::DoNotOptimize(member.data());
    answerBytes = member.size();
    jsonBytes = text.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["answer_bytes"] =
      benchmark::Counter(static_cast<double>(answerBytes), benchmark::Counter::kAvgThreads);
  state.counters["json_bytes"] = benchmark::Counter(static_cast<double>(jsonBytes), benchmark::Counter::kAvgThreads);
}

// Each case with the list cache on and off.
void cacheOnAndOff(benchmark::internal::Benchmark* cases) {
  cases->ArgName("cacheInterval")->Arg(CACHE_ON)->Arg(CACHE_OFF)->Unit(benchmark::kMicrosecond);
}
BENCHMARK_CAPTURE(BM_GzipListAnswer, app, gzipMember)->Apply(cacheOnAndOff);
BENCHMARK_CAPTURE(BM_GzipListAnswer, zlib, testing::zlibGzipMember)->Apply(cacheOnAndOff);
// Apps are served on threads of their own: eight at once share the table and its cache.
BENCHMARK_CAPTURE(BM_GzipListAnswer, app, gzipMember)->Apply(cacheOnAndOff)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_GzipListAnswer, zlib, testing::zlibGzipMember)->Apply(cacheOnAndOff)->Threads(8)->UseRealTime();

// The list with its aircraft documents as JSON text, without compression.
void BM_ListDocuments(benchmark::State& state) {
  std::int32_t cacheInterval = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(listText(cacheInterval));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListDocuments)->Apply(cacheOnAndOff);

// The gzip member of one list answer alone.
void BM_GzipMemberOfOneAnswer(benchmark::State& state, Compressor compress) {
  std::string text = listText(CACHE_OFF);
  std::size_t answerBytes = 0;
  for (auto _ : state) {
    std::string member = compress(text);
    benchmark::DoNotOptimize(member.data());
    answerBytes = member.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["answer_bytes"] = static_cast<double>(answerBytes);
}
BENCHMARK_CAPTURE(BM_GzipMemberOfOneAnswer, app, gzipMember)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GzipMemberOfOneAnswer, zlib, testing::zlibGzipMember)->Unit(benchmark::kMicrosecond);

}  // namespace

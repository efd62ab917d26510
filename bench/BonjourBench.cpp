// Mobile-app answers over 1,000 recent aircraft: gzip list answers per second with the table's
// list cache on and off (items_per_second; on one thread and on eight at once), the answer's size
// on the wire (answer_bytes, and the JSON it holds: json_bytes), and the parts of one answer: the
// list with its documents as text, the gzip member alone. The connection itself (one request per
// 100 ms pause per app) is left out: it caps one app, not the service.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/ManualClock.h"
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
    std::int64_t now = clock.nowMs();
    for (int i = 0; i < AIRCRAFT; ++i) {
      AirplanePtr airplane = table->getAirplane(0x400000 + i * 37, 17, true, true, std::nullopt);
      airplane->addEvent(std::make_shared<FlightEvent>(now, "KLM" + std::to_string(1000 + i)), 17, "", nullptr);
      airplane->addEvent(std::make_shared<IdentityEvent>(now, 1000 + i % 7000), 5, "", nullptr);
      airplane->addEvent(std::make_shared<AltitudeEvent>(now, 1000 + i * 37, AltitudeEvent::UNITS::UNIT_FEET), 17, "",
                         nullptr);
      airplane->addEvent(std::make_shared<SpeedEvent>(now, true, -640.0 + i, 250.0 + i % 300), 17, "", nullptr);
      airplane->addEvent(std::make_shared<GeoEvent>(now, 1000 + i * 37, 50.0 + (i % 100) * 0.05, 2.0 + (i / 100) * 0.3,
                                                    now, i % 360, 250 + i % 300, -640 + i),
                         DECODED_FEED_DF, "", nullptr);
    }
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

// What the connection thread does for the request 4, 0, 0 up to the write.
void BM_GzipListAnswer(benchmark::State& state) {
  std::int32_t cacheInterval = static_cast<std::int32_t>(state.range(0));
  std::size_t answerBytes = 0;
  std::size_t jsonBytes = 0;
  for (auto _ : state) {
    std::string text = listText(cacheInterval);
    std::string member = gzipMember(text);
    benchmark::DoNotOptimize(member.data());
    answerBytes = member.size();
    jsonBytes = text.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["answer_bytes"] =
      benchmark::Counter(static_cast<double>(answerBytes), benchmark::Counter::kAvgThreads);
  state.counters["json_bytes"] = benchmark::Counter(static_cast<double>(jsonBytes), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_GzipListAnswer)->ArgName("cacheInterval")->Arg(CACHE_ON)->Arg(CACHE_OFF)->Unit(benchmark::kMicrosecond);
// Apps are served on threads of their own: eight at once share the table and its cache.
BENCHMARK(BM_GzipListAnswer)
    ->ArgName("cacheInterval")
    ->Arg(CACHE_ON)
    ->Arg(CACHE_OFF)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The list with its aircraft documents as JSON text, without compression.
void BM_ListDocuments(benchmark::State& state) {
  std::int32_t cacheInterval = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(listText(cacheInterval));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListDocuments)->ArgName("cacheInterval")->Arg(CACHE_ON)->Arg(CACHE_OFF)->Unit(benchmark::kMicrosecond);

// The gzip member of one list answer alone.
void BM_GzipMemberOfOneAnswer(benchmark::State& state) {
  std::string text = listText(CACHE_OFF);
  for (auto _ : state) benchmark::DoNotOptimize(gzipMember(text));
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_GzipMemberOfOneAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

// Creations per second into a table of 1,000, 10,000 and 50,000 aircraft during a flood of distinct
// addresses that each appear once: every creation finds the table at its size, with its oldest
// aircraft just expired, so each creation also removes one. The table stays at its size and the
// figure is comparable across sizes; the one at 50,000 over the one at 1,000 shows whether a
// creation's cost grows with the table.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "controllers/AirplaneController.h"
#include "helpers/ManualClock.h"
#include "support/Console.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::testing::ManualClock;

constexpr std::int64_t TIMEOUT_MS = 300'000;  // the default airplane.timeout
constexpr std::int32_t BASE = 0x100000;

void BM_CreateInFlood(benchmark::State& state) {
  Console::setSink([](std::string_view) {});
  const auto size = static_cast<std::int32_t>(state.range(0));
  // Spaced so that the table holds `size` aircraft and one expires at each new creation.
  const std::int64_t spacing = TIMEOUT_MS / size;
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  std::int32_t next = BASE;
  for (std::int32_t i = 0; i < size; ++i) {
    table.getAirplane(next++, 17, true, true, std::nullopt);
    clock.advance(spacing);
  }
  for (auto _ : state) {
    clock.advance(spacing);
    benchmark::DoNotOptimize(table.getAirplane(next++, 17, true, true, std::nullopt));
  }
  state.counters["creations_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["table_size"] = static_cast<double>(table.size());
}
BENCHMARK(BM_CreateInFlood)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMicrosecond);

}  // namespace

// The traffic model's hot paths: aircraft lookups on a table of 1,000 aircraft, the intake of
// altitude and CPR position events, the app document of 1,000 aircraft (thin and well-heard),
// and the memory one aircraft holds after a simulated ten-hour flight with every event recorded.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/CprEncoder.h"
#include "helpers/ManualClock.h"
#include "helpers/WellHeardTraffic.h"
#include "support/Console.h"
#include "support/JsonWriter.h"
#include "support/StatManager.h"

namespace {

using namespace planemux;
using planemux::testing::encodeCpr;
using planemux::testing::ManualClock;

constexpr int kAircraft = 1000;
constexpr std::int32_t kBase = 0x400000;

// Keeps the creation lines off the terminal.
struct Quiet {
  Quiet() {
    Console::setSink([](std::string_view) {});
  }
};

struct Table {
  explicit Table(bool countStatistics = false) {
    if (countStatistics) {
      stats.startWithPeriod((std::filesystem::temp_directory_path() / "planemux_traffic_bench_stats.txt").string(),
                            std::chrono::hours(24));
    }
    for (int i = 0; i < kAircraft; ++i) {
      auto a = table.getAirplane(kBase + i, 17, true, true, std::nullopt);
      a->addEvent(std::make_shared<AltitudeEvent>(clock.nowMs(), 35000, AltitudeEvent::UNITS::UNIT_FEET), 17, "",
                  nullptr);
      a->addEvent(std::make_shared<FlightEvent>(clock.nowMs(), "KLM1023"), 17, "", nullptr);
      a->addEvent(std::make_shared<GeoEvent>(clock.nowMs(), 35000, 50.0 + i * 0.001, 4.0, clock.nowMs(), 0, 450, 0),
                  DECODED_FEED_DF, "", nullptr);
    }
  }
  Quiet quiet;
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
};

// All threads share one table, as the decoding threads of the inputs do, and each looks up
// every aircraft in turn. With `ownAircraft`, each thread looks up only its share of them, as
// inputs that hear different aircraft do: the table and its lock are shared, the aircraft are
// not. getAirplane hands out the aircraft's shared_ptr (a count per look-up, on the aircraft's
// line); findHeld is the decoders' look-up, by reference inside a hold, as each Mode S frame does.
template <typename LookUp>
void lookUp(benchmark::State& state, bool ownAircraft, LookUp&& find) {
  const std::int32_t step = ownAircraft ? state.threads() : 7;
  std::int32_t i = ownAircraft ? state.thread_index() : state.thread_index() * 131;
  for (auto _ : state) {
    find(kBase + i);
    i += step;
    if (i >= kAircraft) i = ownAircraft ? state.thread_index() : i - kAircraft;
  }
  state.SetItemsProcessed(state.iterations());
}

const std::optional<std::string> LOOK_UP_COLOR = std::string("#00ff00");

void getAirplanes(benchmark::State& state, Table& t, bool ownAircraft) {
  lookUp(state, ownAircraft, [&t](std::int32_t address) {
    benchmark::DoNotOptimize(t.table.getAirplane(address, 17, true, true, LOOK_UP_COLOR));
  });
}

void findHeld(benchmark::State& state, Table& t, bool ownAircraft) {
  lookUp(state, ownAircraft, [&t](std::int32_t address) {
    AirplaneHold hold(t.table);
    benchmark::DoNotOptimize(t.table.findHeld(address, true, LOOK_UP_COLOR));
  });
}

void BM_GetAirplane(benchmark::State& state) {
  static Table t;
  getAirplanes(state, t, false);
}
BENCHMARK(BM_GetAirplane)->ThreadRange(1, 8)->UseRealTime();

void BM_GetAirplaneCounted(benchmark::State& state) {
  static Table t(true);
  getAirplanes(state, t, false);
}
BENCHMARK(BM_GetAirplaneCounted)->Threads(1)->Threads(8)->UseRealTime();

void BM_GetAirplaneOwnAircraft(benchmark::State& state) {
  static Table t;
  getAirplanes(state, t, true);
}
BENCHMARK(BM_GetAirplaneOwnAircraft)->Threads(1)->Threads(8)->UseRealTime();

void BM_FindHeld(benchmark::State& state) {
  static Table t;
  findHeld(state, t, false);
}
BENCHMARK(BM_FindHeld)->Threads(1)->Threads(8)->UseRealTime();

void BM_FindHeldOwnAircraft(benchmark::State& state) {
  static Table t;
  findHeld(state, t, true);
}
BENCHMARK(BM_FindHeldOwnAircraft)->Threads(1)->Threads(8)->UseRealTime();

// One altitude event and one CPR frame per item, alternating formats so that every frame
// resolves a position (a new GeoEvent stored) as on a well-heard aircraft.
void BM_IntakeAltitudeAndPosition(benchmark::State& state) {
  ManualClock clock;
  auto a = std::make_shared<Airplane>(kBase, std::nullopt, false, clock);
  std::vector<planemux::testing::CprFrame> frames;
  for (int i = 0; i < 1000; ++i) frames.push_back(encodeCpr(52.0 + i * 0.0005, 4.0 + i * 0.0005, i % 2 == 1));
  std::size_t i = 0;
  for (auto _ : state) {
    clock.advance(500);
    a->addEvent(std::make_shared<AltitudeEvent>(clock.nowMs(), 35000 + static_cast<std::int32_t>(i % 4) * 25,
                                                AltitudeEvent::UNITS::UNIT_FEET),
                17, "", nullptr);
    const auto& frame = frames[i % frames.size()];
    a->addEvent(std::make_shared<PositionEvent>(clock.nowMs(), i % 2 == 0, frame.latCpr, frame.lonCpr), 17, "",
                nullptr);
    ++i;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_IntakeAltitudeAndPosition);

// The app's list document: every aircraft's document without track, written straight as text;
// of the table's thin aircraft (altitude, callsign, position) and of a crowd as a well-heard feed
// leaves it (about 720 bytes of document each).
void writeListDocument(benchmark::State& state, IAirplaneController& table) {
  auto list = table.getAirplanesByType(SELECT_ALL, "", 0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    JsonWriter document(list->size() * Airplane::DOCUMENT_TEXT_HINT);
    document.beginArray();
    for (const auto& a : *list) a->writeJson(document, false);
    bytes = document.endArray().text().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(list->size()));
  state.counters["document_bytes"] = static_cast<double>(bytes);
}

void BM_GetJsonOf1000Aircraft(benchmark::State& state) {
  Table t;
  writeListDocument(state, t.table);
}
BENCHMARK(BM_GetJsonOf1000Aircraft)->Unit(benchmark::kMillisecond);

void BM_GetJsonOf1000WellHeardAircraft(benchmark::State& state) {
  Quiet quiet;
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  for (int i = 0; i < kAircraft; ++i) planemux::testing::addWellHeardAircraft(table, i);
  writeListDocument(state, table);
}
BENCHMARK(BM_GetJsonOf1000WellHeardAircraft)->Unit(benchmark::kMillisecond);

// Ten hours of a well-heard flight, every event recorded: per second two CPR frames (each
// resolving a position), two altitudes (changing while climbing and descending), two velocity
// messages (speed and heading), and every few seconds identity, callsign and the three Comm-B
// reports. Reports the heap the aircraft holds and the entries in its history.
void BM_TenHourFlightMemory(benchmark::State& state) {
  for (auto _ : state) {
    ManualClock clock;
    std::size_t before = mallinfo2().uordblks;
    auto a = std::make_shared<Airplane>(kBase, std::nullopt, true, clock);
    constexpr int kHalfSeconds = 10 * 3600 * 2;
    for (int step = 0; step < kHalfSeconds; ++step) {
      clock.advance(500);
      std::int64_t now = clock.nowMs();
      int minute = step / 120;
      std::int32_t altitude = minute < 30 ? 1000 + minute * 1150 : (minute > 570 ? (600 - minute) * 1150 : 35000);
      double progress = step * 0.00005;
      auto frame = encodeCpr(40.0 + progress, -30.0 + progress, step % 2 == 1);
      a->addEvent(std::make_shared<AltitudeEvent>(now, altitude, AltitudeEvent::UNITS::UNIT_FEET), 17, "", nullptr);
      a->addEvent(std::make_shared<PositionEvent>(now, step % 2 == 0, frame.latCpr, frame.lonCpr), 17, "", nullptr);
      a->addEvent(std::make_shared<SpeedEvent>(now, true, minute < 30 ? 1500.0 : 0.0, 450.0 + (step / 2) % 7), 17, "",
                  nullptr);
      a->addEvent(std::make_shared<HeadingEvent>(now, true, 45.0 + (step / 4) % 3), 17, "", nullptr);
      if (step % 10 == 0) {
        a->addEvent(std::make_shared<IdentityEvent>(now, 1200), 17, "", nullptr);
        a->addEvent(std::make_shared<FlightEvent>(now, "KLM1023"), 17, "", nullptr);
      }
      if (step % 8 == 0) {
        float wobble = static_cast<float>((step / 8) % 5);
        a->addEvent(std::make_shared<VerticalIntentionEvent>(now, 1013.2f, 35000, 35000, 3, true, false, false), 20, "",
                    nullptr);
        a->addEvent(std::make_shared<TrackTurnReport>(now, wobble * 0.1f, 45.0f + wobble, 0.0f, 450, 470), 20, "",
                    nullptr);
        a->addEvent(std::make_shared<HeadingSpeedReport>(now, 44.0f + wobble, 0.78f, 280, 0, 0), 21, "", nullptr);
      }
    }
    std::size_t after = mallinfo2().uordblks;
    state.counters["aircraft_MB"] = static_cast<double>(after - before) / 1e6;
    state.counters["history_entries"] = static_cast<double>(a->eventCount());
    state.counters["bytes_per_entry"] = static_cast<double>(after - before) / static_cast<double>(a->eventCount());
  }
}
BENCHMARK(BM_TenHourFlightMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Loads one aircraft table from eight threads at once and checks the result once they have
 * finished. The first test has all threads create, feed, list and serialise the same 300 aircraft,
 * then lets one thread expire them while the threads still hold shared pointers. The second sets
 * creations against constant lookups, and the third sets Mode S decoding against constant expiry.
 * The captured console lines serve as the record of creations and removals, so the capture starts
 * before the threads do. Time moves only through the manual clock, which decides exactly when
 * anything can expire.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <map>
#include <thread>

#include "controllers/AirplaneController.h"
#include "decoders/ModeS.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/AirplaneDocuments.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/CprEncoder.h"
#include "helpers/ManualClock.h"
#include "helpers/ModeSFrames.h"
#include "interfaces/IGeoEventHandler.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::ConsoleCapture;
using testing::encodeCpr;
using testing::ManualClock;

// The first test relies on this being below 50: each thread picks its list rounds by i % 50 == t.
constexpr int THREADS = 8;
constexpr int ADDRESSES = 300;  // more than 100: creations scan for expired aircraft
constexpr int ROUNDS = 6;
constexpr std::int32_t BASE = 0x400000;

// Reads the aircraft it is handed, as the geo trigger's description of a match would.
class ReadingHandler final : public IGeoEventHandler {
 public:
  // The document is thrown away; reading the aircraft during the call is what matters. Several
  // threads can be in here together, hence the atomic counter.
  bool Process(const std::shared_ptr<Airplane>& airplane, const std::shared_ptr<GeoEvent>&) override {
    testing::appDocument(*airplane, false);
    calls.fetch_add(1);
    return true;
  }
  Json getJson() const override { return Json::object(); }
  std::atomic<int> calls{0};
};

// Sends one aircraft an altitude, a CPR position, a decoded position and an identity. Values
// depend on thread and round, so threads meeting on one aircraft write different data.
void feed(Airplane& a, const Clock& clock, int thread, int round, int address, const GeoEventHandlers& handlers) {
  std::int64_t now = clock.nowMs();
  a.addEvent(std::make_shared<AltitudeEvent>(now, 30000 + 25 * (round % 4), AltitudeEvent::UNITS::UNIT_FEET), 17, "",
             nullptr);
  double lat = 50.0 + address * 0.01 + round * 0.001;
  double lon = 4.0 + thread * 0.001;
  // The flag means odd here and even in the event below, so the two conditions are opposites.
  // Threads with even and odd numbers send different halves in the same round, and the even and
  // odd frame needed for a position can come from two threads.
  auto frame = encodeCpr(lat, lon, (round + thread) % 2 == 1);
  // Of the four events this one alone carries the handlers, so the handler calls counted later
  // come from positions decoded here.
  a.addEvent(std::make_shared<PositionEvent>(now, (round + thread) % 2 == 0, frame.latCpr, frame.lonCpr), 17, "",
             &handlers);
  a.addEvent(std::make_shared<GeoEvent>(now, 30000, lat + 0.0005, lon, now + round, 0, 400, 0), DECODED_FEED_DF, "",
             nullptr);
  a.addEvent(std::make_shared<IdentityEvent>(now, 1000 + thread), 4, "", nullptr);
}

TEST(AirplaneControllerConcurrencyTest, EightThreadsHammeringOneTableCreateEachAircraftOnce) {
  ManualClock clock;
  StatManager stats(clock);
  ASSERT_TRUE(stats.startWithPeriod((std::filesystem::temp_directory_path() / "planemux_hammer_stats.txt").string(),
                                    std::chrono::hours(1)));
  AirplaneController table(clock, stats, "", "");
  // Has to precede the creations, because an aircraft takes this setting over when it is created.
  table.recordAllEvents(true);
  auto handler = std::make_shared<ReadingHandler>();
  table.addGeoEventHandler(handler);
  ConsoleCapture console;

  // Holds every thread until all eight have arrived, so that they collide on the empty table
  // instead of starting one after another.
  std::latch start(THREADS);
  std::vector<std::thread> threads;
  // Sized before the threads start: each one appends to its own inner vector, and the outer one
  // never reallocates.
  std::vector<std::vector<AirplanePtr>> held(THREADS);
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      std::int64_t cursor = 0;
      for (int round = 0; round < ROUNDS; ++round) {
        for (int i = 0; i < ADDRESSES; ++i) {
          // Each thread walks the addresses from its own starting point, so that several
          // threads meet on the same new address from different places.
          int address = (i + t * 37) % ADDRESSES;
          auto a = table.getAirplane(BASE + address, 17, true, true, "color" + std::to_string(t));
          feed(*a, clock, t, round, address, table.geoEventHandlers());
          if (round == 0) held[t].push_back(a);
          // True six times a round for each thread, at i = t, 50 + t and so on up to 250 + t.
          if (i % 50 == t) {
            // Threads 0 to 7 spread over the selection codes 0 to 3; those with odd numbers allow
            // a cached list of up to one second, the even ones build a new one.
            auto list = table.getAirplanesByType(static_cast<std::int8_t>(t % 4), "", t % 2);
            for (const auto& listed : *list) {
              testing::appDocument(*listed, true);
              testing::searchDocument(*listed);
            }
            // The clock stands still in this phase, so this scans the table under load but has
            // nothing to remove; the size of 300 below depends on that.
            table.CleanupAirplanes();
            JsonEvents events = table.getJsonEvents(cursor);
            cursor = events.lastTimestamp;
            EXPECT_TRUE(Json::accept(events.json.endObject().text())) << "a whole document while others feed";
          }
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(table.size(), static_cast<std::size_t>(ADDRESSES));
  std::map<std::string, int> added;
  for (const auto& line : console.lines()) {
    // The prefix "[17] Added " has 11 characters, and the six after it are the address.
    if (line.rfind("[17] Added ", 0) == 0) ++added[line.substr(11, 6)];
  }
  EXPECT_EQ(added.size(), static_cast<std::size_t>(ADDRESSES));
  for (const auto& [address, count] : added) EXPECT_EQ(count, 1) << address;
  // Increment returns the count after adding one, so reading it this way gives 301.
  EXPECT_EQ(stats.Increment("Total_Flights"), ADDRESSES + 1);
  EXPECT_GT(handler->calls.load(), 0);
  for (int t = 1; t < THREADS; ++t) {
    for (int i = 0; i < ADDRESSES; ++i) {
      int address = (i + t * 37) % ADDRESSES;
      // Thread 0 walked from address 0, so its list is indexed by address. For t = 1 and i = 299
      // the address is 336 % 300 = 36. Equal pointers prove that all threads got the same object.
      ASSERT_EQ(held[t][static_cast<std::size_t>(i)], held[0][static_cast<std::size_t>(address)]);
    }
  }

  // Expiry while other threads still feed and read the aircraft they hold.
  std::latch second(THREADS);
  threads.clear();
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      second.arrive_and_wait();
      for (int round = 0; round < ROUNDS; ++round) {
        if (t == 0) {
          // 400,000 ms exceeds the default timeout of 300 seconds, so aircraft not heard since the
          // last step are removed.
          clock.advance(400000);
          table.CleanupAirplanes();
          table.setAirportIcao("none");
        }
        // The shared pointers keep these aircraft alive after the table has dropped them; feeding
        // them must still work.
        for (const auto& a : held[t]) {
          feed(*a, clock, t, round, a->icao24() - BASE, table.geoEventHandlers());
          testing::appDocument(*a, true);
        }
        table.getAirplanesByType(SELECT_ALL, "", 0);
        table.getJsonEvents(0);
        table.getAirplane(BASE + t, 17, true, true, std::nullopt);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  stats.Stop();
}

// Creations share the table with lookups looping on every other thread; each one lands once.
TEST(AirplaneControllerConcurrencyTest, LookupsOnOtherThreadsNeverHoldACreationOff) {
  ManualClock clock;
  StatManager stats(clock);
  ConsoleCapture console;
  AirplaneController table(clock, stats, "", "");
  for (int i = 0; i < 1000; ++i) table.getAirplane(BASE + i, 17, true, true, std::nullopt);
  std::atomic<bool> stop{false};
  std::vector<std::thread> lookups;
  for (int t = 0; t < THREADS - 1; ++t) {
    lookups.emplace_back([&, t] {
      // The step of 7 shares no factor with 1000, so each thread comes past all 1000 aircraft. The
      // third argument is false: these calls never create.
      for (int i = t; !stop.load(); i = (i + 7) % 1000) table.getAirplane(BASE + i, 17, false, true, std::nullopt);
    });
  }
  // The addresses 0 to 499 lie below BASE and are all new, which gives 1500 in the end. The
  // lookups stop only after this loop, so a creation held off by them would hang the test.
  for (int i = 0; i < 500; ++i) table.getAirplane(i, 17, true, true, std::nullopt);
  stop = true;
  for (auto& thread : lookups) thread.join();
  EXPECT_EQ(table.size(), 1500u);
}

// Mode S decoding on seven threads uses the aircraft by reference inside its hold while another
// thread expires the whole table again and again: no aircraft is freed under a frame (the
// sanitizer builds see it), and the aircraft added less those removed are what the table holds.
TEST(AirplaneControllerConcurrencyTest, DecodersUseAircraftByReferenceWhileTheTableExpiresUnderThem) {
  ManualClock clock;
  StatManager stats(clock);
  ConsoleCapture console;
  AirplaneController table(clock, stats, "", "");
  ModeS modeS(table, stats);
  std::vector<std::vector<std::int32_t>> frames;
  // Steps of 3 across 600 give 200 addresses with three frames each.
  for (std::uint32_t address = BASE; address < BASE + 600; address += 3) {
    auto velocity = testing::frameFromHex("8D485020994409940838175B284F");  // creates the aircraft
    // Bits 9 to 32, counted from 1, hold the address. The parity covers them, so it has to be
    // sealed after the change.
    testing::setBits(velocity, 9, 32, address);
    testing::sealParity(velocity);
    auto allCall = testing::frameFromHex("5D000000000000");  // touches it
    testing::setBits(allCall, 9, 32, address);
    testing::sealParity(allCall);
    auto altitude = testing::frameFromHex("20001838000000");  // finds it by the address in its parity
    testing::sealParity(altitude, address);
    frames.insert(frames.end(), {velocity, allCall, altitude});
  }
  const std::optional<std::string> color = std::string("#00ff00");
  // Each decoder takes one off when it finishes; the expiring thread runs until this reaches zero.
  std::atomic<int> decoding{THREADS - 1};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS - 1; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
          // A copy, since the frames are shared by all decoders. The offset of 61 a thread keeps
          // them at different places in the list.
          auto frame = frames[(i + static_cast<std::size_t>(t) * 61) % frames.size()];
          // The top five bits are the downlink format: 8D gives 17, 5D gives 11 and 20 gives 4.
          modeS.Process(frame, frame[0] >> 3, "", color);
        }
      }
      decoding.fetch_sub(1);
    });
  }
  threads.emplace_back([&] {
    while (decoding.load() > 0) {
      clock.advance(400000);
      table.CleanupAirplanes();
    }
  });
  for (auto& thread : threads) thread.join();

  int added = 0;
  int removed = 0;
  for (const auto& line : console.lines()) {
    // Searched for inside the line, because the number in front differs with the format that
    // created the aircraft.
    if (line.find("] Added ") != std::string::npos) ++added;  // DF 11 and DF 17 create
    if (line.rfind("Removed ", 0) == 0) ++removed;
  }
  // Guards the balance below: without a single removal it would hold and prove nothing about
  // expiry.
  EXPECT_GT(removed, 0);
  EXPECT_EQ(static_cast<std::size_t>(added - removed), table.size());
}

}  // namespace
}  // namespace planemux

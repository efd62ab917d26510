/*
 * Checks AirplaneIndex against a std::map holding the same addresses and pointers, then its
 * growth, shrinking, handling of absent addresses and reuse after clearing. The airplanes belong
 * to a fleet local to the test, declared before the index so that it outlives it. Lookups are
 * compared by pointer, so a different Airplane object with the same address would fail.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "controllers/AirplaneIndex.h"
#include "domain/Airplane.h"
#include "helpers/CaseName.h"
#include "helpers/ManualClock.h"

namespace planemux {
namespace {

using testing::CaseName;
using testing::ManualClock;

// Aircraft to point at, one per address of a case.
class Fleet {
 public:
  // Creates the airplane on the first request and returns the same pointer afterwards, so a test
  // can call this again to get the expected result of a lookup.
  Airplane* of(std::int32_t icao24) {
    auto& airplane = fleet_[icao24];
    if (!airplane) airplane = std::make_unique<Airplane>(icao24, std::nullopt, false, clock_);
    return airplane.get();
  }

 private:
  // Declared before fleet_, so it is destroyed after the airplanes that were built with it.
  ManualClock clock_;
  std::map<std::int32_t, std::unique_ptr<Airplane>> fleet_;
};

void expectSame(const AirplaneIndex& index, const std::map<std::int32_t, Airplane*>& reference,
                const std::vector<std::int32_t>& addresses) {
  // A size mismatch leaves this function but not the calling test, which goes on with its next
  // step.
  ASSERT_EQ(index.size(), reference.size());
  for (std::int32_t address : addresses) {
    auto found = reference.find(address);
    // Addresses missing from the reference must give nullptr, so stale entries show up as well as
    // lost ones.
    EXPECT_EQ(index.find(address), found == reference.end() ? nullptr : found->second) << address;
  }
}

struct ChurnCase {
  const char* name;
  std::vector<std::int32_t> addresses;
};

std::vector<std::int32_t> range(std::int32_t first, std::int32_t count, std::int32_t step) {
  std::vector<std::int32_t> addresses;
  for (std::int32_t i = 0; i < count; ++i) addresses.push_back(first + i * step);
  return addresses;
}

class AirplaneIndexChurn : public ::testing::TestWithParam<ChurnCase> {};

// Random inserts and erases, checked after every step against a plain map: each erase shifts
// the probe run behind it, and a wrong shift loses an address or finds one that is gone.
TEST_P(AirplaneIndexChurn, FindsExactlyWhatAPlainMapHoldsThroughInsertsAndErases) {
  const auto& addresses = GetParam().addresses;
  Fleet fleet;
  AirplaneIndex index;
  std::map<std::int32_t, Airplane*> reference;
  // The fixed seed and the plain modulo repeat the same sequence on each run, so a failure can be
  // reproduced.
  std::mt19937 random(7);
  for (int step = 0; step < 4000; ++step) {
    const std::int32_t address = addresses[random() % addresses.size()];
    if (reference.count(address) != 0) {
      index.erase(address);
      reference.erase(address);
    } else {
      index.insert(address, fleet.of(address));
      reference.emplace(address, fleet.of(address));
    }
    if (step % 97 == 0) expectSame(index, reference, addresses);
  }
  expectSame(index, reference, addresses);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AirplaneIndexChurn,
                         ::testing::Values(ChurnCase{"OneBlockOfNeighbours", range(0x400000, 300, 1)},
                                           ChurnCase{"SpacedAddresses", range(0x3C0000, 300, 4096)},
                                           ChurnCase{"NegativeAndExtremeValues",
                                                     {-1, 0, 1, INT32_MIN, INT32_MAX, 0xFFFFFF, 0x1000000, -0xFFFFFF, 7,
                                                      8, 9}}),
                         CaseName{});

TEST(AirplaneIndexTest, GrowsWithItsAircraftAndShrinksWhenMostAreGone) {
  Fleet fleet;
  AirplaneIndex index;
  const auto addresses = range(0x400000, 5000, 3);
  for (std::int32_t address : addresses) index.insert(address, fleet.of(address));
  EXPECT_EQ(index.size(), 5000u);
  EXPECT_GE(index.capacity(), 10000u);  // at most half full
  const std::size_t grown = index.capacity();
  // Leaves the first ten addresses. If the capacity had grown to 16384, it would now have to be
  // below 256.
  for (std::size_t i = 10; i < addresses.size(); ++i) index.erase(addresses[i]);
  EXPECT_LT(index.capacity(), grown / 64);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(index.find(addresses[i]), fleet.of(addresses[i]));
  EXPECT_EQ(index.find(addresses[10]), nullptr);
}

TEST(AirplaneIndexTest, ErasingAnAbsentAddressAndClearingLeaveAUsableIndex) {
  Fleet fleet;
  AirplaneIndex index;
  index.erase(0x400000);
  EXPECT_EQ(index.find(0x400000), nullptr);
  index.insert(0x400000, fleet.of(0x400000));
  // The absent address is next to a stored one, which must survive the erase.
  index.erase(0x400001);
  EXPECT_EQ(index.find(0x400000), fleet.of(0x400000));
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find(0x400000), nullptr);
  index.insert(0x400000, fleet.of(0x400000));
  EXPECT_EQ(index.find(0x400000), fleet.of(0x400000));
}

}  // namespace
}  // namespace planemux

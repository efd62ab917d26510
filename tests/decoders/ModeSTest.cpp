/*
 * Passes single frames to a ModeS decoder and checks the aircraft in the controller's table
 * together with the parity counters in the statistics. Test frames are built from hexadecimal
 * text, changed bit by bit and sealed with a matching parity last. Formats that carry the address
 * inside the parity are accepted just for aircraft heard recently, so their tests first seed an
 * aircraft and then move the manual clock. Later sections check the order in which events reach an
 * aircraft, the choice between Comm-B registers, and one decoder shared by several threads.
 * Counters are read at the end of a test, since reading them changes them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "controllers/AirplaneController.h"
#include "decoders/ModeS.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "helpers/ManualClock.h"
#include "helpers/ModeSFrames.h"
#include "interfaces/IGeoEventHandler.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::frameFromHex;
using testing::setBits;
using Frame = std::vector<std::int32_t>;

// A DF 4 reply (AC13 38000 ft) for `address`.
Frame surveillance(std::uint32_t address, const char* hex = "20001838000000") {
  // The altitude field of the default text is 0x1838. Without its M and Q bits this is N = 1560,
  // and 1560 * 25 - 1000 = 38000 ft.
  Frame frame = frameFromHex(hex);
  // Sealing with an address mixes it into the parity field, which is where the decoder has to
  // recover it from. It covers the bits before it, so it must come last.
  testing::sealParity(frame, address);
  return frame;
}

// A DF 17 airborne velocity, subtype 1, raw east-west and north-south values, 0 ft/min.
Frame velocity(std::uint32_t address, std::uint64_t eastRaw, std::uint64_t northRaw) {
  Frame frame = frameFromHex("8D00000099000000000400000000");
  // Bit numbers start at 1 and include both ends, so 9 to 32 are values 1 to 3 of the frame.
  setBits(frame, 9, 32, address);
  // The raw value is the speed plus one: raw 421 means 420 kt and raw 1 means 0 kt, while raw 0
  // would mean that there is no speed.
  setBits(frame, 47, 56, eastRaw);
  setBits(frame, 58, 67, northRaw);
  testing::sealParity(frame);
  return frame;
}

// Takes the frame by value, so the caller's frame stays unchanged whatever the calculation does to
// its argument.
std::uint32_t recoveredAddress(Frame frame) { return ModeS::CalculateICAO(frame); }

class ModeSProcess : public ::testing::Test {
 protected:
  // An hour is far longer than a test runs, so the counters should not reach the end of a period
  // between counting and reading.
  ModeSProcess() {
    const auto statFile = std::filesystem::path(::testing::TempDir()) / "modes_stats.txt";
    stats.startWithPeriod(statFile.string(), std::chrono::hours(1));
  }

  // Works on a copy, because the decoder repairs frames in place. The format is taken from the
  // first value; an empty frame has none and is passed with format 0.
  void process(Frame frame, const std::optional<std::string>& color = std::nullopt) {
    modeS.Process(frame, frame.empty() ? 0 : frame[0] >> 3, "", color);
  }
  void process(const char* hex) { process(frameFromHex(hex)); }

  // Looks up without creating the aircraft or marking it as heard. The tests rely on this when
  // they expect null or compare the time last seen after a lookup.
  AirplanePtr find(std::uint32_t address) {
    return controller.getAirplane(static_cast<std::int32_t>(address), 17, false, false, std::nullopt);
  }
  // Creates the aircraft and counts it as heard at the clock's present time, which is what the
  // search for surveillance addresses goes by.
  AirplanePtr seed(std::uint32_t address) {
    return controller.getAirplane(static_cast<std::int32_t>(address), 17, true, true, std::nullopt);
  }

  // Reads counters once at the end of a test (Increment answers the new count; the probe's own
  // increment is never read again).
  std::map<std::string, std::int64_t> counts(std::initializer_list<const char*> names) {
    std::map<std::string, std::int64_t> result;
    // Subtracting 1 gives the count before this call. A second read of the same name in one test
    // would be one too high.
    for (const char* name : names) result[name] = stats.Increment(name) - 1;
    return result;
  }
  std::map<std::string, std::int64_t> parityCounts() {
    return counts({"Total", "Total_OK", "Total_Fixed", "Total_Error"});
  }
  // Uses the same four names as parityCounts, so that the two maps can be compared as a whole and
  // a failure prints all counters.
  static std::map<std::string, std::int64_t> parity(std::int64_t total, std::int64_t ok, std::int64_t fixed,
                                                    std::int64_t error) {
    return {{"Total", total}, {"Total_OK", ok}, {"Total_Fixed", fixed}, {"Total_Error", error}};
  }

  // Built in this order because each member below gets references to earlier ones.
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController controller{clock, stats, "", ""};
  ModeS modeS{controller, stats};
};

// ---- Public vectors

struct VectorCase {
  const char* name;
  std::vector<const char*> frames;  // processed 1 s apart
  // Stays 0 in the rows that recover the address from the first frame instead.
  std::uint32_t address;
  bool seedRecoveredAddress;  // surveillance replies count only for aircraft already heard
  // Runs once, after the last frame of the row.
  std::function<void(const Airplane&)> check;
  std::vector<std::pair<const char*, std::int64_t>> counters;
};

class ModeSPublicVector : public ModeSProcess, public ::testing::WithParamInterface<VectorCase> {};

TEST_P(ModeSPublicVector, Decodes) {
  const auto& c = GetParam();
  std::uint32_t address = c.address;
  if (c.seedRecoveredAddress) {
    // For these formats the address is known only through the parity, so it is calculated from the
    // frame itself. The seed must come before processing, or the frame would be counted as an
    // error.
    address = recoveredAddress(frameFromHex(c.frames.front()));
    seed(address);
  }
  for (const char* hex : c.frames) {
    process(hex);
    // Keeps the even and the odd position frame one second apart, near enough to be combined into
    // one position.
    clock.advance(1000);
  }
  const auto airplane = find(address);
  ASSERT_TRUE(airplane);
  c.check(*airplane);
  // Each name is read in a call of its own, once per row.
  for (const auto& [name, expected] : c.counters) EXPECT_EQ(counts({name})[name], expected) << name;
}

// The accessors give whole numbers: a heading of 182.88 reads as 182 and the squawk 0356 as 356.
// In the repaired row the frame counts as fixed and not as OK, so a total of 1 always splits into
// one of the three outcomes.
INSTANTIATE_TEST_SUITE_P(
    Literature, ModeSPublicVector,
    ::testing::Values(VectorCase{"Ezy85mh",
                                 {"8D406B902015A678D4D220AA4BDA"},
                                 0x406B90,
                                 false,
                                 [](const Airplane& a) { EXPECT_EQ(a.flight(), "EZY85MH"); },
                                 {{"Total", 1}, {"Total_OK", 1}, {"Total_Error", 0}}},
                      VectorCase{"Klm1023",
                                 {"8D4840D6202CC371C32CE0576098"},
                                 0x4840D6,
                                 false,
                                 [](const Airplane& a) { EXPECT_EQ(a.flight(), "KLM1023"); },
                                 {{"Total_OK", 1}}},
                      VectorCase{"Position",
                                 {"8D40058B58C901375147EFD09357", "8D40058B58C904A87F402D3B8C59"},
                                 0x40058B,
                                 false,
                                 [](const Airplane& a) {
                                   EXPECT_EQ(a.altitude(), 39000);
                                   // The tolerance is half a unit of the fifth decimal, the
                                   // precision of the expected coordinates.
                                   EXPECT_NEAR(a.latitude(), 49.81755, 5e-6);
                                   EXPECT_NEAR(a.longitude(), 6.08442, 5e-6);
                                 },
                                 {{"Total_OK", 2}}},
                      VectorCase{"Velocity",
                                 {"8D485020994409940838175B284F"},
                                 0x485020,
                                 false,
                                 [](const Airplane& a) {
                                   EXPECT_EQ(a.speed(), 159);
                                   EXPECT_EQ(a.heading(), 182);
                                   EXPECT_EQ(a.verticalSpeed(), -832);
                                   const auto heading =
                                       std::dynamic_pointer_cast<const HeadingEvent>(a.latestEvent(EventKind::Heading));
                                   // Covers both a missing event and one of another type, since
                                   // the cast gives null for either. The ASSERT leaves just this
                                   // lambda, so the counters are still checked.
                                   ASSERT_TRUE(heading);
                                   EXPECT_NEAR(heading->heading, 182.88, 0.005);
                                 },
                                 {{"Total_OK", 1}}},
                      VectorCase{"RepairedIdentification",
                                 {"8D4CA251204994B1C36E60A5343D"},
                                 0x4CA251,
                                 false,
                                 [](const Airplane& a) {
                                   EXPECT_EQ(a.flight(), "RYR1069");
                                 },  // the inverted bit lies in the parity field
                                 {{"Total", 1}, {"Total_Fixed", 1}, {"Total_OK", 0}, {"Total_Error", 0}}},
                      VectorCase{"Bds40",
                                 {"A8001EBCAEE57730A80106DE1344"},
                                 0,
                                 true,
                                 [](const Airplane& a) {
                                   const auto report = std::dynamic_pointer_cast<const VerticalIntentionEvent>(
                                       a.latestEvent(EventKind::VerticalIntention));
                                   ASSERT_TRUE(report);
                                   EXPECT_EQ(report->mcpAltitude, 24000);
                                   EXPECT_EQ(report->fmsAltitude, 24000);
                                   EXPECT_FLOAT_EQ(report->pressure, 1013.2f);
                                 },
                                 {{"Total_OK", 1}, {"DF21 BDS 4,0", 1}}},
                      VectorCase{"Df5Squawk",
                                 {"2A00516D492B80"},
                                 0,
                                 true,
                                 [](const Airplane& a) { EXPECT_EQ(a.squawk(), 356); },
                                 {{"Total_OK", 1}, {"Total_Error", 0}}}),
    testing::CaseName());

// ---- Address search of the surveillance formats

struct SearchCase {
  const char* name;
  // Aircraft are seeded at these distances from the address in the frame, so -1 stands for the
  // address one below it.
  std::vector<std::int32_t> seededOffsets;  // aircraft at frame address + offset
  std::int64_t age;                         // ms since they were heard
  // Empty if no aircraft may take the reply, either because none is near and recent or because
  // more than one is.
  std::optional<std::int32_t> acceptedOffset;
  bool ok;
};

class ModeSAddressSearch : public ModeSProcess, public ::testing::WithParamInterface<SearchCase> {};

// A reply is accepted if exactly one aircraft heard recently lies at the address or one beside it.
// Each seeded aircraft is then checked, so the test also proves that the others were left alone.
TEST_P(ModeSAddressSearch, FindsTheOneRecentAircraft) {
  const auto& c = GetParam();
  constexpr std::uint32_t ADDRESS = 0x3C6586;
  for (std::int32_t offset : c.seededOffsets) seed(ADDRESS + static_cast<std::uint32_t>(offset));
  // Moving the clock after seeding separates the time of the seed from the time of the reply,
  // which the comparison of times below needs.
  clock.advance(c.age);

  const Frame reply = surveillance(ADDRESS);
  // Processed directly instead of through the helper, whose copy would hide a change to the frame.
  Frame frame = reply;
  modeS.Process(frame, 4, "", std::nullopt);
  EXPECT_EQ(frame, reply) << "the search recovers the address on a copy";

  for (std::int32_t offset : c.seededOffsets) {
    const auto airplane = find(ADDRESS + static_cast<std::uint32_t>(offset));
    // With no accepted offset this is false for each aircraft, so altitude 0 and an old time are
    // expected throughout.
    const bool accepted = c.acceptedOffset == offset;
    EXPECT_EQ(airplane->altitude(), accepted ? 38000 : 0) << offset;
    EXPECT_EQ(airplane->lastSeen() == clock.nowMs(), accepted) << "touched " << offset;
  }
  EXPECT_EQ(parityCounts(), parity(1, c.ok ? 1 : 0, 0, c.ok ? 0 : 1));
}

// The age limit lies between 59 s, which counts, and 60 s, which does not. An exact match has no
// priority: offsets 0 and 1 together are ambiguous and give an error, while an aircraft at offset
// 2 does not disturb the match at 0.
INSTANTIATE_TEST_SUITE_P(Rows, ModeSAddressSearch,
                         ::testing::Values(SearchCase{"Exact", {0}, 1000, 0, true},
                                           SearchCase{"OneBelowHeard59sAgo", {-1}, 59000, -1, true},
                                           SearchCase{"OneAbove", {1}, 59000, 1, true},
                                           SearchCase{"TwoCountingAddresses", {-1, 1}, 59000, std::nullopt, false},
                                           SearchCase{"ExactAndOneAbove", {0, 1}, 1000, std::nullopt, false},
                                           SearchCase{"TwoAboveIsOutsideTheSearch", {0, 2}, 1000, 0, true},
                                           SearchCase{"Heard60sAgo", {0}, 60000, std::nullopt, false},
                                           SearchCase{"Heard61sAgo", {0}, 61000, std::nullopt, false},
                                           SearchCase{"Unknown", {5}, 1000, std::nullopt, false}),
                         testing::CaseName());

// With no aircraft seeded, any other address would count as an error. Address 0 is counted as OK,
// but no aircraft is created for it.
TEST_F(ModeSProcess, AnUnknownAddressOfZeroPassesWithoutEvents) {
  process(surveillance(0));
  EXPECT_EQ(parityCounts(), parity(1, 1, 0, 0));
  EXPECT_FALSE(find(0));
}

// Both neighbours are within reach of the address, but the lower one was heard 61 s ago. That
// leaves a single candidate, so the reply is not ambiguous as it is when both are recent.
TEST_F(ModeSProcess, AnOldAircraftNeighbourDoesNotCountButAFreshOneDoes) {
  constexpr std::uint32_t ADDRESS = 0x400000;
  seed(ADDRESS - 1);
  clock.advance(61000);
  seed(ADDRESS + 1);
  process(surveillance(ADDRESS));
  EXPECT_EQ(find(ADDRESS + 1)->altitude(), 38000);
  EXPECT_EQ(find(ADDRESS - 1)->altitude(), 0);
}

struct SurveillanceCase {
  const char* name;
  const char* hex;  // parity field overlaid with the address by the test
  std::function<void(const Airplane&)> check;
};

class ModeSSurveillance : public ModeSProcess, public ::testing::WithParamInterface<SurveillanceCase> {};

TEST_P(ModeSSurveillance, AddsItsEvent) {
  constexpr std::uint32_t ADDRESS = 0xABCDEF;
  seed(ADDRESS);
  // Far below the 60 s limit, yet enough to tell a new time last seen from that of the seed.
  clock.advance(5000);
  process(surveillance(ADDRESS, GetParam().hex));
  const auto airplane = find(ADDRESS);
  EXPECT_EQ(airplane->lastSeen(), clock.nowMs());
  GetParam().check(*airplane);
  EXPECT_EQ(parityCounts(), parity(1, 1, 0, 0));
}

// Metric replies differ from the others in one bit, 0x1878 against 0x1838; the unit changes to
// metres and the altitude stays 0. In the DF 21 row the field 0x0AAA has the bits of A and B set,
// which gives 7700. DF 24 proves the aircraft heard but adds no event, so the time of its last
// event remains 0.
INSTANTIATE_TEST_SUITE_P(Formats, ModeSSurveillance,
                         ::testing::Values(SurveillanceCase{"Df0", "00001838000000",
                                                            [](const Airplane& a) { EXPECT_EQ(a.altitude(), 38000); }},
                                           SurveillanceCase{"Df16", "8000183800000000000000000000",
                                                            [](const Airplane& a) { EXPECT_EQ(a.altitude(), 38000); }},
                                           SurveillanceCase{"Df20", "A000183800000000000000000000",
                                                            [](const Airplane& a) { EXPECT_EQ(a.altitude(), 38000); }},
                                           SurveillanceCase{"Df4Metric", "20001878000000",
                                                            [](const Airplane& a) {
                                                              EXPECT_EQ(a.altitude(), 0);
                                                              EXPECT_EQ(a.altitudeUnit(),
                                                                        AltitudeEvent::UNITS::UNIT_METERS);
                                                            }},
                                           SurveillanceCase{"Df21Squawk", "A8000AAA00000000000000000000",
                                                            [](const Airplane& a) { EXPECT_EQ(a.squawk(), 7700); }},
                                           SurveillanceCase{"Df24TouchesOnly", "C000183800000000000000000000",
                                                            [](const Airplane& a) {
                                                              EXPECT_EQ(a.altitude(), 0);
                                                              EXPECT_EQ(a.lastEventTime(), 0);
                                                            }}),
                         testing::CaseName());

// ---- All-call replies and extended squitters: parity, repair, creation

TEST_F(ModeSProcess, Df11CreatesTheAircraftWithTheCallersColourAndNoEvent) {
  // The sealing uses no address: in an all-call reply the address stands openly in values 1 to 3
  // and the parity is plain.
  Frame frame = frameFromHex("5D4840D6000000");
  testing::sealParity(frame);
  process(frame, std::string("blue"));
  const auto airplane = find(0x4840D6);
  ASSERT_TRUE(airplane);
  EXPECT_EQ(airplane->color(), std::optional<std::string>("blue"));
  // Being created is not an event, so the time of the last event is still 0.
  EXPECT_EQ(airplane->lastEventTime(), 0);
  EXPECT_EQ(airplane->eventCount(), 0u);
}

struct ParityCase {
  const char* name;
  Frame frame;
  bool created;
  // One of the three is 1 in each row and the others are 0, as a row processes one frame.
  std::int64_t ok, fixed, error;
};

// Inverts bits counted from 0 at the top of the first value: bit 40 is mask 0x80 in value 5. Two
// inversions of the same bit would cancel out.
Frame flipped(Frame frame, std::initializer_list<int> bits) {
  for (int j : bits) frame[static_cast<std::size_t>(j / 8)] ^= 0x80 >> (j % 8);
  return frame;
}

Frame sealed(const char* hex) {
  Frame frame = frameFromHex(hex);
  testing::sealParity(frame);
  return frame;
}

class ModeSParity : public ModeSProcess, public ::testing::WithParamInterface<ParityCase> {};

// The address is read from the row's own frame, as the decoder worked on a copy. The inverted bits
// therefore have to lie outside bits 8 to 31, or the lookup would ask for the wrong aircraft.
TEST_P(ModeSParity, CountsAndCreates) {
  const auto& c = GetParam();
  process(c.frame);
  EXPECT_EQ(find(static_cast<std::uint32_t>((c.frame[1] << 16) | (c.frame[2] << 8) | c.frame[3])) != nullptr,
            c.created);
  EXPECT_EQ(parityCounts(), parity(1, c.ok, c.fixed, c.error));
}

// One wrong bit is repaired in DF 11 and DF 17, two are an error. DF 18 is counted as OK when its
// parity fits but creates no aircraft, and a single wrong bit in it is not repaired. A DF 17 frame
// of 7 values with fitting parity is accepted as well.
INSTANTIATE_TEST_SUITE_P(
    Rows, ModeSParity,
    ::testing::Values(
        ParityCase{"Df11", sealed("5D4840D6000000"), true, 1, 0, 0},
        ParityCase{"Df11OneBit", flipped(sealed("5D4840D6000000"), {40}), true, 0, 1, 0},
        ParityCase{"Df11TwoBits", flipped(sealed("5D4840D6000000"), {40, 41}), false, 0, 0, 1},
        ParityCase{"Df17TwoBits", flipped(frameFromHex("8D406B902015A678D4D220AA4BDA"), {50, 90}), false, 0, 0, 1},
        ParityCase{"Df17Short", sealed("8D4840D6000000"), true, 1, 0, 0},
        ParityCase{"Df18", sealed("904840D6202CC371C32CE0000000"), false, 1, 0, 0},
        ParityCase{"Df18OneBitNotRepaired", flipped(sealed("904840D6202CC371C32CE0000000"), {60}), false, 0, 0, 1},
        ParityCase{"Df17UndecidedValueInTheText",
                   [] {
                     Frame frame = frameFromHex("8D4840D6202CC371C32CE0576098");
                     frame[7] += 256;  // the CRC sees only the low eight bits
                     return frame;
                   }(),
                   true, 1, 0, 0}),
    testing::CaseName());

TEST_F(ModeSProcess, AnUndecidedValueInTheTextCreatesTheAircraftWithoutACallsign) {
  Frame frame = frameFromHex("8D4840D6202CC371C32CE0576098");
  // Makes the value what a double-counted bit would make it, above 255. The parity still fits, so
  // the aircraft appears, but the characters taken from this value are not trusted and no callsign
  // is set.
  frame[7] += 256;
  process(frame);
  EXPECT_EQ(find(0x4840D6)->flight(), "");
}

TEST_F(ModeSProcess, Df17WithAnyOneBitInvertedAfterTheFormatYieldsTheSameEvents) {
  const Frame good = frameFromHex("8D485020994409940838175B284F");
  // Starts at 5 because the first five bits are the format itself, and inverting one would turn
  // the frame into another kind. Bits 5 to 111 make 107 frames, the number expected at the end.
  for (int j = 5; j < 112; ++j) {
    // The statistics stay shared over the loop, so the counters add up while the aircraft start
    // afresh.
    AirplaneController table{clock, stats, "", ""};  // a fresh table shows this frame's events alone
    ModeS decoder{table, stats};
    // Kept in a variable of its own, since the repaired frame is compared with the good one
    // afterwards.
    Frame frame = flipped(good, {j});
    decoder.Process(frame, 17, "", std::nullopt);
    EXPECT_EQ(frame, good) << "repaired in place, bit " << j;
    const auto airplane = table.getAirplane(0x485020, 17, false, false, std::nullopt);
    ASSERT_TRUE(airplane) << "bit " << j;
    EXPECT_EQ(airplane->speed(), 159) << "bit " << j;
    EXPECT_EQ(airplane->heading(), 182) << "bit " << j;
    EXPECT_EQ(airplane->verticalSpeed(), -832) << "bit " << j;
  }
  EXPECT_EQ(parityCounts(), parity(107, 0, 107, 0));
}

class ModeSProcessNotAFrame : public ModeSProcess, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ModeSProcessNotAFrame, CountsAnError) {
  // The parentheses matter: they give that many values of 0x8D, where braces would give a list of
  // two values.
  process(Frame(GetParam(), 0x8D));
  EXPECT_EQ(parityCounts(), parity(1, 0, 0, 1));
}

// The lengths lie just beside the valid 7 and 14 values, together with the empty frame and a
// single value.
INSTANTIATE_TEST_SUITE_P(Lengths, ModeSProcessNotAFrame, ::testing::Values(0u, 1u, 6u, 13u, 15u),
                         testing::NumberName{"Bytes"});

// ---- Order of events

class PositionWitness final : public IGeoEventHandler {
 public:
  bool Process(const std::shared_ptr<Airplane>& airplane, const std::shared_ptr<GeoEvent>& event) override {
    // Taken at the moment of the hand-over. Read after the frame is done, it would show the new
    // altitude whichever event came first.
    altitudeAtHandOver.push_back(airplane->altitude());
    latitudes.push_back(event->latitude);
    return true;
  }
  Json getJson() const override { return Json::object(); }
  std::vector<std::int32_t> altitudeAtHandOver;
  std::vector<double> latitudes;
};

TEST(ModeSEventOrder, AltitudeComesBeforeThePositionHandedToTheGeoHandlers) {
  testing::ManualClock clock;
  StatManager stats{clock};
  auto witness = std::make_shared<PositionWitness>();
  AirplaneController controller{clock, stats, "", ""};
  // Added before the first frame, so that no position can pass unseen.
  controller.addGeoEventHandler(witness);
  ModeS modeS{controller, stats};

  Frame even = frameFromHex("8D40058B58C901375147EFD09357");
  modeS.Process(even, 17, "", std::nullopt);
  clock.advance(1000);
  // The odd frame with its altitude moved to 38000 ft (Q set, N = 1560).
  Frame odd = frameFromHex("8D40058B58C904A87F402D3B8C59");
  // N is split around the Q bit in bit 48: 1560 >> 4 = 97 goes into the seven bits before it and
  // 1560 & 15 = 8 into the four after it. 1560 * 25 - 1000 gives 38000 ft.
  setBits(odd, 41, 47, 1560 >> 4);
  setBits(odd, 48, 48, 1);
  setBits(odd, 49, 52, 1560 & 0xF);
  // The changed altitude needs a new parity, or the frame would be rejected before it gives any
  // event.
  testing::sealParity(odd);
  modeS.Process(odd, 17, "", std::nullopt);

  // One even frame alone gives no position, so there is a single hand-over, on the odd frame. It
  // has to be an ASSERT because the lines below index the first element.
  ASSERT_EQ(witness->altitudeAtHandOver.size(), 1u);
  // The even frame said 39000 ft. That value here would mean that the position was handed over
  // before the altitude of its own frame was stored.
  EXPECT_EQ(witness->altitudeAtHandOver[0], 38000);
  EXPECT_NEAR(witness->latitudes[0], 49.8, 0.1);
}

TEST(ModeSEventOrder, SpeedComesBeforeHeading) {
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController controller{clock, stats, "", ""};
  // Needed because the test compares a list of events by position, not just the latest of each
  // kind.
  controller.recordAllEvents(true);
  ModeS modeS{controller, stats};
  Frame frame = frameFromHex("8D485020994409940838175B284F");
  modeS.Process(frame, 17, "", std::nullopt);
  const auto events = controller.getAirplane(0x485020, 17, false, false, std::nullopt)->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]->kind(), EventKind::Speed);
  EXPECT_EQ(events[1]->kind(), EventKind::Heading);
}

// ---- Comm-B dispatch

// A DF 20 or 21 reply with the given MB (14 hex digits) for `address`.
Frame commB(const char* head, const char* mb, std::uint32_t address) {
  // Eight digits of head, fourteen of MB and six zeros as room for the parity make 28 digits, or
  // 14 values.
  Frame frame = frameFromHex(std::string(head) + mb + "000000");
  testing::sealParity(frame, address);
  return frame;
}

// Passes both the BDS 5,0 test (roll 17.6 deg, ground speed 420 kt, true airspeed 300 kt) and the
// BDS 6,0 test (heading 35.2 deg, IAS 250 kt, Mach 0.84, inertial rate 4800 ft/min).
Frame trackTurnOrHeadingSpeed(std::uint32_t address) {
  Frame frame = commB("A0000000", "00000000000000", address);
  // MB bits are counted from 1 behind the 32 bits of the head, so MB bit 1 is frame bit 33.
  auto mb = [&](int first, int last, std::uint64_t value) { setBits(frame, 32 + first, 32 + last, value); };
  mb(1, 1, 1);
  // Read as a roll angle this is 100 * 45 / 256 = 17.6 degrees. The heading field has one more
  // bit, so the same bits count as 200 there: 200 * 90 / 512 = 35.2 degrees.
  mb(3, 11, 100);
  mb(13, 13, 1);
  mb(14, 23, 250);
  mb(24, 24, 1);
  // As a ground speed 210 * 2 = 420 kt, as a Mach number 210 * 0.004 = 0.84.
  mb(25, 34, 210);
  mb(46, 46, 1);
  // As a true airspeed 150 * 2 = 300 kt, as an inertial rate 150 * 32 = 4800 ft/min. The value
  // stays below 512, so the first bit of the field, the sign of the rate, is clear.
  mb(47, 56, 150);
  // Replaces the parity that commB made for an MB of zeros.
  testing::sealParity(frame, address);
  return frame;
}

struct CommBCase {
  const char* name;
  // Builds the frame for an address given by the test, because the address is part of the parity
  // and has to match the seeded aircraft.
  std::function<Frame(std::uint32_t)> frame;
  const char* counter;  // nullptr: none of the twelve
  // Empty in the rows where the counter says enough; the test asks before it calls, as calling an
  // empty function throws.
  std::function<void(const Airplane&)> check = {};
};

class ModeSCommB : public ModeSProcess, public ::testing::WithParamInterface<CommBCase> {};

TEST_P(ModeSCommB, CountsTheRegister) {
  constexpr std::uint32_t ADDRESS = 0x4CA7E5;
  // A DF 20 or DF 21 reply is accepted only for an aircraft already heard, so without the seed no
  // register would be counted.
  seed(ADDRESS);
  process(GetParam().frame(ADDRESS));
  const auto all =
      counts({"DF20 BDS 1,0", "DF20 BDS 2,0", "DF20 BDS 3,0", "DF20 BDS 4,0", "DF20 BDS 5,0", "DF20 BDS 6,0",
              "DF21 BDS 1,0", "DF21 BDS 2,0", "DF21 BDS 3,0", "DF21 BDS 4,0", "DF21 BDS 5,0", "DF21 BDS 6,0"});
  // The other counters must stay at 0, so a reply counted under two registers, or under the wrong
  // format, fails too.
  for (const auto& [name, count] : all) {
    EXPECT_EQ(count, GetParam().counter && name == GetParam().counter ? 1 : 0) << name;
  }
  if (GetParam().check) GetParam().check(*find(ADDRESS));
}

// The head chooses the format: 0xA0 is DF 20 and 0xA8 is DF 21. A callsign register with a value
// above 255 is not counted at all. The last row fits two registers and goes to BDS 6,0 because the
// seeded aircraft has no ground speed to compare with.
INSTANTIATE_TEST_SUITE_P(
    Rows, ModeSCommB,
    ::testing::Values(
        CommBCase{"Bds10", [](std::uint32_t a) { return commB("A0000000", "10000000000000", a); }, "DF20 BDS 1,0"},
        CommBCase{"Bds20", [](std::uint32_t a) { return commB("A8000000", "202CC371C32CE0", a); }, "DF21 BDS 2,0",
                  [](const Airplane& a) { EXPECT_EQ(a.flight(), "KLM1023"); }},
        CommBCase{"Bds20Undecided",
                  [](std::uint32_t a) {
                    // The change comes after the sealing and leaves the low eight bits alone, so
                    // the parity still gives the right address.
                    Frame frame = commB("A0000000", "202CC371C32CE0", a);
                    frame[7] += 256;
                    return frame;
                  },
                  nullptr, [](const Airplane& a) { EXPECT_EQ(a.flight(), ""); }},
        CommBCase{"Bds30", [](std::uint32_t a) { return commB("A8000000", "30000000000000", a); }, "DF21 BDS 3,0"},
        CommBCase{"Bds40", [](std::uint32_t a) { return commB("A0000000", "AEE57730A80106", a); }, "DF20 BDS 4,0"},
        CommBCase{"AllZero", [](std::uint32_t a) { return commB("A0000000", "00000000000000", a); }, nullptr},
        CommBCase{"Bds60WhenTheSpeedIsUnknown", trackTurnOrHeadingSpeed, "DF20 BDS 6,0",
                  [](const Airplane& a) {
                    const auto report = std::dynamic_pointer_cast<const HeadingSpeedReport>(
                        a.latestEvent(EventKind::HeadingSpeedReport));
                    ASSERT_TRUE(report);
                    EXPECT_EQ(report->indicatedAirspeed, 250);
                    EXPECT_EQ(report->inertialVerticalRate, 4800);
                  }}),
    testing::CaseName());

// BDS 5,0 with 420 kt ground speed against the aircraft's last ground speed.
struct SpeedWindowCase {
  const char* name;
  std::uint64_t eastRaw;  // 0: no speed yet; else speed = eastRaw - 1
  bool trackTurn;
};

class ModeSBds50SpeedWindow : public ModeSProcess, public ::testing::WithParamInterface<SpeedWindowCase> {};

// The same ambiguous reply is used in each row, so the aircraft's last ground speed alone decides.
// Exactly one register may be counted, and its report must be the one stored.
TEST_P(ModeSBds50SpeedWindow, DecidesBetweenBds50AndBds60) {
  constexpr std::uint32_t ADDRESS = 0x3C4B26;
  seed(ADDRESS);
  // A north value of raw 1 is 0 kt, which makes the total speed equal to the east speed. Raw 402
  // therefore gives exactly 401 kt.
  if (GetParam().eastRaw != 0) process(velocity(ADDRESS, GetParam().eastRaw, 1));
  process(trackTurnOrHeadingSpeed(ADDRESS));
  const auto counted = counts({"DF20 BDS 5,0", "DF20 BDS 6,0"});
  EXPECT_EQ(counted.at("DF20 BDS 5,0"), GetParam().trackTurn ? 1 : 0);
  EXPECT_EQ(counted.at("DF20 BDS 6,0"), GetParam().trackTurn ? 0 : 1);
  const auto airplane = find(ADDRESS);
  EXPECT_EQ(airplane->latestEvent(EventKind::TrackTurnReport) != nullptr, GetParam().trackTurn);
  EXPECT_EQ(airplane->latestEvent(EventKind::HeadingSpeedReport) != nullptr, !GetParam().trackTurn);
}

// The window around 420 kt is not symmetrical: 401 and 442 are accepted, 400 and 443 are not.
// Without a ground speed the reply is read as BDS 6,0.
INSTANTIATE_TEST_SUITE_P(
    Speeds, ModeSBds50SpeedWindow,
    ::testing::Values(SpeedWindowCase{"NoGroundSpeedYet", 0, false}, SpeedWindowCase{"LastSpeed400", 401, false},
                      SpeedWindowCase{"LastSpeed401", 402, true}, SpeedWindowCase{"LastSpeed420", 421, true},
                      SpeedWindowCase{"LastSpeed442", 443, true}, SpeedWindowCase{"LastSpeed443", 444, false}),
    testing::CaseName());

// ---- One instance, many threads

TEST_F(ModeSProcess, OneInstanceServesManyThreadsAtOnce) {
  constexpr int THREADS = 8, FRAMES = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < FRAMES; ++i) {
        // Addresses are 4 apart, so the search one beside an address never meets a second
        // aircraft, which would make the reply ambiguous.
        const auto address = static_cast<std::uint32_t>(0x100000 + (i % 50) * 4);  // no neighbours
        // Comes first because it creates the aircraft that the surveillance reply below needs. The
        // clock stands still, so the aircraft stays recent.
        process(velocity(address, 100 + static_cast<std::uint64_t>(t), 50));
        // One inverted bit makes this frame count as fixed, while the other two of each round
        // count as OK.
        process(flipped(velocity(address, 200, 50), {60}));
        process(surveillance(address));
      }
    });
  }
  // Waits for all threads before the counters are read and before the locals and the fixture they
  // use are gone.
  for (auto& thread : threads) thread.join();
  // Eight threads with 400 rounds of three frames make 9600 in total, 6400 of them OK and 3200
  // fixed.
  EXPECT_EQ(parityCounts(), parity(3 * THREADS * FRAMES, 2 * THREADS * FRAMES, THREADS * FRAMES, 0));
}

}  // namespace
}  // namespace planemux

/*
 * Feeds hand-written SBS lines to SBSText and checks which events the aircraft in an
 * AirplaneController table end up with. The first cases call the line scanner alone; the later
 * ones share a fixture that owns the clock, the statistics, the table and the decoder, push text
 * through Process or processStream, and look the aircraft up by address. The events found are
 * turned into short strings, so that one comparison covers their kind, order and values. Accepted
 * records come first, then ignored lines, long addresses, bad numbers, chunk ends and malformed
 * text.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controllers/AirplaneController.h"
#include "decoders/SBSText.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "support/Json.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

// `consumed` is the number of bytes up to and including the last line feed, so a caller can keep
// the rest of the chunk and put the next bytes behind it.
struct LineCase {
  std::string name;
  std::string chunk;
  std::vector<std::string> lines;
  std::size_t consumed;
};

class SBSTextScanTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(SBSTextScanTest, GivesTheCompleteLines) {
  const LineCase& c = GetParam();
  std::vector<std::string> lines;
  // The callback gets views, so each one is copied into an owned string before the comparison.
  std::size_t consumed = SBSText::scan(reinterpret_cast<const std::uint8_t*>(c.chunk.data()), c.chunk.size(),
                                       [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(consumed, c.consumed);
}

// A carriage return is cut off only directly before a line feed: "a,b\r\nc\r\n" gives "a,b" and
// "c" but consumes all 8 bytes, while "a\rb\n" stays one line. "a\r" consumes 0, because the line
// feed that completes the pair may come with the next bytes. Empty lines are still reported, so
// "\n\r\n" gives two.
INSTANTIATE_TEST_SUITE_P(
    Rules, SBSTextScanTest,
    ::testing::Values(LineCase{"LineFeeds", "a,b\nc\n", {"a,b", "c"}, 6},
                      LineCase{"CarriageReturnBeforeLineFeed", "a,b\r\nc\r\n", {"a,b", "c"}, 8},
                      LineCase{"LoneCarriageReturnStaysInTheLine", "a\rb\n", {"a\rb"}, 4},
                      LineCase{"UnfinishedLineIsTheTail", "a\nMSG,3,1,1,4840D6,1,2,3,4,5,,35", {"a"}, 2},
                      LineCase{"CutBetweenCarriageReturnAndLineFeed", "a\r", {}, 0},
                      LineCase{"EmptyLines", "\n\r\n", {"", ""}, 3}, LineCase{"Empty", "", {}, 0}),
    testing::CaseName());

}  // namespace
}  // namespace planemux

namespace planemux {
namespace {

// One text per event of the aircraft, oldest first.
std::vector<std::string> describe(const Airplane& airplane) {
  std::vector<std::string> texts;
  for (const auto& event : airplane.events()) {
    // The kind decides the static_cast in each branch, so a case must name the kind that belongs
    // to the class it casts to.
    switch (event->kind()) {
      case EventKind::Flight: texts.push_back("flight " + static_cast<const FlightEvent&>(*event).number); break;
      case EventKind::Heading:
        texts.push_back("heading " + formatDouble(static_cast<const HeadingEvent&>(*event).heading));
        break;
      case EventKind::Geo: {
        const auto& geo = static_cast<const GeoEvent&>(*event);
        // Altitude, heading, speed and vspeed print as the whole numbers held in the position
        // event, unlike the doubles of the heading and speed events.
        texts.push_back(fmt::format("geo {} {} {} {} {} {}", formatDouble(geo.latitude), formatDouble(geo.longitude),
                                    geo.altitude, geo.heading, geo.speed, geo.vspeed));
        break;
      }
      case EventKind::Speed: {
        const auto& speed = static_cast<const SpeedEvent&>(*event);
        texts.push_back(fmt::format("speed {} {} {}", formatDouble(speed.horizontal), formatDouble(speed.vertical),
                                    speed.verticalValid));
        break;
      }
      case EventKind::Identity:
        texts.push_back("squawk " + std::to_string(static_cast<const IdentityEvent&>(*event).squawk));
        break;
      // An event of some other kind still adds a text, so it makes the comparison fail instead of
      // going unnoticed.
      default: texts.push_back("other");
    }
  }
  return texts;
}

// Members are constructed in the order they are declared: stats needs the clock, the table needs
// both, and the decoder needs the table. Reordering them would hand out objects that are not built
// yet.
class SBSTextLineTest : public ::testing::Test {
 protected:
  // Switched on before a line is decoded, since the tests compare whole event lists and not just
  // the latest values.
  SBSTextLineTest() { table.recordAllEvents(true); }

  void process(const std::string& chunk, const std::optional<std::string>& color = std::nullopt) {
    // Process takes the chunk as complete: a last line without a line feed is decoded too, which
    // processStream leaves to its caller.
    decoder.Process(reinterpret_cast<const std::uint8_t*>(chunk.data()), 0, static_cast<std::int32_t>(chunk.size()),
                    "prefix", color);
  }
  // Gives null for an address the table does not hold, so tests can use it to show that a line
  // created no aircraft.
  AirplanePtr find(std::int32_t icao) { return table.getAirplane(icao, DECODED_FEED_DF, false, false, std::nullopt); }

  testing::ConsoleCapture console;
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  SBSText decoder{table};
};

struct RecordCase {
  std::string name;
  std::string line;
  std::vector<std::string> events;
};

class SBSTextRecordTest : public SBSTextLineTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(SBSTextRecordTest, GivesTheEventsOfItsKind) {
  process(GetParam().line + "\n");
  AirplanePtr airplane = find(0x4840D6);
  // The aircraft must exist even where the expected list is empty: such a line is accepted and
  // merely carries no event.
  ASSERT_NE(airplane, nullptr);
  EXPECT_EQ(describe(*airplane), GetParam().events);
}

// Fills fields 5 to 9, counted from 0, so what follows it starts at field 10, the callsign.
// Altitude, speed, track, latitude, longitude, vertical rate and squawk are fields 11 to 17.
const std::string TIMES = "1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000";

INSTANTIATE_TEST_SUITE_P(
    Records, SBSTextRecordTest,
    ::testing::Values(
        RecordCase{"PositionOnly",
                   "MSG,3,1,1,4840D6," + TIMES + ",,35000,,,53.3,-6.2,,,0,0,0,0",
                   {"geo 53.3 -6.2 35000 0 0 0"}},
        RecordCase{
            "TrailingEmptyFieldsDropped", "MSG,1,1,1,4840D6," + TIMES + ",KLM1023  ,,,,,,,,,,,", {"flight KLM1023  "}},
        RecordCase{"VerticalRateWithoutSpeed",
                   "MSG,3,1,1,4840D6," + TIMES + ",,35000,,,53.3,-6.2,-640",
                   {"geo 53.3 -6.2 35000 0 0 -640"}},
        RecordCase{"AllOfMsg",
                   "MSG,3,1,1,4840D6," + TIMES + ",KLM1023,35000,420.9,90.7,53.3,-6.2,-640.5,7700,0,0,0,0",
                   {"flight KLM1023", "heading 90.7", "geo 53.3 -6.2 35000 90 420 -640", "speed 420.9 -640.5 true",
                    "squawk 7700"}},
        RecordCase{"ShortMsgOnlyItsCallsign", "MSG,4,1,1,4840D6," + TIMES + ",,,420,,,,", {}},
        RecordCase{"SpeedOnly", "MSG,4,1,1,4840D6," + TIMES + ",,,420,,,,,,0,0,0,0", {"speed 420.0 0.0 false"}},
        RecordCase{"SquawkKeepsItsDigits", "MSG,6,1,1,4840D6," + TIMES + ",,,,,,,,0012,0,0,0,0", {"squawk 12"}},
        RecordCase{"MlatNeverACallsign",
                   "MLAT,3,1,1,4840D6," + TIMES + ",KLM1023,35000,420.5,90.7,53.3,-6.2,1000",
                   {"heading 90.7", "geo 53.3 -6.2 35000 90 420 1000", "speed 420.5 1000.0 true"}},
        RecordCase{"MlatSquawk", "MLAT,3,1,1,4840D6," + TIMES + ",,,,,,,,1200", {"squawk 1200"}},
        RecordCase{"IdOnlyACallsign",
                   "ID,3,1,1,4840D6," + TIMES + ",KLM1023,35000,420,90,53.3,-6.2,0,7700",
                   {"flight KLM1023"}},
        RecordCase{"LowerCaseAddress", "MSG,1,1,1,4840d6," + TIMES + ",KLM1023", {"flight KLM1023"}},
        RecordCase{"PlainFormsWithSignAndBarePoint",
                   "MSG,3,1,1,4840D6," + TIMES + ",,35000,420.,+90,+53.3,-6.,.5",
                   {"heading 90.0", "geo 53.3 -6.0 35000 90 420 0", "speed 420.0 0.5 true"}},
        RecordCase{"AircraftWithoutEvents", "MSG,8,1,1,4840D6," + TIMES + ",,,,,,,,,0", {}}),
    testing::CaseName());

struct IgnoredCase {
  const char* name;
  std::string line;
};

class SBSTextIgnoredTest : public SBSTextLineTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(SBSTextIgnoredTest, CreatesNoAircraft) {
  process(GetParam().line + "\n");
  EXPECT_EQ(table.size(), 0u);
  // "WHAT?" is what the decoder prints for an address that is too long, so these lines must be
  // dropped without that message.
  EXPECT_EQ(console.text().find("WHAT?"), std::string::npos);
}

// MSG needs its callsign field: ten fields, all that remains once the empty tail is dropped, are
// too few, while eleven are enough in LowerCaseAddress. MLAT needs more: ending at the latitude,
// field 14, it creates nothing, not even an aircraft for its altitude.
INSTANTIATE_TEST_SUITE_P(
    Lines, SBSTextIgnoredTest,
    ::testing::Values(IgnoredCase{"Empty", ""}, IgnoredCase{"LowerCaseMsg", "msg,1,1,1,4840D6," + TIMES + ",KLM1023"},
                      IgnoredCase{"StatusRecord", "STA,,1,1,4840D6," + TIMES + ",RM"},
                      IgnoredCase{"MsgTooShort", "MSG,1,1,1,4840D6,1,2,3,4"},
                      IgnoredCase{"MsgTooShortOnceTheEmptyTailIsDropped", "MSG,8,1,1,4840D6," + TIMES + ",,,,,,,,,,,"},
                      IgnoredCase{"MlatTooShort", "MLAT,3,1,1,4840D6," + TIMES + ",,35000,,,53.3"},
                      IgnoredCase{"TildeAddress", "MSG,1,1,1,~4840D6," + TIMES + ",KLM1023"},
                      IgnoredCase{"OnlyCommas", ",,,,,,,,,,,,"}),
    testing::CaseName());

struct LongAddressCase {
  const char* name;
  std::string address;
  std::string shown;
};

class SBSTextLongAddressTest : public SBSTextLineTest, public ::testing::WithParamInterface<LongAddressCase> {};

// The address is the peer's text: its control characters must not move the operator's cursor.
TEST_P(SBSTextLongAddressTest, PrintsItWithoutALineEnd) {
  // Drops whatever was captured while the fixture was set up, so that the exact comparison below
  // sees this line's output alone.
  console.clear();
  process("MSG,1,1,1," + GetParam().address + "," + TIMES + ",KLM1023\n");
  EXPECT_EQ(console.text(), GetParam().shown);
  EXPECT_EQ(table.size(), 0u);
}

// Each address is seven characters long, one more than six hex digits. Control characters are
// shown as a backslash, x and two hex digits, so a carriage return becomes \x0D. The bell is
// written \a because in "\x07D" the D would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(Addresses, SBSTextLongAddressTest,
                         ::testing::Values(LongAddressCase{"Printable", "4840D6A", "4840D6AWHAT?"},
                                           LongAddressCase{"EscapeAndCarriageReturn", "4\x1B[2J\rD",
                                                           "4\\x1B[2J\\x0DDWHAT?"},
                                           LongAddressCase{"DeleteAndBell", "4840\x7F\aD", "4840\\x7F\\x07DWHAT?"}),
                         testing::CaseName());

struct NumberFormCase {
  const char* name;
  std::string text;
};

class SBSTextNumberFormTest : public SBSTextLineTest, public ::testing::WithParamInterface<NumberFormCase> {};

// Only sign, digits and one point make a number: anything else in the track, the latitude or the
// vertical rate is a bad field, which ends its line where it stands.
TEST_P(SBSTextNumberFormTest, IsABadField) {
  const std::string& bad = GetParam().text;
  // The control line: the same fields with good numbers, which must give four events.
  process("MSG,3,1,1,4840D6," + TIMES + ",KLM1023,35000,420,90,53.3,-6.2,0\n");
  process("MSG,3,1,1,406B90," + TIMES + ",KLM1023,35000,420," + bad + ",53.3,-6.2,0\n");
  process("MSG,3,1,1,406B91," + TIMES + ",KLM1023,35000,420,90," + bad + ",-6.2,0\n");
  process("MSG,3,1,1,406B92," + TIMES + ",KLM1023,35000,420,90,53.3,-6.2," + bad + "\n");
  // Events are added as the fields are read, so the list shows where the line stopped. A bad track
  // leaves the flight alone; a bad latitude or vertical rate leaves flight and heading, because
  // the position carries the vertical rate too and is not added without it.
  EXPECT_EQ(describe(*find(0x406B90)), (std::vector<std::string>{"flight KLM1023"}));
  EXPECT_EQ(describe(*find(0x406B91)), (std::vector<std::string>{"flight KLM1023", "heading 90.0"}));
  EXPECT_EQ(describe(*find(0x406B92)), (std::vector<std::string>{"flight KLM1023", "heading 90.0"}));
  EXPECT_EQ(describe(*find(0x4840D6)).size(), 4u);
}

// Many of these are forms that strtod or a similar parser would accept, such as "NaN", "1e400" or
// "0x1p3". HundredsOfDigits holds digits alone and is still bad: a 1 with 400 zeros is beyond the
// largest double, about 1.8e308.
INSTANTIATE_TEST_SUITE_P(Texts, SBSTextNumberFormTest,
                         ::testing::Values(NumberFormCase{"NotANumber", "NaN"}, NumberFormCase{"Infinity", "Infinity"},
                                           NumberFormCase{"NegativeInfinity", "-Infinity"},
                                           NumberFormCase{"Exponent", "1e400"}, NumberFormCase{"SmallExponent", "5E1"},
                                           NumberFormCase{"FloatSuffix", "5.5f"},
                                           NumberFormCase{"DoubleSuffix", "5.5d"}, NumberFormCase{"Blanks", " 6.0 "},
                                           NumberFormCase{"Hexadecimal", "0x1p3"}, NumberFormCase{"TwoPoints", "1.2.3"},
                                           NumberFormCase{"SignAlone", "-"},
                                           NumberFormCase{"HundredsOfDigits", "1" + std::string(400, '0')},
                                           NumberFormCase{"ControlCharacter", "6\x1B"}),
                         testing::CaseName());

// A field that does not parse costs its own line only; the events before it stay.
TEST_F(SBSTextLineTest, BadFieldDropsOnlyItsLine) {
  // Three lines fail in different ways: an altitude with a fraction, an address that is not hex,
  // and an empty address. The good fourth line shows that decoding goes on after them.
  process("MSG,3,1,1,4840D6," + TIMES + ",KLM1023,35000.5,420,90,53.3,-6.2,0\n" + "MSG,1,1,1,XYZ123," + TIMES +
          ",BAD\n" + "MSG,1,1,1,," + TIMES + ",EMPTY\n" + "MSG,1,1,1,406B90," + TIMES + ",EZY85MH\n");
  ASSERT_NE(find(0x4840D6), nullptr);
  EXPECT_EQ(describe(*find(0x4840D6)), (std::vector<std::string>{"flight KLM1023", "heading 90.0"}));
  ASSERT_NE(find(0x406B90), nullptr);
  EXPECT_EQ(find(0x406B90)->flight(), "EZY85MH");
  // The two lines with unusable addresses must not have left an entry behind.
  EXPECT_EQ(table.size(), 2u);
}

TEST_F(SBSTextLineTest, LineEndsWithOrWithoutCarriageReturnAlike) {
  process("MSG,1,1,1,4840D6," + TIMES + ",KLM1023\r\nMSG,3,1,1,4840D6," + TIMES + ",,35000,,,53.3,-6.2,,,0,0,0,0\r\n");
  process("MSG,1,1,1,406B90," + TIMES + ",KLM1023\nMSG,3,1,1,406B90," + TIMES + ",,35000,,,53.3,-6.2,,,0,0,0,0\n");
  EXPECT_EQ(describe(*find(0x4840D6)), describe(*find(0x406B90)));
  EXPECT_EQ(describe(*find(0x4840D6)).size(), 2u);
}

TEST_F(SBSTextLineTest, ChunkEndsWithoutALineEnd) {
  process("MSG,1,1,1,4840D6," + TIMES + ",KLM1023\nMSG,1,1,1,406B90," + TIMES + ",EZY85MH", "blue");
  ASSERT_NE(find(0x406B90), nullptr);
  EXPECT_EQ(find(0x406B90)->flight(), "EZY85MH");
  EXPECT_EQ(find(0x406B90)->color(), "blue");
}

TEST_F(SBSTextLineTest, StreamDecodesOnlyCompleteLines) {
  std::string chunk = "MSG,1,1,1,4840D6," + TIMES + ",KLM1023\nMSG,1,1,1,406B90," + TIMES + ",EZY";
  // The second line is cut inside its callsign. Decoding it now would store "EZY" as the flight,
  // so it must stay outside the consumed count.
  std::size_t consumed =
      decoder.processStream(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size(), std::nullopt);
  EXPECT_EQ(consumed, chunk.find('\n') + 1);
  EXPECT_NE(find(0x4840D6), nullptr);
  EXPECT_EQ(find(0x406B90), nullptr);
}

TEST_F(SBSTextLineTest, MalformedUtf8BecomesReplacementCharacters) {
  process("MSG,1,1,1,4840D6," + TIMES + ",KL\xFFM\xC3\n");
  // EF BF BD is U+FFFD in UTF-8. The stray FF and the C3 without its second byte each become one
  // such character, and the M between them survives.
  EXPECT_EQ(find(0x4840D6)->flight(), "KL\xEF\xBF\xBDM\xEF\xBF\xBD");
}

}  // namespace
}  // namespace planemux

/*
 * Feeds whole JSON documents to one decoder and compares three results: the returned bool, the
 * console lines, and the aircraft the table holds with their events and colours. Most documents
 * are rows of a parameter list, checked by one shared test body. The single tests below it cover
 * what a row can't express: a partly matched message, two documents in a row, a cancel flag and a
 * length shorter than the text. The fixture builds clock, statistics, table and decoder in that
 * order, and gtest makes a new fixture for each case, so no aircraft carries over from one
 * document to the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "controllers/AirplaneController.h"
#include "decoders/JsonText.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/AirplaneDocuments.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/EventTexts.h"
#include "helpers/ManualClock.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::eventTexts;

// The row ties address 4840D6 to registration PH-BXA. The case with the short address "abcd"
// depends on it: its member "r" holds PH-BXA, so the altitude lands on 0x4840D6.
constexpr const char* AIRCRAFTS = "1,Boeing,737-800,30357,4840D6,1,PH-BXA,B738,KLM Royal Dutch Airlines,KLM,2000,0\n";
// Address given to an entry whose registration is not in the row above. Two such entries end up in
// the same aircraft, so one case expects both altitudes, 1000 and 2000, in a single event list.
constexpr std::int32_t UNRESOLVED = 1193046;  // 0x123456

// Expected state of one aircraft. The events must match in number and order, and a colour left out
// means that the aircraft must have none.
struct Aircraft {
  std::int32_t icao;
  std::vector<std::string> events;
  std::optional<std::string> color = std::nullopt;
};

// One document with all that it should cause. The name becomes part of the gtest name, so it must
// be unique and made of letters and digits.
struct DocumentCase {
  const char* name;
  std::string document;
  bool result;
  std::string line;                // what the decoder prints
  // The table size is compared with the size of this list, so an aircraft created by mistake fails
  // the case although nothing names it.
  std::vector<Aircraft> aircraft;  // every aircraft the table holds afterwards
};

class JsonTextTest : public ::testing::TestWithParam<DocumentCase> {
 protected:
  // The cases compare full event lists in order, not just the latest event of a kind, so recording
  // has to be on before a document is processed.
  JsonTextTest() { table.recordAllEvents(true); }

  // The length is separate from the text so that a test can offer just the front of a buffer. The
  // colour "red" goes along with each call, yet it shows up on an aircraft only if its "mlat" list
  // has entries.
  bool process(const std::string& document, std::size_t length) {
    return decoder.Process(reinterpret_cast<const std::uint8_t*>(document.data()), 0, static_cast<std::int32_t>(length),
                           "", std::string("red"));
  }

  // The declaration order matters: the table is built from the clock and the statistics, and the
  // decoder from the table. Members are destroyed in reverse, so none outlives what it was built
  // from.
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, AIRCRAFTS, ""};
  JsonText decoder{table};
  testing::ConsoleCapture console;  // after the decoder, so only what Process prints is seen
};

// The size is checked before the lookups, so it reflects what the document alone created. The
// lookups pass false for both flags, which asks for an aircraft without creating it.
TEST_P(JsonTextTest, GivesTheEventsOfEachAircraftAndOneLine) {
  const DocumentCase& c = GetParam();
  EXPECT_EQ(process(c.document, c.document.size()), c.result);
  // Creation lines are filtered out first. What remains must be exactly one line, the count of
  // aircraft on success or the error message on failure.
  EXPECT_EQ(testing::withoutCreationLines(console.lines()), std::vector<std::string>{c.line});
  EXPECT_EQ(table.size(), c.aircraft.size());
  for (const Aircraft& expected : c.aircraft) {
    // The address is traced as a decimal number, so a failure at 0x4840D6 is reported with
    // 4735190.
    SCOPED_TRACE(expected.icao);
    AirplanePtr airplane = table.getAirplane(expected.icao, DECODED_FEED_DF, false, false, std::nullopt);
    // A missing aircraft ends the test here, before the null pointer would be dereferenced below.
    ASSERT_TRUE(airplane);
    EXPECT_EQ(eventTexts(*airplane), expected.events);
    EXPECT_EQ(airplane->color(), expected.color);
  }
}

// The order is the decoder's own, not that of the document, where "flight" comes first. The geo
// text already carries altitude, speed and vertical rate although their events follow it, and it
// holds them as whole numbers cut towards zero: 450.7 gives 450 and 90.5 gives 90. The last word
// of the speed text is true here because "baro_rate" is present; cases without it expect a rate of
// 0 and false.
const std::vector<std::string> FULL_EVENTS = {
    "heading 90.50000 true", "geo 52.10000 4.90000 alt 35000 hdg 90 spd 450 vs -640 at 1700000001000",
    "altitude 35000 ft",     "speed 450.70000 -640.00000 true",
    "squawk 7700",           "flight 'KLM1023'"};

// The failing rows fall into two groups. A syntax error or a number such as 1e999 leaves the table
// empty, even if a good aircraft stands before it, because the text is read to its end before
// aircraft are created. A wrong value inside a well-formed document stops at that entry and keeps
// what came before: with "squawk":7700 as a number, the aircraft still has its altitude of 1000
// ft, while the entry after it is not created. Skipped entries still count in the line, so one on
// the ground plus one flying gives "2 aircrafts".
INSTANTIATE_TEST_SUITE_P(
    Documents, JsonTextTest,
    ::testing::Values(
        DocumentCase{"EveryValueGivesItsEvent",
                     R"({"now":1700000001000,"ac":[{"hex":"4840d6","flight":"KLM1023 ","alt_baro":35000,"gs":450.7,
                        "track":90.5,"baro_rate":-640,"squawk":"7700","lat":52.1,"lon":4.9,"mlat":[]}]})",
                     true,
                     "JsonText 1 aircrafts",
                     {{0x4840D6, FULL_EVENTS}}},
        DocumentCase{"NumbersMayComeAsStrings",
                     R"({"now":"1700000001000","ac":[{"hex":"4840D6","flight":"KLM1023","alt_baro":"35000",
                        "gs":"450.7","track":"90.5","baro_rate":"-640","squawk":"7700","lat":"52.1","lon":" 4.9"}]})",
                     true,
                     "JsonText 1 aircrafts",
                     {{0x4840D6, FULL_EVENTS}}},
        DocumentCase{
            "ATrackThatIsNoNumberLosesTheHeadingAndThePositionOnly",
            R"({"now":1700000001000,"ac":[{"hex":"4840d6","alt_baro":35000,"lat":52.1,"lon":4.9,
                        "track":"north","gs":450,"squawk":"1200","flight":"KLM1"}]})",
            true,
            "JsonText 1 aircrafts",
            {{0x4840D6, {"altitude 35000 ft", "speed 450.00000 0.00000 false", "squawk 1200", "flight 'KLM1'"}}}},
        DocumentCase{"WithoutNowThereIsNoPosition",
                     R"({"ac":[{"hex":"4840d6","alt_baro":35000,"lat":52.1,"lon":4.9,"track":90}]})",
                     true,
                     "JsonText 1 aircrafts",
                     {{0x4840D6, {"heading 90.00000 true", "altitude 35000 ft"}}}},
        DocumentCase{"AircraftOnTheGroundAreSkippedButCounted",
                     R"({"ac":[{"hex":"4840d6","alt_baro":"ground","gs":3},{"hex":"40621d","alt_baro":1000}]})",
                     true,
                     "JsonText 2 aircrafts",
                     {{0x40621D, {"altitude 1000 ft"}}}},
        DocumentCase{"OnlyTheExactWordGroundSkips",
                     R"({"ac":[{"hex":"4840d6","alt_baro":"Ground","gs":3}]})",
                     true,
                     "JsonText 1 aircrafts",
                     {{0x4840D6, {"speed 3.00000 0.00000 false"}}}},
        DocumentCase{"NonIcaoAddressesAreSkipped",
                     R"({"ac":[{"hex":"~4840d6","alt_baro":1000},{"hex":"40621d","alt_baro":2000}]})",
                     true,
                     "JsonText 2 aircrafts",
                     {{0x40621D, {"altitude 2000 ft"}}}},
        DocumentCase{"AShortAddressIsResolvedThroughTheRegistration",
                     R"({"ac":[{"hex":"abcd","r":"PH-BXA","alt_baro":1000}]})",
                     true,
                     "JsonText 1 aircrafts",
                     {{0x4840D6, {"altitude 1000 ft"}}}},
        DocumentCase{"AnUnknownRegistrationGivesTheFixedAddress",
                     R"({"ac":[{"hex":"abcd","r":"N12345","alt_baro":1000},{"hex":"~1","r":"","alt_baro":2000}]})",
                     true,
                     "JsonText 2 aircrafts",
                     {{UNRESOLVED, {"altitude 1000 ft", "altitude 2000 ft"}}}},
        DocumentCase{"AShortAddressWithoutRegistrationEndsTheDocument",
                     R"({"ac":[{"hex":"40621d","alt_baro":2000},{"hex":"abcd","alt_baro":1000},{"hex":"4840d6"}]})",
                     false,
                     R"(JSONObject["r"] not found.)",
                     {{0x40621D, {"altitude 2000 ft"}}}},
        DocumentCase{"MultilaterationWithValuesGivesTheColour",
                     R"({"ac":[{"hex":"4840d6","mlat":["lat","lon"]},{"hex":"40621d","mlat":[]}]})",
                     true,
                     "JsonText 2 aircrafts",
                     {{0x4840D6, {}, "red"}, {0x40621D, {}}}},
        DocumentCase{"AMultilaterationListThatIsNoArrayEndsTheDocument",
                     R"({"ac":[{"hex":"4840d6","mlat":"lat"}]})",
                     false,
                     R"(JSONObject["mlat"] is not a JSONArray.)",
                     {}},
        DocumentCase{"ASquawkOfThreeDigitsGivesNothing",
                     R"({"ac":[{"hex":"4840d6","squawk":"770"}]})",
                     true,
                     "JsonText 1 aircrafts",
                     {{0x4840D6, {}}}},
        DocumentCase{"ASquawkAsNumberEndsTheDocumentKeepingWhatCameBefore",
                     R"({"ac":[{"hex":"4840d6","alt_baro":1000,"squawk":7700},{"hex":"40621d","alt_baro":2000}]})",
                     false,
                     R"(JSONObject["squawk"] is not a string.)",
                     {{0x4840D6, {"altitude 1000 ft"}}}},
        DocumentCase{"AFourLetterSquawkThatIsNoNumberEndsTheDocument",
                     R"({"ac":[{"hex":"4840d6","squawk":"12a4"}]})",
                     false,
                     R"(For input string: "12a4")",
                     {{0x4840D6, {}}}},
        DocumentCase{"CallsignsAreTrimmedOfBlanksAndControls",
                     R"({"ac":[{"hex":"4840d6","flight":"\tKLM1\r\n"},{"hex":"40621d","flight":"        "}]})",
                     true,
                     "JsonText 2 aircrafts",
                     {{0x4840D6, {"flight 'KLM1'"}}, {0x40621D, {}}}},
        DocumentCase{"NumbersBeyondTheRangeSaturate",
                     R"({"ac":[{"hex":"4840d6","alt_baro":1e12}]})",
                     true,
                     "JsonText 1 aircrafts",
                     {{0x4840D6, {"altitude 2147483647 ft"}}}},
        DocumentCase{"ANumberBeyondTheDoubleRangeEndsTheDocument",
                     R"({"ac":[{"hex":"4840d6","alt_baro":1e999}]})",
                     false,
                     "[json.exception.out_of_range.406] number overflow parsing '1e999'",
                     {}},
        DocumentCase{"AnEmptyListIsCountedAsNone", R"({"ac":[]})", true, "JsonText 0 aircrafts", {}},
        DocumentCase{"ARootThatIsNoObjectEndsTheDocument", "[]", false, "A JSONObject text must begin with '{'", {}},
        DocumentCase{"NoListEndsTheDocument", R"({"now":1})", false, R"(JSONObject["ac"] not found.)", {}},
        DocumentCase{
            "AnElementThatIsNoObjectEndsTheDocument", R"({"ac":[5]})", false, "JSONArray[0] is not a JSONObject.", {}},
        DocumentCase{"AnAddressAsNumberEndsTheDocument",
                     R"({"ac":[{"hex":484000}]})",
                     false,
                     R"(JSONObject["hex"] is not a string.)",
                     {}},
        DocumentCase{"AnAddressThatIsNoHexadecimalEndsTheDocument",
                     R"({"ac":[{"hex":"zz1234"}]})",
                     false,
                     R"(For input string: "zz1234")",
                     {}},
        DocumentCase{"ControlCharactersOfABadAddressAreEscaped",
                     R"({"ac":[{"hex":"\u001b[2J\r1"}]})",
                     false,
                     R"(For input string: "\x1B[2J\x0D1")",
                     {}},
        DocumentCase{
            "NowAfterTheListStillDatesThePositions",
            R"({"ac":[{"hex":"4840d6","alt_baro":35000,"lat":52.1,"lon":4.9}],"now":1700000001000})",
            true,
            "JsonText 1 aircrafts",
            {{0x4840D6, {"geo 52.10000 4.90000 alt 35000 hdg 0 spd 0 vs 0 at 1700000001000", "altitude 35000 ft"}}}},
        DocumentCase{"OfTwoListsTheLastIsRead",
                     R"({"ac":[{"hex":"4840d6"},{"hex":"3c6444"}],"now":1,"ac":[{"hex":"40621d","alt_baro":1000}]})",
                     true,
                     "JsonText 1 aircrafts",
                     {{0x40621D, {"altitude 1000 ft"}}}},
        DocumentCase{"AListReplacedByNullEndsTheDocument",
                     R"({"ac":[{"hex":"4840d6"}],"ac":null})",
                     false,
                     R"(JSONObject["ac"] not found.)",
                     {}},
        DocumentCase{"OfTwoValuesOfAMemberTheLastIsRead",
                     R"({"ac":[{"hex":"4840d6","alt_baro":1000,"seen":{"hex":1},"alt_baro":2000,"hex":"40621d"}]})",
                     true,
                     "JsonText 1 aircrafts",
                     {{0x40621D, {"altitude 2000 ft"}}}},
        DocumentCase{"MembersNotReadMayHoldAnything",
                     R"({"ac":[{"hex":"4840d6","tisb":[{"a":[[]]},null],"alt_baro":1000}],"ctime":{"x":[1,2]}})",
                     true,
                     "JsonText 1 aircrafts",
                     {{0x4840D6, {"altitude 1000 ft"}}}},
        DocumentCase{"ASyntaxErrorAfterTheListCreatesNoAircraft",
                     R"({"ac":[{"hex":"4840d6","alt_baro":1000}],"total":})",
                     false,
                     "[json.exception.parse_error.101] parse error at line 1, column 50: syntax error while parsing "
                     "value - unexpected '}'; expected '[', '{', or a literal",
                     {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The text has 17 characters. Just the start of the message is compared, because its tail is the
// JSON library's own wording about what it met.
TEST_F(JsonTextTest, TextThatIsNoJsonGivesTheReadersMessage) {
  EXPECT_FALSE(process("<html>busy</html>", 17));
  // Must be an ASSERT, since the next line indexes the first element and an empty list has none.
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_EQ(console.lines()[0].rfind("[json.exception.parse_error.101] parse error at line 1, column 1", 0), 0u)
      << console.lines()[0];
}

// Times from the feed are bounded, so that the track's gap test and the documents' age tests,
// which take differences of times, cannot overflow on absurd values.
TEST_F(JsonTextTest, AbsurdTimesOfPositionAreBounded) {
  // The two documents differ in the sign of "now" and slightly in longitude, so the second one
  // gives the same aircraft a new position at the opposite extreme of time.
  const std::string before = R"({"now":-1e30,"ac":[{"hex":"4840d6","alt_baro":1000,"lat":52.0,"lon":4.0,"track":90}]})";
  const std::string after = R"({"now":1e30,"ac":[{"hex":"4840d6","alt_baro":1000,"lat":52.0,"lon":4.01,"track":90}]})";
  // Also checks on each call that the app document built from this aircraft is still valid JSON
  // with such a time in it. Without an aircraft or a geo event it returns 0, which equals neither
  // bound, so the comparison fails instead of crashing.
  auto positionTime = [this] {
    AirplanePtr airplane = table.getAirplane(0x4840D6, DECODED_FEED_DF, false, false, std::nullopt);
    EXPECT_TRUE(airplane && Json::accept(testing::appDocument(*airplane, true)));
    auto geo = airplane ? airplane->latestEvent(EventKind::Geo) : nullptr;
    // The static cast relies on the kind asked for: an event stored under Geo is a GeoEvent.
    return geo ? static_cast<const GeoEvent&>(*geo).positionTime : 0;
  };
  ASSERT_TRUE(process(before, before.size()));
  // With both bounds at 2^61 in size, the largest difference of two times is 2^62, which still
  // fits a signed 64-bit value.
  EXPECT_EQ(positionTime(), -(std::int64_t{1} << 61));
  ASSERT_TRUE(process(after, after.size()));
  EXPECT_EQ(positionTime(), std::int64_t{1} << 61);
}

// The flag is set before the call, so the document is dropped although it is well formed and would
// otherwise create an aircraft. The result is false as for an error, but without the error's line.
TEST_F(JsonTextTest, ACancelledDocumentIsDroppedWithoutALine) {
  std::atomic<bool> cancel{true};
  // The decoder gets the flag's address, so the flag is declared first and outlives it.
  JsonText cancelled(table, &cancel);
  console.clear();  // its logger line
  const std::string document = R"({"ac":[{"hex":"4840d6","alt_baro":1000}]})";
  EXPECT_FALSE(cancelled.Process(reinterpret_cast<const std::uint8_t*>(document.data()), 0,
                                 static_cast<std::int32_t>(document.size()), "", std::nullopt));
  EXPECT_EQ(console.lines(), std::vector<std::string>{});
  EXPECT_EQ(table.size(), 0u);
}

// The first 9 characters are exactly the object with its empty list. The text after them would be
// a syntax error, and no null character separates the two, so the result is true only if reading
// stops at the length.
TEST_F(JsonTextTest, ReadsOnlyTheGivenLength) {
  EXPECT_TRUE(process(R"({"ac":[]}, and what a reused buffer still holds)", 9));
  EXPECT_EQ(console.lines(), std::vector<std::string>{"JsonText 0 aircrafts"});
}

}  // namespace
}  // namespace planemux

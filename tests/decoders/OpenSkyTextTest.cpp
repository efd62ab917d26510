/*
 * Runs OpenSkyText over small JSON documents and checks what each leaves behind: the return value,
 * the printed line and the events and colour of the aircraft in the table. A parameterised test
 * walks a list of cases, each with its own fresh fixture, so no table content passes from one case
 * to the next. The fixture makes the table record events before a document goes in, and the events
 * are then read back as text. Two further tests cover a decoder whose cancel flag is set and the
 * conversion from metres to feet.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "controllers/AirplaneController.h"
#include "decoders/OpenSkyText.h"
#include "domain/Airplane.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/EventTexts.h"
#include "helpers/ManualClock.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::eventTexts;

// What one aircraft must look like once the document has been processed.
struct Aircraft {
  // The number behind the hexadecimal address in column 0, so "4840d6" is 0x4840D6.
  std::int32_t icao;
  // Compared as a whole list, so order counts: heading, position, altitude, speed, squawk, flight.
  // Empty means the aircraft is in the table but got no event, as with the one-column row
  // ["abc123"].
  std::vector<std::string> events;
  // The default lets a case leave the colour out, which then asserts that none was set. Only rows
  // whose column 16 is 2, as a number or as the string "2", expect "red".
  std::optional<std::string> color = std::nullopt;
};

// One input with all its expected effects. The cases are built by position, so a new field belongs
// at the end or every case must change.
struct DocumentCase {
  // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string document;
  // False does not imply an empty table: when a later row fails, the aircraft of earlier rows
  // stay.
  bool result;
  // On success the count is of rows, not of aircraft kept: one row on the ground and one in the
  // air print 2 while the table holds 1. On failure it is the error text alone.
  std::string line;                // what the decoder prints
  // Empty after a syntax error even when good rows came first, because the whole text is parsed
  // before a row is used. An error inside a row comes later: a bad ground flag or position source
  // stops before that aircraft exists, a bad squawk or callsign after it does.
  std::vector<Aircraft> aircraft;  // every aircraft the table holds afterwards
};

class OpenSkyTextTest : public ::testing::TestWithParam<DocumentCase> {
 protected:
  // Has to happen before a document is processed, since the tests compare the recorded events.
  OpenSkyTextTest() { table.recordAllEvents(true); }

  // Passes "red" with every document, so a case can tell whether the decoder applied the colour or
  // left it out.
  bool process(const std::string& document) {
    return decoder.Process(reinterpret_cast<const std::uint8_t*>(document.data()), 0,
                           static_cast<std::int32_t>(document.size()), "", std::string("red"));
  }

  // Members are built in this order and destroyed in reverse. The table takes the clock and the
  // statistics, and the decoder takes the table, so each must come after what it is given.
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  OpenSkyText decoder{table};
  testing::ConsoleCapture console;  // after the decoder, so only what Process prints is seen
};

TEST_P(OpenSkyTextTest, GivesTheEventsOfEachAircraftAndOneLine) {
  const DocumentCase& c = GetParam();
  EXPECT_EQ(process(c.document), c.result);
  // A list of exactly one entry, so a second line fails the test as much as a wrong one.
  EXPECT_EQ(testing::withoutCreationLines(console.lines()), std::vector<std::string>{c.line});
  // The loop below looks up expected aircraft only; this check is what catches an extra one.
  EXPECT_EQ(table.size(), c.aircraft.size());
  for (const Aircraft& expected : c.aircraft) {
    // Names the aircraft in a failure message, in decimal: 0x4840D6 shows as 4735190.
    SCOPED_TRACE(expected.icao);
    AirplanePtr airplane = table.getAirplane(expected.icao, DECODED_FEED_DF, false, false, std::nullopt);
    // Must be an ASSERT, which leaves the test here, because the next lines dereference the
    // pointer.
    ASSERT_TRUE(airplane);
    EXPECT_EQ(eventTexts(*airplane), expected.events);
    EXPECT_EQ(airplane->color(), expected.color);
  }
}

// Index:     0        1          2             3          4          5   6    7       8     9     10   11
//            12    13       14     15    16
const char* const FULL_ROW =
    R"(["4840d6","KLM1023 ","Netherlands",1700000000,1700000001,4.9,52.1,10668.0,false,231.5,90.0,-5.2,)"
    R"(null,10700.0,"7700",false,0])";

// Worked numbers: 231.5 m/s times 1.94384 is 449.99896 knots, which the position event cuts to
// 449. The rate -5.2 m/s times 196.85 is cut to -1023 in the position event, while the speed event
// cuts to -5 first and gives -984.25. Height 10675.62 m is cut to 10675, hence 35023 ft and not
// 35025. Position time is in seconds and comes out in milliseconds; 9e18 is held to the last whole
// second below 2^61 ms.
INSTANTIATE_TEST_SUITE_P(
    Documents, OpenSkyTextTest,
    ::testing::Values(
        DocumentCase{
            "SIUnitsBecomeFeetKnotsAndFeetPerMinute",
            std::string(R"({"time":1,"states":[)") + FULL_ROW + "]}",
            true,
            "OpenSkyText 1 aircrafts",
            {{0x4840D6,
              {"heading 90.00000 true", "geo 52.10000 4.90000 alt 35000 hdg 90 spd 449 vs -1023 at 1700000000000",
               "altitude 35000 ft", "speed 449.99896 -984.25000 true", "squawk 7700", "flight 'KLM1023'"}}}},
        DocumentCase{"MetresAreCutBeforeTheyBecomeFeet",
                     R"({"states":[["40621d",null,null,null,null,null,null,10675.62],)"
                     R"(["4840d6",null,null,null,null,null,null,-10]]})",
                     true,
                     "OpenSkyText 2 aircrafts",
                     {{0x40621D, {"altitude 35023 ft"}}, {0x4840D6, {"altitude -33 ft"}}}},
        // The speed event reads the vertical rate as an integer, which a string with a fraction is not.
        DocumentCase{
            "NumbersMayComeAsStringsButAnIntegerStringHasNoFraction",
            R"({"states":[["4840d6","KLM1",null,"1700000000",null,"4.9","52.1","10668",null,"231.5","90",)"
            R"("-5.2"]]})",
            true,
            "OpenSkyText 1 aircrafts",
            {{0x4840D6,
              {"heading 90.00000 true", "geo 52.10000 4.90000 alt 35000 hdg 90 spd 449 vs -1023 at 1700000000000",
               "altitude 35000 ft", "flight 'KLM1'"}}}},
        DocumentCase{"WithoutATimeOfPositionThereIsNoPosition",
                     R"({"states":[["4840d6",null,null,null,null,4.9,52.1,10668.0,false,231.5,90.0,-5.2]]})",
                     true,
                     "OpenSkyText 1 aircrafts",
                     {{0x4840D6, {"heading 90.00000 true", "altitude 35000 ft", "speed 449.99896 -984.25000 true"}}}},
        DocumentCase{"RowsOnTheGroundAreSkippedButCounted",
                     R"({"states":[["4840d6",null,null,null,null,null,null,0,true],)"
                     R"(["40621d",null,null,null,null,null,null,1000,false]]})",
                     true,
                     "OpenSkyText 2 aircrafts",
                     {{0x40621D, {"altitude 3281 ft"}}}},
        DocumentCase{
            "OnlyPositionSourceTwoGivesTheColour",
            R"({"states":[["4840d6",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,2],)"
            R"(["40621d",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,1],)"
            R"(["123456",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,3],)"
            R"(["223456",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null],)"
            R"(["323456",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,"2"]]})",
            true,
            "OpenSkyText 5 aircrafts",
            {{0x4840D6, {}, "red"}, {0x40621D, {}}, {0x123456, {}}, {0x223456, {}}, {0x323456, {}, "red"}}},
        DocumentCase{"AShortRowGivesTheAircraftAlone",
                     R"({"states":[["abc123"]]})",
                     true,
                     "OpenSkyText 1 aircrafts",
                     {{0xABC123, {}}}},
        DocumentCase{
            "AMissingSquawkAndABlankCallsignGiveNothing",
            R"({"states":[["4840d6","        ",null,null,null,null,null,null,null,null,null,null,null,null,null]]})",
            true,
            "OpenSkyText 1 aircrafts",
            {{0x4840D6, {}}}},
        DocumentCase{
            "ASquawkOfOtherLengthGivesNothing",
            R"({"states":[["4840d6",null,null,null,null,null,null,null,null,null,null,null,null,null,"77000"]]})",
            true,
            "OpenSkyText 1 aircrafts",
            {{0x4840D6, {}}}},
        DocumentCase{"ATrackThatIsNoNumberLosesTheHeadingAndThePositionOnly",
                     R"({"states":[["4840d6",null,null,1700000000,null,4.9,52.1,1000,false,100,"east"]]})",
                     true,
                     "OpenSkyText 1 aircrafts",
                     {{0x4840D6, {"altitude 3281 ft", "speed 194.38400 0.00000 false"}}}},
        DocumentCase{"AnAbsurdTimeOfPositionIsBounded",
                     R"({"states":[["4840d6",null,null,9e18,null,4.9,52.1,1000]]})",
                     true,
                     "OpenSkyText 1 aircrafts",
                     {{0x4840D6,
                       {"geo 52.10000 4.90000 alt 3281 hdg 0 spd 0 vs 0 at 2305843009213693000", "altitude 3281 ft"}}}},
        DocumentCase{
            "AnEmptyBoxIsNoList", R"({"time":1,"states":null})", false, R"(JSONObject["states"] not found.)", {}},
        DocumentCase{"ANumberBeyondTheDoubleRangeEndsTheDocument",
                     R"({"time":77E77777777,"states":[]})",
                     false,
                     "[json.exception.out_of_range.406] number overflow parsing '77E77777777'",
                     {}},
        DocumentCase{"AnEmptyListIsCountedAsNone", R"({"states":[]})", true, "OpenSkyText 0 aircrafts", {}},
        DocumentCase{"ARowThatIsNoArrayEndsTheDocumentKeepingWhatCameBefore",
                     R"({"states":[["40621d",null,null,null,null,null,null,1000],"4840d6",["123456"]]})",
                     false,
                     "JSONArray[1] is not a JSONArray.",
                     {{0x40621D, {"altitude 3281 ft"}}}},
        DocumentCase{"ARowWithoutAddressEndsTheDocument", R"({"states":[[]]})", false, "JSONArray[0] not found.", {}},
        DocumentCase{"AnAddressThatIsNoHexadecimalEndsTheDocument",
                     R"({"states":[["4840g6"]]})",
                     false,
                     R"(For input string: "4840G6")",
                     {}},
        DocumentCase{"AGroundFlagThatIsNoBooleanEndsTheDocument",
                     R"({"states":[["4840d6",null,null,null,null,null,null,null,"no"]]})",
                     false,
                     "JSONArray[8] is not a Boolean.",
                     {}},
        DocumentCase{
            "APositionSourceThatIsNoIntegerEndsTheDocument",
            R"({"states":[["4840d6",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,"x"]]})",
            false,
            "JSONArray[16] is not an int.",
            {}},
        DocumentCase{"ACallsignThatIsNoTextEndsTheDocumentAfterTheRowsEvents",
                     R"({"states":[["4840d6",1023,null,null,null,null,null,1000]]})",
                     false,
                     "JSONArray[1] is not a string.",
                     {{0x4840D6, {"altitude 3281 ft"}}}},
        DocumentCase{
            "AFourLetterSquawkThatIsNoNumberEndsTheDocument",
            R"({"states":[["4840d6",null,null,null,null,null,null,null,null,null,null,null,null,null,"12a4"]]})",
            false,
            R"(For input string: "12a4")",
            {{0x4840D6, {}}}},
        DocumentCase{"ARootThatIsNoObjectEndsTheDocument",
                     R"([["4840d6"]])",
                     false,
                     "A JSONObject text must begin with '{'",
                     {}},
        DocumentCase{"ColumnsNotReadMayHoldAnything",
                     R"({"states":[["4840d6",null,{"a":[[1]]},null,[2],null,null,1000,null,null,null,null,[],null,)"
                     R"(null,{},null,["x"]]],"time":[]})",
                     true,
                     "OpenSkyText 1 aircrafts",
                     {{0x4840D6, {"altitude 3281 ft"}}}},
        DocumentCase{"OfTwoListsTheLastIsRead",
                     R"({"states":[["40621d"]],"states":[["4840d6",null,null,null,null,null,null,1000]]})",
                     true,
                     "OpenSkyText 1 aircrafts",
                     {{0x4840D6, {"altitude 3281 ft"}}}},
        DocumentCase{"ASyntaxErrorAfterTheRowsCreatesNoAircraft",
                     R"({"states":[["4840d6",null,null,null,null,null,null,1000]],"time":1700000000,})",
                     false,
                     "[json.exception.parse_error.101] parse error at line 1, column 77: syntax error while parsing "
                     "object key - unexpected '}'; expected string literal",
                     {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Shares the fixture but runs without a parameter, so GetParam must not be called here. The row is
// a valid one that would otherwise give an altitude of 3281 ft, so the empty table comes from the
// flag alone.
TEST_F(OpenSkyTextTest, ACancelledDocumentIsDroppedWithoutALine) {
  // Already true before Process starts, and declared before the decoder that gets its address so
  // that it outlives it.
  std::atomic<bool> cancel{true};
  OpenSkyText cancelled(table, &cancel);
  // This decoder is built after the capture began, unlike the one in the fixture.
  console.clear();  // its logger line
  const std::string document = R"({"states":[["4840d6",null,null,null,null,null,null,1000]]})";
  EXPECT_FALSE(cancelled.Process(reinterpret_cast<const std::uint8_t*>(document.data()), 0,
                                 static_cast<std::int32_t>(document.size()), "", std::nullopt));
  EXPECT_EQ(console.lines(), std::vector<std::string>{});
  EXPECT_EQ(table.size(), 0u);
}

// Calls the conversion directly with whole metres, the form in which heights reach it after the
// cut.
TEST(OpenSkyTextAltitudeTest, RoundsFeetHalfUp) {
  EXPECT_EQ(OpenSkyText::altitudeFeet(10668), 35000);  // 35000.001
  EXPECT_EQ(OpenSkyText::altitudeFeet(0), 0);
  // Rounding goes to the nearest foot below zero too; cutting towards zero would give -32.
  EXPECT_EQ(OpenSkyText::altitudeFeet(-10), -33);  // -32.8084
  // The product is about 7.05e9, beyond the 32-bit range, so the largest value is returned.
  EXPECT_EQ(OpenSkyText::altitudeFeet(2147483647), 2147483647) << "saturates instead of wrapping";
}

}  // namespace
}  // namespace planemux

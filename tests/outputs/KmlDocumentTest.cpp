// The KML documents byte for byte, built from aircraft in a table driven by a manual clock.
#include <gtest/gtest.h>

#include <string>

#include "controllers/AirplaneController.h"
#include "helpers/AircraftState.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "outputs/KmlHandlers.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::AircraftState;
using testing::ManualClock;

// Columns that matter here: the fifth is the address in hex, the seventh the registration, the
// eighth the type code, the tenth the operator code. The documents below depend on single rows:
// EXECUTIVEJET is longer than the 8 characters a name shows, UAL is joined to a numeric flight,
// and address 00ABCD has no row, so that the fallback without reference data is reached.
constexpr const char* AIRCRAFTS =
    "1,Boeing,737-800,1,4840D6,1,PH-BXA,B738,KLM,KLM,2000,0\n"
    "2,Boeing,737-800,2,A00001,1,N12345,B738,United,UAL,2000,0\n"
    "3,Boeing,777-200,3,A00002,1,N77012,B772,United,UAL,2000,0\n"
    "4,Cessna,172,4,400001,1,G-ABCD,C172,Private,,,1\n"
    "5,Embraer,ERJ-145,5,400002,1,G-EMBR,E145,Executive Jets,EXECUTIVEJET,2000,0\n"
    "6,Airbus,A320,6,400003,1,G-EUUA,A320,British Airways,BAW,2000,0\n";
// Passed both when the handler is built and when a document is asked for; the icon links in
// style() must start with the same text.
constexpr const char* BASE = "http://kml.example:7711";
constexpr const char* HEAD = R"(<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://earth.google.com/kml/2.1">)";
// The time the clock shows between additions and the time given to document(), so ages in these
// tests are exact to the millisecond.
constexpr std::int64_t NOW = 1'700'000'000'000;

// Gives the Style element expected for one pair of icon and heading. The id joins both, so
// t2-36.png at 45 degrees becomes airplanet2-36.png45, and a placemark refers to it as
// #airplanet2-36.png45.
std::string style(const std::string& icon, int heading) {
  return "<Style id=\"airplane" + icon + std::to_string(heading) + "\"><IconStyle><scale>1.2</scale><heading>" +
         std::to_string(heading) + "</heading><Icon><href>" + BASE + "/img/" + icon +
         "</href></Icon></IconStyle><BalloonStyle><text><![CDATA[<h3>$[title]</h3><p>$[description]</p>]]></text>"
         "</BalloonStyle></Style>";
}

class KmlDocumentTest : public ::testing::Test {
 protected:
  // Puts an aircraft in the table as if it had been heard ageMs before NOW: the clock is set back
  // while the aircraft is added and then returned to NOW. Without the second step the clock would
  // stay at the age of the last aircraft added.
  AirplanePtr add(std::int64_t ageMs, AircraftState state) {
    clock.set(NOW - ageMs);
    AirplanePtr airplane = testing::addAircraft(table, state);
    clock.set(NOW);
    return airplane;
  }
  // Builds a new handler for each call, so no state passes from one document to the next. An empty
  // template selects the default name: registration or address, type code, callsign and altitude.
  std::string document(const AirplaneList& airplanes, std::string nameTemplate = "") {
    return RealtimeHandler(table, BASE, std::move(nameTemplate)).document(airplanes, NOW, BASE);
  }

  // Stands before the table because members are built in the order of declaration: the capture is
  // already in place when the table's constructor runs. The clock must precede the table too, as
  // the table's initializer uses it.
  testing::ConsoleCapture console;  // the table's lines
  ManualClock clock{NOW};
  AirplaneController table{clock, StatManager::global(), AIRCRAFTS, ""};
};

// Covers the whole path from table entries to text: the age limit, the shared styles, the order of
// the placemarks and the fallbacks for missing data.
TEST_F(KmlDocumentTest, AFixedTableGivesThisDocument) {
  // The fields of a state are address, callsign, altitude, speed, vertical speed, heading, squawk,
  // latitude and longitude. The first aircraft is 60000 ms old and must not appear, while the
  // second at 59999 ms must, so the limit itself already counts as too old.
  AirplaneList airplanes{
      add(60000, {0x400001, "GABCD", 3000, 90, 0, 10, 1200, 51.0, -1.0}),
      add(59999, {0x400002, std::nullopt, 1, 100, 0, 45, 7000, 51.5, -0.25}),
      add(0, {0x4840D6, "KLM605", 35049, 450, -64, 270, 1200, 52.3, 4.76}),
      add(0, {0xA00001, "123", 18000, 300, 1500, 270, 2000, 40.7, -74.1}),
      add(0, {0xA00002, std::nullopt, 17999, 250, 0, 90, 0, -33.9, 151.2}),
      add(0, {0x00ABCD, std::nullopt, 1000, 120, -500, 90, 0, 0.0005, -0.46}),
      add(0, {0x400003, "BAW12F", 20000, 400, 0, 90, 0, 51.47, -0.45}),
  };
  // All styles come first, once per icon and heading, in the order of first use; placemarks keep
  // the order of the list. The targetId is the address in decimal, 0x400002 being 4194306.
  // Coordinates are longitude, latitude and altitude in metres rounded up: 18000 ft is 5486.4 m
  // and gives 5487, while 20000 ft is 6096 m and stays so. Small numbers take an exponent, so
  // 0.0005 is written 5.0E-4.
  std::string expected =
      std::string(HEAD) + "<Document>" + style("t2-36.png", 45) + style("m2-36.png", 270) + style("b2-36.png", 90) +
      style("d-36.png", 90) + style("m2-36.png", 90) +
      // Heard 59999 ms ago; no callsign, an operator of 12 characters: its first 8.
      "<Placemark targetId=\"4194306\"><name>G-EMBR E145 EXECUTIV 1ft</name>"
      "<description>100kts 0ft/min 45deg</description><ExtendedData><Data name=\"title\"><value><![CDATA["
      "<a href=\"http://flightaware.com/live/flight/G-EMBR\">G-EMBR</a>&nbsp;]]></value></Data></ExtendedData>"
      "<styleUrl>#airplanet2-36.png45</styleUrl><Point><extrude>1</extrude><altitudeMode>relativeToGround"
      "</altitudeMode><coordinates>-0.25,51.5,1</coordinates></Point></Placemark>"
      // A flight level; a callsign that is not a number is shown and searched as it is.
      "<Placemark targetId=\"4735190\"><name>PH-BXA B738 KLM605 FL350</name>"
      "<description>450kts -64ft/min 270deg</description><ExtendedData><Data name=\"title\"><value><![CDATA["
      "<a href=\"http://flightaware.com/live/flight/PH-BXA\">PH-BXA</a>&nbsp;"
      "<a href=\"https://www.google.com/search?q=KLM605\">KLM605</a>]]></value></Data></ExtendedData>"
      "<styleUrl>#airplanem2-36.png270</styleUrl><Point><extrude>1</extrude><altitudeMode>relativeToGround"
      "</altitudeMode><coordinates>4.76,52.3,10683</coordinates></Point></Placemark>"
      // Operator UAL and flight 123: UAL123 in both; the same style as the one above.
      "<Placemark targetId=\"10485761\"><name>N12345 B738 UAL123 FL180</name>"
      "<description>300kts 1500ft/min 270deg</description><ExtendedData><Data name=\"title\"><value><![CDATA["
      "<a href=\"http://flightaware.com/live/flight/N12345\">N12345</a>&nbsp;"
      "<a href=\"https://www.google.com/search?q=UAL123\">UAL123</a>]]></value></Data></ExtendedData>"
      "<styleUrl>#airplanem2-36.png270</styleUrl><Point><extrude>1</extrude><altitudeMode>relativeToGround"
      "</altitudeMode><coordinates>-74.1,40.7,5487</coordinates></Point></Placemark>"
      // Operator UAL without a flight: the name shows UAL, the title has no search link.
      "<Placemark targetId=\"10485762\"><name>N77012 B772 UAL 17999ft</name>"
      "<description>250kts 0ft/min 90deg</description><ExtendedData><Data name=\"title\"><value><![CDATA["
      "<a href=\"http://flightaware.com/live/flight/N77012\">N77012</a>&nbsp;]]></value></Data></ExtendedData>"
      "<styleUrl>#airplaneb2-36.png90</styleUrl><Point><extrude>1</extrude><altitudeMode>relativeToGround"
      "</altitudeMode><coordinates>151.2,-33.9,5487</coordinates></Point></Placemark>"
      // No reference record: the address, empty type code and callsign, the default icon.
      "<Placemark targetId=\"43981\"><name>00ABCD   1000ft</name>"
      "<description>120kts -500ft/min 90deg</description><ExtendedData><Data name=\"title\"><value><![CDATA["
      "00ABCD&nbsp;]]></value></Data></ExtendedData>"
      "<styleUrl>#airplaned-36.png90</styleUrl><Point><extrude>1</extrude><altitudeMode>relativeToGround"
      "</altitudeMode><coordinates>-0.46,5.0E-4,305</coordinates></Point></Placemark>"
      // BAW12F: the name shows it, the search drops the letter.
      "<Placemark targetId=\"4194307\"><name>G-EUUA A320 BAW12F FL200</name>"
      "<description>400kts 0ft/min 90deg</description><ExtendedData><Data name=\"title\"><value><![CDATA["
      "<a href=\"http://flightaware.com/live/flight/G-EUUA\">G-EUUA</a>&nbsp;"
      "<a href=\"https://www.google.com/search?q=BAW12\">BAW12</a>]]></value></Data></ExtendedData>"
      "<styleUrl>#airplanem2-36.png90</styleUrl><Point><extrude>1</extrude><altitudeMode>relativeToGround"
      "</altitudeMode><coordinates>-0.45,51.47,6096</coordinates></Point></Placemark>"
      "</Document></kml>";
  EXPECT_EQ(document(airplanes), expected);
}

// With nothing to show, the Document element is still written, with an opening and a closing tag,
// so a reader gets a complete KML file.
TEST_F(KmlDocumentTest, AnEmptyTableGivesAnEmptyDocumentElement) {
  EXPECT_EQ(document({}), std::string(HEAD) + "<Document></Document></kml>");
  // The table is not empty here, but its one aircraft has reached the age limit. Its style must
  // vanish with its placemark.
  EXPECT_EQ(document({add(60000, {0x4840D6, "KLM605", 35000, 0, 0, 0, 0, 52.3, 4.76})}),
            std::string(HEAD) + "<Document></Document></kml>");
}

// One template with the callsign and squawk put into it and the name element expected; the first
// field becomes the suffix of the test's name.
struct NameCase {
  const char* name;
  const char* nameTemplate;
  const char* flight;
  std::int32_t squawk;
  const char* element;
};
// GoogleTest finds this overload through the namespace of the type and prints the name of a case
// in its messages; without it the struct would be shown as raw bytes.
void PrintTo(const NameCase& testCase, std::ostream* out) { *out << testCase.name; }

// Takes WithParamInterface rather than TestWithParam, because KmlDocumentTest already brings in
// ::testing::Test and a second copy of that base would make the class ambiguous.
class KmlNameTemplateTest : public KmlDocumentTest, public ::testing::WithParamInterface<NameCase> {};

// Calls format_name directly, with registration, type code and operator given as arguments, so the
// aircraft need not be in the table.
TEST_P(KmlNameTemplateTest, ThePlaceholdersAreReplacedInTheirOrder) {
  KmlAircraft aircraft{0xA00001, GetParam().flight, 35000, 451, -1200, 270, GetParam().squawk, 40.7, -74.1};
  RealtimeHandler handler(table, BASE, GetParam().nameTemplate);
  EXPECT_EQ(handler.format_name(aircraft, "N12345", "B738", "UAL", RealtimeHandler::format_altitude(35000)),
            GetParam().element);
}

// A numeric flight gets the operator in front, 123 becoming UAL123, while UA9 stays as it is.
// Squawk 42 is padded to 0042. Placeholders must match in case and have their closing brace, or
// they remain as text. Dollar signs and backslashes in a value have no special meaning, and markup
// is escaped whether it comes from the template or from a value.
INSTANTIATE_TEST_SUITE_P(
    Templates, KmlNameTemplateTest,
    ::testing::Values(
        NameCase{"CallsignAndAltitude", "{callsign} {altitude}", "123", 1200, "<name>UAL123 FL350</name>"},
        NameCase{"EveryPlaceholder",
                 "{icao24}|{altitude}|{callsign}|{speed}|{vspeed}|{squawk}|{type}|"
                 "{operator}|{tail}",
                 "UA9", 42, "<name>A00001|FL350|UA9|451|-1200|0042|B738|UAL|N12345</name>"},
        NameCase{"OtherCaseIsLeftAlone", "{Callsign} {ICAO24} {tail", "123", 0,
                 "<name>{Callsign} {ICAO24} {tail</name>"},
        NameCase{"DollarAndBackslashUnchanged", "{callsign}", "A$1\\2", 0, "<name>A$1\\2</name>"},
        NameCase{"ReplacedTextIsNotSearchedAgain", "{tail}{operator}", "{tail}", 0, "<name>N12345UAL</name>"},
        NameCase{"MarkupIsEscaped", "{callsign} & co", "<b>", 0, "<name>&lt;b&gt; &amp; co</name>"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// An empty registration makes the address open the name. The callsign is not a number, so the
// operator U&L is not joined to it and does not show at all.
TEST_F(KmlDocumentTest, TheDefaultNameEscapesMarkupFromTheFeeds) {
  KmlAircraft aircraft{0xA00001, "<a href='x'>&", 1000, 0, 0, 0, 0, 1.0, 1.0};
  RealtimeHandler handler(table, BASE, "");
  EXPECT_EQ(handler.format_name(aircraft, "", "B7<", "U&L", "1000ft"),
            "<name>A00001 B7&lt; &lt;a href=&#39;x&#39;&gt;&amp; 1000ft</name>");
}

// Texts in the balloon title are HTML inside CDATA: escaped there, and "]]>" cannot end the section.
TEST_F(KmlDocumentTest, TheTitleEscapesHtmlAndKeepsItsCdataWhole) {
  // The same text is encoded in two ways: percent-encoded in the link, where ]]> becomes
  // %5D%5D%3E, and HTML-escaped in the visible part, where it becomes ]]&gt;. Either form breaks
  // up the sequence that would close the CDATA section early.
  EXPECT_EQ(RealtimeHandler::format_title(0x400004, "X]]>Y", "ABC", "<i>\"1\"]]>"),
            "<![CDATA[<a href=\"http://flightaware.com/live/flight/X%5D%5D%3EY\">X]]&gt;Y</a>&nbsp;"
            "<a href=\"https://www.google.com/search?q=%3Ci%3E%221%22%5D%5D%3E\">&lt;i&gt;&quot;1&quot;]]&gt;</a>]]>");
  // Without a registration the address stands as plain text and has no flight link, but the search
  // link is still made. A blank in the search term becomes %20.
  EXPECT_EQ(RealtimeHandler::format_title(0x400004, "", "", "A&B C"),
            "<![CDATA[400004&nbsp;<a href=\"https://www.google.com/search?q=A%26B%20C\">A&amp;B C</a>]]>");
}

struct AltitudeCase {
  std::int32_t feet;
  const char* text;
};
void PrintTo(const AltitudeCase& testCase, std::ostream* out) { *out << testCase.feet; }

class KmlAltitudeTest : public ::testing::TestWithParam<AltitudeCase> {};

// Below 18000 the feet are written out; from there on the hundreds are cut off, not rounded to the
// nearest: 18099 gives FL180 and 35049 gives FL350. Zero and negative altitudes stay in feet.
TEST_P(KmlAltitudeTest, FlightLevelsFrom18000Feet) {
  EXPECT_EQ(RealtimeHandler::format_altitude(GetParam().feet), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Feet, KmlAltitudeTest,
                         ::testing::Values(AltitudeCase{17999, "17999ft"}, AltitudeCase{18000, "FL180"},
                                           AltitudeCase{18099, "FL180"}, AltitudeCase{35049, "FL350"},
                                           AltitudeCase{0, "0ft"}, AltitudeCase{-50, "-50ft"}),
                         [](const auto& testCase) {
                           std::int32_t feet = testCase.param.feet;
                           // Test names may hold only letters, digits and underscores, so -50 is
                           // named Minus50.
                           return (feet < 0 ? "Minus" : "") + std::to_string(feet < 0 ? -feet : feet);
                         });

// One text with the answer expected from each of the two checks; both can be false, as for a mix
// of letters and digits.
struct TextCase {
  const char* name;
  const char* text;
  bool numeric;
  bool alpha;
};
void PrintTo(const TextCase& testCase, std::ostream* out) { *out << testCase.name; }

class KmlTextTest : public ::testing::TestWithParam<TextCase> {};

// The numeric check decides whether a callsign counts as a bare flight number, so its edges also
// settle which names get an operator in front.
TEST_P(KmlTextTest, NumericAndAlphaTexts) {
  EXPECT_EQ(RealtimeHandler::isNumeric(GetParam().text), GetParam().numeric);
  EXPECT_EQ(RealtimeHandler::isAlpha(GetParam().text), GetParam().alpha);
}

// Numeric allows blanks around the number, a sign, a leading point and a complete exponent, but
// not the word NaN or an exponent without digits. Alpha needs at least one character and accepts
// ASCII letters alone: a blank inside or the two bytes of an accented letter make it false. The
// empty text is neither.
INSTANTIATE_TEST_SUITE_P(
    Texts, KmlTextTest,
    ::testing::Values(TextCase{"Empty", "", false, false}, TextCase{"Digits", "123", true, false},
                      TextCase{"Blanks", " 12 ", true, false}, TextCase{"SignExponent", "-1.5e3", true, false},
                      TextCase{"PointFirst", "+.5", true, false}, TextCase{"LetterSuffix", "12F", false, false},
                      TextCase{"BareExponent", "1e", false, false}, TextCase{"NaNWord", "NaN", false, true},
                      TextCase{"OneLetter", "F", false, true}, TextCase{"Letters", "BAW", false, true},
                      TextCase{"WithBlank", "B A", false, false}, TextCase{"NonAscii", "\xC3\xA9", false, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace planemux

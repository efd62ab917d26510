// The KML service through its HTTP server on 127.0.0.1 / 127.0.0.2, read by a raw client and by
// the KML readers of Debian (xmllint for well-formedness, GDAL's ogrinfo for the placemarks).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "controllers/AirplaneController.h"
#include "helpers/AircraftState.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/FreePort.h"
#include "helpers/ManualClock.h"
#include "helpers/TempDirectory.h"
#include "outputs/KmlOutput.h"
#include "platform/ProcessRunner.h"
#include "platform/TcpConnection.h"
#include "platform/TcpListener.h"
#include "support/Resources.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::AircraftState;
using testing::ConsoleCapture;
using testing::ManualClock;
using testing::TempDirectory;
using Lines = std::vector<std::string>;

// The second row puts markup, quotes and a CDATA end into the registration, and markup into type
// code and operator, to test the escaping of reference data.
constexpr const char* AIRCRAFTS =
    "1,Boeing,737-800,1,4840D6,1,PH-BXA,B738,KLM,KLM,2000,0\n"
    "2,Odd,Name,2,400004,1,<b>&'\"X]]>Y,C<1,Corp,O&P,2000,0\n";
// This link document uses the 2.0 namespace, while the realtime document uses 2.1.
constexpr const char* KML_HEAD =
    R"(<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://earth.google.com/kml/2.0">)";

// A parsed HTTP answer; a status of 0 means that no complete header block arrived.
struct Reply {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
  // Compares a whole header line, with exact case and spacing, between two line ends. The head
  // therefore has to keep its final line end, or the last header would not be found.
  bool has(const std::string& header) const { return head.find("\r\n" + header + "\r\n") != std::string::npos; }
};

// Speaks plain HTTP over a socket, so the tests see the headers exactly as sent. The address it
// connects to matters as well, since the service may build its links from it.
Reply get(const std::string& address, std::uint16_t port, const std::string& target) {
  TcpConnection client;
  client.connect(address, port);
  client.writeAll("GET " + target + " HTTP/1.1\r\nHost: kml\r\n\r\n");
  std::string raw;
  char buffer[65536];
  // The answer ends when the server closes the connection, seen as a read of 0 bytes, or when
  // nothing arrives for five seconds. The Content-Length is not used.
  while (client.waitReadable(5s)) {
    std::size_t count = client.read(buffer, sizeof buffer);
    if (count == 0) break;
    raw.append(buffer, count);
  }
  Reply reply;
  std::size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return reply;
  // Keeps the first two of the four separator characters, the line end that has() needs after the
  // last header.
  reply.head = raw.substr(0, end + 2);
  reply.body = raw.substr(end + 4);
  // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
  reply.status = std::stoi(raw.substr(9, 3));
  return reply;
}

// The whole link document expected for a realtime URL and an interval; the seconds appear twice,
// in the description and in the refresh interval.
std::string kmlDocument(const std::string& realtimeUrl, int interval) {
  std::string seconds = std::to_string(interval);
  return std::string(KML_HEAD) +
         "<Folder><name>Trackiva</name><open>1</open><NetworkLink><name>Realtime traffic</name><open>1</open>"
         "<description>Auto-updates every " +
         seconds + " seconds</description><Link><href>" + realtimeUrl +
         "</href><refreshMode>onInterval</refreshMode><refreshInterval>" + seconds +
         "</refreshInterval></Link></NetworkLink></Folder></kml>";
}

// Runs the real service on a table with a manual clock; the tests set parameters through start()
// and then talk to the port it found.
class KmlOutputTest : public ::testing::Test {
 protected:
  // A configured port of 0 lets the system choose, so the real one is read back after Start. It is
  // read even when Start returns false, because with an empty template the server still runs.
  bool start(std::map<std::string, std::string> params = {}, std::string host = "", std::int64_t configured = 0) {
    output.host = std::move(host);
    output.port = configured;
    output.params = std::move(params);
    // From here on the console holds just what the output itself prints, which lets tests compare
    // all its lines exactly.
    console.clear();  // the table's loading lines
    bool started = output.Start();
    this->port = output.listeningPort();
    return started;
  }
  // Cuts out the text between the first href tags of the link document, the address that a KML
  // reader would poll; 6 is the length of the opening tag.
  std::string realtimeLine(const std::string& address) {
    std::string body = get(address, port, "/kml").body;
    std::size_t from = body.find("<href>") + 6;
    return body.substr(from, body.find("</href>") - from);
  }

  ConsoleCapture console;
  ManualClock clock;
  AirplaneController table{clock, StatManager::global(), AIRCRAFTS, ""};
  // Refers to the table rather than copying it. Being declared later, it is destroyed earlier, so
  // the table outlives the service.
  KmlOutput output{table};
  std::uint16_t port = 0;
};

// Both documents are sent as attachments with the same type but different file names. The image
// path is /img, so /images gives 404.
TEST_F(KmlOutputTest, TheNetworkLinkDocumentAndItsHeaders) {
  ASSERT_TRUE(start());
  Reply reply = get("127.0.0.1", port, "/kml");
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.has("Content-Type: application/vnd.google-earth.kml+xml")) << reply.head;
  EXPECT_TRUE(reply.has("Content-Disposition: attachment; filename=\"planemux.kml\";")) << reply.head;
  EXPECT_TRUE(reply.has("Content-Transfer-Encoding: binary")) << reply.head;
  EXPECT_EQ(reply.body, kmlDocument("http://127.0.0.1:" + std::to_string(port) + "/realtime", 5));
  Reply realtime = get("127.0.0.1", port, "/realtime");
  EXPECT_TRUE(realtime.has("Content-Disposition: attachment; filename=\"realtime.kml\";")) << realtime.head;
  EXPECT_TRUE(realtime.has("Content-Type: application/vnd.google-earth.kml+xml")) << realtime.head;
  EXPECT_TRUE(realtime.has("Content-Transfer-Encoding: binary")) << realtime.head;
  EXPECT_EQ(get("127.0.0.1", port, "/images/b2-36.png").status, 404);
  EXPECT_EQ(output.type, "kml");
  EXPECT_TRUE(output.hasClient());
  EXPECT_EQ(&output.getAirportController(), &table);
}

// The first request fixes each handler's base URL; later ones on another address keep it.
TEST_F(KmlOutputTest, WithoutAHostEachHandlerLearnsItsBaseUrlFromItsFirstRequest) {
  testing::addAircraft(table, AircraftState{0x4840D6, "KLM605", 35000, 450, 0, 270, 0, 52.3, 4.76});
  ASSERT_TRUE(start());
  std::string first = "http://127.0.0.1:" + std::to_string(port);
  std::string second = "http://127.0.0.2:" + std::to_string(port);
  EXPECT_EQ(realtimeLine("127.0.0.1"), first + "/realtime");
  EXPECT_EQ(realtimeLine("127.0.0.2"), first + "/realtime");
  std::string icon = "<href>" + second + "/img/m2-36.png</href>";
  EXPECT_NE(get("127.0.0.2", port, "/realtime").body.find(icon), std::string::npos);
  EXPECT_NE(get("127.0.0.1", port, "/realtime").body.find(icon), std::string::npos);
}

TEST_F(KmlOutputTest, AGivenHostStartsEveryLink) {
  std::uint16_t chosen = testing::freePort();
  ASSERT_TRUE(start({}, "kml.example", chosen));
  EXPECT_EQ(realtimeLine("127.0.0.2"), "http://kml.example:" + std::to_string(chosen) + "/realtime");
}

// An interval as configured, the number then expected in the document, and whether a console
// message is due.
struct IntervalCase {
  const char* name;
  const char* interval;
  int written;
  bool message;
};
void PrintTo(const IntervalCase& testCase, std::ostream* out) { *out << testCase.name; }

class KmlIntervalTest : public KmlOutputTest, public ::testing::WithParamInterface<IntervalCase> {};

// A bad interval does not stop the service: Start still returns true, and the message and the
// value 5 replace the setting.
TEST_P(KmlIntervalTest, AnyWholeNumberIsWrittenAndAnythingElseGivesFive) {
  ASSERT_TRUE(start({{"interval", GetParam().interval}}));
  EXPECT_EQ(console.lines(), GetParam().message
                                 ? Lines{"Interval value for KML output is not correct, using 5 seconds instead"}
                                 : Lines{});
  EXPECT_EQ(get("127.0.0.1", port, "/kml").body,
            kmlDocument("http://127.0.0.1:" + std::to_string(port) + "/realtime", GetParam().written));
}

// Whole numbers are not checked for range, so 0 and -5 reach the document as they are. A fraction,
// a word and an empty text each fall back to 5 with the message.
INSTANTIATE_TEST_SUITE_P(Intervals, KmlIntervalTest,
                         ::testing::Values(IntervalCase{"Ten", "10", 10, false}, IntervalCase{"Zero", "0", 0, false},
                                           IntervalCase{"Negative", "-5", -5, false},
                                           IntervalCase{"Fraction", "1.5", 5, true},
                                           IntervalCase{"Word", "often", 5, true}, IntervalCase{"Empty", "", 5, true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Start returns false here although the server is listening, so the result alone does not say
// whether the port is in use. The placemark has the default name, as if no template had been
// given.
TEST_F(KmlOutputTest, AnEmptyTemplateIsReportedButTheServerRunsWithDefaultNames) {
  testing::addAircraft(table, AircraftState{0x4840D6, "KLM605", 35000, 450, 0, 270, 0, 52.3, 4.76});
  console.clear();
  EXPECT_FALSE(start({{"template", ""}}));
  EXPECT_EQ(console.lines(), Lines{"command value is not correct"});
  EXPECT_NE(get("127.0.0.1", port, "/realtime").body.find("<name>PH-BXA B738 KLM605 FL350</name>"), std::string::npos);
}

// The callsign already has letters, so the operator KLM is not put in front of it a second time.
TEST_F(KmlOutputTest, ATemplateNamesThePlacemarks) {
  testing::addAircraft(table, AircraftState{0x4840D6, "KLM605", 35000, 450, 0, 270, 0, 52.3, 4.76});
  ASSERT_TRUE(start({{"template", "{callsign} {altitude}"}}));
  EXPECT_NE(get("127.0.0.1", port, "/realtime").body.find("<name>KLM605 FL350</name>"), std::string::npos);
}

// Covers two failures, a port that was never set and one already bound. Neither prints anything,
// and Stop returns true even though Start did not succeed.
TEST_F(KmlOutputTest, WithoutAPortOrWithAPortInUseStartFailsSilently) {
  console.clear();
  output.port.reset();
  EXPECT_FALSE(output.Start());
  // Keeps its port bound until the end of the test, so the second service cannot listen on it.
  TcpListener taken("", 0, 1);
  KmlOutput second(table);
  second.port = taken.port();
  EXPECT_FALSE(second.Start());
  EXPECT_EQ(console.lines(), Lines{});
  EXPECT_TRUE(second.Stop());
  EXPECT_TRUE(output.Stop());
}

// After Stop the port refuses connections, and a second Stop is harmless and also returns true.
TEST_F(KmlOutputTest, StopEndsTheServer) {
  ASSERT_TRUE(start());
  EXPECT_TRUE(output.Stop());
  TcpConnection client;
  EXPECT_ANY_THROW(client.connect("127.0.0.1", port));
  EXPECT_TRUE(output.Stop());
}

struct ImageCase {
  const char* name;
  const char* target;
  int status;
  const char* served;  // the icon whose bytes come back, or none
};
void PrintTo(const ImageCase& testCase, std::ostream* out) { *out << testCase.name; }

class KmlImageTest : public KmlOutputTest, public ::testing::WithParamInterface<ImageCase> {};

// A served icon must match its embedded resource byte for byte; a refusal has an empty body and
// says so with a Content-Length of 0.
TEST_P(KmlImageTest, IconsAreServedByTheirLastPathSegment) {
  ASSERT_TRUE(start());
  Reply reply = get("127.0.0.1", port, GetParam().target);
  EXPECT_EQ(reply.status, GetParam().status);
  if (GetParam().served) {
    EXPECT_TRUE(reply.has("Content-Type: image/png")) << reply.head;
    EXPECT_EQ(reply.body, std::string(*findResource(std::string("kml/") + GetParam().served)));
  } else {
    EXPECT_EQ(reply.body, "");
    EXPECT_TRUE(reply.has("Content-Length: 0")) << reply.head;
  }
}

// A path ending in .png gets an answer of 200, with d-36.png when its last segment names no known
// icon. That is why /img/../planemux.json.png gives the default image: just planemux.json.png is
// looked up, and as an icon name. The query is cut off before the ending is checked, so
// a.gif?x=.png is still a gif and gives 404.
INSTANTIATE_TEST_SUITE_P(Targets, KmlImageTest,
                         ::testing::Values(ImageCase{"Icon", "/img/b2-36.png", 200, "b2-36.png"},
                                           ImageCase{"LastSegmentOfADeepPath", "/img/x/y/b2-36.png", 200, "b2-36.png"},
                                           ImageCase{"UnknownNameGetsTheDefault", "/img/zz-36.png", 200, "d-36.png"},
                                           ImageCase{"NoWayOutOfTheIcons", "/img/../planemux.json.png", 200,
                                                     "d-36.png"},
                                           ImageCase{"NotAPng", "/img/a.gif", 404, nullptr},
                                           ImageCase{"QueryIsNotPartOfThePath", "/img/a.gif?x=.png", 404, nullptr},
                                           ImageCase{"TheContextIsATextPrefix", "/imgx.gif", 404, nullptr}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

ProcessResult runTool(const std::vector<std::string>& argv) {
  std::atomic<bool> cancel{false};
  return SpawnProcessRunner(std::size_t{1} << 24).run(argv, cancel);
}

// The realtime document as real KML readers see it, with hostile texts from a feed and from the
// reference table in it.
TEST_F(KmlOutputTest, RealKmlReadersSeeTheRightPlacemarks) {
  // The first aircraft has ordinary data. The second combines a callsign full of markup with the
  // table row that has markup in its registration and type code.
  testing::addAircraft(table, AircraftState{0x4840D6, "KLM605", 35049, 450, -64, 270, 1200, 52.3, 4.76});
  testing::addAircraft(table, AircraftState{0x400004, "<x>&]]>\"'", 1000, 120, 0, 90, 0, 0.0005, -0.46});
  ASSERT_TRUE(start());
  TempDirectory dir;
  dir.write("realtime.kml", get("127.0.0.1", port, "/realtime").body);
  std::string file = dir.file("realtime.kml");

  // xmllint checks well-formedness without printing the document; one unescaped character would
  // make it exit with an error.
  ProcessResult lint = runTool({"xmllint", "--noout", file});
  EXPECT_EQ(lint.exitStatus, 0) << lint.standardError;

  // Opens the file read-only and lists the features of all layers, with the extended data title as
  // a field beside the name.
  ProcessResult read = runTool({"ogrinfo", "-ro", "-al", "-q", file});
  ASSERT_EQ(read.exitStatus, 0) << read.standardError;
  Lines names;
  Lines points;
  Lines titles;
  std::istringstream lines(read.standardOutput);
  for (std::string line; std::getline(lines, line);) {
    // The numbers cut off exactly the prefix that was tested: 18 characters for the name, 19 for
    // the title and 10 for the point.
    if (line.starts_with("  Name (String) = ")) names.push_back(line.substr(18));
    if (line.starts_with("  title (String) = ")) titles.push_back(line.substr(19));
    if (line.starts_with("  POINT Z ")) points.push_back(line.substr(10));
  }
  // Sorting makes the comparison independent of the order in which the reader lists the
  // placemarks.
  std::sort(names.begin(), names.end());
  std::sort(points.begin(), points.end());
  std::sort(titles.begin(), titles.end());
  // The reader undoes the XML escaping, so the name must come back as the raw texts from the feed
  // and the table.
  EXPECT_EQ(names, (Lines{"<b>&'\"X]]>Y C<1 <x>&]]>\"' 1000ft", "PH-BXA B738 KLM605 FL350"}));
  EXPECT_EQ(points, (Lines{"(-0.46 0.0005 305)", "(4.76 52.3 10683)"}));
  // The title lies in CDATA, which a reader passes on unchanged, so its HTML escapes and percent
  // codes are still there. The apostrophe shows both: %27 in the link and &#39; in the text.
  EXPECT_EQ(titles,
            (Lines{"<a href=\"http://flightaware.com/live/flight/%3Cb%3E%26%27%22X%5D%5D%3EY\">&lt;b&gt;&amp;&#39;"
                   "&quot;X]]&gt;Y</a>&nbsp;<a href=\"https://www.google.com/search?q=%3Cx%3E%26%5D%5D%3E%22%27\">"
                   "&lt;x&gt;&amp;]]&gt;&quot;&#39;</a>",
                   "<a href=\"http://flightaware.com/live/flight/PH-BXA\">PH-BXA</a>&nbsp;"
                   "<a href=\"https://www.google.com/search?q=KLM605\">KLM605</a>"}));
}

}  // namespace
}  // namespace planemux

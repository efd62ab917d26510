/*
 * Drives a LaMetric clock output from settings through to the posted JSON frame. Most tests fill
 * the shared aircraft table, call tick() on a manual clock, and compare the requests kept by the
 * recording HTTP client and the captured console lines. An output must be configured before it
 * ticks, and the console is cleared after set-up so that exact line checks see the pass alone.
 * Parameterised suites cover refused settings, endpoint choice and the climb or descent sign. The
 * last fixture swaps in the real HTTP client against local peers to check TLS trust and the fixed
 * ports.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "helpers/HttpPeer.h"
#include "helpers/NetworkNamespaces.h"
#include "helpers/TempDirectory.h"
#include "outputs/ElasticSearchOutput.h"
#include "outputs/LametricOutput.h"
#include "outputs/PostingFixture.h"

namespace planemux {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::KNOWN_A;
using testing::KNOWN_B;
using testing::PostingTest;
using testing::TempDirectory;
using testing::UNKNOWN;

using Settings = std::map<std::string, std::string>;

// The endpoint cases that leave widget_id unset expect this path, so it must stay equal to the
// output's default widget.
constexpr const char* WIDGET_PATH = "/api/v1/dev/widget/update/com.lametric.3b91c07de5a24f68b0c3e19d7a5f4260";

// The argument arrives with its JSON quotes and escapes already in place. Bodies are compared as
// exact text, so the indentation, key order and lack of a final newline here are part of what the
// tests demand.
std::string frame(const std::string& quotedText) {
  return "{\n    \"frames\": [\n        {\n            \"text\": " + quotedText +
         ",\n            \"icon\": \"i11594\",\n            \"index\": 0\n        }\n    ]\n}";
}

// The table, HTTP client, clock and console come from the base class. As base members they exist
// before `output` below is built on them.
class LametricOutputTest : public PostingTest {
 protected:
  // A clock at 52.0, 4.0 over HTTP, so no certificate is needed.
  void setUp(LametricOutput& target, Settings settings = {}) {
    // Fields are assigned directly and nothing is validated here; the caller still has to run
    // configure().
    target.name = "clock";
    target.host = "127.0.0.1";
    Settings base{{"access_token", "t0ken"}, {"protocol", "http"}, {"latitude", "52.0"}, {"longitude", "4.0"}};
    // map::merge moves over just the keys that `settings` lacks, so a caller's value wins over the
    // default. With {"protocol", "https"} passed in, that entry stays and the default "http" is
    // left behind in `base`.
    settings.merge(base);
    target.params = std::move(settings);
  }
  void begin(Settings settings = {}) {
    setUp(output, std::move(settings));
    // A failed ASSERT in a helper returns from the helper and not from the test, so the test body
    // would still run on after a failure here.
    ASSERT_TRUE(output.configure());
    console.clear();
  }
  // A recent airborne aircraft with a callsign at a position.
  AirplanePtr flying(std::int32_t icao24, const std::string& flight, double lat, double lon) {
    // The 35000 is the altitude that reappears as "@35000" in the expected frames.
    AirplanePtr a = positioned(icao24, 35000, lat, lon);
    callsign(a, flight);
    return a;
  }
  // Gives the bodies in the order they were posted. An empty result means no request was made.
  std::vector<std::string> bodies() const {
    std::vector<std::string> posted;
    for (const HttpRequest& request : http.requests()) posted.push_back(request.body);
    return posted;
  }

  LametricOutput output{table, http};
};

// The host is optional so that a host never set and a host set to "" can be separate cases.
struct RefusalCase {
  const char* name;
  Settings settings;
  std::optional<std::string> host;
  const char* message;
};
// GoogleTest finds this through the argument's namespace, so it has to stay beside the type.
// Failures then show the case name.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class LametricRefusalTest : public LametricOutputTest, public ::testing::WithParamInterface<RefusalCase> {};

// The case's settings replace params outright, without setUp(), because its defaults would fill in
// the very value a case leaves out. ElementsAre with one message also demands that checking stops
// at the first fault, and Stop() must succeed on an output that never started.
TEST_P(LametricRefusalTest, AMissingOrBadSettingIsReportedAndNothingStarts) {
  const RefusalCase& c = GetParam();
  output.host = c.host;
  output.params = c.settings;
  EXPECT_FALSE(output.Start());
  EXPECT_THAT(console.lines(), ElementsAre(c.message));
  EXPECT_TRUE(output.Stop());
}

// A valid token for the host cases, so that the host is their one fault.
const Settings TOKEN{{"access_token", "t0ken"}};

// Each case keeps the other values acceptable so its own message is the one reported: BadLongitude
// gives latitude "52" so the check gets as far as "4,5". "nan" is a case of its own because
// standard number parsers accept it, yet it is no usable latitude.
INSTANTIATE_TEST_SUITE_P(
    Settings, LametricRefusalTest,
    ::testing::Values(RefusalCase{"NoHost", TOKEN, std::nullopt, "host value is not set to LaMetric IP"},
                      RefusalCase{"EmptyHost", TOKEN, "", "host value is not set to LaMetric IP"},
                      RefusalCase{"NoToken", {}, "127.0.0.1", "access_token value is not set"},
                      RefusalCase{"EmptyToken", {{"access_token", ""}}, "127.0.0.1", "access_token value is not set"},
                      RefusalCase{"BadLatitude",
                                  {{"access_token", "t"}, {"latitude", "north"}},
                                  "127.0.0.1",
                                  "Latitude value is not correct"},
                      RefusalCase{"BadLongitude",
                                  {{"access_token", "t"}, {"latitude", "52"}, {"longitude", "4,5"}},
                                  "127.0.0.1",
                                  "Longitude value is not correct"},
                      RefusalCase{"NotANumberLatitude",
                                  {{"access_token", "t"}, {"latitude", "nan"}},
                                  "127.0.0.1",
                                  "Latitude value is not correct"},
                      RefusalCase{"ShortWidget",
                                  {{"access_token", "t"}, {"widget_id", "3b91c07d"}},
                                  "127.0.0.1",
                                  "widget_id value is not correct"},
                      RefusalCase{"WidgetWithAPath",
                                  {{"access_token", "t"}, {"widget_id", "../../../../other/3b91c07de5a24f68b0"}},
                                  "127.0.0.1",
                                  "widget_id value is not correct"},
                      RefusalCase{"MissingCertificateFile",
                                  {{"access_token", "t"}, {"certificate", "/nonexistent/clock.pem"}},
                                  "127.0.0.1",
                                  "certificate value is not correct"},
                      RefusalCase{"PinOfAnotherForm",
                                  {{"access_token", "t"}, {"public_key_pin", "md5//abc"}},
                                  "127.0.0.1",
                                  "public_key_pin value is not correct"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// For both optionals, nullopt leaves the key out of params, while "" stores an empty value.
struct EndpointCase {
  const char* name;
  std::optional<std::string> protocol;
  std::optional<std::string> widget;
  std::string url;
};
void PrintTo(const EndpointCase& c, std::ostream* out) { *out << c.name; }

class LametricEndpointTest : public LametricOutputTest, public ::testing::WithParamInterface<EndpointCase> {};

// The comparison is case-sensitive: "https", an empty value and an absent one give https on port
// 4343, while "HTTPS" gives plain http on port 8080.
TEST_P(LametricEndpointTest, ExactlyHttpsSelectsTheHttpsEndpoint) {
  const EndpointCase& c = GetParam();
  output.host = "127.0.0.1";
  output.params = {{"access_token", "t"}};
  if (c.protocol) output.params["protocol"] = *c.protocol;
  if (c.widget) output.params["widget_id"] = *c.widget;
  ASSERT_TRUE(output.configure());
  EXPECT_EQ(output.url(), c.url);
}

// The last case mixes upper and lower case hex digits and expects them unchanged in the URL, so
// the widget id must not be case-folded.
INSTANTIATE_TEST_SUITE_P(
    Protocols, LametricEndpointTest,
    ::testing::Values(
        EndpointCase{"AbsentMeansHttps", std::nullopt, std::nullopt,
                     std::string("https://127.0.0.1:4343") + WIDGET_PATH},
        EndpointCase{"EmptyMeansHttps", "", std::nullopt, std::string("https://127.0.0.1:4343") + WIDGET_PATH},
        EndpointCase{"Https", "https", std::nullopt, std::string("https://127.0.0.1:4343") + WIDGET_PATH},
        EndpointCase{"UpperCaseIsPlainHttp", "HTTPS", std::nullopt, std::string("http://127.0.0.1:8080") + WIDGET_PATH},
        EndpointCase{"Http", "http", std::nullopt, std::string("http://127.0.0.1:8080") + WIDGET_PATH},
        EndpointCase{"AnotherWidget", "http", "0123456789ABCDEF0123456789abcdef",
                     "http://127.0.0.1:8080/api/v1/dev/widget/update/com.lametric.0123456789ABCDEF0123456789abcdef"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// From the clock at 52.0, 4.0 the three aircraft are 0.5, 0.1 and 0 degrees away. The closest has
// no reference entry and is passed over, so BAW12 wins. The text is the callsign, registration,
// type, then sign and altitude.
TEST_F(LametricOutputTest, PostsTheNearestQualifyingAircraftAsOneFrame) {
  begin();
  flying(KNOWN_A, "KLM1234", 52.5, 4.0);
  flying(KNOWN_B, "BAW12", 52.1, 4.0);   // nearer
  flying(UNKNOWN, "ZZZ999", 52.0, 4.0);  // nearest, but not in the reference table
  console.clear();
  output.tick();
  const auto requests = http.requests();
  // Fatal on purpose: the lines below index requests[0].
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].url, std::string("http://127.0.0.1:8080") + WIDGET_PATH);
  EXPECT_EQ(requests[0].body, frame("\"BAW12 G-EUUA A320 @35000\""));
  EXPECT_EQ(requests[0].headers, (HttpHeaders{{"Content-Type", "application/json"},
                                              {"Accept", "application/json"},
                                              {"X-Access-Token", "t0ken"},
                                              {"Cache-Control", "no-cache"},
                                              {"Content-Length", std::to_string(requests[0].body.size())},
                                              {"Content-Language", "en-US"}}));
  EXPECT_THAT(console.lines(),
              ElementsAre("clock POST Content-Length=" + std::to_string(requests[0].body.size()) + " : OK"));
}

// "AB1" is one character short and yields neither a post nor a console line; "AB12" on the same
// aircraft is shown.
TEST_F(LametricOutputTest, ACallsignNeedsFourCharacters) {
  // With an interval of 0, the second tick is due just one millisecond after the first.
  begin({{"interval", "0"}});
  const AirplanePtr a = flying(KNOWN_A, "AB1", 52.1, 4.0);
  console.clear();
  output.tick();
  EXPECT_THAT(http.requests(), IsEmpty());
  EXPECT_THAT(console.lines(), IsEmpty()) << "a pass with nothing to show prints nothing";
  callsign(a, "AB12");
  clock.advance(1);
  output.tick();
  EXPECT_THAT(bodies(), ElementsAre(frame("\"AB12 PH-BXA B738 @35000\"")));
}

// Both aircraft sit 42 degrees of latitude south of the clock, several thousand kilometres away,
// and one is still shown.
TEST_F(LametricOutputTest, OfTwoAtTheSameDistanceTheFirstListedIsShownAndDistanceHasNoLimit) {
  begin();
  flying(KNOWN_A, "KLM1234", 10.0, 4.0);
  flying(KNOWN_B, "BAW1234", 10.0, 4.0);
  // The test does not assume the table's order. It reads the list and derives the expected winner
  // from whichever aircraft comes first.
  const auto list = table.getAirplanesByType(SELECT_POSITIONED, "", 0);
  const bool aFirst = (*list)[0]->icao24() == KNOWN_A;
  output.tick();
  EXPECT_THAT(bodies(),
              ElementsAre(frame(aFirst ? "\"KLM1234 PH-BXA B738 @35000\"" : "\"BAW1234 G-EUUA A320 @35000\"")));
}

// Two separate reasons for silence are checked, each with its own output, and the request list
// must still be empty at the end.
TEST_F(LametricOutputTest, OldAircraftAndAClockWithoutAPositionShowNothing) {
  begin();
  flying(KNOWN_A, "KLM1234", 52.1, 4.0);
  // At an age of exactly RECENT_AIRCRAFT_MS the aircraft already counts as old; the limit itself
  // is excluded.
  clock.advance(RECENT_AIRCRAFT_MS);
  output.tick();
  LametricOutput unplaced(table, http);
  setUp(unplaced);
  // A missing longitude is accepted by configure(), unlike a malformed one; the output merely has
  // nothing to measure distance from.
  unplaced.params.erase("longitude");
  ASSERT_TRUE(unplaced.configure());
  // Stepping back one millisecond makes the aircraft recent again. Without this, its age would
  // explain the silence and the missing longitude would go untested.
  clock.advance(-1);
  unplaced.tick();
  EXPECT_THAT(http.requests(), IsEmpty());
}

struct TrendCase {
  const char* name;
  double verticalSpeed;
  const char* text;
};
void PrintTo(const TrendCase& c, std::ostream* out) { *out << c.name; }

class LametricTrendTest : public LametricOutputTest, public ::testing::WithParamInterface<TrendCase> {};

// The threshold is strict in both directions: 300 and -300 still count as level, 301 and -301 do
// not.
TEST_P(LametricTrendTest, TheSignFollowsTheVerticalSpeed) {
  begin();
  const AirplanePtr a = flying(KNOWN_A, "KLM1234", 52.1, 4.0);
  climb(a, GetParam().verticalSpeed);
  output.tick();
  EXPECT_THAT(bodies(), ElementsAre(frame(std::string("\"KLM1234 PH-BXA B738 ") + GetParam().text + "\"")));
}

INSTANTIATE_TEST_SUITE_P(Speeds, LametricTrendTest,
                         ::testing::Values(TrendCase{"Climb300IsLevel", 300, "@35000"},
                                           TrendCase{"Climb301Rises", 301, "\u25B235000"},
                                           TrendCase{"Descent300IsLevel", -300, "@35000"},
                                           TrendCase{"Descent301Falls", -301, "\u25BC35000"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The callsign is K"L\M1, holding one quote and one backslash. The body is checked twice: as exact
// escaped text, and by parsing it back to the original characters.
TEST_F(LametricOutputTest, TheFrameTextIsEscapedAsAJsonString) {
  begin();
  flying(KNOWN_A, "K\"L\\M1", 52.1, 4.0);
  output.tick();
  const auto posted = bodies();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], frame("\"K\\\"L\\\\M1 PH-BXA B738 @35000\""));
  EXPECT_EQ(Json::parse(posted[0])["frames"][0]["text"], "K\"L\\M1 PH-BXA B738 @35000");
}

TEST_F(LametricOutputTest, ABadIntervalIsReportedAndTheThirtySecondsItNamesAreUsed) {
  // Uses setUp() and not begin(), which clears the console and would wipe the message checked
  // below.
  setUp(output, {{"interval", "soon"}});
  EXPECT_TRUE(output.configure());
  EXPECT_THAT(console.lines(), ElementsAre("Interval value for rest output is not correct, using 30 seconds instead"));
  EXPECT_EQ(output.intervalMs(), 30000);
  // With no interval given the period is 45 seconds, so the 30-second fallback for a bad value is
  // not the default.
  LametricOutput plain(table, http);
  setUp(plain);
  plain.configure();
  EXPECT_EQ(plain.intervalMs(), 45000);
}

// The recording client shows which TLS settings each request carries, so the PEM text just has to
// arrive unchanged.
TEST_F(LametricOutputTest, TheDeviceCertificateIsGivenToTheClocksHttpsPostsOnly) {
  TempDirectory directory;
  directory.write("clock.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
  begin({{"protocol", "https"}, {"certificate", directory.file("clock.pem")}, {"public_key_pin", "sha256//pin="}});
  flying(KNOWN_A, "KLM1234", 52.1, 4.0);
  ::testing::internal::CaptureStderr();
  output.tick();
  LametricOutput plain(table, http);
  // Keeps the default "http" protocol while still naming a certificate, which must then be left
  // out of the request.
  setUp(plain, {{"certificate", directory.file("clock.pem")}});
  ASSERT_TRUE(plain.configure());
  plain.tick();
  ::testing::internal::GetCapturedStderr();
  const auto requests = http.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].trustedCertificatesPem, directory.read("clock.pem"));
  EXPECT_EQ(requests[0].pinnedPublicKey, "sha256//pin=");
  EXPECT_EQ(requests[1].trustedCertificatesPem, "") << "a plain HTTP endpoint";
  // The access token must not show up in console output.
  EXPECT_EQ(console.text().find("t0ken"), std::string::npos);
}

// The device API listens on fixed ports (4343, 8080): the peers run in a network namespace of the
// test's own, where 127.0.0.1 and those ports belong to nobody else.
class LametricDeviceTest : public LametricOutputTest {
 protected:
  // GoogleTest's hook, distinct from setUp(), which fills in an output. If no namespace pair can
  // be made, GTEST_SKIP here keeps the test body from running.
  void SetUp() override {
    std::string whyNot;
    auto created = testing::NetworkNamespacePair::create(whyNot);
    if (!created) GTEST_SKIP() << whyNot;
    namespaces_ = std::make_unique<testing::NetworkNamespacePair>(std::move(*created));
    inside_ = std::make_unique<testing::EnterNetworkNamespace>(namespaces_->nameA());
  }
  // TearDown also runs after a skip; inside_ is then null and reset() does nothing. Otherwise the
  // entry is released before the namespaces it refers to are destroyed.
  void TearDown() override { inside_.reset(); }
  // The clock's output on the real HTTP client.
  void beginReal(Settings settings) {
    setUp(real, std::move(settings));
    ASSERT_TRUE(real.configure());
    console.clear();
  }

  // The inherited `output` still uses the recording client; tests that need real sockets must go
  // through this one.
  LametricOutput real{table, systemHttpClient()};
  // Declared before inside_, so it is destroyed after it.
  std::unique_ptr<testing::NetworkNamespacePair> namespaces_;
  std::unique_ptr<testing::EnterNetworkNamespace> inside_;
};

// The clock and the search output contact the same address, port and server certificate. Only the
// clock names that certificate in its settings, so a success followed by a failure shows that the
// trust is not shared through the common HTTP client.
TEST_F(LametricDeviceTest, TheClockTrustsItsCertificateAndAnotherOutputDoesNot) {
  TempDirectory directory;
  const auto certificate = testing::makeTestCertificate(directory);
  testing::HttpPeer device(R"({"/": {"body": "{\"success\":{}}"}})", &certificate, 4343);
  beginReal({{"protocol", "https"}, {"certificate", certificate.certificateFile}});
  flying(KNOWN_A, "KLM1234", 52.1, 4.0);
  console.clear();
  real.tick();
  const auto seen = device.nextRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->target, WIDGET_PATH);
  EXPECT_EQ(seen->header("X-Access-Token"), "t0ken");
  EXPECT_EQ(seen->body, frame("\"KLM1234 PH-BXA B738 @35000\""));

  ElasticSearchOutput search(table, systemHttpClient());
  search.name = "search";
  search.host = "127.0.0.1";
  search.port = 4343;
  search.params = {{"protocol", "https"}};
  ASSERT_TRUE(search.configure());
  // Start() is not used here, so the step between configuring and the first tick is called by
  // hand.
  ASSERT_TRUE(search.beginWork());
  ::testing::internal::CaptureStderr();
  search.tick();
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(device.nextRequest(std::chrono::milliseconds(500))) << "the TLS handshake failed before any request";
  const auto lines = console.lines();
  // The console was cleared before the clock's tick, so these are its line and then the search
  // output's.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], ::testing::EndsWith(" : OK"));
  EXPECT_THAT(lines[1], ::testing::StartsWith("search POST Content-Length="));
  EXPECT_THAT(lines[1], ::testing::EndsWith(" : ERROR"));
}

// The certificate file is trusted as in the test above, but it is issued for clock.example while
// the connection goes to 127.0.0.1. Trusting a certificate does not switch off the host name
// check.
TEST_F(LametricDeviceTest, ACertificateForAnotherHostNameIsRefused) {
  TempDirectory directory;
  const auto certificate = testing::makeTestCertificate(directory, "clock.example");
  testing::HttpPeer device("{}", &certificate, 4343);
  beginReal({{"protocol", "https"}, {"certificate", certificate.certificateFile}});
  flying(KNOWN_A, "KLM1234", 52.1, 4.0);
  console.clear();
  ::testing::internal::CaptureStderr();
  real.tick();
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(console.lines(), ElementsAre(::testing::EndsWith(" : ERROR")));
}

TEST_F(LametricDeviceTest, UpperCaseHttpsPostsOverPlainHttpToPort8080) {
  // A null certificate makes the peer speak plain HTTP, so a TLS attempt would not yield a
  // readable request.
  testing::HttpPeer device("{}", nullptr, 8080);
  beginReal({{"protocol", "HTTPS"}});
  flying(KNOWN_A, "KLM1234", 52.1, 4.0);
  console.clear();
  real.tick();
  const auto seen = device.nextRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "POST");
  EXPECT_EQ(seen->target, WIDGET_PATH);
}

}  // namespace
}  // namespace planemux

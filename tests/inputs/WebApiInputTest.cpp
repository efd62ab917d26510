/*
 * Drives the web-API pollers without a network: a recording HTTP client keeps the requests and
 * answers 404, and a manual clock decides when the next poll is due. A test sets the input's
 * public fields, calls Start, waits until the client has seen a call, then checks the URL, headers
 * or console lines. The poller works on its own thread, so the tests wait for a call or a line, or
 * sleep a little real time, before they look. The last test needs neither poller nor clock and
 * checks the box computation directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <locale>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controllers/AirplaneController.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "helpers/RecordingHttpClient.h"
#include "inputs/ADSBExchangeInput3.h"
#include "inputs/OpenSkyInput.h"
#include "inputs/WebApiInput.h"
#include "interfaces/IOutput.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::ConsoleCapture;
using testing::ManualClock;
using testing::RecordingHttpClient;
using Params = std::map<std::string, std::string>;

// The row's 51.4706 and -0.461941 come back in six decimals in the URL of the airport test, so the
// two must change together.
constexpr const char* AIRPORTS = "2,\"Heathrow\",\"London\",\"GB\",\"LHR\",\"EGLL\",51.4706,-0.461941,83,\\N,\"U\"\n";
// Long enough for the poller to have seen a clock moved on (it looks every 100 ms).
constexpr auto SETTLE = 400ms;

// Stands in for the output a poller is linked to. It hands out the fixture's own table, so an
// airport selected there is the one the poller sees.
class FakeOutput final : public IOutput {
 public:
  explicit FakeOutput(IAirplaneController& controller) : controller_(controller) {}
  bool Start() override { return true; }
  bool Stop() override { return true; }
  IAirplaneController& getAirportController() override { return controller_; }
  bool hasClient() override { return client.load(); }

  // Atomic because the test changes it while the poller's thread may be reading it.
  std::atomic<bool> client{true};

 private:
  IAirplaneController& controller_;
};

class WebApiInputTest : public ::testing::Test {
 protected:
  // Returns the input not yet started. The console is emptied last, so a test can count the lines
  // that Start prints from index 0. Without `link` the poller has neither a client gate nor a
  // selected airport to follow.
  std::unique_ptr<ADSBExchangeInput3> exchange(Params params, IOutput* link = nullptr) {
    auto input = std::make_unique<ADSBExchangeInput3>(table, http);
    input->name = "exchange";
    input->host = "127.0.0.1";
    input->params = std::move(params);
    input->linkedOutput = link;
    console.clear();  // the decoder's logger line
    return input;
  }
  // Moves the clock by `ms` and gives the poller time to notice.
  void advance(std::int64_t ms) {
    clock.advance(ms);
    std::this_thread::sleep_for(SETTLE);
  }
  std::vector<std::string> urls() const {
    std::vector<std::string> seen;
    for (const auto& request : http.requests()) seen.push_back(request.url);
    return seen;
  }

  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", AIRPORTS};
  ConsoleCapture console;
  // With a 404 there is nothing to decode, so a pass ends in the line "ERROR Response code: 404",
  // which the settings test uses as its end mark.
  RecordingHttpClient http{HttpResponse{404, ""}};
};

// `started` is the result expected from Start, and `lines` are the messages expected before the
// first request. A value that is out of range but readable is replaced with a message and still
// gives true; an unreadable radius or interval gives false.
struct SettingsCase {
  const char* name;
  Params params;
  bool started;
  std::vector<std::string> lines;
  std::string url;  // of the first pass, which shows the values in use
};

class WebApiSettingsTest : public WebApiInputTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(WebApiSettingsTest, AreCheckedAndThePollerRunsWhateverTheResult) {
  const SettingsCase& c = GetParam();
  auto input = exchange(c.params);
  EXPECT_EQ(input->Start(), c.started);
  ASSERT_TRUE(http.waitForCalls(1));
  EXPECT_EQ(http.requests().at(0).url, c.url);
  // The error line is written after the request line, so once it is there the snapshot below holds
  // all that the checks need.
  ASSERT_TRUE(console.waitForLine("ERROR Response code: 404"));
  std::vector<std::string> lines = console.lines();
  // Fatal, because the last check reads the element just after the expected messages.
  ASSERT_GT(lines.size(), c.lines.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(c.lines.size())), c.lines);
  // Also catches a message too many: with both values bad, indexes 0 and 1 hold the errors and
  // index 2 must be the empty line.
  EXPECT_EQ(lines[c.lines.size()], "") << "the request line comes next, after an empty line";
  input->Stop();
}

// Centre 0, 0 and radius 10. The interval is not part of the URL, so the interval cases show their
// effect only in Start's result and the message.
const std::string DEFAULT_URL = "https://127.0.0.1/v2/lat/0.000000/lon/0.000000/dist/10/";
const std::string RADIUS_ERROR = "Radius value is not correct";
const std::string INTERVAL_ERROR = "Interval value is not correct";

// The radius is rounded up to a whole number: 12.2 gives 13, and -5.5 gives -5, not -6. An
// interval of 1 is raised to 3, but 2.5 is refused because it is not whole.
INSTANTIATE_TEST_SUITE_P(
    Settings, WebApiSettingsTest,
    ::testing::Values(
        SettingsCase{"NoneGiveTheDefaults", {}, true, {}, DEFAULT_URL},
        SettingsCase{"CentreAndRadius",
                     {{"latitude", "51.5"}, {"longitude", "-0.12"}, {"radius", "12.2"}},
                     true,
                     {},
                     "https://127.0.0.1/v2/lat/51.500000/lon/-0.120000/dist/13/"},
        SettingsCase{"ARadiusAbove250Is250",
                     {{"radius", "300"}},
                     true,
                     {"Radius value can't be more than 250 miles, setting 250"},
                     "https://127.0.0.1/v2/lat/0.000000/lon/0.000000/dist/250/"},
        SettingsCase{"ARadiusOfLettersKeepsTheDefault", {{"radius", "ten"}}, false, {RADIUS_ERROR}, DEFAULT_URL},
        SettingsCase{"AnEmptyRadiusKeepsTheDefault", {{"radius", ""}}, false, {RADIUS_ERROR}, DEFAULT_URL},
        SettingsCase{"ANegativeRadiusIsAccepted",
                     {{"radius", "-5.5"}},
                     true,
                     {},
                     "https://127.0.0.1/v2/lat/0.000000/lon/0.000000/dist/-5/"},
        SettingsCase{"AnIntervalBelowThreeIsThree",
                     {{"interval", "1"}},
                     true,
                     {"Interval value can't be less than 3 seconds, setting 3"},
                     DEFAULT_URL},
        SettingsCase{
            "AnIntervalWithAFractionKeepsTheDefault", {{"interval", "2.5"}}, false, {INTERVAL_ERROR}, DEFAULT_URL},
        SettingsCase{"BothBadGiveBothMessages",
                     {{"radius", "x"}, {"interval", "y"}},
                     false,
                     {RADIUS_ERROR, INTERVAL_ERROR},
                     DEFAULT_URL},
        SettingsCase{"ACentreThatIsNoNumberIsIgnoredSilently",
                     {{"latitude", "north"}, {"longitude", ""}},
                     true,
                     {},
                     DEFAULT_URL}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(WebApiInputTest, AsksWithTheHeadersInOrderAndBothTimeOuts) {
  auto input = exchange({{"key", "k-123"}});
  ASSERT_TRUE(input->Start());
  ASSERT_TRUE(http.waitForCalls(1));
  const HttpRequest request = http.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.headers, (HttpHeaders{{"User-Agent", WebApiInput::USER_AGENT},
                                          {"Accept", "application/json"},
                                          {"X-RapidAPI-Key", "k-123"},
                                          {"X-RapidAPI-Host", "127.0.0.1"}}));
  EXPECT_EQ(request.connectTimeoutMs, 5000);
  EXPECT_EQ(request.readTimeoutMs, 5000);
  EXPECT_NE(request.cancel, nullptr) << "Stop must be able to abandon the request";
  // The poller names no certificates of its own; tests that need one give it to the client.
  EXPECT_TRUE(request.trustedCertificatesPem.empty());
  input->Stop();
  EXPECT_EQ(console.text().find("k-123"), std::string::npos) << "the key is a secret";
}

TEST_F(WebApiInputTest, WithoutAKeyTheKeyHeaderIsLeftOut) {
  auto input = exchange({});
  input->Start();
  ASSERT_TRUE(http.waitForCalls(1));
  EXPECT_EQ(http.requests().at(0).headers, (HttpHeaders{{"User-Agent", WebApiInput::USER_AGENT},
                                                        {"Accept", "application/json"},
                                                        {"X-RapidAPI-Host", "127.0.0.1"}}));
  input->Stop();
}

// Five seconds are 5000 ms: after 4999 there must still be one request, and one millisecond more
// must bring the second.
TEST_F(WebApiInputTest, PollsOncePerIntervalOfTheClock) {
  auto input = exchange({{"interval", "5"}});
  input->Start();
  ASSERT_TRUE(http.waitForCalls(1));
  // Were the clock moved before the poller took the start of its wait, the 4999 ms would not count
  // towards the interval.
  std::this_thread::sleep_for(SETTLE);  // the wait has begun
  advance(4999);
  EXPECT_EQ(http.requests().size(), 1u);
  clock.advance(1);
  EXPECT_TRUE(http.waitForCalls(2, 2s));
  input->Stop();
}

TEST_F(WebApiInputTest, AClosedGateAsksNothingUntilAClientComes) {
  FakeOutput output(table);
  output.client = false;
  // The input has a centre of its own, so the closed gate is the one reason left for its silence.
  auto input = exchange({{"latitude", "51.5"}}, &output);
  input->Start();
  for (int pass = 0; pass < 3; ++pass) advance(10000);
  EXPECT_TRUE(http.requests().empty());
  output.client = true;
  advance(10000);
  EXPECT_TRUE(http.waitForCalls(1, 2s));
  input->Stop();
}

// With a linked output and no centre the poller holds back until an airport is selected. The same
// empty settings without a link poll around 0, 0, as the settings cases show.
TEST_F(WebApiInputTest, WithoutACentreOfItsOwnItPollsAroundTheSelectedAirport) {
  FakeOutput output(table);
  auto input = exchange({}, &output);
  input->Start();
  advance(10000);
  advance(10000);
  EXPECT_TRUE(http.requests().empty()) << "no airport selected: no request";
  ASSERT_TRUE(table.setAirportIcao("EGLL"));
  advance(10000);
  ASSERT_TRUE(http.waitForCalls(1, 2s));
  EXPECT_EQ(http.requests().at(0).url, "https://127.0.0.1/v2/lat/51.470600/lon/-0.461941/dist/10/");
  input->Stop();
}

TEST_F(WebApiInputTest, ACentreOfItsOwnWinsOverTheSelectedAirport) {
  FakeOutput output(table);
  ASSERT_TRUE(table.setAirportIcao("EGLL"));
  // One coordinate is enough to count as an own centre: the missing latitude becomes 0 and is not
  // filled in from the airport.
  auto input = exchange({{"longitude", "4.5"}}, &output);
  input->Start();
  ASSERT_TRUE(http.waitForCalls(1));
  EXPECT_EQ(http.requests().at(0).url, "https://127.0.0.1/v2/lat/0.000000/lon/4.500000/dist/10/");
  input->Stop();
}

// The manual clock is never moved here, so the 60 seconds cannot run out and only Stop can end the
// wait. The elapsed time is therefore taken from the steady clock.
TEST_F(WebApiInputTest, StopEndsALongWaitAtOnceWithTheTypeWordsLine) {
  auto input = exchange({{"interval", "60"}});
  input->Start();
  ASSERT_TRUE(http.waitForCalls(1));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(input->Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  // The line names the input's type, not the name "exchange" that the fixture gave it.
  EXPECT_EQ(console.lines().back(), "[STOP] Thread for adsb_exchange has been finished");
  EXPECT_TRUE(input->Stop()) << "a second Stop does nothing";
}

// A locale whose numbers use a decimal comma.
struct CommaDecimals : std::numpunct<char> {
  // With this facet a locale-aware conversion writes 51.5 as "51,5", which would break the query.
  char do_decimal_point() const override { return ','; }
};

TEST_F(WebApiInputTest, TheUrlUsesDecimalPointsWhateverTheLocale) {
  // The locale object owns the facet and deletes it. The global locale belongs to the whole
  // process, so it has to be put back before the test can end.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
  OpenSkyInput input(table, http);
  input.host = "http://127.0.0.1/api";
  input.params = {{"latitude", "51.5"}, {"longitude", "-0.12"}};
  input.Start();
  // Kept in a variable and asserted after the locale is restored: a failing ASSERT here would
  // return at once and leave decimal commas to the tests that follow.
  const bool asked = http.waitForCalls(1);
  input.Stop();
  std::locale::global(previous);
  ASSERT_TRUE(asked);
  // Ten miles are 0.144732 degrees of latitude, so 51.5 gives 51.355268 and 51.644732.
  EXPECT_EQ(http.requests().at(0).url,
            "http://127.0.0.1/api/states/all?lamin=51.355268&lomin=-0.352496&lamax=51.644732&lomax=0.112496");
}

// 250 miles are 402.336 km, and at about 111.19 km to a degree that makes 3.6183 degrees. The
// tolerance of 5e-7 is half a unit of the sixth decimal, the last one the URL shows.
TEST(OpenSkyBoxTest, SpansTheRadiusEachWay) {
  const auto box = OpenSkyInput::boundingBox(0.0, 0.0, 250.0);
  EXPECT_NEAR(box.latitudeMax, 3.618300, 5e-7);
  EXPECT_NEAR(box.latitudeMin, -3.618300, 5e-7);
  EXPECT_NEAR(box.longitudeMax, 3.618300, 5e-7) << "at the equator a degree of longitude is one of latitude";
  const auto north = OpenSkyInput::boundingBox(60.0, 10.0, 250.0);
  // Away from the equator the longitude span is divided by the cosine of the latitude, so at 60°
  // it doubles to 7.2366. Doubling also doubles the rounding error of the constant, hence the
  // wider tolerance.
  EXPECT_NEAR(north.longitudeMax - 10.0, 2 * 3.618300, 2e-6) << "cos 60° = 1/2";
}

}  // namespace
}  // namespace planemux

// The web-API pollers against a real local HTTP(S) server that records what it reads.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ComponentKinds.h"
#include "controllers/AirplaneController.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/HttpPeer.h"
#include "helpers/ManualClock.h"
#include "helpers/RecordingHttpClient.h"
#include "helpers/TempDirectory.h"
#include "inputs/ADSBExchangeInput3.h"
#include "inputs/OpenSkyInput.h"
#include "support/Json.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::ConsoleCapture;
using testing::HttpPeer;
using testing::ManualClock;
using testing::RecordedRequest;
using testing::RecordingHttpClient;
using testing::TempDirectory;
using testing::TestCertificate;
using Params = std::map<std::string, std::string>;

// Both bodies hold one aircraft and the same instant, here in milliseconds and in the OpenSky body
// in seconds.
const std::string EXCHANGE_BODY = R"({"now":1700000001000,"ac":[{"hex":"4840d6","alt_baro":35000}]})";
// A state is a plain array read by position; the five nulls keep the altitude at index 7.
const std::string OPENSKY_BODY = R"({"time":1700000001,"states":[["40621d","KLM1",null,null,null,null,null,1000]]})";

// A route table for the peer: every target answers `status` with `body`.
std::string routes(long status, const std::string& body, int stallSeconds = 0) {
  Json route{{"status", status}, {"body", body}};
  // The key is left out for 0, so the ordinary route answers without delay.
  if (stallSeconds > 0) route["stall"] = stallSeconds;
  return writeJson(Json{{"/", route}});
}

// A route table whose every target answers 200 with the bytes of a file.
std::string fileRoutes(const std::string& bodyFile) {
  // The table carries just the file's path, so a body of many megabytes need not be escaped into
  // JSON.
  return writeJson(Json{{"/", Json{{"status", 200}, {"body_file", bodyFile}}}});
}

// An exchange answer of `count` aircraft, whose addresses `addressFormat` makes of their index (a
// "~" in front marks an address that is no ICAO address: such aircraft are skipped).
std::string exchangeAnswer(int count, const char* addressFormat) {
  // With "{:06x}" index 10 becomes {"hex":"00000a","alt_baro":35000}. The format is known only at
  // run time, hence fmt::runtime, and a bad one throws instead of failing to compile. A count of 0
  // gives an empty but valid list.
  std::string text = R"({"now":1700000001000,"ac":[)";
  for (int k = 0; k < count; ++k) {
    if (k > 0) text += ',';
    text += R"({"hex":")" + fmt::format(fmt::runtime(addressFormat), k) + R"(","alt_baro":35000})";
  }
  return text + "]}";
}

// The names of the request's headers that the poller chose, in the order they arrived.
std::vector<std::string> chosenHeaders(const RecordedRequest& request) {
  // Host is dropped because the HTTP client adds it by itself. Repeated headers stay in the list,
  // so a header sent twice fails the comparison.
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) {
    if (name != "Host") names.push_back(name);
  }
  return names;
}

// Runs real requests from a poller to a local peer, while the interval still follows the manual
// clock: a second request needs the clock to be moved. Members are built in the order declared,
// and that order matters: the certificate is made in `directory`, and `trusting` takes the
// certificate's text. A new member that uses another must come after it.
class WebApiPeerTest : public ::testing::Test {
 protected:
  WebApiPeerTest() : certificate(testing::makeTestCertificate(directory)) {}

  // `Input` is the concrete poller. The client is taken by reference and used by the poller's
  // thread, so it must outlive the input; the tests declare their own clients first for that
  // reason.
  template <typename Input>
  std::unique_ptr<Input> make(std::string host, Params params, HttpClient& client) {
    auto input = std::make_unique<Input>(table, client);
    input->name = "poller";
    input->host = std::move(host);
    input->params = std::move(params);
    console.clear();  // the decoder's logger line
    return input;
  }
  // The console from the request line on, once the line `last` has been written.
  std::vector<std::string> linesUpTo(const std::string& last) {
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(console.waitForLine(last)) << console.text();
    return console.lines();
  }
  bool printed(const std::string& prefix) const {
    for (const auto& line : console.lines()) {
      if (line.starts_with(prefix)) return true;
    }
    return false;
  }

  TempDirectory directory;
  TestCertificate certificate;
  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  ConsoleCapture console;
  // Passes requests on to the network and accepts the test certificate. The empty second value
  // leaves the poller's own read time-out in force.
  RecordingHttpClient trusting{RecordingHttpClient::Forward{certificate.pem, std::nullopt}};
};

// `target` is the path as the peer reads it, without scheme and host. `name` becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct ExchangeCase {
  const char* name;
  Params params;
  std::string target;
};

class ExchangeRequestTest : public WebApiPeerTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeRequestTest, AsksTheGatewayOverHttpsAndDecodesTheAnswer) {
  HttpPeer peer(routes(200, EXCHANGE_BODY), &certificate);
  // The port is known only once the peer runs, so the host is built here. The gateway's host
  // header must repeat it with the port.
  const std::string host = "127.0.0.1:" + std::to_string(peer.port());
  Params params = GetParam().params;
  params["key"] = "k-secret";
  auto input = make<ADSBExchangeInput3>(host, params, trusting);
  input->Start();
  auto request = peer.nextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->target, GetParam().target);
  EXPECT_EQ(chosenHeaders(*request),
            (std::vector<std::string>{"User-Agent", "Accept", "X-RapidAPI-Key", "X-RapidAPI-Host"}));
  EXPECT_EQ(request->header("User-Agent"), WebApiInput::USER_AGENT);
  EXPECT_EQ(request->header("Accept"), "application/json");
  EXPECT_EQ(request->header("X-RapidAPI-Key"), "k-secret");
  EXPECT_EQ(request->header("X-RapidAPI-Host"), host);
  // Waits for the line that closes the decode, so the aircraft is already in the table when it is
  // looked up below.
  std::vector<std::string> lines = linesUpTo("JsonText 1 aircrafts");
  const std::vector<std::string> expected{"", "Sending 'GET' request to URL : https://" + host + GetParam().target,
                                          fmt::format("Response code: 200 Length: {}", EXCHANGE_BODY.size()),
                                          "[99] Added 4840D6 (total 1)", "JsonText 1 aircrafts"};
  ASSERT_GE(lines.size(), expected.size());
  // Compares the tail and not the whole, because the radius of 300 makes Start print its own
  // message first.
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(expected.size()), lines.end()), expected);
  EXPECT_TRUE(table.getAirplane(0x4840D6, DECODED_FEED_DF, false, false, std::nullopt));
  input->Stop();
  // Searched after Stop, so that lines written while the thread ends are covered too.
  EXPECT_EQ(console.text().find("k-secret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ExchangeRequestTest,
    ::testing::Values(ExchangeCase{"CentreInSixDecimals",
                                   {{"latitude", "51.5"}, {"longitude", "-0.12"}, {"radius", "10"}},
                                   "/v2/lat/51.500000/lon/-0.120000/dist/10/"},
                      ExchangeCase{"RadiusRoundedUp",
                                   {{"latitude", "51.5"}, {"longitude", "-0.12"}, {"radius", "12.2"}},
                                   "/v2/lat/51.500000/lon/-0.120000/dist/13/"},
                      ExchangeCase{"RadiusAtMost250",
                                   {{"latitude", "51.5"}, {"longitude", "-0.12"}, {"radius", "300"}},
                                   "/v2/lat/51.500000/lon/-0.120000/dist/250/"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// An empty `authorization` means that the header must be absent, not that it is sent without a
// value.
struct OpenSkyCase {
  const char* name;
  Params params;
  std::string query;
  std::optional<std::string> authorization;
  std::string requestLine;  // up to " to URL : " or ": "
};

class OpenSkyRequestTest : public WebApiPeerTest, public ::testing::WithParamInterface<OpenSkyCase> {};

TEST_P(OpenSkyRequestTest, AsksForTheBoxWithAuthorizationOnlyForAUser) {
  HttpPeer peer(routes(200, OPENSKY_BODY));
  // This poller's host holds scheme, port and a path prefix, and "/states/all" is added behind it.
  // The exchange poller takes a bare host instead.
  auto input = make<OpenSkyInput>(peer.baseUrl() + "/api", GetParam().params, trusting);
  input->Start();
  auto request = peer.nextRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->target, "/api/states/all?" + GetParam().query);
  // Both sides are optionals: two empty ones are equal, while a header present on just one side
  // fails.
  EXPECT_EQ(request->header("Authorization"), GetParam().authorization);
  std::vector<std::string> names{"User-Agent", "Accept"};
  if (GetParam().authorization) names.push_back("Authorization");
  EXPECT_EQ(chosenHeaders(*request), names);
  std::vector<std::string> lines = linesUpTo("OpenSkyText 1 aircrafts");
  const std::string line = GetParam().requestLine + peer.baseUrl() + "/api/states/all?" + GetParam().query;
  // Looks for the line anywhere, since the radius of 300 prints a message before it.
  EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << console.text();
  input->Stop();
  EXPECT_EQ(console.text().find("s3cret"), std::string::npos) << "the password is a secret";
}

// The box for the default radius of 10 miles around 51.5, -0.12. The longitude reach is 0.144732 /
// cos 51.5° = 0.232496, which gives -0.352496 and 0.112496.
const std::string LONDON = "lamin=51.355268&lomin=-0.352496&lamax=51.644732&lomax=0.112496";
const Params LONDON_PARAMS{{"latitude", "51.5"}, {"longitude", "-0.12"}};

// `params` is a copy, so the shared constant stays unchanged. insert does not overwrite: for a key
// in both maps the value in `params` wins.
Params with(Params params, const Params& more) {
  params.insert(more.begin(), more.end());
  return params;
}

// The second case has no centre, so its box lies around 0, 0, and its radius of 300 is cut to 250.
// Basic authorization encodes user, colon and password, so a user without a password still sends
// the first two. An empty user sends no header even when a password is set.
INSTANTIATE_TEST_SUITE_P(
    Boxes, OpenSkyRequestTest,
    ::testing::Values(
        OpenSkyCase{"TenMilesAroundTheCentre", LONDON_PARAMS, LONDON, std::nullopt, "Sending 'GET' request to URL : "},
        OpenSkyCase{"At250MilesTheBoxSpans3Point6DegreesEachWay",
                    {{"radius", "300"}},
                    "lamin=-3.618300&lomin=-3.618300&lamax=3.618300&lomax=3.618300",
                    std::nullopt,
                    "Sending 'GET' request to URL : "},
        OpenSkyCase{"AUserSendsBasicAuthorization", with(LONDON_PARAMS, {{"user", "alice"}, {"password", "s3cret"}}),
                    LONDON, "Basic YWxpY2U6czNjcmV0", "Sending 'GET' request for user : alice to URL : "},
        OpenSkyCase{"AUserWithoutPasswordSendsAnEmptyOne", with(LONDON_PARAMS, {{"user", "alice"}}), LONDON,
                    "Basic YWxpY2U6", "Sending 'GET' request for user : alice to URL : "},
        OpenSkyCase{"AnEmptyUserSendsNoAuthorization", with(LONDON_PARAMS, {{"user", ""}, {"password", "s3cret"}}),
                    LONDON, std::nullopt, "Sending 'GET' request to URL : "}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// `exchange` picks the poller, and with it whether the peer speaks HTTPS or plain HTTP.
struct ReplyCase {
  const char* name;
  bool exchange;
  long status;
  std::string body;
  std::string responseLine;  // after the request line; nothing more is printed
};

class ReplyTest : public WebApiPeerTest, public ::testing::WithParamInterface<ReplyCase> {};

// A reply that cannot be used must neither reach the decoder nor end the polling. The console must
// hold exactly three lines: an empty one, the request and the response.
TEST_P(ReplyTest, IsReportedInOneLineAndPollingGoesOn) {
  const ReplyCase& c = GetParam();
  HttpPeer peer(routes(c.status, c.body), c.exchange ? &certificate : nullptr);
  std::unique_ptr<WebApiInput> input;
  if (c.exchange) {
    input = make<ADSBExchangeInput3>("127.0.0.1:" + std::to_string(peer.port()), {}, trusting);
  } else {
    input = make<OpenSkyInput>(peer.baseUrl(), {}, trusting);
  }
  input->Start();
  ASSERT_TRUE(peer.nextRequest());
  ASSERT_TRUE(console.waitForLine(c.responseLine)) << console.text();
  ASSERT_TRUE(trusting.waitForCalls(1));
  std::this_thread::sleep_for(200ms);  // room for a decoder line that must not come
  std::vector<std::string> lines = console.lines();
  // Fatal, because the checks below read indexes 0 to 2.
  ASSERT_EQ(lines.size(), 3u) << console.text();
  EXPECT_EQ(lines[0], "");
  EXPECT_TRUE(lines[1].starts_with("Sending 'GET' request to URL : ")) << lines[1];
  EXPECT_EQ(lines[2], c.responseLine);
  // The manual clock has stood still so far, so a request within these 200 ms of real time would
  // mean that the poller did not wait.
  EXPECT_TRUE(peer.nextRequest(200ms) == std::nullopt) << "the next attempt waits the interval";
  clock.advance(10000);
  EXPECT_TRUE(peer.nextRequest()) << "the next attempt after the interval";
  input->Stop();
}

// Length counts the bytes of the body: 43 for the HTML page and 4 for a blank, two braces and a
// line feed. For an error status the body plays no part in the line, so "slow down" does not
// appear.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTest,
    ::testing::Values(ReplyCase{"TooManyRequests", true, 429, "slow down", "ERROR Response code: 429"},
                      ReplyCase{"ServerError", false, 500, "{}", "ERROR Response code: 500"},
                      ReplyCase{"AnEmptyBodyIsNotDecoded", true, 200, "", "Response code: 200 Length: 0"},
                      ReplyCase{"AnOpenSkyErrorPageIsNotDecoded", false, 200,
                                "<html><body>Too many requests</body></html>", "Response code: 200 Length: 43"},
                      ReplyCase{"AnOpenSkyBodyOfBlanksIsNotDecoded", false, 200, " {}\n",
                                "Response code: 200 Length: 4"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(WebApiPeerTest, AStalledServerTimesOutAndPollingGoesOn) {
  // The peer holds its answer back for 30 seconds, far beyond the time-outs in play, so the read
  // has to fail.
  HttpPeer peer(routes(200, OPENSKY_BODY, 30));
  // The poller asks for 5000 ms; the test waits one second of it.
  RecordingHttpClient impatient{RecordingHttpClient::Forward{"", 1000}};
  auto input = make<OpenSkyInput>(peer.baseUrl(), {}, impatient);
  input->Start();
  ASSERT_TRUE(peer.nextRequest());
  ASSERT_TRUE(impatient.waitForCalls(1));
  EXPECT_EQ(impatient.failures(), 1u);
  // The recorded request keeps the poller's own 5000 ms, although the client gave up after 1000.
  EXPECT_EQ(impatient.requests().at(0).readTimeoutMs, 5000);
  EXPECT_EQ(impatient.requests().at(0).connectTimeoutMs, 5000);
  EXPECT_FALSE(printed("Sending")) << "no reply, no request line";
  // Real time for the poller to begin its wait; the clock must not move before that, or the
  // interval would start from the later time.
  std::this_thread::sleep_for(200ms);
  clock.advance(10000);
  EXPECT_TRUE(peer.nextRequest());
  input->Stop();
}

TEST_F(WebApiPeerTest, StopAbandonsARequestInProgress) {
  HttpPeer peer(routes(200, OPENSKY_BODY, 30));
  auto input = make<OpenSkyInput>(peer.baseUrl(), {}, trusting);
  input->Start();
  // Once the peer has read the request, the poller is waiting for a reply that stays out for 30
  // seconds, so Stop meets a request under way.
  ASSERT_TRUE(peer.nextRequest());
  const auto started = std::chrono::steady_clock::now();
  input->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms) << "not the 5000 ms read time-out";
  // The one line shows that an abandoned request prints neither a request line nor an error.
  EXPECT_EQ(console.lines(), std::vector<std::string>{"[STOP] Thread for opensky has been finished"});
}

// Every aircraft of a long list once cost a walk over those before it: 400,000 took minutes. The
// deadline leaves the sanitizer builds room on a loaded machine.
TEST_F(WebApiPeerTest, FourHundredThousandAircraftAreDecodedInSecondsNotMinutes) {
  // The largest index, 399999, is 61a7f in hex and fits the five digits. A record takes 34 bytes
  // with its comma, so the body is about 13.6 MB. The "~" keeps the aircraft out of the table, yet
  // the closing line still counts all 400000.
  directory.write("answer.json", exchangeAnswer(400000, "~{:05x}"));
  HttpPeer peer(fileRoutes(directory.file("answer.json")), &certificate);
  auto input = make<ADSBExchangeInput3>("127.0.0.1:" + std::to_string(peer.port()), {}, trusting);
  input->Start();
  EXPECT_TRUE(console.waitForLine("JsonText 400000 aircrafts", 40s)) << console.text();
  input->Stop();
}

// Stop comes while 200,000 aircraft are decoded; the decode is abandoned between two of them.
TEST_F(WebApiPeerTest, StopDuringADecodeReturnsWithinASecond) {
  // There is no "~" here, so the addresses are not skipped as in the test above and the decode has
  // more to do for an aircraft.
  const std::string answer = exchangeAnswer(200000, "{:06x}");
  directory.write("answer.json", answer);
  HttpPeer peer(fileRoutes(directory.file("answer.json")), &certificate);
  auto input = make<ADSBExchangeInput3>("127.0.0.1:" + std::to_string(peer.port()), {}, trusting);
  input->Start();
  // This line comes before the decode, so seeing it places the Stop below at the decode's start.
  // The length doubles as proof that the whole body has arrived.
  ASSERT_TRUE(console.waitForLine(fmt::format("Response code: 200 Length: {}", answer.size()), 10s)) << console.text();
  const auto started = std::chrono::steady_clock::now();
  input->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// The client is told to accept this very certificate, so what remains to refuse is the name: it
// was made for other.example, while the poller connects to 127.0.0.1.
TEST_F(WebApiPeerTest, ACertificateForAnotherHostNameIsRefused) {
  TempDirectory otherDirectory;
  const TestCertificate other = testing::makeTestCertificate(otherDirectory, "other.example");
  HttpPeer peer(routes(200, EXCHANGE_BODY), &other);
  RecordingHttpClient trustingOther{RecordingHttpClient::Forward{other.pem, std::nullopt}};
  auto input = make<ADSBExchangeInput3>("127.0.0.1:" + std::to_string(peer.port()), {{"key", "k"}}, trustingOther);
  input->Start();
  ASSERT_TRUE(trustingOther.waitForCalls(1));
  EXPECT_EQ(trustingOther.failures(), 1u);
  // The key travels in a header, so it must not leave before the certificate has been accepted.
  EXPECT_FALSE(peer.nextRequest(300ms)) << "nothing was sent over the refused connection";
  EXPECT_FALSE(printed("Sending"));
  input->Stop();
}

TEST_F(WebApiPeerTest, WithoutAHostNothingIsSent) {
  auto input = make<ADSBExchangeInput3>("", {}, trusting);
  // make always sets a host, so it is taken away again here to get the unset state instead of an
  // empty string.
  input->host.reset();
  input->Start();
  ASSERT_TRUE(trusting.waitForCalls(1));
  EXPECT_EQ(trusting.failures(), 1u);
  // An unset host leaves an empty place in the URL. The request still goes to the client and fails
  // there, which is why one call and one failure are counted.
  EXPECT_EQ(trusting.requests().at(0).url, "https:///v2/lat/0.000000/lon/0.000000/dist/10/");
  input->Stop();
}

// The kinds as start-up builds them use the process's client, which trusts only the system's
// certificates: the test certificate that the other tests trust is refused.
TEST_F(WebApiPeerTest, TheBuiltKindTrustsOnlyTheSystemsCertificates) {
  HttpPeer peer(routes(200, EXCHANGE_BODY), &certificate);
  const ComponentKind* kind = findComponentKind(Side::Input, "adsb_exchange");
  ASSERT_TRUE(kind);
  // No client is passed in, unlike in make, so the input uses the one its kind supplies. The
  // console is not cleared here either, hence the search for a prefix instead of a comparison of
  // whole lines.
  auto input = kind->buildInput({table, 131072, 3});
  EXPECT_EQ(input->type, "adsb_exchange");
  input->host = "127.0.0.1:" + std::to_string(peer.port());
  input->Start();
  EXPECT_FALSE(peer.nextRequest(1500ms));
  input->Stop();
  // Checked after Stop, when the poller can add no more lines.
  EXPECT_FALSE(printed("Sending"));
}

}  // namespace
}  // namespace planemux

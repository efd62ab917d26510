/*
 * Sends requests with CurlHttpClient to a local HttpPeer, whose replies are given as JSON keyed by
 * path, and checks both the response and what the peer received. Failures arrive as HttpError,
 * whose stage separates a bad URL from a failed transfer, while any HTTP status counts as a reply.
 * The timing tests bound the duration from above, so that a time-out or cancel is told apart from
 * the peer finally answering. The last two tests run over TLS with a certificate made on the spot.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "helpers/CaseName.h"
#include "helpers/FreePort.h"
#include "helpers/HttpPeer.h"
#include "platform/HttpClient.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::HttpPeer;
using testing::makeTestCertificate;
using testing::TempDirectory;

// Sets only the URL; the method, headers, limits and time-outs stay at their defaults unless a
// test changes them.
HttpRequest get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  return request;
}

TEST(HttpClientTest, GetSendsTheHeadersInOrderAndReadsTheReply) {
  // The routes are JSON, so the quotes inside the body are escaped once more; the client receives
  // {"ok":1}.
  HttpPeer peer(R"({"/data": {"status": 200, "body": "{\"ok\":1}"}})");
  HttpRequest request = get(peer.baseUrl() + "/data?x=1");
  request.headers = {{"User-Agent", "agent"}, {"Accept", "application/json"}, {"X-Key", "k"}};
  const HttpResponse response = CurlHttpClient().perform(request);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "{\"ok\":1}");
  const auto seen = peer.nextRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "GET");
  EXPECT_EQ(seen->target, "/data?x=1");
  // Only the three given headers are compared, because the client library adds others, such as
  // Host. The names are matched in exact case.
  std::vector<std::string> order;
  for (const auto& header : seen->headers) {
    if (header.first == "User-Agent" || header.first == "Accept" || header.first == "X-Key")
      order.push_back(header.first);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"User-Agent", "Accept", "X-Key"}));
  EXPECT_EQ(seen->header("Accept"), "application/json");
}

TEST(HttpClientTest, PostSendsTheBodyWithOnlyTheGivenHeaders) {
  HttpPeer peer;
  HttpRequest request = get(peer.baseUrl() + "/post");
  request.method = "POST";
  // The two escaped bytes are one letter in UTF-8, so the body has 17 characters but 18 bytes, and
  // Content-Length must count the bytes. The second escape ends before the "r" because that is no
  // hexadecimal digit.
  request.body = "{\"name\":\"J\xc3\xbcrgen\"}";
  request.headers = {{"Content-Type", "application/json"}, {"Content-Length", std::to_string(request.body.size())}};
  EXPECT_EQ(CurlHttpClient().perform(request).status, 200);
  const auto seen = peer.nextRequest();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "POST");
  EXPECT_EQ(seen->body, request.body);
  EXPECT_EQ(seen->header("Content-Type"), "application/json");
  EXPECT_EQ(seen->header("Content-Length"), std::to_string(request.body.size()));
  // libcurl can add "Expect: 100-continue" to a POST by itself, which would be a header the caller
  // never gave.
  EXPECT_FALSE(seen->header("Expect"));
}

TEST(HttpClientTest, AnErrorStatusIsAReplyNotAFailure) {
  HttpPeer peer(R"({"/": {"status": 429, "body": "slow down"}})");
  // perform must return here; an exception for status 429 would lose the body that explains it.
  const HttpResponse response = CurlHttpClient().perform(get(peer.baseUrl() + "/"));
  EXPECT_EQ(response.status, 429);
  EXPECT_EQ(response.body, "slow down");
}

TEST(HttpClientTest, ARedirectIsAnsweredNotFollowedSoHeadersStayWithTheirHost) {
  // The target comes first because its base URL becomes part of the other peer's reply.
  HttpPeer target;
  // The raw string is closed and reopened around the target's URL, so the Location header holds
  // that URL followed by /elsewhere.
  HttpPeer peer(R"({"/moved": {"status": 302, "headers": [["Location", ")" + target.baseUrl() + R"(/elsewhere"]]}})");
  HttpRequest request = get(peer.baseUrl() + "/moved");
  request.headers = {{"X-RapidAPI-Key", "secret"}};
  EXPECT_EQ(CurlHttpClient().perform(request).status, 302);
  EXPECT_TRUE(peer.nextRequest());
  // No request may reach the target within half a second; one that did could carry the key header
  // to a host it was not meant for.
  EXPECT_FALSE(target.nextRequest(std::chrono::milliseconds(500)));
}

struct BadUrlCase {
  const char* name;
  const char* url;
};

class HttpClientBadUrlTest : public ::testing::TestWithParam<BadUrlCase> {};

TEST_P(HttpClientBadUrlTest, FailsBeforeAnythingIsSent) {
  try {
    CurlHttpClient().perform(get(GetParam().url));
    FAIL() << "no error";
  } catch (const HttpError& error) {
    // The stage matters here: an error from a later stage would mean that the URL had been
    // accepted and a connection tried.
    EXPECT_EQ(error.stage(), HttpError::Stage::URL) << error.what();
  }
}

// The ftp case is needed because libcurl can speak that protocol itself, so the client has to
// refuse the scheme. The case with a space shows that a URL is refused and not silently escaped.
INSTANTIATE_TEST_SUITE_P(Urls, HttpClientBadUrlTest,
                         ::testing::Values(BadUrlCase{"Empty", ""}, BadUrlCase{"NoScheme", "127.0.0.1/path"},
                                           BadUrlCase{"OtherScheme", "ftp://127.0.0.1/file"},
                                           BadUrlCase{"NoHost", "https://"},
                                           BadUrlCase{"Spaces", "http://127.0.0.1/a b"}),
                         testing::CaseName());

TEST(HttpClientTest, ARefusedConnectionIsATransferFailure) {
  try {
    // The test relies on nothing listening on this port when the connection is tried.
    CurlHttpClient().perform(get("http://127.0.0.1:" + std::to_string(testing::freePort()) + "/"));
    FAIL() << "no error";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.stage(), HttpError::Stage::TRANSFER);
  }
}

TEST(HttpClientTest, AStalledReplyTimesOut) {
  HttpPeer peer(R"({"/": {"stall": 30}})");
  HttpRequest request = get(peer.baseUrl() + "/");
  request.readTimeoutMs = 1000;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(CurlHttpClient().perform(request), HttpError);
  // The peer stalls for 30 s, so ending within 10 s shows that the 1000 ms read time-out ended the
  // transfer and not the peer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// One reply pattern and whether it must get through. The route is JSON text that is placed
// unchanged into the peer's routes.
struct ReadTimeOutCase {
  const char* name;
  const char* method;
  const char* route;  // the peer's answer to "/"
  bool answered;
};

class HttpReadTimeOutTest : public ::testing::TestWithParam<ReadTimeOutCase> {};

// With a 1000 ms read time-out: a reply silent for that long fails, however much body was sent
// just before; a slow reply whose bytes keep coming does not.
TEST_P(HttpReadTimeOutTest, FailsOnlyAReplySilentForTheTimeOut) {
  const ReadTimeOutCase& c = GetParam();
  HttpPeer peer(std::string(R"({"/": )") + c.route + "}");
  HttpRequest request = get(peer.baseUrl() + "/");
  request.method = c.method;
  // Only a POST gets a body. The std::string on the right makes this a comparison of text; two
  // const char pointers would be compared by address.
  request.body = std::string(c.method == std::string("POST") ? 4000 : 0, 'x');
  request.readTimeoutMs = 1000;
  const auto started = std::chrono::steady_clock::now();
  if (c.answered) {
    // In the trickled case the six letters, at 0.4 s each, take longer in all than the 1000 ms
    // time-out, yet no single gap reaches it. A limit on the whole reply would fail here.
    EXPECT_EQ(CurlHttpClient().perform(request).body, "answer");
    return;
  }
  try {
    CurlHttpClient().perform(request);
    FAIL() << "the late reply was taken";
  } catch (const HttpError& error) {
    EXPECT_STREQ(error.what(), "Read timed out");
  }
  // The failure must fall between the 1 s time-out and the reply at 3 s. An earlier one would have
  // another cause, and a later one would mean that the time-out started afresh or was never
  // applied.
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 2500ms) << "the reply came after 3 s";
}

// Both late cases expect the same failure, so sending a body just before must not lengthen the
// wait. The POST answered after 0.3 s shows that a body alone does not cause a failure either.
INSTANTIATE_TEST_SUITE_P(
    Replies, HttpReadTimeOutTest,
    ::testing::Values(ReadTimeOutCase{"GetReplyThreeSecondsLate", "GET", R"({"delay": 3, "body": "answer"})", false},
                      ReadTimeOutCase{"PostReplyThreeSecondsLate", "POST", R"({"delay": 3, "body": "answer"})", false},
                      ReadTimeOutCase{"PostReplyInTime", "POST", R"({"delay": 0.3, "body": "answer"})", true},
                      ReadTimeOutCase{"GetBodyTrickledWithinTheTimeOut", "GET",
                                      R"({"delay": 0.6, "trickle": 0.4, "body": "answer"})", true}),
    testing::CaseName());

TEST(HttpClientTest, CancellingAbandonsATransfer) {
  HttpPeer peer(R"({"/": {"stall": 30}})");
  std::atomic<bool> cancel{false};
  HttpRequest request = get(peer.baseUrl() + "/");
  // A read time-out of 60 s cannot end the transfer within the 10 s checked below, so that only
  // the cancel flag can.
  request.readTimeoutMs = 60000;
  request.cancel = &cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(300ms);
    cancel = true;
  });
  const auto started = std::chrono::steady_clock::now();
  // EXPECT and not ASSERT, because a return from here would destroy the thread while it is still
  // joinable, which ends the whole program.
  EXPECT_THROW(CurlHttpClient().perform(request), HttpError);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  canceller.join();
}

TEST(HttpClientTest, ABodyOverTheLimitFails) {
  HttpPeer peer(R"({"/": {"body": "0123456789"}})");
  HttpRequest request = get(peer.baseUrl() + "/");
  // The body has ten bytes: a limit of 9 must fail and a limit of 10 must pass, so the limit is
  // inclusive.
  request.maxBodyBytes = 9;
  EXPECT_THROW(CurlHttpClient().perform(request), HttpError);
  request.maxBodyBytes = 10;
  EXPECT_EQ(CurlHttpClient().perform(request).body, "0123456789");
}

// The same request runs three times: without the certificate, with it, and without it again. The
// last run must fail although the one before succeeded, which shows that neither the added trust
// nor a verified connection carries over.
TEST(HttpClientTest, HttpsTrustsOnlyWhatTheRequestSupplies) {
  TempDirectory directory;
  const auto certificate = makeTestCertificate(directory);
  HttpPeer peer(R"({"/": {"body": "secure"}})", &certificate);
  HttpRequest request = get(peer.baseUrl() + "/");
  EXPECT_THROW(CurlHttpClient().perform(request), HttpError) << "a self-signed certificate is not in the store";
  request.trustedCertificatesPem = certificate.pem;
  EXPECT_EQ(CurlHttpClient().perform(request).body, "secure");
  request.trustedCertificatesPem.clear();
  EXPECT_THROW(CurlHttpClient().perform(request), HttpError) << "trust given to one request stays with it";
}

TEST(HttpClientTest, HttpsRefusesACertificateForAnotherHost) {
  TempDirectory directory;
  const auto certificate = makeTestCertificate(directory, "other.example");
  HttpPeer peer("{}", &certificate);
  HttpRequest request = get(peer.baseUrl() + "/");
  // The certificate itself is trusted here, so the failure can only come from the host name in it,
  // which is not the one the request connects to.
  request.trustedCertificatesPem = certificate.pem;
  EXPECT_THROW(CurlHttpClient().perform(request), HttpError);
}

}  // namespace
}  // namespace planemux

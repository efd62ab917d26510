/*
 * Runs a real HttpServer on a port the system picks and talks to it over loopback, through the
 * curl client where a parsed response is enough and through plain sockets where raw bytes, timing
 * or the source address matter. A test registers its handlers with addContext, calls start, and
 * only then asks for port(), because start(0) is what settles the number. The first group covers
 * routing, what handlers see, errors and restarts; the limits group passes its own
 * HttpServerLimits, whose values are the total of open connections, the share of one address and
 * the idle time-out. In each limits test the values not under test are set wide enough to stay out
 * of the way.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "helpers/CaseName.h"
#include "helpers/SlowClients.h"
#include "platform/HttpClient.h"
#include "platform/HttpServer.h"
#include "platform/NetworkError.h"
#include "platform/TcpConnection.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::loopbackSources;
using testing::requestFrom;
using testing::SlowClients;

// The blank line that ends the header is included, so the server has a complete request and no
// reason to wait for more. Its target /x falls under the "/" context that the limit tests
// register.
constexpr const char* GET = "GET /x HTTP/1.1\r\nHost: a\r\n\r\n";

// Builds a new client for each call and blocks until the response is in, so a caller can check
// what the handler recorded right afterwards. The target goes into the URL as given and must start
// with a slash.
HttpResponse fetch(const std::string& address, std::uint16_t port, const std::string& target) {
  HttpRequest request;
  request.url = "http://" + address + ":" + std::to_string(port) + target;
  return CurlHttpClient().perform(request);
}

// The body is captured by value, so the handler stays valid after the argument is gone and can
// answer repeatedly.
HttpHandler answer(std::string body) {
  return [body](const HttpServerRequest&) { return HttpServerResponse{200, {{"Content-Type", "text/plain"}}, body}; };
}

// The body is compared for status 200 only; for a 404 the server's own error text is left open.
struct RouteCase {
  const char* name;
  const char* target;
  int status;
  const char* body;
};

class HttpServerRouteTest : public ::testing::TestWithParam<RouteCase> {};

// A context matches as plain text, not by path segment: /kmlx begins with "/kml" and so gets
// "kml". /kml/deeper begins with both "/kml" and "/kml/deep", and the longer one must win although
// the shorter was registered first.
TEST_P(HttpServerRouteTest, TheLongestTextPrefixTakesTheRequest) {
  HttpServer server;
  server.addContext("/kml", answer("kml"));
  server.addContext("/kml/deep", answer("deep"));
  server.addContext("/img", answer("img"));
  server.start(0);
  const HttpResponse response = fetch("127.0.0.1", server.port(), GetParam().target);
  EXPECT_EQ(response.status, GetParam().status);
  if (GetParam().status == 200) {
    EXPECT_EQ(response.body, GetParam().body);
  }
}

// Root yields 404 because no "/" context is registered here; the other tests that add "/" use it
// as a catch-all.
INSTANTIATE_TEST_SUITE_P(Targets, HttpServerRouteTest,
                         ::testing::Values(RouteCase{"Exact", "/kml", 200, "kml"},
                                           RouteCase{"TextPrefix", "/kmlx", 200, "kml"},
                                           RouteCase{"Below", "/kml/a", 200, "kml"},
                                           RouteCase{"Longer", "/kml/deeper?x=1", 200, "deep"},
                                           RouteCase{"Other", "/img/x/y/b2-36.png", 200, "img"},
                                           RouteCase{"Root", "/", 404, ""}, RouteCase{"Unknown", "/realtime", 404, ""}),
                         testing::CaseName());

// Percent escapes must reach the handler undecoded: if %2C or %26 were decoded early, a comma or
// ampersand inside a value would look like a separator.
TEST(HttpServerTest, HandlersSeeTheRawTargetAndTheLocalEndpoint) {
  HttpServer server;
  HttpServerRequest seen;
  server.addContext("/a", [&seen](const HttpServerRequest& request) {
    seen = request;
    // A default response counts as 200, which the fetch below relies on.
    return HttpServerResponse{};
  });
  server.start(0);
  // Both addresses are loopback, so one listener has to accept on either, and localAddress must be
  // the one this client dialled rather than a fixed bind address.
  for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
    EXPECT_EQ(fetch(address, server.port(), "/a?lat=1%2C2&x=%26").status, 200);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/a?lat=1%2C2&x=%26");
    EXPECT_EQ(seen.path, "/a");
    EXPECT_EQ(seen.query, "lat=1%2C2&x=%26");
    EXPECT_EQ(seen.localAddress, address);
    EXPECT_EQ(seen.localPort, server.port());
  }
}

// Reads the reply from a plain socket, so the header lines are checked exactly as sent, and 201
// shows that the handler's status is passed on.
TEST(HttpServerTest, AnswersCarryTheirHeadersAndLength) {
  HttpServer server;
  server.addContext("/", [](const HttpServerRequest&) {
    return HttpServerResponse{201, {{"Content-Disposition", "attachment; filename=\"x.kml\";"}}, "body"};
  });
  server.start(0);
  TcpConnection client;
  client.connect("127.0.0.1", server.port());
  client.writeAll("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
  std::string reply;
  char buffer[4096];
  // The reply may come in several pieces. The loop ends when the server closes the connection (a
  // read of 0) or after five seconds of silence.
  while (client.waitReadable(5s)) {
    const std::size_t count = client.read(buffer, sizeof buffer);
    if (count == 0) break;
    reply.append(buffer, count);
  }
  EXPECT_EQ(reply.rfind("HTTP/1.1 201", 0), 0u) << reply;
  EXPECT_NE(reply.find("Content-Disposition: attachment; filename=\"x.kml\";\r\n"), std::string::npos);
  EXPECT_NE(reply.find("Content-Length: 4\r\n"), std::string::npos);
  EXPECT_EQ(reply.substr(reply.size() - 4), "body");
}

// The second fetch is the point: an exception leaving one handler must cost that request a 500 and
// nothing more.
TEST(HttpServerTest, AFailingHandlerGetsAnErrorStatusAndTheServerGoesOn) {
  HttpServer server;
  server.addContext("/fail", [](const HttpServerRequest&) -> HttpServerResponse { throw std::runtime_error("boom"); });
  server.addContext("/ok", answer("fine"));
  server.start(0);
  EXPECT_EQ(fetch("127.0.0.1", server.port(), "/fail").status, 500);
  EXPECT_EQ(fetch("127.0.0.1", server.port(), "/ok").body, "fine");
}

// A failed start must leave the object usable, since the same second server is started again once
// the port is free.
TEST(HttpServerTest, APortInUseIsRefusedAndStopFreesIt) {
  HttpServer first;
  first.addContext("/", answer("1"));
  first.start(0);
  HttpServer second;
  EXPECT_THROW(second.start(first.port()), NetworkError);
  EXPECT_FALSE(second.running());
  // Noted before stop, so that the restart does not depend on what port() returns for a stopped
  // server.
  const std::uint16_t port = first.port();
  first.stop();
  EXPECT_FALSE(first.running());
  second.addContext("/", answer("2"));
  second.start(port);
  EXPECT_EQ(fetch("127.0.0.1", port, "/").body, "2");
}

// The client connects and never sends a byte, so a stop that waited for its request would exceed
// the two seconds.
TEST(HttpServerTest, StopReturnsPromptlyWithAnIdleClient) {
  HttpServer server;
  server.addContext("/", answer("x"));
  server.start(0);
  TcpConnection idle;
  idle.connect("127.0.0.1", server.port());
  const auto started = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// An empty optional, meaning no reply in time, counts as not answered. Searching backwards from
// position 0 makes rfind a prefix test.
bool answered(const std::optional<std::string>& reply) { return reply && reply->rfind("HTTP/1.1 200", 0) == 0; }

// Of ten connections from one address four may stay, so six must be closed. The 60 s idle time-out
// cannot be what closes them within the 5 s wait, and with 4 of 16 places taken the second address
// must still be served.
TEST(HttpServerLimitsTest, OneAddressHoldsNoMoreThanItsShareAndOthersAreServed) {
  HttpServer server(HttpServerLimits{16, 4, 60s});
  server.addContext("/", answer("x"));
  server.start(0);
  SlowClients greedy(server.port(), 10, {"127.0.1.1"});
  ASSERT_EQ(greedy.size(), 10u);
  EXPECT_TRUE(greedy.waitUntilOpen(4, 5s)) << greedy.open() << " still open";
  EXPECT_EQ(greedy.open(), 4u);
  EXPECT_TRUE(answered(requestFrom("127.0.1.2", server.port(), GET, 5s)));
}

// Three clients from separate addresses stay far below both limits of 16, so only the one-second
// time-out can close them.
TEST(HttpServerLimitsTest, ASilentConnectionIsClosedAfterTheIdleTimeOut) {
  HttpServer server(HttpServerLimits{16, 16, 1s});
  server.addContext("/", answer("x"));
  server.start(0);
  SlowClients slow(server.port(), 3, loopbackSources(3));
  EXPECT_TRUE(slow.waitUntilOpen(0, 10s)) << slow.open() << " still open";
}

// The handler takes 2.5 s against a time-out of 1 s: time spent computing an answer must not count
// as idleness of the client.
TEST(HttpServerLimitsTest, AnAnswerSlowerThanTheIdleTimeOutStillArrives) {
  HttpServer server(HttpServerLimits{16, 16, 1s});
  server.addContext("/", [](const HttpServerRequest&) {
    std::this_thread::sleep_for(2500ms);
    return HttpServerResponse{200, {}, "late"};
  });
  server.start(0);
  const auto reply = requestFrom("127.0.0.1", server.port(), GET, 20s);
  ASSERT_TRUE(answered(reply)) << reply.value_or("(none)");
  EXPECT_EQ(reply->substr(reply->size() - 4), "late");
}

TEST(HttpServerLimitsTest, StopIsPromptAtTheConnectionLimit) {
  HttpServer server(HttpServerLimits{4, 4, 60s});
  server.addContext("/", answer("x"));
  server.start(0);
  SlowClients slow(server.port(), 8, loopbackSources(8));
  // No answer while the limit holds: the listener is out of the server's poll set.
  EXPECT_FALSE(requestFrom("127.0.0.1", server.port(), GET, 500ms));
  // The clock starts after the 500 ms probe, so only stop itself is measured. The idle time-out of
  // 60 s frees no place in the meantime.
  const auto started = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

// Only the header is sent, announcing 1048576 bytes that never follow. A server waiting for them
// would sit there until the 60 s time-out, well past the 5 s allowed here.
TEST(HttpServerLimitsTest, AnAnnouncedBodyIsNotWaitedFor) {
  HttpServer server(HttpServerLimits{16, 16, 60s});
  server.addContext("/", answer("x"));
  server.start(0);
  const auto reply =
      requestFrom("127.0.0.1", server.port(), "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 1048576\r\n\r\n", 5s);
  EXPECT_TRUE(answered(reply)) << reply.value_or("(none)");
}

struct HeaderCase {
  const char* name;
  std::size_t cookieBytes;
  const char* status;
};

class HttpServerHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

// The two sizes lie on either side of the header limit: 6144 cookie bytes pass and 20480 give 431.
// The exact boundary is not pinned down.
TEST_P(HttpServerHeaderTest, AHeaderIsServedUpToItsBuffer) {
  HttpServer server;
  server.addContext("/", answer("x"));
  server.start(0);
  const std::string request =
      "GET /x HTTP/1.1\r\nHost: a\r\nCookie: " + std::string(GetParam().cookieBytes, 'c') + "\r\n\r\n";
  const auto reply = requestFrom("127.0.0.1", server.port(), request, 10s);
  ASSERT_TRUE(reply);
  // Twelve characters are the nine of "HTTP/1.1 " plus the three status digits.
  EXPECT_EQ(reply->substr(0, 12), std::string("HTTP/1.1 ") + GetParam().status) << *reply;
}

INSTANTIATE_TEST_SUITE_P(Headers, HttpServerHeaderTest,
                         ::testing::Values(HeaderCase{"OfSixKiB", 6 * 1024, "200"},
                                           HeaderCase{"OverTheBuffer", 20 * 1024, "431"}),
                         testing::CaseName());

}  // namespace
}  // namespace planemux

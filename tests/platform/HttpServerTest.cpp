/*
 * Starts a real HttpServer on loopback and drives it with CurlHttpClient, or with a raw
 * TcpConnection where the exact bytes or an idle client matter. Handlers are added before a
 * successful start, and starting on port 0 lets the system pick a free port, which port() then
 * reports. The tests follow a request from the choice of its handler to the reply, and then cover
 * failing handlers, occupied ports and stopping.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "helpers/CaseName.h"
#include "platform/HttpClient.h"
#include "platform/HttpServer.h"
#include "platform/NetworkError.h"
#include "platform/TcpConnection.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;

// The target goes into the URL as it is, so escapes such as %2C reach the server unchanged.
HttpResponse fetch(const std::string& address, std::uint16_t port, const std::string& target) {
  HttpRequest request;
  request.url = "http://" + address + ":" + std::to_string(port) + target;
  return CurlHttpClient().perform(request);
}

// The body is captured by value, so the handler can be kept long after this call has returned.
HttpHandler answer(std::string body) {
  return [body](const HttpServerRequest&) { return HttpServerResponse{200, {{"Content-Type", "text/plain"}}, body}; };
}

struct RouteCase {
  const char* name;
  const char* target;
  int status;
  const char* body;
};

class HttpServerRouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(HttpServerRouteTest, TheLongestTextPrefixTakesTheRequest) {
  HttpServer server;
  // Prefixes are compared as text and not by path segment: /kmlx goes to /kml, and /kml/deeper
  // matches both /kml and /kml/deep, of which the longer wins.
  server.addContext("/kml", answer("kml"));
  server.addContext("/kml/deep", answer("deep"));
  server.addContext("/img", answer("img"));
  server.start(0);
  const HttpResponse response = fetch("127.0.0.1", server.port(), GetParam().target);
  EXPECT_EQ(response.status, GetParam().status);
  // The text of a 404 page is left open; the empty bodies in those cases are not compared.
  if (GetParam().status == 200) {
    EXPECT_EQ(response.body, GetParam().body);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, HttpServerRouteTest,
                         ::testing::Values(RouteCase{"Exact", "/kml", 200, "kml"},
                                           RouteCase{"TextPrefix", "/kmlx", 200, "kml"},
                                           RouteCase{"Below", "/kml/a", 200, "kml"},
                                           RouteCase{"Longer", "/kml/deeper?x=1", 200, "deep"},
                                           RouteCase{"Other", "/img/x/y/b2-36.png", 200, "img"},
                                           RouteCase{"Root", "/", 404, ""}, RouteCase{"Unknown", "/realtime", 404, ""}),
                         testing::CaseName());

TEST(HttpServerTest, HandlersSeeTheRawTargetAndTheLocalEndpoint) {
  HttpServer server;
  HttpServerRequest seen;
  // The handler has to return before its reply can be sent, so seen is filled by the time fetch()
  // returns.
  server.addContext("/a", [&seen](const HttpServerRequest& request) {
    seen = request;
    return HttpServerResponse{};
  });
  server.start(0);
  for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
    EXPECT_EQ(fetch(address, server.port(), "/a?lat=1%2C2&x=%26").status, 200);
    EXPECT_EQ(seen.method, "GET");
    // The escapes must stay: if %26 were decoded before the query is split, the value of x would
    // turn into a separator.
    EXPECT_EQ(seen.target, "/a?lat=1%2C2&x=%26");
    EXPECT_EQ(seen.path, "/a");
    EXPECT_EQ(seen.query, "lat=1%2C2&x=%26");
    EXPECT_EQ(seen.localAddress, address);
    EXPECT_EQ(seen.localPort, server.port());
  }
}

TEST(HttpServerTest, AnswersCarryTheirHeadersAndLength) {
  HttpServer server;
  server.addContext("/", [](const HttpServerRequest&) {
    return HttpServerResponse{201, {{"Content-Disposition", "attachment; filename=\"x.kml\";"}}, "body"};
  });
  server.start(0);
  // A raw connection shows the reply as sent, before a client library has parsed its headers.
  TcpConnection client;
  client.connect("127.0.0.1", server.port());
  client.writeAll("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
  std::string reply;
  char buffer[4096];
  // Reads until the server closes the connection, or until five seconds pass without data if it
  // stays open, so the test ends either way.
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

TEST(HttpServerTest, AFailingHandlerGetsAnErrorStatusAndTheServerGoesOn) {
  HttpServer server;
  server.addContext("/fail", [](const HttpServerRequest&) -> HttpServerResponse { throw std::runtime_error("boom"); });
  server.addContext("/ok", answer("fine"));
  server.start(0);
  EXPECT_EQ(fetch("127.0.0.1", server.port(), "/fail").status, 500);
  // The exception must cost only its own request, so the next one is answered as usual.
  EXPECT_EQ(fetch("127.0.0.1", server.port(), "/ok").body, "fine");
}

TEST(HttpServerTest, APortInUseIsRefusedAndStopFreesIt) {
  HttpServer first;
  first.addContext("/", answer("1"));
  first.start(0);
  HttpServer second;
  EXPECT_THROW(second.start(first.port()), NetworkError);
  EXPECT_FALSE(second.running());
  // Read before stop(), while the server is still bound to the port.
  const std::uint16_t port = first.port();
  first.stop();
  EXPECT_FALSE(first.running());
  second.addContext("/", answer("2"));
  // This is the second start of the same object, so the refused one must have left it usable, and
  // the port must be free as soon as stop() has returned.
  second.start(port);
  EXPECT_EQ(fetch("127.0.0.1", port, "/").body, "2");
}

TEST(HttpServerTest, StopReturnsPromptlyWithAnIdleClient) {
  HttpServer server;
  server.addContext("/", answer("x"));
  server.start(0);
  TcpConnection idle;
  // The client connects but sends nothing, so a server that waited for its request would hold up
  // stop().
  idle.connect("127.0.0.1", server.port());
  const auto started = std::chrono::steady_clock::now();
  server.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

}  // namespace
}  // namespace planemux

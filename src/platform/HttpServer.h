#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace planemux {

struct HttpServerRequest {
  std::string method;
  std::string target;        // the request target as sent, before any decoding
  std::string path;          // the target up to "?"
  std::string query;         // the target after the first "?", not decoded; "" without one
  std::string localAddress;  // numeric local address of the connection (IPv4 dotted, or IPv6)
  std::uint16_t localPort = 0;
};

struct HttpServerResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

using HttpHandler = std::function<HttpServerResponse(const HttpServerRequest&)>;

// What one server lets its peers hold. A connection from an address that holds
// `connectionsPerAddress` already is closed at once; while `connections` are open, new ones wait
// in the listener's backlog; one silent for `idleTimeout` while its request or its answer is
// under way is closed.
struct HttpServerLimits {
  unsigned connections = 0;
  unsigned connectionsPerAddress = 0;
  std::chrono::seconds idleTimeout{0};

  // The limits for a server of this process, sized by its open-file limit.
  static HttpServerLimits forThisProcess();
};

// An embedded HTTP/1.1 server on libmicrohttpd. Every handler runs on the server's one
// dispatcher thread, one request at a time; idle or slow clients do not hold others up, within
// the server's limits. A request goes to the context whose path is the longest text prefix of
// the request path; other paths get 404. Each answer carries its length and closes the
// connection. What peers do wrong (early closes, refused connections) is not logged: any peer
// could fill the log with it.
//
// Contexts are added before start; start and stop are called from one thread.
class HttpServer {
 public:
  explicit HttpServer(HttpServerLimits limits = HttpServerLimits::forThisProcess());
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void addContext(std::string prefix, HttpHandler handler);
  // Listens on every local address (IPv6 and IPv4 where the host has IPv6) on `port`; 0 takes a
  // free one. Throws NetworkError when the port cannot be taken.
  void start(std::uint16_t port);
  // Stops at once, closing open connections; safe to call when not started.
  void stop();
  bool running() const;
  // The port listened on (after start).
  std::uint16_t port() const;

  struct State;  // the library's side, opaque to users

 private:
  std::unique_ptr<State> state_;
};

}  // namespace planemux

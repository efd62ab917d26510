#include "platform/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <microhttpd.h>

#include <algorithm>
#include <cstring>

#include "platform/NetworkError.h"
#include "support/ErrorReport.h"

namespace planemux {

namespace {

// Both clients send their request in one go; ten silent seconds mean a stalled or hostile peer.
constexpr std::chrono::seconds IDLE_TIMEOUT{10};
// A desk with Google Earth and a few watches behind one address need a handful at a time.
constexpr unsigned CONNECTIONS_PER_ADDRESS = 32;
// A quarter of the descriptors each (two such servers leave half to the rest of the process),
// and never more than this many connections of at most CONNECTION_MEMORY each: 64 MiB a server.
constexpr unsigned MOST_CONNECTIONS = 4096;
constexpr unsigned DESCRIPTOR_SHARE = 4;
// The buffer that holds a request's header while it arrives; the library answers 431 to one
// that does not fit. Both clients send well under 1 KiB.
constexpr std::size_t CONNECTION_MEMORY = 16 * 1024;

}  // namespace

HttpServerLimits HttpServerLimits::forThisProcess() {
  rlimit open{};
  rlim_t descriptors = MOST_CONNECTIONS * DESCRIPTOR_SHARE;
  if (::getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY)
    descriptors = std::min(descriptors, open.rlim_cur);
  return HttpServerLimits{std::max(1u, static_cast<unsigned>(descriptors / DESCRIPTOR_SHARE)), CONNECTIONS_PER_ADDRESS,
                          IDLE_TIMEOUT};
}

struct HttpServer::State {
  HttpServerLimits limits;
  std::vector<std::pair<std::string, HttpHandler>> contexts;
  MHD_Daemon* daemon = nullptr;
  std::uint16_t port = 0;

  // A plain text match: with "/" and "/api" registered, "/api/x" and "/apix" both go to "/api". Of
  // two equal prefixes the first one added wins, as a later one must be longer. The result points
  // into contexts, so adding a context could invalidate it.
  const HttpHandler* find(const std::string& path) const {
    const HttpHandler* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [prefix, handler] : contexts) {
      if (path.compare(0, prefix.size(), prefix) == 0 && (best == nullptr || prefix.size() > bestLength)) {
        best = &handler;
        bestLength = prefix.size();
      }
    }
    return best;
  }
};

namespace {

// The raw target, before the library decodes it, kept per request.
void* keepTarget(void*, const char* uri, MHD_Connection*) { return new std::string(uri ? uri : ""); }

void forgetTarget(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  delete static_cast<std::string*>(*context);
  *context = nullptr;
}

// "::ffff:a.b.c.d" is an IPv4 client on a dual-stack socket: shown as plain IPv4.
void localEndpoint(MHD_Connection* connection, HttpServerRequest& request) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!info) return;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // On failure the address stays empty and the port 0; the request is still handled.
  if (getsockname(info->connect_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    request.localPort = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      // The IPv4 address fills the last four of the sixteen bytes, 12 to 15.
      inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    }
    request.localPort = ntohs(v6.sin6_port);
  }
  request.localAddress = text;
}

MHD_Result send(MHD_Connection* connection, const HttpServerResponse& answer) {
  // The answer may be a temporary that is gone before the library has sent it, so the body is
  // copied.
  MHD_Response* response =
      MHD_create_response_from_buffer(answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  // Gives up only this function's reference; the library holds its own on a queued response.
  MHD_destroy_response(response);
  return result;
}

MHD_Result dispatch(void* server, MHD_Connection* connection, const char*, const char* method, const char*, const char*,
                    std::size_t* uploadSize, void** context) {
  // The body of a request is not used: let it pass, answer once it has been read.
  if (*uploadSize != 0) {
    *uploadSize = 0;
    return MHD_YES;
  }
  const auto& state = *static_cast<const HttpServer::State*>(server);
  HttpServerRequest request;
  request.method = method ? method : "";
  request.target = *context ? *static_cast<const std::string*>(*context) : "";
  // For "/a%20b?x=1?y" the path is "/a%20b" and the query "x=1?y"; without a "?" substr takes the
  // whole target as the path.
  const std::size_t question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) request.query = request.target.substr(question + 1);
  const HttpHandler* handler = state.find(request.path);
  if (!handler)
    return send(connection, HttpServerResponse{404, {}, "<h1>404 Not Found</h1>No context found for request"});
  localEndpoint(connection, request);
  // An exception must not unwind into the C library that called dispatch, so it is reported here
  // and answered with an empty 500.
  try {
    return send(connection, (*handler)(request));
  } catch (const std::exception& error) {
    reportError(error);
  } catch (...) {
    reportCurrentError();
  }
  return send(connection, HttpServerResponse{500, {}, ""});
}

}  // namespace

HttpServer::HttpServer(HttpServerLimits limits) : state_(std::make_unique<State>()) { state_->limits = limits; }

HttpServer::~HttpServer() { stop(); }

void HttpServer::addContext(std::string prefix, HttpHandler handler) {
  state_->contexts.emplace_back(std::move(prefix), std::move(handler));
}

void HttpServer::start(std::uint16_t port) {
  stop();
  // No error log: its lines are mostly what peers did. The wake-up channel lets stop reach the
  // dispatcher even while the listening socket is out of its poll set (at the connection limit).
  const unsigned base = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC;
  const HttpServerLimits& limits = state_->limits;
  for (const unsigned flags : {base | MHD_USE_DUAL_STACK, base}) {
    state_->daemon = MHD_start_daemon(
        flags, port, nullptr, nullptr, &dispatch, state_.get(), MHD_OPTION_URI_LOG_CALLBACK, &keepTarget, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, &forgetTarget, nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT, CONNECTION_MEMORY,
        MHD_OPTION_CONNECTION_LIMIT, limits.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        limits.connectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(limits.idleTimeout.count()),
        MHD_OPTION_END);
    if (state_->daemon) break;
  }
  if (!state_->daemon) throw NetworkError("Cannot listen on port " + std::to_string(port));
  const MHD_DaemonInfo* info = MHD_get_daemon_info(state_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  state_->port = info ? info->port : port;
}

void HttpServer::stop() {
  if (state_->daemon) {
    // Returns once the polling thread has ended, so State may be destroyed afterwards. A handler
    // must not call stop, as it would wait for its own thread.
    MHD_stop_daemon(state_->daemon);
    state_->daemon = nullptr;
  }
}

bool HttpServer::running() const { return state_->daemon != nullptr; }

// Keeps its last value after stop, and is 0 before the first start.
std::uint16_t HttpServer::port() const { return state_->port; }

}  // namespace planemux

#pragma once

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "support/HttpHeaders.h"

namespace planemux {

// One HTTP or HTTPS request. HTTPS always verifies the peer's chain and host name; the trust
// fields add to or replace what this request trusts and change nothing for other requests.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;  // sent in this order, after nothing the client adds of its own
  std::string body;     // sent when the method is not GET
  long connectTimeoutMs = 5000;
  // Once the request is on its way, this long without a byte sent or received fails the request.
  long readTimeoutMs = 5000;
  // PEM certificates trusted for this request instead of the system's store; empty: the store.
  std::string trustedCertificatesPem;
  // A "sha256//<base64>" public-key pin the server must match; empty: no pin.
  std::string pinnedPublicKey;
  // A reply body larger than this fails the request, so a hostile server cannot fill memory.
  std::size_t maxBodyBytes = 64u << 20;
  // Raised from another thread to abandon the transfer within about 100 ms (a prompt Stop).
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// A failed request: the URL did not parse (before anything was sent), or the transfer failed.
class HttpError : public std::runtime_error {
 public:
  enum class Stage { URL, TRANSFER };
  HttpError(Stage stage, const std::string& message) : std::runtime_error(message), stage_(stage) {}
  Stage stage() const { return stage_; }

 private:
  Stage stage_;
};

// Performs requests; each call uses its own connection, so calls may run on many threads at once.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The reply whatever its status (a redirect is not followed); throws HttpError when no reply
  // was read.
  virtual HttpResponse perform(const HttpRequest& request) = 0;
};

// The client on libcurl.
class CurlHttpClient final : public HttpClient {
 public:
  HttpResponse perform(const HttpRequest& request) override;
};

// The process's client.
HttpClient& systemHttpClient();

}  // namespace planemux

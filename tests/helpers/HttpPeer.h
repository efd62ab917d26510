#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpers/RunningProgram.h"
#include "helpers/TempDirectory.h"

namespace planemux::testing {

// A request as the HTTP peer read it.
struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;
  // The value of the first header of that name (any case), or none.
  std::optional<std::string> header(const std::string& name) const;
};

// A self-signed certificate and its key, made with openssl in a directory of the test.
struct TestCertificate {
  std::string certificateFile;
  std::string keyFile;
  std::string pem;  // the certificate's PEM text, to trust it for one connection
};
// A certificate for 127.0.0.1 and "localhost", or for the given host name only.
TestCertificate makeTestCertificate(const TempDirectory& directory, const std::string& hostName = "");

// The recording HTTP(S) peer (tests/peers/http_peer.py) on 127.0.0.1. `routesJson` maps a
// target prefix to {"status", "body", "headers", "stall"}. `port` 0 takes a free port; another
// (a fixed port of a device API) belongs only in a network namespace of the test's own.
class HttpPeer {
 public:
  explicit HttpPeer(const std::string& routesJson = "{}", const TestCertificate* certificate = nullptr,
                    std::uint16_t port = 0);

  std::uint16_t port() const { return port_; }
  std::string baseUrl() const;  // "http://127.0.0.1:<port>" or "https://..."
  // The next request it read, or none within the time-out.
  std::optional<RecordedRequest> nextRequest(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  RunningProgram process_;
  std::uint16_t port_ = 0;
  bool tls_ = false;
};

}  // namespace planemux::testing

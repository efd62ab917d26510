#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace planemux {

// What an anonymous retrieval of one text file gave.
struct FtpRetrieval {
  enum class Outcome { RETRIEVED, LOGIN_REFUSED, NO_FILE };
  Outcome outcome = Outcome::RETRIEVED;
  std::string text;  // the file in ASCII type, its line ends turned into LF
};

// The server could not be reached, broke the exchange or let a time-out expire. The message is
// the FTP layer's description of what went wrong.
class FtpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Anonymous FTP: connect, passive data connections, login "anonymous" with an empty password,
// retrieve one file in ASCII type, logout and disconnect. Each call has its own connection.
class FtpClient {
 public:
  virtual ~FtpClient() = default;
  // `absolutePath` starts with "/" and is taken from the server's root, not the login directory.
  // `cancel`, raised from another thread, abandons the retrieval (FtpError) within 100 ms, or
  // within a second while libcurl waits for the server's replies after the file.
  virtual FtpRetrieval retrieveText(const std::string& host, std::uint16_t port, const std::string& absolutePath,
                                    const std::atomic<bool>* cancel) = 0;
};

// The client on libcurl. Connect, each server reply and each stalled data read wait at most
// `stepTimeoutMs`; the whole retrieval, logout included, at most `wholeLimitMs`, so that a server
// trickling its file or its replies cannot hold the caller longer.
class CurlFtpClient final : public FtpClient {
 public:
  static constexpr long STEP_TIMEOUT_MS = 10000;
  static constexpr long WHOLE_LIMIT_MS = 20000;

  explicit CurlFtpClient(long stepTimeoutMs = STEP_TIMEOUT_MS, long wholeLimitMs = WHOLE_LIMIT_MS)
      : stepTimeoutMs_(stepTimeoutMs), wholeLimitMs_(wholeLimitMs) {}
  FtpRetrieval retrieveText(const std::string& host, std::uint16_t port, const std::string& absolutePath,
                            const std::atomic<bool>* cancel) override;

 private:
  long stepTimeoutMs_;
  long wholeLimitMs_;
};

// The process's client.
FtpClient& systemFtpClient();

}  // namespace planemux

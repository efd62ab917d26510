#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "helpers/RunningProgram.h"

namespace planemux::testing {

class NetworkNamespace;

// How the FTP peer behaves; by default a well-behaved anonymous server.
struct FtpPeerOptions {
  bool refuseAnonymous = false;
  bool silentGreeting = false;   // accepts and never says a word
  double trickleSeconds = 0;     // > 0: a file goes one byte every this many seconds
  bool noTransferReply = false;  // the file, and never the reply that ends the transfer
  bool ignoreQuit = false;       // never answers QUIT
  std::uint16_t port = 0;        // 0: a free one
  // Inside this network namespace of the test's own (needed for a fixed port such as 21).
  const NetworkNamespace* ns = nullptr;
};

// pyftpdlib (tests/peers/ftp_peer.py) on 127.0.0.1 serving `root`; it prints every command it
// receives.
class FtpPeer {
 public:
  explicit FtpPeer(const std::string& root, const FtpPeerOptions& options = {});
  std::uint16_t port() const { return port_; }
  // The commands received since the last look (waits briefly for the peer to print them).
  std::vector<std::string> commands();
  // Wait for the next connection, or for a command that starts with `command`, passing over
  // what comes before it.
  bool waitForConnection(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool waitForCommand(const std::string& command, std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  RunningProgram process_;
  std::uint16_t port_ = 0;
};

}  // namespace planemux::testing

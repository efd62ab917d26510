/*
 * Runs a scripted FTP server as a child process and talks to it only through its output. The
 * options become command-line flags, the constructor blocks until the port line appears, and the
 * later calls read on through the same stream of lines. A line one call has passed over is
 * therefore gone for the next.
 */
#include "helpers/FtpPeer.h"

#include <chrono>
#include <stdexcept>

#include "helpers/NetworkNamespace.h"

namespace planemux::testing {

namespace {

using namespace std::chrono_literals;

std::vector<std::string> peerCommand(const std::string& root, const FtpPeerOptions& options) {
  std::vector<std::string> argv{"/usr/bin/python3", PLANEMUX_TEST_PEERS_DIR "/ftp_peer.py",
                                "--root",           root,
                                "--port",           std::to_string(options.port)};
  if (options.refuseAnonymous) argv.push_back("--refuse-anonymous");
  if (options.silentGreeting) argv.push_back("--silent-greeting");
  // std::to_string writes six decimals, so 0.5 goes out as "0.500000".
  if (options.trickleSeconds > 0) argv.insert(argv.end(), {"--trickle", std::to_string(options.trickleSeconds)});
  if (options.noTransferReply) argv.push_back("--no-transfer-reply");
  if (options.ignoreQuit) argv.push_back("--ignore-quit");
  return options.ns ? options.ns->wrap(argv) : argv;
}

}  // namespace

FtpPeer::FtpPeer(const std::string& root, const FtpPeerOptions& options) : process_(peerCommand(root, options)) {
  const auto line = process_.waitForLine("PORT ", 20s);
  if (!line) throw std::runtime_error("the FTP peer did not start");
  // Drops the five characters of "PORT ", so "PORT 2121" gives 2121.
  port_ = static_cast<std::uint16_t>(std::stoi(line->substr(5)));
}

std::vector<std::string> FtpPeer::commands() {
  std::vector<std::string> seen;
  // The 300 ms start afresh with each line, so this ends at the first quiet gap; lines other than
  // commands are dropped.
  while (auto line = process_.readLine(300ms)) {
    if (line->starts_with("CMD ")) seen.push_back(line->substr(4));
  }
  return seen;
}

bool FtpPeer::waitForConnection(std::chrono::milliseconds timeout) {
  return process_.waitForLine("CONNECTED", timeout).has_value();
}

bool FtpPeer::waitForCommand(const std::string& command, std::chrono::milliseconds timeout) {
  return process_.waitForLine("CMD " + command, timeout).has_value();
}

}  // namespace planemux::testing

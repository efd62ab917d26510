#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "helpers/RunningProgram.h"

namespace planemux::testing {

// Two fresh network namespaces joined by a veth pair, for tests that multicast: nothing they send
// leaves the pair. Side A holds 10.231.0.1/24 on interface "pmveth-a", side B 10.231.0.2/24 on
// "pmveth-b"; both loopbacks are up. Removed again on destruction. Needs root and iproute2.
class NetworkNamespacePair {
 public:
  // The pair, or none (with the reason in `whyNot`) where namespaces cannot be made.
  static std::optional<NetworkNamespacePair> create(std::string& whyNot);
  NetworkNamespacePair(NetworkNamespacePair&& other) noexcept;
  NetworkNamespacePair& operator=(NetworkNamespacePair&&) = delete;
  ~NetworkNamespacePair();

  const std::string& nameA() const { return nameA_; }
  const std::string& nameB() const { return nameB_; }
  static constexpr const char* ADDRESS_A = "10.231.0.1";
  static constexpr const char* ADDRESS_B = "10.231.0.2";
  static constexpr const char* INTERFACE_A = "pmveth-a";

  // Run `ip -n <A> ...` and `ip -n <B> ...` (for more interfaces); true on success.
  bool ipInA(const std::string& arguments) const;
  bool ipInB(const std::string& arguments) const;

 private:
  NetworkNamespacePair(std::string nameA, std::string nameB) : nameA_(std::move(nameA)), nameB_(std::move(nameB)) {}
  std::string nameA_;
  std::string nameB_;
};

// Moves the calling thread into a named network namespace and back on destruction. Threads the
// caller starts meanwhile (and their sockets) stay in the namespace for good.
class EnterNetworkNamespace {
 public:
  explicit EnterNetworkNamespace(const std::string& name);
  ~EnterNetworkNamespace();
  EnterNetworkNamespace(const EnterNetworkNamespace&) = delete;
  EnterNetworkNamespace& operator=(const EnterNetworkNamespace&) = delete;

 private:
  int original_ = -1;
};

// python3-zeroconf browsing "_adsb._tcp.local." on side B of the pair, once it is ready; none
// when it did not get ready within `limit`. Its lines: READY, then ADD/REMOVE per service.
std::unique_ptr<RunningProgram> startZeroconfBrowser(const NetworkNamespacePair& namespaces,
                                                     std::chrono::milliseconds limit);

}  // namespace planemux::testing

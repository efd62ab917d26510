/*
 * Builds a pair of linked network namespaces by running ip commands, moves threads into a
 * namespace, and starts a service browser on side B. The pair owns its namespaces through their
 * names: a non-empty name is one the destructor deletes, and so failure paths and moves are
 * settled by clearing names or leaving them set.
 */
#include "helpers/NetworkNamespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace planemux::testing {
namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

std::optional<NetworkNamespacePair> NetworkNamespacePair::create(std::string& whyNot) {
  // The process ID is the whole suffix, so a process can hold one pair at a time; a second
  // create() fails at the first add.
  std::string suffix = std::to_string(::getpid());
  NetworkNamespacePair pair("pmtest-a-" + suffix, "pmtest-b-" + suffix);
  if (!run("ip netns add " + pair.nameA_)) {
    // With the names cleared, the destructor does not delete namespaces of the same name that this
    // call did not make.
    pair.nameA_.clear();
    pair.nameB_.clear();
    whyNot = "network namespaces cannot be made here ('ip netns add' failed: needs root and iproute2)";
    return std::nullopt;
  }
  // The order matters: B must exist before the veth peer is placed in it, and the interfaces
  // before their addresses. The first failure skips the rest, and the pair's destructor then
  // removes what was made.
  bool made = run("ip netns add " + pair.nameB_) &&
              run("ip -n " + pair.nameA_ + " link add pmveth-a type veth peer name pmveth-b netns " + pair.nameB_) &&
              run("ip -n " + pair.nameA_ + " addr add 10.231.0.1/24 dev pmveth-a") &&
              run("ip -n " + pair.nameB_ + " addr add 10.231.0.2/24 dev pmveth-b") &&
              run("ip -n " + pair.nameA_ + " link set lo up") && run("ip -n " + pair.nameB_ + " link set lo up") &&
              run("ip -n " + pair.nameA_ + " link set pmveth-a up") &&
              run("ip -n " + pair.nameB_ + " link set pmveth-b up");
  if (!made) {
    whyNot = "the veth pair between the test's network namespaces could not be set up";
    return std::nullopt;
  }
  return std::optional<NetworkNamespacePair>(std::move(pair));
}

NetworkNamespacePair::NetworkNamespacePair(NetworkNamespacePair&& other) noexcept
    : nameA_(std::move(other.nameA_)), nameB_(std::move(other.nameB_)) {
  // Otherwise the moved-from object could delete the namespaces its successor uses.
  other.nameA_.clear();
  other.nameB_.clear();
}

NetworkNamespacePair::~NetworkNamespacePair() {
  if (!nameA_.empty()) run("ip netns del " + nameA_);
  if (!nameB_.empty()) run("ip netns del " + nameB_);
}

bool NetworkNamespacePair::ipInA(const std::string& arguments) const {
  return run("ip -n " + nameA_ + " " + arguments);
}

bool NetworkNamespacePair::ipInB(const std::string& arguments) const {
  return run("ip -n " + nameB_ + " " + arguments);
}

EnterNetworkNamespace::EnterNetworkNamespace(const std::string& name) {
  // setns moves just the calling thread, so the way back is that thread's own namespace, and the
  // object must be destroyed on the same thread.
  original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (original_ < 0 || target < 0 || ::setns(target, CLONE_NEWNET) < 0) {
    if (target >= 0) ::close(target);
    throw std::runtime_error("cannot enter network namespace " + name);
  }
  ::close(target);
}

EnterNetworkNamespace::~EnterNetworkNamespace() {
  ::setns(original_, CLONE_NEWNET);
  ::close(original_);
}

std::unique_ptr<RunningProgram> startZeroconfBrowser(const NetworkNamespacePair& namespaces,
                                                     std::chrono::milliseconds limit) {
  auto browser = std::make_unique<RunningProgram>(
      std::vector<std::string>{"ip", "netns", "exec", namespaces.nameB(), "/usr/bin/python3",
                               PLANEMUX_TEST_PEERS_DIR "/zeroconf_browse.py", "_adsb._tcp.local."});
  if (!browser->waitForLine("READY", limit)) return nullptr;
  return browser;
}

}  // namespace planemux::testing

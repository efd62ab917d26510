#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace planemux::testing {

// A network namespace of the test's own with only loopback up, so that nothing a program
// advertises or sends reaches this machine's networks. Needs the right to create namespaces.
class NetworkNamespace {
 public:
  NetworkNamespace() : name_("planemux-test-" + std::to_string(::getpid()) + "-" + std::to_string(next()++)) {
    std::string command =
        "ip netns add " + name_ + " >/dev/null 2>&1 && ip netns exec " + name_ + " ip link set lo up >/dev/null 2>&1";
    available_ = std::system(command.c_str()) == 0;
  }
  ~NetworkNamespace() {
    std::string command = "ip netns del " + name_ + " >/dev/null 2>&1";
    [[maybe_unused]] int ignored = std::system(command.c_str());
  }
  NetworkNamespace(const NetworkNamespace&) = delete;
  NetworkNamespace& operator=(const NetworkNamespace&) = delete;

  bool available() const { return available_; }
  const std::string& name() const { return name_; }
  // The command line that runs `argv` inside the namespace (same process: ip execs it).
  std::vector<std::string> wrap(const std::vector<std::string>& argv) const {
    std::vector<std::string> wrapped{"/usr/sbin/ip", "netns", "exec", name_};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  }

 private:
  static std::atomic<int>& next() {
    static std::atomic<int> counter{0};
    return counter;
  }

  std::string name_;
  bool available_ = false;
};

}  // namespace planemux::testing

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace planemux {

// An IPv4 address together with the name it was found under. `hostName` is empty when the
// address was not obtained from a name (a numeric host, an interface's own address).
struct HostAddress {
  std::string hostName;
  std::string address;  // dotted quad

  // "name/1.2.3.4", or "/1.2.3.4" without a name.
  std::string text() const { return hostName + "/" + address; }
};

struct NetworkInterface {
  std::string name;
  std::uint32_t index = 0;
  bool up = false;  // administratively up and with a carrier
  bool loopback = false;
  // A labelled alias of another interface ("eth0:1"): its addresses belong to the parent's link.
  bool isVirtual = false;
  std::vector<std::string> ipv4Addresses;  // dotted quads, in the order the system lists them
};

// Every network interface, in the order the operating system lists them. Blocking, thread-safe.
// Throws NetworkError when the system cannot list them.
std::vector<NetworkInterface> listNetworkInterfaces();

// The first IPv4 address `host` resolves to (a name or a numeric address); resolved anew on
// every call. Throws NetworkError ("Name or service not known") when there is none.
HostAddress resolveIpv4Address(const std::string& host);

// The address the local host's name resolves to, with that name.
HostAddress localHostAddress();

}  // namespace planemux

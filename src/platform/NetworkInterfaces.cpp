/*
 * Lists the host's network interfaces with their IPv4 addresses and turns host names into IPv4
 * addresses. The listing folds the flat entries of getifaddrs into one item per name, while
 * localHostAddress passes the system's host name through resolveIpv4Address.
 */
#include "platform/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>

#include "platform/NameResolution.h"
#include "platform/NetworkError.h"

namespace planemux {
namespace {

struct IfAddrsDeleter {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

std::string dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN];
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace

std::vector<NetworkInterface> listNetworkInterfaces() {
  ifaddrs* found = nullptr;
  if (::getifaddrs(&found) < 0) throw errnoError(errno);
  std::unique_ptr<ifaddrs, IfAddrsDeleter> list(found);

  std::vector<NetworkInterface> interfaces;
  for (ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr) continue;
    // An interface has an entry for each of its addresses, so "eth0" with two IPv4 addresses comes
    // up at least twice: the first entry sets name, index and flags, later ones only add
    // addresses.
    auto known = std::find_if(interfaces.begin(), interfaces.end(),
                              [&](const NetworkInterface& item) { return item.name == entry->ifa_name; });
    if (known == interfaces.end()) {
      NetworkInterface item;
      item.name = entry->ifa_name;
      item.index = ::if_nametoindex(entry->ifa_name);
      item.up = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0;
      item.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
      item.isVirtual = item.name.find(':') != std::string::npos;
      interfaces.push_back(std::move(item));
      known = interfaces.end() - 1;
    }
    // An entry can come without an address, so the pointer is tested before the family.
    if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
      known->ipv4Addresses.push_back(dotted(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr));
    }
  }
  return interfaces;
}

HostAddress resolveIpv4Address(const std::string& host) {
  in_addr numeric{};
  // A full dotted quad skips the resolver and gets an empty hostName.
  if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1) return HostAddress{"", dotted(numeric)};

  AddressList list = resolveStreamAddresses(host.c_str(), nullptr, AF_INET, 0);
  // Only AF_INET was asked for, so the cast holds, and a successful lookup has a first entry.
  return HostAddress{host, dotted(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr)};
}

HostAddress localHostAddress() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte is left out of the size, so the zero-filled array stays terminated.
  if (::gethostname(name, sizeof name - 1) < 0) throw errnoError(errno);
  return resolveIpv4Address(name);
}

}  // namespace planemux

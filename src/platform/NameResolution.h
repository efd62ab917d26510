#pragma once

#include <netdb.h>

#include <memory>

namespace planemux {

struct AddressListDeleter {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
// The addresses of a name, in the resolver's order; never empty.
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// getaddrinfo for stream sockets: `host` may be null (the local host), `service` a port number
// or null, `family` AF_INET, AF_INET6 or AF_UNSPEC, `flags` the AI_ flags. Throws NetworkError
// with the resolver's own description when the name does not resolve.
AddressList resolveStreamAddresses(const char* host, const char* service, int family, int flags);

}  // namespace planemux

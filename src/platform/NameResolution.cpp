/*
 * Wraps getaddrinfo so that its result is owned and its failures become NetworkErrors.
 */
#include "platform/NameResolution.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/NetworkError.h"

namespace planemux {

AddressList resolveStreamAddresses(const char* host, const char* service, int family, int flags) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  int status = ::getaddrinfo(host, service, &hints, &found);
  if (status != 0) {
    // With EAI_SYSTEM the cause is in errno, not in the status, so errno's text is used.
    if (status == EAI_SYSTEM) throw errnoError(errno);
    throw NetworkError(::gai_strerror(status));
  }
  return AddressList(found);
}

}  // namespace planemux

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/NetworkInterfaces.h"

namespace planemux {

// A DNS-SD / multicast DNS responder of our own (embedded Avahi, no daemon), bound to one local
// IPv4 address: it answers and announces only on the interface that holds the address, over IPv4
// only. It lives beside any other responder of the machine: it publishes none of the machine's
// own records, only its services and one host record of its own ("planemux-10-0-0-5.local" for
// 10.0.0.5). Avahi ignores loopback interfaces: a responder on 127.0.0.1 accepts registrations
// but nobody hears them.
//
// Threads: the responder runs one poll thread of its own from construction to close(). Every
// operation may be called from any thread; calls are serialised with the poll thread.
// Blocking: construction waits until the responder runs (milliseconds); close() joins the poll
// thread after the goodbye announcements have been sent. Errors: NetworkError with Avahi's
// description ("Invalid service name").
class DnsSdResponder {
 public:
  // Throws when no local interface holds the address or the responder cannot start.
  explicit DnsSdResponder(const HostAddress& address);
  ~DnsSdResponder();  // close()
  DnsSdResponder(const DnsSdResponder&) = delete;
  DnsSdResponder& operator=(const DnsSdResponder&) = delete;

  // Registers a service ("_adsb._tcp.local.", instance name, port, one TXT string). When another
  // responder on the link already holds the instance name, the service is renamed the usual
  // DNS-SD way ("name #2").
  void registerService(const std::string& type, const std::string& instanceName, std::uint16_t port,
                       const std::string& txt);
  // Withdraws every registered service: browsers are told they are gone.
  void withdrawAll();
  // Stops the responder; safe to call more than once. Registrations still in force are withdrawn.
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace planemux

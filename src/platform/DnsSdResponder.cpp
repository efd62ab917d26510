/*
 * Announces services on one network link through an Avahi server embedded in the process. The
 * constructor finds the interface, creates the server, starts a thread for Avahi's poll loop and
 * waits until the server reports that it runs. Registered services are kept in a list, from which
 * the entry group is rebuilt after a registration or a name collision. One mutex guards Avahi and
 * this state; the loop gives it up only while it waits for input, and callers wake that wait after
 * a change.
 */
#include "platform/DnsSdResponder.h"

#include <net/if.h>
#include <poll.h>

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/simple-watch.h>
#include <avahi-core/core.h>
#include <avahi-core/log.h>
#include <avahi-core/publish.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/NetworkError.h"
#include "support/ErrorReport.h"

namespace planemux {
namespace {

constexpr auto SERVER_START_LIMIT = std::chrono::seconds(5);

// Avahi talks about every interface it joins on standard error, and warns about the machine's
// own responder that we deliberately live beside; keep only its errors.
void avahiLog(AvahiLogLevel level, const char* text) {
  if (level <= AVAHI_LOG_ERROR) reportError("avahi", text);
}

struct Service {
  std::string type;    // "_adsb._tcp"
  std::string domain;  // "local", or empty for the default domain
  std::string name;
  std::uint16_t port;
  std::string txt;
};

// "_adsb._tcp.local." -> "_adsb._tcp" and "local".
Service splitType(const std::string& fullType) {
  std::string type = fullType;
  if (!type.empty() && type.back() == '.') type.pop_back();
  Service service{};
  // For "_adsb._tcp.local" the dots are at 5 and 10, so the type is the first ten characters and
  // the domain the rest after the dot. Without a second dot the whole text is the type and the
  // domain stays empty.
  std::size_t first = type.find('.');
  std::size_t second = first == std::string::npos ? std::string::npos : type.find('.', first + 1);
  service.type = type.substr(0, second);
  if (second != std::string::npos) service.domain = type.substr(second + 1);
  return service;
}

// Returns the name of the link that holds the address and stores its number in `index`; throws
// when no interface has the address.
std::string interfaceOf(const std::string& address, std::uint32_t& index) {
  for (const NetworkInterface& item : listNetworkInterfaces()) {
    if (std::find(item.ipv4Addresses.begin(), item.ipv4Addresses.end(), address) == item.ipv4Addresses.end()) continue;
    // An alias ("eth0:1") is served on its parent's link.
    std::string name = item.name.substr(0, item.name.find(':'));
    index = ::if_nametoindex(name.c_str());
    return name;
  }
  throw NetworkError("No local interface has the address " + address);
}

}  // namespace

// Avahi's callbacks keep a raw pointer to this object, so it must not move while the server lives;
// the responder holds it on the heap.
struct DnsSdResponder::State {
  std::mutex mutex;  // held by the poll thread except while it waits in poll(); guards everything below
  std::condition_variable serverChanged;
  AvahiSimplePoll* poll = nullptr;
  AvahiServer* server = nullptr;
  AvahiSEntryGroup* group = nullptr;
  AvahiServerState serverState = AVAHI_SERVER_INVALID;
  AvahiIfIndex interfaceIndex = AVAHI_IF_UNSPEC;
  AvahiAddress address{};
  std::vector<Service> services;
  std::thread thread;
  // Set once by close(); from then on registering throws and withdrawing does nothing.
  bool closed = false;

  // Stands in for poll() inside Avahi's loop. It is entered with the mutex held by run() and must
  // return with it held; the gap between is where other threads get their turn.
  static int pollFunction(pollfd* fds, unsigned count, int timeout, void* userdata) {
    auto* self = static_cast<State*>(userdata);
    self->mutex.unlock();
    int result = ::poll(fds, count, timeout);
    // Locking may change errno, which Avahi reads to tell an interrupted wait from a failure.
    int error = errno;
    self->mutex.lock();
    errno = error;
    return result;
  }

  // Runs with the mutex held, either inside avahi_server_new or on the poll thread, so it must not
  // lock it again.
  static void serverCallback(AvahiServer*, AvahiServerState state, void* userdata) {
    auto* self = static_cast<State*>(userdata);
    self->serverState = state;
    self->serverChanged.notify_all();
  }

  static void groupCallback(AvahiServer*, AvahiSEntryGroup*, AvahiEntryGroupState state, void* userdata) {
    auto* self = static_cast<State*>(userdata);
    if (state != AVAHI_ENTRY_GROUP_COLLISION) return;
    // Somebody on the link holds one of our names: take the next free one, as DNS-SD asks.
    for (Service& service : self->services) {
      // The callback does not say which name collided, so all of them move on: "name" becomes
      // "name #2", and after another collision "name #3".
      char* alternative = avahi_alternative_service_name(service.name.c_str());
      service.name = alternative;
      avahi_free(alternative);
    }
    // This is called from Avahi's C code, which an exception must not pass through.
    try {
      self->publish();
    } catch (const std::exception& error) {
      reportError(error);
    }
  }

  // Holds the mutex for the whole loop, apart from the wait in pollFunction. The loop ends when
  // close() asks Avahi to quit or an iteration fails.
  void run() {
    std::unique_lock lock(mutex);
    while (avahi_simple_poll_iterate(poll, -1) == 0) {
    }
  }

  NetworkError avahiError() const { return NetworkError(avahi_strerror(avahi_server_errno(server))); }

  // Puts the host record and every service into the group afresh. Runs under `mutex`.
  void publish() {
    if (group == nullptr) {
      group = avahi_s_entry_group_new(server, groupCallback, this);
      if (group == nullptr) throw avahiError();
    }
    // Emptying the group first keeps records of the previous round from being added twice. With no
    // services left it stays empty, without even the host record.
    avahi_s_entry_group_reset(group);
    if (services.empty()) return;
    // No reverse record: the machine's own responder already owns the PTR of this address.
    if (avahi_server_add_address(server, group, interfaceIndex, AVAHI_PROTO_INET, AVAHI_PUBLISH_NO_REVERSE,
                                 avahi_server_get_host_name_fqdn(server), &address) < 0) {
      throw avahiError();
    }
    for (const Service& service : services) {
      AvahiStringList* txt = service.txt.empty() ? nullptr : avahi_string_list_new(service.txt.c_str(), nullptr);
      int result = avahi_server_add_service_strlst(
          server, group, interfaceIndex, AVAHI_PROTO_INET, AvahiPublishFlags(0), service.name.c_str(),
          service.type.c_str(), service.domain.empty() ? nullptr : service.domain.c_str(), nullptr, service.port, txt);
      // Freed before the result is checked, so that the throw does not leak the list.
      avahi_string_list_free(txt);
      if (result < 0) throw avahiError();
    }
    // Nothing added above is announced until the commit, so a failure halfway through publishes no
    // partial set.
    if (avahi_s_entry_group_commit(group) < 0) throw avahiError();
  }
};

DnsSdResponder::DnsSdResponder(const HostAddress& hostAddress) : state_(std::make_unique<State>()) {
  // Avahi's log function is one setting for the whole process, so it is installed once, not per
  // responder.
  static std::once_flag logOnce;
  std::call_once(logOnce, [] { avahi_set_log_function(avahiLog); });

  State& state = *state_;
  std::uint32_t index = 0;
  std::string interfaceName = interfaceOf(hostAddress.address, index);
  state.interfaceIndex = static_cast<AvahiIfIndex>(index);
  if (avahi_address_parse(hostAddress.address.c_str(), AVAHI_PROTO_INET, &state.address) == nullptr) {
    throw NetworkError("Not an IPv4 address: " + hostAddress.address);
  }

  state.poll = avahi_simple_poll_new();
  if (state.poll == nullptr) throw NetworkError("Out of memory");
  avahi_simple_poll_set_func(state.poll, State::pollFunction, &state);

  AvahiServerConfig config;
  avahi_server_config_init(&config);
  std::string hostName = "planemux-" + hostAddress.address;
  // A host name is a single DNS label, and dots would split it.
  std::replace(hostName.begin(), hostName.end(), '.', '-');
  // Allocated by Avahi's own functions, because avahi_server_config_free releases it.
  config.host_name = avahi_strdup(hostName.c_str());
  config.use_ipv4 = 1;
  config.use_ipv6 = 0;
  config.allow_interfaces = avahi_string_list_new(interfaceName.c_str(), nullptr);
  // Beside a running avahi-daemon: publish nothing of the machine's own, or the names collide.
  config.publish_addresses = 0;
  config.publish_hinfo = 0;
  config.publish_workstation = 0;
  config.publish_domain = 0;
  config.enable_wide_area = 0;
  config.disallow_other_stacks = 0;

  int error = 0;
  {
    // The server may report its state from within this call, and the callback expects the mutex to
    // be held.
    std::unique_lock lock(state.mutex);
    state.server = avahi_server_new(avahi_simple_poll_get(state.poll), &config, State::serverCallback, &state, &error);
  }
  avahi_server_config_free(&config);
  // A throwing constructor does not run the destructor, so each failure from here on releases what
  // exists. close() cannot serve here, as it would free a server that was not created.
  if (state.server == nullptr) {
    avahi_simple_poll_free(state.poll);
    throw NetworkError(avahi_strerror(error));
  }
  try {
    state.thread = std::thread([&state] { state.run(); });
  } catch (const std::system_error& failure) {
    close();
    throw NetworkError(failure.what(), failure.code().value());
  }

  std::unique_lock lock(state.mutex);
  // The predicate is tested before the first wait, so a state reached before this point is not
  // missed.
  bool settled = state.serverChanged.wait_for(lock, SERVER_START_LIMIT, [&state] {
    return state.serverState == AVAHI_SERVER_RUNNING || state.serverState == AVAHI_SERVER_COLLISION ||
           state.serverState == AVAHI_SERVER_FAILURE;
  });
  if (!settled || state.serverState != AVAHI_SERVER_RUNNING) {
    // Copied under the lock, which must then be released: close() takes the same mutex and joins a
    // thread that needs it too.
    AvahiServerState reached = state.serverState;
    lock.unlock();
    close();
    if (!settled) throw NetworkError("DNS-SD responder did not start");
    throw NetworkError(reached == AVAHI_SERVER_COLLISION ? "DNS-SD host name collision" : "DNS-SD responder failed");
  }
}

DnsSdResponder::~DnsSdResponder() { close(); }

void DnsSdResponder::registerService(const std::string& type, const std::string& instanceName, std::uint16_t port,
                                     const std::string& txt) {
  State& state = *state_;
  std::lock_guard lock(state.mutex);
  if (state.closed) throw NetworkError("DNS-SD responder closed");
  Service service = splitType(type);
  service.name = instanceName;
  service.port = port;
  service.txt = txt;
  // The service goes into the list first because publish() builds the group from the list.
  state.services.push_back(service);
  try {
    state.publish();
  } catch (...) {
    // publish() has already emptied the group, so after a failure the remaining services are put
    // back by publishing once more without the new one.
    state.services.pop_back();
    try {
      state.publish();
    } catch (const std::exception&) {
      // The first error is the one to report.
    }
    throw;
  }
  // The poll thread may be asleep with a timeout worked out before this change; waking it lets
  // Avahi act on the new records at once.
  avahi_simple_poll_wakeup(state.poll);
}

void DnsSdResponder::withdrawAll() {
  State& state = *state_;
  std::lock_guard lock(state.mutex);
  if (state.closed) return;
  state.services.clear();
  // The group is emptied but kept, so services can be registered again afterwards.
  if (state.group != nullptr) avahi_s_entry_group_reset(state.group);
  avahi_simple_poll_wakeup(state.poll);
}

void DnsSdResponder::close() {
  State& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    if (state.closed) return;
    state.closed = true;
    avahi_simple_poll_quit(state.poll);
  }
  // Joined outside the lock, because the poll thread must take the mutex again before it can leave
  // its loop.
  if (state.thread.joinable()) state.thread.join();
  // Freeing the server sends the goodbyes still queued, so browsers drop the services at once.
  if (state.group != nullptr) avahi_s_entry_group_free(state.group);
  // The server goes before the poll object, since its watches and timers belong to that object.
  avahi_server_free(state.server);
  avahi_simple_poll_free(state.poll);
  state.group = nullptr;
  state.server = nullptr;
  state.poll = nullptr;
}

}  // namespace planemux

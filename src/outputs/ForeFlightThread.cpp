/*
 * Listens for UDP announcements on a thread of its own and passes the sender's address and the
 * announced port to a callback. The constructor binds the socket and keeps a failure for later,
 * start launches run, and run reports whatever ended listen before it closes the socket.
 */
#include "outputs/ForeFlightThread.h"

#include <fmt/format.h>

#include <vector>

#include "support/Console.h"
#include "support/ConsoleText.h"
#include "support/ErrorReport.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

constexpr std::string_view PORT_KEY = "\"port\":";

}  // namespace

ForeFlightThread::ForeFlightThread(std::string ffport, std::string type, Announced announced)
    : ffport_(std::move(ffport)), type_(std::move(type)), announced_(std::move(announced)) {
  // Bound here, so that an announcement sent as soon as the output has started is not lost; a
  // failure is the body's to report.
  try {
    // The number is parsed inside the try as well, so a port text that is no number is kept like a
    // failed bind.
    socket_.bind("", parseDecimalInt(ffport_));
  } catch (...) {
    bindError_ = std::current_exception();
  }
}

ForeFlightThread::~ForeFlightThread() {
  requestStop();
  join();
}

void ForeFlightThread::start() {
  thread_ = std::thread([this] { run(); });
}

void ForeFlightThread::requestStop() {
  // The flag is set first: a receive woken by the shutdown must find it, or the loop would go on
  // to receive again.
  stop_.store(true);
  socket_.shutdown();
}

void ForeFlightThread::join() {
  if (thread_.joinable()) thread_.join();
}

std::optional<std::int32_t> ForeFlightThread::announcedPort(std::string_view announcement) {
  std::size_t key = announcement.find(PORT_KEY);
  if (key == std::string_view::npos) return std::nullopt;
  std::size_t begin = key + PORT_KEY.size();
  // The first brace after the key ends the number: {"GDL90":{"port":4000}} yields "4000".
  std::size_t end = announcement.find('}', begin);
  if (end == std::string_view::npos) return std::nullopt;
  // Escaped first, so that the error's message is fit for the log; digits are unchanged.
  return parseDecimalInt(escapeForConsole(announcement.substr(begin, end - begin)));
}

void ForeFlightThread::run() {
  try {
    listen();
  } catch (...) {
    reportCurrentError();
  }
  socket_.close();
  Console::line(fmt::format("[STOP] ForeFlightThread for {} has been finished", type_));
}

void ForeFlightThread::listen() {
  if (bindError_) std::rethrow_exception(bindError_);
  std::vector<std::uint8_t> buffer(BUFFER_SIZE);
  while (!stop_.load()) {
    std::optional<UdpSocket::Datagram> datagram = socket_.receive(buffer, RECEIVE_TIMEOUT);
    if (!datagram) continue;
    // A stop may have come during the wait; the callback must not act on a datagram that arrives
    // then.
    if (stop_.load()) break;
    // The buffer is reused, so the view covers just the bytes of this datagram and not the remains
    // of a longer one.
    std::string_view text(reinterpret_cast<const char*>(buffer.data()), datagram->size);
    Console::line(
        fmt::format("rcvd from {}, {}: {}", datagram->sender.text(), datagram->senderPort, escapeForConsole(text)));
    if (std::optional<std::int32_t> port = announcedPort(text)) announced_(datagram->sender.address, *port);
  }
}

}  // namespace planemux

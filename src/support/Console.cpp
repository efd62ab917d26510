#include "support/Console.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace planemux {
namespace {

std::mutex& consoleMutex() {
  static std::mutex mutex;
  return mutex;
}

Console::Sink& currentSink() {
  static Console::Sink sink;
  return sink;
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void emit(std::string_view text) {
  std::lock_guard lock(consoleMutex());
  if (currentSink()) {
    currentSink()(text);
  } else {
    writeAll(STDOUT_FILENO, text);
  }
}

}  // namespace

void Console::line(std::string_view text) {
  std::string withEnd;
  withEnd.reserve(text.size() + 1);
  withEnd.append(text);
  withEnd.push_back('\n');
  emit(withEnd);
}

void Console::text(std::string_view text) { emit(text); }

void Console::setSink(Sink sink) {
  std::lock_guard lock(consoleMutex());
  currentSink() = std::move(sink);
}

}  // namespace planemux

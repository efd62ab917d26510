/*
 * Cuts the bytes read from a descriptor into lines. A call is served first from bytes kept by
 * earlier reads, and it reads again only when they hold no line end.
 */
#include "platform/ConsoleInput.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace planemux {

ConsoleInput::ConsoleInput(int fd) : fd_(fd) {}

ConsoleInput::ConsoleInput() : ConsoleInput(STDIN_FILENO) {}

bool ConsoleInput::interactive() const { return ::isatty(fd_) == 1; }

std::optional<std::string> ConsoleInput::readLine() {
  while (true) {
    // The "\r" before this point already ended a line, so a "\n" arriving first is its second
    // half, not an empty line.
    if (skipLineFeed_ && !pending_.empty()) {
      if (pending_.front() == '\n') pending_.erase(0, 1);
      skipLineFeed_ = false;
    }
    if (auto end = pending_.find_first_of("\r\n"); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      std::size_t lineEnd = 1;
      if (pending_[end] == '\r') {
        // Whether a line feed follows may only show with the next read.
        if (end + 1 == pending_.size())
          skipLineFeed_ = true;
        else if (pending_[end + 1] == '\n')
          lineEnd = 2;
      }
      // For "ab\r\ncd", end is 2 and lineEnd 2, so four characters go and "cd" stays.
      pending_.erase(0, end + lineEnd);
      return line;
    }
    if (ended_) {
      if (pending_.empty()) return std::nullopt;
      // Emptying pending_ here makes the next call return none.
      return std::exchange(pending_, {});
    }
    char buffer[512];
    ssize_t count = ::read(fd_, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "console read");
    }
    if (count == 0) {
      ended_ = true;
    } else {
      pending_.append(buffer, static_cast<std::size_t>(count));
    }
  }
}

}  // namespace planemux

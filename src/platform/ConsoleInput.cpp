#include "platform/ConsoleInput.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace planemux {

ConsoleInput::ConsoleInput(int fd) : fd_(fd) {}

ConsoleInput::ConsoleInput() : ConsoleInput(STDIN_FILENO) {}

bool ConsoleInput::interactive() const { return ::isatty(fd_) == 1; }

// Each byte is searched once and the text of a line copied once, so a line of many reads costs
// no more per byte than a short one.
std::optional<std::string> ConsoleInput::readLine() {
  while (true) {
    if (skipLineFeed_ && start_ < pending_.size()) {
      if (pending_[start_] == '\n') ++start_;
      skipLineFeed_ = false;
      searched_ = start_;
    }
    if (auto end = pending_.find_first_of("\r\n", searched_); end != std::string::npos) {
      std::string line = pending_.substr(start_, end - start_);
      std::size_t lineEnd = 1;
      if (pending_[end] == '\r') {
        // Whether a line feed follows may only show with the next read.
        if (end + 1 == pending_.size())
          skipLineFeed_ = true;
        else if (pending_[end + 1] == '\n')
          lineEnd = 2;
      }
      start_ = searched_ = end + lineEnd;
      return line;
    }
    searched_ = pending_.size();
    if (ended_) {
      if (start_ == pending_.size()) return std::nullopt;
      std::string line = pending_.substr(start_);
      start_ = searched_ = pending_.size();
      return line;
    }
    // What was returned goes before the next read: the unfinished line moves once, not at every read.
    pending_.erase(0, start_);
    searched_ -= start_;
    start_ = 0;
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

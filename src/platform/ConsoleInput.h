#pragma once

#include <optional>
#include <string>

#include "platform/TerminalEcho.h"

namespace planemux {

// Lines typed on the console (standard input by default). Used by one thread.
class ConsoleInput {
 public:
  explicit ConsoleInput(int fd);
  ConsoleInput();

  // Whether somebody can type on it: the descriptor is a terminal.
  bool interactive() const;
  // The next line without its line end ("\n", "\r\n" or a lone "\r"); a last line without a line
  // end counts. None at the end of input. Throws std::system_error when reading fails.
  std::optional<std::string> readLine();
  // Typing is not echoed while the result lives, when the console is a terminal.
  TerminalEchoOff withoutEcho() const { return TerminalEchoOff(fd_); }

 private:
  int fd_;
  std::string pending_;       // read; the part from start_ on is not yet returned
  std::size_t start_ = 0;     // where the next line begins in pending_
  std::size_t searched_ = 0;  // pending_ holds no line end from start_ up to here
  bool ended_ = false;
  bool skipLineFeed_ = false;  // the last line ended in "\r" at the end of what was read
};

}  // namespace planemux

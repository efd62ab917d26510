#pragma once

#include <optional>
#include <string>

namespace planemux {

// Lines typed on the console (standard input by default). Used by one thread.
class ConsoleInput {
 public:
  explicit ConsoleInput(int fd);
  ConsoleInput();

  // Whether somebody can type on it: the descriptor is a terminal.
  bool interactive() const;
  // The next line without its line end ("\n" or "\r\n"); a last line without a line end counts.
  // None at the end of input. Throws std::system_error when reading fails.
  std::optional<std::string> readLine();

 private:
  int fd_;
  std::string pending_;  // read but not yet returned
  bool ended_ = false;
};

}  // namespace planemux

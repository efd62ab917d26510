#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace planemux::testing {

// A program run on a pseudo-terminal as a user would see it: standard input, output and error
// are the terminal, with its default settings (echo on, line ends shown as "\r\n"), so the
// collected text holds what the terminal echoed too. Killed on destruction if still running.
class TerminalSession {
 public:
  TerminalSession(const std::vector<std::string>& argv, const std::string& workingDirectory);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void type(const std::string& text);
  void signal(int number);
  // Whether the terminal echoes typing now.
  bool echoes() const;

  std::string screen() const;
  // Waits until the screen holds the text after `from`; false after the time-out.
  bool waitFor(const std::string& text, std::size_t from = 0,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // Waits for the end: the exit status, or 128 + the signal that ended it; none after the time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  void collect();

  pid_t pid_ = -1;
  int master_ = -1;
  std::optional<int> status_;
  mutable std::mutex mutex_;
  std::string screen_;  // guarded by mutex_
  std::thread collector_;
};

}  // namespace planemux::testing

#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace planemux::testing {

// A peer program started by a test, with its standard output read line by line (standard error
// stays the test's). Killed and reaped on destruction if still running.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of its output (without the line end), or none at the end of the output or
  // when nothing came within the time-out.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // Waits until a line that starts with `prefix` comes, passing over the others.
  std::optional<std::string> waitForLine(const std::string& prefix, std::chrono::milliseconds timeout);
  // Closes its standard input (a polite stop for peers that wait on it).
  void closeInput();
  // Waits for the end; the exit status, or -1 when it was killed.
  int wait();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
  std::string pending_;
};

}  // namespace planemux::testing

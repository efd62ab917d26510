#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace planemux::testing {

// Collects everything the program writes to the console while it lives.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string text() const;
  // The complete lines written so far, without their line ends.
  std::vector<std::string> lines() const;
  // Waits until a line equal to `line` has been written; false after the time-out.
  bool waitForLine(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::string text_;  // guarded by mutex_
};

}  // namespace planemux::testing

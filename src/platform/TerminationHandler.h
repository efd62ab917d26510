#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace planemux {

// Runs a task once, on a thread of its own, when the process is asked to terminate (SIGINT,
// SIGHUP or SIGTERM). While it exists those signals no longer end the process; one handler per
// process at a time. The signal handler only writes a byte to a pipe, the thread does the rest.
class TerminationHandler {
 public:
  // Throws std::system_error when the pipe or the thread cannot be created.
  explicit TerminationHandler(std::function<void()> task);
  ~TerminationHandler();  // restores the default dispositions and joins the thread
  TerminationHandler(const TerminationHandler&) = delete;
  TerminationHandler& operator=(const TerminationHandler&) = delete;

 private:
  void run();

  std::function<void()> task_;
  int readFd_ = -1;
  int writeFd_ = -1;
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

}  // namespace planemux

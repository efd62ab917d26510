#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace planemux::testing {

// A program run by a test: the planemux binary or a peer. It runs in a session of its own (no
// controlling terminal, default signal handling, the test's signals stay the test's); a thread of
// this object collects its standard output and standard error, kept whole and also readable line by
// line. The destructor kills it if it still runs.
//
// Threads: one test thread drives it; the collector thread only appends to the collected text,
// under mutex_.
class RunningProgram {
 public:
  enum class Input {
    Pipe,          // standard input a pipe; output and errors pipes
    Terminal,      // standard input a pseudo-terminal with echo off; output and errors pipes
    UserTerminal,  // all three the terminal, with its default settings (echo on, line ends shown as
                   // "\r\n"), as a user sees it: the output holds what the terminal echoed, errors stay empty
  };

  // Started in `workingDirectory` (empty: the test's own); argv[0] without a slash is looked up on PATH.
  explicit RunningProgram(const std::vector<std::string>& argv, const std::string& workingDirectory = "",
                          Input input = Input::Pipe);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  void type(const std::string& text);  // writes to its standard input
  void endInput();                     // end of input: closes the pipe, or types ^D on the terminal
  void hangUpTerminal();               // Input::Terminal: closes the terminal's master side, so reads fail
  // Sends the signal. Under ThreadSanitizer a termination request (INT, HUP, TERM) the program has
  // not answered with any output within a few seconds is sent again: its runtime at times never
  // hands an asynchronous signal to the program's handler (a bare program whose handler only
  // writes to a pipe loses a few in a hundred the same way), while the other builds never do.
  void signal(int number);
  pid_t pid() const { return pid_; }
  // Whether its terminal echoes typing now (not for Input::Pipe).
  bool echoes() const;

  std::string output() const;
  std::string errors() const;
  // Waits until the output after its first `from` bytes holds the text; false after the time-out or
  // when the output ended without it.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                     std::size_t from = 0) const;
  // The next line of the output not yet read by these two (without its line end), or none at the end
  // of the output or when none came within the time-out.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout);
  // Waits until a line that starts with `prefix` comes, passing over the others.
  std::optional<std::string> waitForLine(const std::string& prefix, std::chrono::milliseconds timeout);
  // Waits for the end: the exit status, or 128 + the signal that ended it; none after the time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  void collect();
  // Under ThreadSanitizer: sends an unanswered request again once it has waited long enough.
  void repeatUnansweredRequest();

  pid_t pid_ = -1;
  int input_ = -1;  // pipe write end or terminal master
  Input inputKind_;
  int stdout_ = -1;  // for Input::UserTerminal, a second descriptor of the terminal master
  int stderr_ = -1;  // none for Input::UserTerminal
  std::optional<int> status_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // the collected text grew or ended
  std::string output_;                       // guarded by mutex_
  std::string errors_;                       // guarded by mutex_
  bool ended_ = false;                       // guarded by mutex_: both streams are closed
  std::size_t nextLine_ = 0;                 // start of the first line readLine has not given
  // A termination request not yet answered with output, to send again; guarded by mutex_.
  struct UnansweredRequest {
    int signal;
    std::chrono::steady_clock::time_point sentAt;
    std::size_t collectedAtSend;  // output and errors collected by then
  };
  std::optional<UnansweredRequest> unanswered_;
  std::thread collector_;
};

}  // namespace planemux::testing

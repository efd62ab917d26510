#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace planemux::testing {

// The planemux binary (or another program) run by a test: its standard output and standard error are collected, its
// standard input is a pipe or a pseudo-terminal (echo off, not its controlling terminal). The destructor kills it if it
// still runs.
class RunningProgram {
 public:
  enum class Input { Pipe, Terminal };

  RunningProgram(const std::vector<std::string>& argv, const std::string& workingDirectory, Input input);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  void type(const std::string& text);  // writes to its standard input
  void endInput();                     // end of input: closes the pipe, or types ^D on the terminal
  void hangUpTerminal();               // closes the terminal's master side: reads fail
  void signal(int number);
  pid_t pid() const { return pid_; }

  std::string output() const;
  std::string errors() const;
  // Waits until the output holds the text; false after the time-out.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // Waits for the end: the exit status, or 128 + the signal that ended it; none after the time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  void collect();

  pid_t pid_ = -1;
  int input_ = -1;  // pipe write end or terminal master
  Input inputKind_;
  int stdout_ = -1;
  int stderr_ = -1;
  std::optional<int> status_;
  mutable std::mutex mutex_;
  std::string output_;  // guarded by mutex_
  std::string errors_;  // guarded by mutex_
  std::thread collector_;
};

}  // namespace planemux::testing

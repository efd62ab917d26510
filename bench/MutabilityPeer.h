/*
 * Starts the reference program as a child process on construction and ends it on destruction. Both
 * input ports are picked first, go into the child's command line and stay readable, so that a
 * caller knows where to send its feed. The pid ties the rest together: the liveness check, the CPU
 * reading and the shutdown all work on it.
 */
#pragma once

// dump1090-mutability as the reference reader of a feed, when it is installed: a process of
// its own with networking only, every port on 127.0.0.1 and free, its Beast and AVR ("raw")
// inputs taken from its ports.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FeedWriter.h"

extern char** environ;

namespace planemux::bench {

class MutabilityPeer {
 public:
  static constexpr const char* PROGRAM = "dump1090-mutability";

  MutabilityPeer() {
    const std::vector<std::string> args = {PROGRAM,
                                           "--net-only",
                                           "--quiet",
                                           "--net-bind-address",
                                           "127.0.0.1",
                                           "--net-heartbeat",
                                           "0",
                                           "--net-ri-port",
                                           std::to_string(avrPort_),
                                           "--net-bi-port",
                                           std::to_string(beastPort_),
                                           "--net-ro-port",
                                           std::to_string(freePort()),
                                           "--net-sbs-port",
                                           std::to_string(freePort()),
                                           "--net-bo-port",
                                           std::to_string(freePort())};
    // These pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn returns; the null pointer ends the list.
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // On failure the content of the pid is unspecified, so it is set back to -1.
    if (posix_spawnp(&pid_, PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~MutabilityPeer() {
    // A kill with pid -1 would signal every process this user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would hold the same pid and terminate the child a second time.
  MutabilityPeer(const MutabilityPeer&) = delete;
  MutabilityPeer& operator=(const MutabilityPeer&) = delete;

  // With WNOHANG, waitpid answers 0 only while the child has not exited.
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  std::uint16_t beastPort() const { return beastPort_; }
  std::uint16_t avrPort() const { return avrPort_; }

  // The CPU time of the whole process, all its threads.
  double cpuSeconds() const {
    clockid_t clock;
    if (clock_getcpuclockid(pid_, &clock) != 0) return 0;
    return seconds(clock);
  }

 private:
  std::uint16_t avrPort_ = freePort();
  std::uint16_t beastPort_ = freePort();
  pid_t pid_ = -1;
};

}  // namespace planemux::bench

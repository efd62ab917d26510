#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace planemux {
namespace {

// How often a running program is checked for a cancel request.
constexpr int CANCEL_POLL_MS = 100;

std::system_error systemError(int code, const std::string& what) {
  return std::system_error(code, std::generic_category(), what);
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int* out() { return &fd_; }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw systemError(errno, "pipe2");
    *read.out() = fds[0];
    *write.out() = fds[1];
  }
};

// The child gets /dev/null as input, the two pipes as output and error, and no other descriptor
// of this process (listening sockets and connections stay here).
class SpawnSetup {
 public:
  SpawnSetup(int outFd, int errFd) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, errFd, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    // Its own process group, so that a cancel reaches what it started too; signals unblocked
    // and at their defaults, whatever this process set for itself.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    pid_t pid = -1;
    int result = posix_spawnp(&pid, pointers[0], &actions_, &attributes_, pointers.data(), environ);
    if (result != 0) throw systemError(result, "Cannot run program \"" + argv[0] + "\"");
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

int waitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Kills and reaps a child whose run failed or was cancelled: no process stays behind.
void killAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The first bytes of one stream, up to a limit, and a count of the rest.
class KeptStream {
 public:
  KeptStream(std::string& kept, std::uint64_t& dropped, std::size_t limit)
      : kept_(kept), dropped_(dropped), limit_(limit) {}
  void add(const char* data, std::size_t size) {
    std::size_t room = limit_ - std::min(limit_, kept_.size());
    std::size_t taken = std::min(room, size);
    kept_.append(data, taken);
    dropped_ += size - taken;
  }

 private:
  std::string& kept_;
  std::uint64_t& dropped_;
  std::size_t limit_;
};

// Reads both pipes until both end.
void readBoth(Fd& out, Fd& err, KeptStream& outText, KeptStream& errText, const std::atomic<bool>& cancel) {
  char buffer[65536];
  while (out.get() >= 0 || err.get() >= 0) {
    if (cancel.load()) throw std::runtime_error("cancelled");
    pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    int ready = ::poll(fds, 2, CANCEL_POLL_MS);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw systemError(errno, "poll");
    }
    Fd* streams[2] = {&out, &err};
    KeptStream* texts[2] = {&outText, &errText};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->add(buffer, static_cast<std::size_t>(got));
      } else if (got == 0) {
        streams[i]->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        throw systemError(errno, "read");
      }
    }
  }
}

// A program may close its streams and go on running: the wait still heeds a cancel.
int waitForEnd(pid_t pid, const std::atomic<bool>& cancel) {
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return waitStatus(status);
    if (done < 0 && errno != EINTR) throw systemError(errno, "waitpid");
    if (cancel.load()) throw std::runtime_error("cancelled");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

ProcessResult SpawnProcessRunner::run(const std::vector<std::string>& argv, const std::atomic<bool>& cancel) {
  if (argv.empty()) throw std::invalid_argument("no program to run");
  Pipe out;
  Pipe err;
  pid_t pid = SpawnSetup(out.write.get(), err.write.get()).spawn(argv);
  out.write.reset();
  err.write.reset();
  ProcessResult result;
  KeptStream outText(result.standardOutput, result.droppedOutputBytes, keptBytesPerStream_);
  KeptStream errText(result.standardError, result.droppedErrorBytes, keptBytesPerStream_);
  try {
    readBoth(out.read, err.read, outText, errText, cancel);
    result.exitStatus = waitForEnd(pid, cancel);
  } catch (...) {
    killAndReap(pid);
    throw;
  }
  return result;
}

}  // namespace planemux

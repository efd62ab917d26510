/*
 * Runs a child process with its standard streams redirected and gathers its output on a background
 * thread. The constructor opens the pipes or the pseudo-terminal, spawns the child and starts
 * collect(), which appends to output_ and errors_ under mutex_; the readers copy them under the
 * same lock. wait() stores the result in status_, which also tells the destructor that the child
 * is already reaped and must not be killed or waited for again.
 */
#include "helpers/RunningProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace planemux::testing {
namespace {

// Takes both error styles: a negative result means the code is in errno, as with pipe2, while a
// positive one is the error number itself.
void check(int result, const char* what) {
  if (result != 0) throw std::system_error(result < 0 ? errno : result, std::generic_category(), what);
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& workingDirectory, Input input)
    : inputKind_(input) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the parent's ends out of the child; the copies made by dup2 lose the flag
  // and survive. A child holding the write end of its own input pipe would never see end of input.
  check(::pipe2(out, O_CLOEXEC), "pipe2");
  check(::pipe2(err, O_CLOEXEC), "pipe2");
  int childInput = -1;
  if (input == Input::Pipe) {
    int in[2];
    check(::pipe2(in, O_CLOEXEC), "pipe2");
    childInput = in[0];
    input_ = in[1];
  } else {
    input_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (input_ < 0) throw std::system_error(errno, std::generic_category(), "posix_openpt");
    check(::grantpt(input_), "grantpt");
    check(::unlockpt(input_), "unlockpt");
    childInput = ::open(::ptsname(input_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (childInput < 0) throw std::system_error(errno, std::generic_category(), "open pts");
    termios settings{};
    check(::tcgetattr(childInput, &settings), "tcgetattr");
    // With echo on, typed text would come back on the master side, which collect() does not read.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    check(::tcsetattr(childInput, TCSANOW, &settings), "tcsetattr");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, childInput, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  // Changes the directory in the child only, so the test's own directory stays as it is.
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own: no controlling terminal, and the test's signals stay the test's.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t terminating;
  sigemptyset(&terminating);
  // A signal that is ignored stays ignored across exec, so these go back to their default action
  // whatever the test process has set.
  for (int number : {SIGINT, SIGHUP, SIGTERM, SIGPIPE}) sigaddset(&terminating, number);
  posix_spawnattr_setsigdefault(&attributes, &terminating);

  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int spawned = ::posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(childInput);
  ::close(out[1]);
  ::close(err[1]);
  // The write ends had to be closed in the parent first: while one stayed open here, collect()
  // would never see end of file.
  stdout_ = out[0];
  stderr_ = err[0];
  if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "posix_spawn");
  collector_ = std::thread([this] { collect(); });
}

// The child is killed and reaped before the join, because collect() returns only when both streams
// have ended.
RunningProgram::~RunningProgram() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int ignored;
    ::waitpid(pid_, &ignored, 0);
  }
  if (input_ >= 0) ::close(input_);
  if (collector_.joinable()) collector_.join();
  ::close(stdout_);
  ::close(stderr_);
}

void RunningProgram::collect() {
  pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (auto& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) continue;
      char buffer[4096];
      ssize_t count = ::read(fd.fd, buffer, sizeof buffer);
      if (count <= 0) {
        // poll skips negative descriptors, so a finished stream drops out while the other is still
        // read.
        fd.fd = -1;
        --open;
        continue;
      }
      // Taken only for the append, so readers are not blocked while poll or read waits.
      std::lock_guard lock(mutex_);
      (fd.fd == stdout_ ? output_ : errors_).append(buffer, static_cast<std::size_t>(count));
    }
  }
}

void RunningProgram::type(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    // A write may take only part of the text; the loop sends the rest.
    ssize_t written = ::write(input_, rest.data(), rest.size());
    if (written < 0) throw std::system_error(errno, std::generic_category(), "write to child");
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void RunningProgram::endInput() {
  if (inputKind_ == Input::Terminal) {
    // A terminal in line mode treats ^D as end of input only at the start of a line, so finish the
    // line before calling this.
    type("\x04");
  } else {
    ::close(input_);
    input_ = -1;
  }
}

void RunningProgram::hangUpTerminal() {
  ::close(input_);
  input_ = -1;
}

void RunningProgram::signal(int number) { ::kill(pid_, number); }

std::string RunningProgram::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

std::string RunningProgram::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

// Searches a fresh copy of the whole output every 5 ms, so text split over two reads is still
// found. It looks at least once, even with a zero time-out.
bool RunningProgram::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (output().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::optional<int> RunningProgram::wait(std::chrono::milliseconds timeout) {
  // A reaped child cannot be waited for twice, so later calls answer from the stored status.
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int raw = 0;
    pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // An exit status of 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      collector_.join();  // everything it wrote is collected
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace planemux::testing

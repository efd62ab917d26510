#include "helpers/RunningProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "helpers/Sanitizers.h"

extern char** environ;

namespace planemux::testing {
namespace {

// How long a termination request may go unanswered under ThreadSanitizer before it is sent again.
constexpr auto REQUEST_ANSWER_TIME = std::chrono::seconds(3);

// Takes both error styles: a negative result means the code is in errno, as with pipe2, while a
// positive one is the error number itself.
void check(int result, const char* what) {
  if (result != 0) throw std::system_error(result < 0 ? errno : result, std::generic_category(), what);
}

// A new pseudo-terminal: its master, and its other side opened (not as a controlling terminal).
std::pair<int, int> openTerminal() {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) throw std::system_error(errno, std::generic_category(), "posix_openpt");
  check(::grantpt(master), "grantpt");
  check(::unlockpt(master), "unlockpt");
  int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) throw std::system_error(errno, std::generic_category(), "open pts");
  return {master, terminal};
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& workingDirectory, Input input)
    : inputKind_(input) {
  // The descriptors the child gets as its standard input, output and error.
  int childStreams[3] = {-1, -1, -1};
  if (input == Input::UserTerminal) {
    auto [master, terminal] = openTerminal();
    input_ = master;
    stdout_ = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
    if (stdout_ < 0) throw std::system_error(errno, std::generic_category(), "dup");
    childStreams[0] = childStreams[1] = childStreams[2] = terminal;
  } else {
    int out[2];
    int err[2];
    check(::pipe2(out, O_CLOEXEC), "pipe2");
    check(::pipe2(err, O_CLOEXEC), "pipe2");
    stdout_ = out[0];
    stderr_ = err[0];
    childStreams[1] = out[1];
    childStreams[2] = err[1];
    if (input == Input::Pipe) {
      int in[2];
      check(::pipe2(in, O_CLOEXEC), "pipe2");
      childStreams[0] = in[0];
      input_ = in[1];
    } else {
      auto [master, terminal] = openTerminal();
      input_ = master;
      childStreams[0] = terminal;
      termios settings{};
      check(::tcgetattr(terminal, &settings), "tcgetattr");
      settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      check(::tcsetattr(terminal, TCSANOW, &settings), "tcsetattr");
    }
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_adddup2(&actions, childStreams[fd], fd);
  }
  if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t terminating;
  sigemptyset(&terminating);
  for (int number : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE}) sigaddset(&terminating, number);
  posix_spawnattr_setsigdefault(&attributes, &terminating);

  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  int spawned = ::posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(childStreams[0]);
  if (childStreams[1] != childStreams[0]) {
    ::close(childStreams[1]);
    ::close(childStreams[2]);
  }
  if (spawned != 0) {
    for (int fd : {input_, stdout_, stderr_}) {
      if (fd >= 0) ::close(fd);
    }
    throw std::system_error(spawned, std::generic_category(), "cannot start " + argv[0]);
  }
  collector_ = std::thread([this] { collect(); });
}

RunningProgram::~RunningProgram() {
  {
    std::lock_guard lock(mutex_);
    unanswered_.reset();
  }
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int ignored;
    while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
    }
  }
  if (input_ >= 0) ::close(input_);
  if (collector_.joinable()) collector_.join();
  ::close(stdout_);
  if (stderr_ >= 0) ::close(stderr_);
}

// Ends when the program and everything it started have closed both streams (for a terminal: reads fail).
void RunningProgram::collect() {
  pollfd fds[2] = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
  int open = stderr_ >= 0 ? 2 : 1;
  while (open > 0) {
    const int ready = ::poll(fds, 2, THREAD_SANITIZER ? 500 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      repeatUnansweredRequest();
      continue;
    }
    for (auto& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) continue;
      char buffer[4096];
      ssize_t count = ::read(fd.fd, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        fd.fd = -1;
        --open;
        continue;
      }
      std::lock_guard lock(mutex_);
      (fd.fd == stdout_ ? output_ : errors_).append(buffer, static_cast<std::size_t>(count));
      unanswered_.reset();
      changed_.notify_all();
    }
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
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
  if (inputKind_ != Input::Pipe) {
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

void RunningProgram::signal(int number) {
  std::lock_guard lock(mutex_);
  ::kill(pid_, number);
  if (THREAD_SANITIZER && (number == SIGINT || number == SIGHUP || number == SIGTERM)) {
    unanswered_ = UnansweredRequest{number, std::chrono::steady_clock::now(), output_.size() + errors_.size()};
  }
}

// Under the lock, as wait and the destructor reap: a request is never sent to a reaped pid.
void RunningProgram::repeatUnansweredRequest() {
  std::lock_guard lock(mutex_);
  if (!unanswered_ || output_.size() + errors_.size() != unanswered_->collectedAtSend) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - unanswered_->sentAt < REQUEST_ANSWER_TIME) return;
  ::kill(pid_, unanswered_->signal);
  unanswered_->sentAt = now;
}

bool RunningProgram::echoes() const {
  termios settings{};
  check(::tcgetattr(input_, &settings), "tcgetattr");
  return (settings.c_lflag & ECHO) != 0;
}

std::string RunningProgram::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

std::string RunningProgram::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

bool RunningProgram::waitForOutput(const std::string& text, std::chrono::milliseconds timeout, std::size_t from) const {
  std::unique_lock lock(mutex_);
  bool found = false;
  std::size_t searched = from;  // no match starts before it: each wake-up scans only the new text
  changed_.wait_for(lock, timeout, [&] {
    found = output_.find(text, searched) != std::string::npos;
    if (!found && output_.size() >= text.size()) searched = std::max(searched, output_.size() - text.size() + 1);
    return found || ended_;
  });
  return found;
}

std::optional<std::string> RunningProgram::readLine(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::size_t end = std::string::npos;
  std::size_t searched = nextLine_;
  changed_.wait_for(lock, timeout, [&] {
    end = output_.find('\n', searched);
    searched = std::max(searched, output_.size());
    return end != std::string::npos || ended_;
  });
  if (end == std::string::npos) return std::nullopt;
  std::string line = output_.substr(nextLine_, end - nextLine_);
  nextLine_ = end + 1;
  return line;
}

std::optional<std::string> RunningProgram::waitForLine(const std::string& prefix, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::optional<std::string> line = readLine(left);
    if (!line) return std::nullopt;
    if (line->rfind(prefix, 0) == 0) return line;
  }
}

std::optional<int> RunningProgram::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int raw = 0;
    pid_t done = 0;
    {
      std::lock_guard lock(mutex_);
      done = ::waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) unanswered_.reset();
    }
    if (done == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      collector_.join();  // everything it wrote is collected
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace planemux::testing

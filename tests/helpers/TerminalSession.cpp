/*
 * Runs a child process whose three standard streams are one pseudo-terminal and gathers everything
 * that appears on it. The constructor opens the pair, spawns the child on the terminal side and
 * starts collect(), which reads the master side into screen_ under mutex_. type() writes to that
 * same master, so input and echo share one descriptor. wait() stores the exit result in status_,
 * and the destructor kills and reaps the child only when that is still unset.
 */
#include "helpers/TerminalSession.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace planemux::testing {
namespace {

// A negative result points to errno; a positive one is taken as the error number itself.
void check(int result, const char* what) {
  if (result != 0) throw std::system_error(result < 0 ? errno : result, std::generic_category(), what);
}

}  // namespace

TerminalSession::TerminalSession(const std::vector<std::string>& argv, const std::string& workingDirectory) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw std::system_error(errno, std::generic_category(), "posix_openpt");
  check(::grantpt(master_), "grantpt");
  check(::unlockpt(master_), "unlockpt");
  int terminal = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) throw std::system_error(errno, std::generic_category(), "open pts");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // All three streams share one terminal, so standard output and error arrive mixed in screen_ and
  // cannot be told apart later.
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) posix_spawn_file_actions_adddup2(&actions, terminal, fd);
  posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child gets a session of its own, an empty signal mask and default handling for the signals
  // listed below, so the test's own signal settings do not leak into it.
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
  int spawned = ::posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(terminal);
  // posix_spawn returns its error number instead of setting errno. The parent's terminal
  // descriptor is closed by now; left open, it would keep reads on the master from failing and
  // collect() from ending.
  if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "posix_spawn");
  collector_ = std::thread([this] { collect(); });
}

// Reaping comes before the join, and the master is closed last because collect() reads from it
// until then.
TerminalSession::~TerminalSession() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int ignored;
    ::waitpid(pid_, &ignored, 0);
  }
  if (collector_.joinable()) collector_.join();
  ::close(master_);
}

// Ends when the program and everything it started have closed the terminal (reads fail then).
void TerminalSession::collect() {
  while (true) {
    char buffer[4096];
    ssize_t count = ::read(master_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    // The lock starts after the blocking read, so screen() can answer while the program is silent.
    std::lock_guard lock(mutex_);
    screen_.append(buffer, static_cast<std::size_t>(count));
  }
}

void TerminalSession::type(const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t written = ::write(master_, rest.data(), rest.size());
    if (written < 0) throw std::system_error(errno, std::generic_category(), "write to terminal");
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void TerminalSession::signal(int number) { ::kill(pid_, number); }

// Asks through the master, which on Linux reports the settings of the terminal side, so a change
// made by the program shows here.
bool TerminalSession::echoes() const {
  termios settings{};
  check(::tcgetattr(master_, &settings), "tcgetattr");
  return (settings.c_lflag & ECHO) != 0;
}

std::string TerminalSession::screen() const {
  std::lock_guard lock(mutex_);
  return screen_;
}

// The offset counts bytes of the collected text. With 120 bytes on the screen before typing,
// passing 120 finds only what came later, not an earlier copy of the same prompt.
bool TerminalSession::waitFor(const std::string& text, std::size_t from, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    if (screen().find(text, from) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::optional<int> TerminalSession::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int raw = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, and the loop tries again 5 ms later.
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      // Exit status 2 gives 2; an end by SIGTERM, signal 15, gives 128 + 15 = 143.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      collector_.join();  // everything it wrote is collected
      return status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace planemux::testing

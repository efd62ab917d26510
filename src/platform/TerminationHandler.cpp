/*
 * Turns a termination signal into a task run on an ordinary thread, where it may lock, allocate
 * and block, which a signal handler must not. The thread sleeps in a read on a pipe; a byte from
 * the signal handler or from the destructor wakes it, and closing_ tells the two apart.
 */
#include "platform/TerminationHandler.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace planemux {
namespace {

constexpr int SIGNALS[] = {SIGINT, SIGHUP, SIGTERM};

// The write end of the current handler's pipe, for the signal handler (lock-free, so safe there).
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onSignal(int) {
  // The interrupted code may be about to read errno, which write can change.
  int saved = errno;
  int fd = signalPipe.load();
  if (fd >= 0) {
    char byte = 's';
    [[maybe_unused]] ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = saved;
}

void setDisposition(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : SIGNALS) ::sigaction(signal, &action, nullptr);
}

}  // namespace

TerminationHandler::TerminationHandler(std::function<void()> task) : task_(std::move(task)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  readFd_ = fds[0];
  writeFd_ = fds[1];
  // The signal handler must never block, even when signals pile up.
  ::fcntl(writeFd_, F_SETFL, O_NONBLOCK);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (...) {
    ::close(readFd_);
    ::close(writeFd_);
    throw;
  }
  // Stored before the handlers go in, so that the first signal already finds the pipe.
  signalPipe.store(writeFd_);
  setDisposition(onSignal);
}

TerminationHandler::~TerminationHandler() {
  setDisposition(SIG_DFL);
  signalPipe.store(-1);
  // Set before the byte is written, so the woken thread sees it and skips the task. If the task is
  // already running, the join waits for it.
  closing_.store(true);
  char byte = 'q';
  [[maybe_unused]] ssize_t ignored = ::write(writeFd_, &byte, 1);
  thread_.join();
  ::close(readFd_);
  ::close(writeFd_);
}

void TerminationHandler::run() {
  char byte;
  while (true) {
    ssize_t count = ::read(readFd_, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    break;
  }
  if (closing_.load()) return;
  // An exception leaving the task would end the process through std::terminate.
  task_();
}

}  // namespace planemux

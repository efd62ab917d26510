#include "platform/TerminalEcho.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace planemux {
namespace {

constexpr int TERMINATING_SIGNALS[] = {SIGINT, SIGHUP, SIGQUIT, SIGTERM};
constexpr std::size_t SIGNAL_COUNT = sizeof TERMINATING_SIGNALS / sizeof TERMINATING_SIGNALS[0];

// What the signal handler needs: written before the handlers are installed, cleared after they
// are removed.
volatile sig_atomic_t echoFd = -1;
termios savedSettings;
struct sigaction previousActions[SIGNAL_COUNT];
bool installed[SIGNAL_COUNT];

void setAttributes(int fd, const termios& settings) {
  while (::tcsetattr(fd, TCSANOW, &settings) != 0 && errno == EINTR) {
  }
}

// Puts the settings back, then lets the signal do what it would have done without us.
extern "C" void restoreAndRaise(int number) {
  int savedErrno = errno;
  if (echoFd >= 0) setAttributes(echoFd, savedSettings);
  for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
    if (TERMINATING_SIGNALS[i] == number && installed[i]) ::sigaction(number, &previousActions[i], nullptr);
  }
  ::raise(number);  // delivered when this handler returns
  errno = savedErrno;
}

void installHandlers() {
  struct sigaction action {};
  action.sa_handler = restoreAndRaise;
  ::sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
    installed[i] = false;
    struct sigaction previous {};
    if (::sigaction(TERMINATING_SIGNALS[i], nullptr, &previous) != 0) continue;
    // A signal the process ignores (nohup) stays ignored.
    if (previous.sa_handler == SIG_IGN) continue;
    previousActions[i] = previous;
    installed[i] = ::sigaction(TERMINATING_SIGNALS[i], &action, nullptr) == 0;
  }
}

void removeHandlers() {
  for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
    if (installed[i]) ::sigaction(TERMINATING_SIGNALS[i], &previousActions[i], nullptr);
    installed[i] = false;
  }
}

}  // namespace

TerminalEchoOff::TerminalEchoOff(int fd) {
  if (echoFd >= 0 || ::isatty(fd) != 1 || ::tcgetattr(fd, &savedSettings) != 0) return;
  termios quiet = savedSettings;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  echoFd = fd;
  installHandlers();
  if (::tcsetattr(fd, TCSANOW, &quiet) != 0) {
    removeHandlers();
    echoFd = -1;
    return;
  }
  changed_ = true;
}

TerminalEchoOff::~TerminalEchoOff() {
  if (!changed_) return;
  setAttributes(echoFd, savedSettings);
  removeHandlers();
  echoFd = -1;
}

}  // namespace planemux

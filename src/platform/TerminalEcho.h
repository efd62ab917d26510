#pragma once

namespace planemux {

// Keeps a terminal from echoing what is typed while it lives (the line end is still echoed, so
// the cursor moves on), and puts the terminal's settings back when it ends, also when an
// interrupt, hang-up, quit or termination request ends the process meanwhile. Does nothing on a
// descriptor that is not a terminal. One at a time per process (the wizard's password answer).
class TerminalEchoOff {
 public:
  explicit TerminalEchoOff(int fd);
  ~TerminalEchoOff();
  TerminalEchoOff(const TerminalEchoOff&) = delete;
  TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

 private:
  bool changed_ = false;
};

}  // namespace planemux

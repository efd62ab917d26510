#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/StopSignal.h"

namespace planemux {

class AVRText;
class TcpConnection;

// One connection of the avr input: reads AVR lines ("*" hex ";") and hands their bytes to the
// shared AVRText. A line with malformed hexadecimal ends the connection.
//
// Reads: a read waits for the first bytes; after a read that took all there was, a 10 ms pause
// lets the next read take what came meanwhile, so a sender that writes frame by frame costs
// about a hundred reads a second rather than one per frame.
//
// Threads: its own thread reads; requestStop may come from any thread and wakes a waiting read
// and the pause.
class AVRClientThread {
 public:
  AVRClientThread(std::unique_ptr<TcpConnection> socket, AVRText& decoder);
  ~AVRClientThread();
  AVRClientThread(const AVRClientThread&) = delete;
  AVRClientThread& operator=(const AVRClientThread&) = delete;

  void start();
  // Sets the stop flag and shuts the connection down, which ends the read the thread waits in.
  void requestStop();
  void join();
  // The thread has printed its last line.
  bool finished() const { return finished_.load(); }

  // Two hexadecimal digits per byte; a character that is not one, or an odd count, throws.
  static std::vector<std::uint8_t> hexStringToByteArray(std::string_view hex);

 private:
  void run();
  void handleLine(std::string_view line);
  void close();

  std::unique_ptr<TcpConnection> socket;  // shut down from other threads; closed by this thread
  AVRText& decoder;
  std::atomic<bool> stop{false};
  StopSignal stopWake_;  // ends the pause between reads
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace planemux

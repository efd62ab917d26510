#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "inputs/SilenceWatch.h"
#include "inputs/StreamBuffer.h"
#include "interfaces/IBinaryProcessor.h"
#include "interfaces/IInput.h"
#include "support/Clock.h"
#include "support/Settings.h"
#include "support/StopSignal.h"

namespace planemux {

class TcpConnection;

// What beast_tcp, sbs_tcp and sbs3_tcp share: one reader thread that reads what has arrived and
// pauses when nothing has, hands it to the kind's decoder, keeps the stream's unfinished tail for
// the next read, and notices 60 s without data. The kinds differ in how they connect and recover
// (runReader).
//
// Threads: Start and Stop run on the caller's thread; everything else on the reader. Stop wakes
// a connect, a wait for data and a pause at once, and joins the reader.
class TcpClientInput : public IInput {
 public:
  // The feed's server, and the colour of the aircraft it creates.
  static constexpr std::array SETTINGS{HOST_SETTING, PORT_SETTING, COLOR_SETTING};
  ~TcpClientInput() override;

  bool Start() override;
  bool Stop() override;

 protected:
  // The smallest read buffer that holds the longest escaped frame with room to spare.
  static constexpr std::size_t MIN_BUFFER_SIZE = 64;

  enum class Pass { Read, Silence };

  TcpClientInput(std::string typeWord, std::string className, std::unique_ptr<IStreamProcessor> decoder,
                 std::size_t bufferSize, const Clock& clock, std::chrono::milliseconds idleWait);

  // The kind's reader loop; returns when it has seen the stop flag.
  virtual void runReader() = 0;
  // Whether running out of memory in the decoder ends the process ("<class> OutOfMemory").
  virtual bool exitsOnOutOfMemory() const { return true; }

  bool stopping() const { return stop_.load(); }
  // Opens a new connection (NetworkError on failure); false when Stop came first.
  bool openConnection();
  // Closes and forgets the connection and the tail of its stream.
  void CloseSocket();
  bool connected() const { return connection_ != nullptr; }
  // One read pass: reads what has arrived, or pauses for the idle wait when nothing has; Silence after
  // 60 s without data (the message printed, the silence timer reset). Throws on a broken connection.
  Pass readPass();
  // The read passes of sbs_tcp and sbs3_tcp until Stop: 60 s of silence bring a new attempt;
  // a broken connection is closed and the passes go on without one until then.
  void readUntilStopped();
  // Waits `ms` on the clock, or until Stop.
  void pause(std::int64_t ms);
  void resetSilence() { silence_.reset(); }
  void printStopLine() const;

  const Clock& clock_;

 private:
  void handOff();

  const std::string className_;
  const std::unique_ptr<IStreamProcessor> decoder_;
  const std::chrono::milliseconds idleWait_;
  StreamBuffer buffer_;
  SilenceWatch silence_;  // reader only

  std::mutex connectionMutex_;                 // guards the pointer against Stop's shutdown
  std::unique_ptr<TcpConnection> connection_;  // written by the reader under connectionMutex_

  std::atomic<bool> stop_{false};
  StopSignal stopSignal_;
  std::thread readingThread_;
};

}  // namespace planemux

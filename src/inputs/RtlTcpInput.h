#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "inputs/SampleChunker.h"
#include "inputs/SilenceWatch.h"
#include "interfaces/IInput.h"
#include "support/Settings.h"

namespace planemux {

class ChunkPool;
class Clock;
class IBinaryProcessor;
class StatManager;
class TcpConnection;

// Client of an rtl_tcp server: tunes it to 1090 MHz at 2 MS/s and feeds its I/Q samples to the
// demodulator. One reader thread only reads the socket, straight into pooled chunks (see
// SampleChunker and ChunkPool); `processing.threads` threads take the chunks in order, one per
// wake-up, demodulate them and give them back for reuse.
//
// Up to QUEUE_CHUNKS chunks wait for the processing threads, besides the one each of them holds
// and the reader's; when none is free, the chunk just read is dropped and counted in the
// statistic "Dropped_Chunks", so memory stays bounded when the processing threads fall behind.
// The reader never ends by itself: a connection that fails, is refused, never sends its header
// or stops sending is retried after 60 s of silence, until Stop.
class RtlTcpInput final : public IInput {
 public:
  // The rtl_tcp server, and the colour of the aircraft it creates.
  static constexpr std::array SETTINGS{HOST_SETTING, PORT_SETTING, COLOR_SETTING};
  static constexpr std::uint8_t SET_SAMPLE_RATE = 0x02;
  static constexpr std::uint8_t SET_FREQUENCY = 0x01;
  static constexpr std::uint32_t SAMPLE_RATE = 2'000'000;
  static constexpr std::uint32_t FREQUENCY = 1'090'000'000;
  static constexpr std::int64_t HEADER_WAIT_MS = 5'000;  // a real server sends its header at once
  static constexpr std::size_t HEADER_BYTES = 12;
  static constexpr std::size_t QUEUE_CHUNKS = 256;  // about 8 s of the stream in full reads
  static constexpr std::int32_t DEFAULT_BUFFER_SIZE = 131072;
  // Demodulating the stream takes a small part of one core, so threads beyond the machine's
  // cores bring nothing; this many is more than the cores of the machines it runs on, and an
  // absurd count can no longer take every thread the system has.
  static constexpr std::int32_t MAX_PROCESSING_THREADS = 64;

  // `decoder` is the input's ADSB1090 (a stand-in in tests). A buffer size below 1 takes the
  // default, a thread count below 1 gives one thread and one above MAX_PROCESSING_THREADS that
  // many.
  RtlTcpInput(std::unique_ptr<IBinaryProcessor> decoder, const Clock& clock, StatManager& stats,
              std::int32_t bufferSize, std::int32_t processingThreads);
  ~RtlTcpInput() override;

  bool Start() override;
  bool Stop() override;

 private:
  struct ProcessingSlot {
    std::thread thread;
    std::future<void> ended;
  };

  void readLoop();
  // A new connection, made the current one for Stop to shut down; none once Stop has begun.
  std::shared_ptr<TcpConnection> openConnection();
  // Reads exactly the 12 header bytes; false when the stream ended (or Stop shut it down) first.
  bool readHeader(TcpConnection& connection);
  void SendCommand(TcpConnection& connection, std::uint8_t code, std::uint32_t value);
  void tune(TcpConnection& connection);
  void closeConnection();
  void reconnect();
  void readPass();
  void processLoop(std::size_t index, std::shared_ptr<ChunkPool> pool);

  std::size_t bufferSize_;                     // the most one read takes
  std::unique_ptr<IBinaryProcessor> decoder_;  // shared by every processing thread
  const Clock& clock_;
  StatManager& stats_;

  std::mutex connectionMutex_;
  std::shared_ptr<TcpConnection> connection_;  // set by the reader, shut down by Stop; guarded by connectionMutex_
  std::atomic<bool> stop_{false};
  std::thread readingThread_;
  std::shared_ptr<ChunkPool> chunkPool_;  // of the current start
  std::optional<SampleChunker> chunker_;  // the reader's, on chunkPool_
  SilenceWatch silence_;                  // the reader's

  std::vector<ProcessingSlot> processingThreads_;
  std::unique_ptr<std::atomic<bool>[]> processingStop_;
  // Processing threads that outlived their wait in Stop; joined by the destructor.
  std::vector<std::thread> lingering_;
};

}  // namespace planemux

#include "inputs/RtlTcpInput.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <system_error>

#include "inputs/ChunkPool.h"
#include "interfaces/IBinaryProcessor.h"
#include "platform/NetworkError.h"
#include "platform/TcpConnection.h"
#include "support/Clock.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

constexpr auto IDLE_PAUSE = std::chrono::milliseconds(10);
constexpr auto PROCESSING_STOP_WAIT = std::chrono::milliseconds(1000);

}  // namespace

RtlTcpInput::RtlTcpInput(std::unique_ptr<IBinaryProcessor> decoder, const Clock& clock, StatManager& stats,
                         std::int32_t bufferSize, std::int32_t processingThreads)
    : bufferSize_(static_cast<std::size_t>(bufferSize < 1 ? DEFAULT_BUFFER_SIZE : bufferSize)),
      decoder_(std::move(decoder)),
      clock_(clock),
      stats_(stats),
      silence_(clock),
      processingThreads_(static_cast<std::size_t>(std::clamp(processingThreads, 1, MAX_PROCESSING_THREADS))),
      processingStop_(new std::atomic<bool>[processingThreads_.size()]) {
  type = "rtl_tcp";
  for (std::size_t i = 0; i < processingThreads_.size(); ++i) processingStop_[i].store(false);
}

RtlTcpInput::~RtlTcpInput() {
  Stop();
  // These threads still use this object and its decoder, so destruction waits for them however
  // long they take.
  for (auto& thread : lingering_) thread.join();
}

bool RtlTcpInput::Start() {
  stop_.store(false);
  chunkPool_ =
      std::make_shared<ChunkPool>(SampleChunker::chunkBytes(bufferSize_), QUEUE_CHUNKS + processingThreads_.size() + 1);
  chunker_.emplace(*chunkPool_);
  try {
    readingThread_ = std::thread([this] { readLoop(); });
    for (std::size_t i = 0; i < processingThreads_.size(); ++i) {
      processingStop_[i].store(false);
      std::promise<void> ended;
      processingThreads_[i].ended = ended.get_future();
      processingThreads_[i].thread = std::thread([this, i, pool = chunkPool_, ended = std::move(ended)]() mutable {
        processLoop(i, std::move(pool));
        ended.set_value();
      });
    }
  } catch (const std::system_error& error) {
    // Too many threads for the system: the input does not run half started.
    reportError(error);
    Stop();
    return false;
  }
  return true;
}

bool RtlTcpInput::Stop() {
  if (readingThread_.joinable()) {
    stop_.store(true);
    std::shared_ptr<TcpConnection> current;
    {
      std::lock_guard lock(connectionMutex_);
      current = connection_;
    }
    if (current) current->shutdown();
    readingThread_.join();
  }
  for (std::size_t i = 0; i < processingThreads_.size(); ++i) {
    auto& slot = processingThreads_[i];
    if (!slot.thread.joinable()) continue;
    processingStop_[i].store(true);
    if (chunkPool_) chunkPool_->wakeAll();
    if (slot.ended.wait_for(PROCESSING_STOP_WAIT) == std::future_status::ready) {
      slot.thread.join();
    } else {
      lingering_.push_back(std::move(slot.thread));
    }
    slot = ProcessingSlot();
  }
  return true;
}

std::shared_ptr<TcpConnection> RtlTcpInput::openConnection() {
  auto connection = std::make_shared<TcpConnection>();
  {
    std::lock_guard lock(connectionMutex_);
    if (stop_.load()) return nullptr;
    connection_ = connection;
  }
  TcpConnection::Options options;
  options.noDelay = true;
  options.receiveBufferSize = static_cast<std::int32_t>(bufferSize_);
  connection->connect(host.value_or(""), port, options);
  chunker_->reset();
  return connection;
}

bool RtlTcpInput::readHeader(TcpConnection& connection) {
  // Read whole: a header that arrives in pieces must not leave its rest in the sample stream.
  std::uint8_t header[HEADER_BYTES];
  std::size_t received = 0;
  const std::int64_t started = clock_.nowMs();
  while (received < HEADER_BYTES) {
    if (stop_.load()) return false;
    if (connection.waitReadable(IDLE_PAUSE)) {
      // Asks for no more than the rest of the header, so the first sample bytes stay in the socket
      // for readPass.
      const std::size_t count = connection.read(header + received, HEADER_BYTES - received);
      if (count == 0) return false;
      // Pieces do not extend the time limit, which runs from the start of the header and is
      // checked when a wait brings nothing.
      received += count;
    } else if (clock_.nowMs() - started > HEADER_WAIT_MS) {
      throw NetworkError("Read timed out");
    }
  }
  return true;
}

// Sends the code and then the value with its highest byte first: setting the rate to 2,000,000
// (0x001E8480) goes out as 02 00 1E 84 80.
void RtlTcpInput::SendCommand(TcpConnection& connection, std::uint8_t code, std::uint32_t value) {
  const std::uint8_t command[5] = {code, static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  connection.writeAll(command, sizeof command);
}

void RtlTcpInput::tune(TcpConnection& connection) {
  SendCommand(connection, SET_SAMPLE_RATE, SAMPLE_RATE);
  SendCommand(connection, SET_FREQUENCY, FREQUENCY);
}

void RtlTcpInput::closeConnection() {
  std::shared_ptr<TcpConnection> current;
  {
    std::lock_guard lock(connectionMutex_);
    // The pointer is taken out under the lock and closed outside it, so Stop is not held up by the
    // close; with no connection this does nothing.
    current.swap(connection_);
  }
  if (current) current->close();
}

void RtlTcpInput::reconnect() {
  closeConnection();
  auto connection = openConnection();
  if (!connection) return;
  if (!readHeader(*connection)) {
    // A header cut short by Stop is a normal end, while one cut short by the server becomes an
    // error that readPass reports as a failed attempt.
    if (stop_.load()) return;
    throw NetworkError("Connection closed by the server");
  }
  tune(*connection);
  Console::line("Connected");
}

void RtlTcpInput::readPass() {
  std::shared_ptr<TcpConnection> connection = connection_;  // only this thread changes it
  bool readable = false;
  if (connection) {
    try {
      readable = connection->available() > 0;
      if (readable) {
        const auto space = chunker_->readSpace();
        const std::size_t count = connection->readNow(space.data(), space.size());
        if (count > 0) {
          silence_.reset();
          if (!chunker_->commit(count)) stats_.Increment("Dropped_Chunks");
        }
      }
    } catch (const std::exception& error) {
      // The silence rule below tries again; the reader goes on.
      if (stop_.load()) return;
      Console::line(error.what());
      reportError(error);
      closeConnection();
      readable = false;
    }
  }
  if (!readable) std::this_thread::sleep_for(IDLE_PAUSE);
  if (silence_.expired()) {
    try {
      reconnect();
    } catch (const std::exception& error) {
      closeConnection();  // the passes go on without one
      if (stop_.load()) return;
      SilenceWatch::printFailedAttempt(error.what(), 60);
    }
  }
}

void RtlTcpInput::readLoop() {
  // Counts the silence from the start of the thread, so a failed first attempt is also retried
  // only after the full period.
  silence_.reset();
  try {
    if (auto connection = openConnection()) {
      if (readHeader(*connection)) {
        tune(*connection);
      } else {
        closeConnection();  // closed before sending anything: no message, tried again after the silence
      }
    }
  } catch (const std::exception& error) {
    if (!stop_.load()) {
      Console::line(error.what());
      reportError(error);
    }
    closeConnection();
  }
  while (!stop_.load()) readPass();
  closeConnection();
  Console::line(fmt::format("[STOP] Reading thread for {} has been finished", type));
}

void RtlTcpInput::processLoop(std::size_t index, std::shared_ptr<ChunkPool> pool) {
  const std::string prefix = fmt::format("{}> ", index);
  try {
    while (!processingStop_[index].load()) {
      // Sleeps until the reader publishes a chunk rather than polling: an idle receiver costs nothing.
      if (SampleChunk* chunk = pool->waitForChunk(processingStop_[index])) {
        try {
          decoder_->Process(chunk->bytes.get(), 0, static_cast<std::int32_t>(chunk->length), prefix, color);
        } catch (...) {
          pool->release(chunk);
          throw;
        }
        pool->release(chunk);
      }
    }
  } catch (const std::exception& error) {
    reportError(error);
  } catch (...) {
    reportCurrentError();
  }
  pool->leave();
  Console::line(fmt::format("[STOP] Processing thread {} for {} has been finished", index, type));
}

}  // namespace planemux

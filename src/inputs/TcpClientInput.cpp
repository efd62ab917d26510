#include "inputs/TcpClientInput.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>

#include "platform/TcpConnection.h"
#include "support/Console.h"
#include "support/ErrorReport.h"

namespace planemux {

TcpClientInput::TcpClientInput(std::string typeWord, std::string className, std::unique_ptr<IStreamProcessor> decoder,
                               std::size_t bufferSize, const Clock& clock, std::chrono::milliseconds idleWait)
    : clock_(clock),
      className_(std::move(className)),
      decoder_(std::move(decoder)),
      idleWait_(idleWait),
      buffer_(std::max(bufferSize, MIN_BUFFER_SIZE)),
      silence_(clock) {
  type = std::move(typeWord);
}

TcpClientInput::~TcpClientInput() { Stop(); }

bool TcpClientInput::Start() {
  // Both are cleared before the thread exists, otherwise a restart after Stop would end at once.
  stop_ = false;
  stopSignal_.reset();
  try {
    readingThread_ = std::thread([this] {
      try {
        runReader();
        printStopLine();
      } catch (...) {
        // Only an error the kind leaves unhandled ends up here; the reader ends without its line.
        reportCurrentError();
      }
    });
  } catch (const std::system_error& error) {
    reportError(error);
    return false;
  }
  return true;
}

bool TcpClientInput::Stop() {
  if (readingThread_.joinable()) {
    stop_ = true;
    stopSignal_.raise();
    {
      std::lock_guard lock(connectionMutex_);
      // Shut down under the lock because the reader owns the connection and could otherwise
      // destroy it during the call.
      if (connection_) connection_->shutdown();
    }
    readingThread_.join();
  }
  return true;
}

bool TcpClientInput::openConnection() {
  auto connection = std::make_unique<TcpConnection>();
  TcpConnection* raw = connection.get();
  {
    std::lock_guard lock(connectionMutex_);
    // Checked under the lock: a Stop after this point finds the connection and shuts it down.
    if (stop_) return false;
    connection_ = std::move(connection);
  }
  // A half frame from the previous connection must not be joined to the first bytes of this one.
  buffer_.clear();
  try {
    TcpConnection::Options options;
    options.noDelay = true;
    options.receiveBufferSize =
        static_cast<std::int32_t>(std::min<std::size_t>(buffer_.capacity(), std::numeric_limits<std::int32_t>::max()));
    raw->connect(host.value_or(""), port, options);
  } catch (...) {
    // Removes the connection that was published before the connect, so later passes see none
    // instead of a dead one.
    CloseSocket();
    throw;
  }
  return true;
}

void TcpClientInput::CloseSocket() {
  std::unique_ptr<TcpConnection> closing;
  {
    std::lock_guard lock(connectionMutex_);
    closing = std::move(connection_);
  }
  if (closing) closing->close();
  buffer_.clear();
}

TcpClientInput::Pass TcpClientInput::readPass() {
  std::size_t count = 0;
  if (connection_) {
    // What the decoder sees past the bytes read is zero, never an older read's bytes.
    buffer_.clearRoom();
    count = connection_->readNow(buffer_.room(), buffer_.roomSize());
  }
  if (count > 0) {
    silence_.reset();
    buffer_.commit(count);
    handOff();
  } else {
    // A pause rather than a wait for the next byte: on a live feed, one read then takes all
    // that came in the pause instead of waking for every frame. Nothing is readable also once
    // the server has closed: only the silence rule replaces that connection.
    stopSignal_.waitFor(idleWait_);
  }
  return silence_.expired() ? Pass::Silence : Pass::Read;
}

void TcpClientInput::handOff() {
  try {
    buffer_.consume(decoder_->processStream(buffer_.data(), buffer_.size(), color));
    if (buffer_.roomSize() == 0) {
      // A line longer than the whole buffer: decoded as far as it goes, like any chunk.
      decoder_->Process(buffer_.data(), 0, static_cast<std::int32_t>(buffer_.size()), "", color);
      buffer_.clear();
    }
  } catch (const std::out_of_range& error) {
    reportError(error);
    buffer_.clear();
    stopSignal_.waitFor(std::chrono::milliseconds(10));
  } catch (const std::bad_alloc& error) {
    if (!exitsOnOutOfMemory()) throw;
    exitOnOutOfMemory(error, className_);
  }
}

void TcpClientInput::readUntilStopped() {
  while (!stop_) {
    try {
      if (readPass() == Pass::Silence) {
        CloseSocket();
        try {
          if (openConnection()) Console::line("Connected");
        } catch (const std::exception& error) {
          // An attempt broken off by Stop is not printed as a failure.
          if (stop_) break;
          SilenceWatch::printFailedAttempt(error.what(), 60);
        }
      }
    } catch (const std::bad_alloc&) {
      // Passed on to the handler in Start, which reports it and lets the thread end; the handler
      // below would carry on reading.
      throw;
    } catch (const std::exception& error) {
      reportError(error);
      // With the connection gone the passes only wait, so the error is not repeated on each one.
      CloseSocket();
    }
  }
  CloseSocket();
}

void TcpClientInput::pause(std::int64_t ms) {
  // Time is read from the injected clock while the real waits are short slices, so the pause ends
  // by that clock and not by the sum of the slices.
  std::int64_t start = clock_.nowMs();
  while (!stop_ && clock_.nowMs() - start < ms) stopSignal_.waitFor(std::chrono::milliseconds(10));
}

void TcpClientInput::printStopLine() const { Console::line("[STOP] Thread for " + type + " has been finished"); }

}  // namespace planemux

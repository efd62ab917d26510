/*
 * Cuts the characters of one connection into lines and passes the bytes of each well-formed line
 * to the decoder. The thread made by start loops until the stream ends, a stop is requested or an
 * exception reaches it, then closes the socket and sets the finished flag. A stop has to reach
 * three places: the flag the loops test, the pause and a waiting read.
 */
#include "inputs/AVRClientThread.h"

#include <array>
#include <chrono>
#include <new>
#include <stdexcept>

#include "decoders/AVRText.h"
#include "platform/TcpConnection.h"
#include "support/Console.h"
#include "support/ErrorReport.h"
#include "support/Numbers.h"

namespace planemux {
namespace {

// AVR lines are some thirty characters; a longer run without a line end is passed over.
constexpr std::size_t MAX_LINE_LENGTH = 4096;
constexpr auto READ_PAUSE = std::chrono::milliseconds(10);

}  // namespace

AVRClientThread::AVRClientThread(std::unique_ptr<TcpConnection> socketValue, AVRText& decoderValue)
    : socket(std::move(socketValue)), decoder(decoderValue) {}

// The thread uses this object's members, so it must have ended before they are destroyed.
AVRClientThread::~AVRClientThread() {
  requestStop();
  join();
}

void AVRClientThread::start() {
  thread_ = std::thread([this] { run(); });
}

void AVRClientThread::requestStop() {
  // Set before the two wake-ups, so that a thread roused by either finds it raised.
  stop = true;
  stopWake_.raise();
  socket->shutdown();
}

void AVRClientThread::join() {
  if (thread_.joinable()) thread_.join();
}

std::vector<std::uint8_t> AVRClientThread::hexStringToByteArray(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd number of hexadecimal digits: " + std::string(hex));
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int high = hexDigitValue(hex[2 * i]);
    int low = hexDigitValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) throw std::invalid_argument("not hexadecimal: " + std::string(hex.substr(2 * i, 2)));
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}

void AVRClientThread::run() {
  try {
    std::array<char, 4096> chunk{};
    std::string line;
    bool overlong = false;
    bool afterCarriageReturn = false;  // a line feed right after it ends nothing
    while (!stop) {
      std::size_t count = socket->read(chunk.data(), chunk.size());
      if (count == 0) {
        // The stream may end without a line end; what was collected still counts as a line.
        if (!line.empty() && !stop) handleLine(line);
        break;
      }
      for (std::size_t k = 0; k < count && !stop; ++k) {
        char c = chunk[k];
        // The flag outlives a read, so a CR LF pair split over two chunks still ends one line.
        if (c == '\n' && afterCarriageReturn) {
          afterCarriageReturn = false;
          continue;
        }
        afterCarriageReturn = c == '\r';
        if (c == '\n' || c == '\r') {
          if (!overlong) handleLine(line);
          line.clear();
          overlong = false;
        } else if (overlong) {
          continue;
        } else if (line.size() < MAX_LINE_LENGTH) {
          line.push_back(c);
        } else {
          // Character 4097 discards what was collected, and the rest is skipped up to the next
          // line end.
          overlong = true;
          line.clear();
        }
      }
      // A full read leaves more waiting: no pause then.
      if (count < chunk.size()) stopWake_.waitFor(READ_PAUSE);
    }
  } catch (const std::exception& error) {
    reportError(error);
  }
  close();
  Console::line("AVR app disconnected");
  finished_ = true;
}

void AVRClientThread::handleLine(std::string_view line) {
  if (line.size() < 2 || line.front() != '*' || line.back() != ';') return;
  // Kept outside the try: malformed hexadecimal throws through to run and ends the connection,
  // while an out_of_range from the decoder costs just this line.
  std::vector<std::uint8_t> bytes = hexStringToByteArray(line.substr(1, line.size() - 2));
  try {
    decoder.Process(bytes.data(), 0, static_cast<std::int32_t>(bytes.size()), "", "");
  } catch (const std::out_of_range& error) {
    reportError(error);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } catch (const std::bad_alloc& error) {
    exitOnOutOfMemory(error, "AVRClientThread");
  }
}

void AVRClientThread::close() { socket->close(); }

}  // namespace planemux

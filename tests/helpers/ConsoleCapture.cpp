/*
 * Gathers console text through a sink that appends under the mutex, so a test can read while
 * another thread writes. Readers work on a copy of the text, which keeps the lock short.
 */
#include "helpers/ConsoleCapture.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "support/Console.h"

namespace planemux::testing {

ConsoleCapture::ConsoleCapture() {
  Console::setSink([this](std::string_view text) {
    std::lock_guard lock(mutex_);
    text_.append(text);
  });
}

// The sink holds this object's address, so it is replaced before the members go.
ConsoleCapture::~ConsoleCapture() { Console::setSink({}); }

std::string ConsoleCapture::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::vector<std::string> ConsoleCapture::lines() const {
  std::string all = text();
  std::vector<std::string> result;
  std::size_t start = 0;
  // Text after the last line end is left out: "a\nb" gives only "a".
  for (std::size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    result.push_back(all.substr(start, end - start));
  }
  return result;
}

bool ConsoleCapture::waitForLine(const std::string& line, std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Looks at least once, even with a zero time-out.
  do {
    auto current = lines();
    if (std::find(current.begin(), current.end(), line) != current.end()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void ConsoleCapture::clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
}

}  // namespace planemux::testing

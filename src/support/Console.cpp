/*
 * Writes program output one whole text at a time, to a sink when one is set and otherwise to
 * standard output. Both write calls end in emit, which holds the one mutex that setSink also
 * takes.
 */
#include "support/Console.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace planemux {
namespace {

std::mutex& consoleMutex() {
  static std::mutex mutex;
  return mutex;
}

Console::Sink& currentSink() {
  static Console::Sink sink;
  return sink;
}

// Unbuffered in effect: flushed at once, so that the text stands before the call returns.
void writeAll(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void emit(std::string_view text) {
  // The lock stays held while the sink runs, so a sink must not call Console itself.
  std::lock_guard lock(consoleMutex());
  if (currentSink()) {
    currentSink()(text);
  } else {
    writeAll(stdout, text);
  }
}

}  // namespace

void Console::line(std::string_view text) {
  std::string withEnd;
  withEnd.reserve(text.size() + 1);
  withEnd.append(text);
  withEnd.push_back('\n');
  emit(withEnd);
}

void Console::text(std::string_view text) { emit(text); }

void Console::setSink(Sink sink) {
  std::lock_guard lock(consoleMutex());
  currentSink() = std::move(sink);
}

}  // namespace planemux

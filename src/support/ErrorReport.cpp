/*
 * Turns exceptions into single escaped lines of type and message. The overloads of reportError
 * meet in the one taking two texts, which builds the whole line before it locks, writes and
 * flushes standard error; describeError returns the line instead.
 */
#include "support/ErrorReport.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "support/Console.h"
#include "support/ConsoleText.h"

namespace planemux {
namespace {

std::string demangle(const char* name) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter. If it fails,
  // the raw type name is used.
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

}  // namespace

void reportError(std::string_view type, std::string_view message) {
  static std::mutex mutex;
  // Messages quote what peers sent ("For input string: ..."): their control characters must not
  // reach the terminal or the error file as such.
  std::string text = escapeForConsole(type);
  text += ": ";
  text += escapeForConsole(message);
  text += '\n';
  std::lock_guard lock(mutex);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void reportError(const std::exception& error) { reportError(demangle(typeid(error).name()), error.what()); }

std::string describeError(const std::exception& error) {
  return escapeForConsole(demangle(typeid(error).name())) + ": " + escapeForConsole(error.what());
}

void reportCurrentError() {
  try {
    // Rethrows to recover the exception's type; with no exception being handled this would call
    // std::terminate, so call it only from a handler.
    throw;
  } catch (const std::exception& error) {
    reportError(error);
  } catch (...) {
    reportError("unknown", "unknown error");
  }
}

void exitOnOutOfMemory(const std::bad_alloc& error, std::string_view owner) {
  reportError(error);
  Console::line(std::string(owner) + " OutOfMemory");
  std::quick_exit(1);
}

}  // namespace planemux

#include "support/ErrorReport.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

namespace planemux {
namespace {

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

}  // namespace

void reportError(std::string_view type, std::string_view message) {
  static std::mutex mutex;
  std::string text(type);
  text += ": ";
  text += message;
  text += '\n';
  std::lock_guard lock(mutex);
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void reportError(const std::exception& error) { reportError(demangle(typeid(error).name()), error.what()); }

std::string describeError(const std::exception& error) {
  return demangle(typeid(error).name()) + ": " + error.what();
}

void reportCurrentError() {
  try {
    throw;
  } catch (const std::exception& error) {
    reportError(error);
  } catch (...) {
    reportError("unknown", "unknown error");
  }
}

}  // namespace planemux

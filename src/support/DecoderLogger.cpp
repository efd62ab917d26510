/*
 * Hands out named debug loggers that share one file sink. The property lookup comes first; then,
 * under a mutex, an existing logger is returned or a new one is built on the sink and registered.
 * Exceptions from that second stage are printed and turned into a null result, so callers must be
 * ready for null.
 */
#include "support/DecoderLogger.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "support/Console.h"
#include "support/Properties.h"

namespace planemux {
namespace {

// The log library creates missing directories on the way to its file; a log named where no
// directory is must fail instead, as any file that cannot be opened does.
void requireDirectoryOf(const std::string& fileName) {
  const std::filesystem::path directory = std::filesystem::path(fileName).parent_path();
  std::error_code error;
  // A bare file name has no parent path and means the current directory, so there is nothing to
  // check.
  if (directory.empty() || std::filesystem::is_directory(directory, error)) return;
  const int reason = std::filesystem::exists(directory, error) ? ENOTDIR : ENOENT;
  throw std::runtime_error("Failed opening file " + fileName +
                           " for writing: " + std::generic_category().message(reason));
}

}  // namespace

std::shared_ptr<spdlog::logger> decoderLogger(const std::string& className) {
  auto fileName = Properties::get("logfile.name");
  if (!fileName) {
    Console::line("[" + className + "] Logger disabled, try -Dlogfile.name=planemux.log to activate");
    return nullptr;
  }
  static std::mutex mutex;
  static std::shared_ptr<spdlog::sinks::basic_file_sink_mt> sink;
  static std::string sinkFile;
  try {
    std::lock_guard lock(mutex);
    // Lookup and registration share one lock, so two threads cannot both register the same name. A
    // logger found here keeps the file it was created with, even if the property has changed
    // since.
    if (auto existing = spdlog::get(className)) return existing;
    if (!sink || sinkFile != *fileName) {
      requireDirectoryOf(*fileName);
      sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(*fileName);
      // Set only after the sink was built, so a failed open is tried again on the next call.
      sinkFile = *fileName;
    }
    auto logger = std::make_shared<spdlog::logger>(className, sink);
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::debug);
    spdlog::register_logger(logger);
    return logger;
  } catch (const std::exception& error) {
    Console::line(std::string("Logger exception: ") + error.what());
    return nullptr;
  }
}

}  // namespace planemux

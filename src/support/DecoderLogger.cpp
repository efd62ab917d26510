#include "support/DecoderLogger.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "support/Console.h"
#include "support/Properties.h"

namespace planemux {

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
    if (auto existing = spdlog::get(className)) return existing;
    if (!sink || sinkFile != *fileName) {
      sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(*fileName);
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

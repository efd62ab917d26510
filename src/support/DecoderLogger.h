#pragma once

#include <memory>
#include <string>

namespace spdlog {
class logger;
}

namespace planemux {

// The named debug logger of a feed decoder, writing to the file named by the property
// "logfile.name"; none (after the decoder's notice line) when the property is not set, or
// (after "Logger exception: ...") when the logger cannot be made. Loggers of one name are
// shared by every decoder of that class and take concurrent calls.
std::shared_ptr<spdlog::logger> decoderLogger(const std::string& className);

}  // namespace planemux

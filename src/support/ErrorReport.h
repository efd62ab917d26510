#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace planemux {

// Reports a caught error on standard error in place of a stack trace: its type and message
// on one line ("std::system_error: Connection refused").
void reportError(const std::exception& error);
void reportError(std::string_view type, std::string_view message);

// The same one line without its line end, for messages on standard output.
std::string describeError(const std::exception& error);

// Reports the exception currently being handled (for catch (...)).
void reportCurrentError();

}  // namespace planemux

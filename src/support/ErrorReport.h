#pragma once

#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace planemux {

// Reports a caught error on standard error in place of a stack trace: its type and message
// on one line ("std::system_error: Connection refused"), control characters written escaped.
void reportError(const std::exception& error);
void reportError(std::string_view type, std::string_view message);

// The same one line without its line end, for messages on standard output.
std::string describeError(const std::exception& error);

// Reports the exception currently being handled (for catch (...)).
void reportCurrentError();

// The policy for running out of memory in a feed: the error is reported, "<owner> OutOfMemory"
// printed, and the process ends with status 1 at once, without running destructors while other
// threads still use what they would free.
[[noreturn]] void exitOnOutOfMemory(const std::bad_alloc& error, std::string_view owner);

}  // namespace planemux

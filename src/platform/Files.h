#pragma once

#include <string>

namespace planemux {

// The whole content of a file. Throws std::system_error ("name: reason") when it cannot be read.
std::string readWholeFile(const std::string& path);

// Sends standard error of the whole process, from now on, to the file, created or emptied.
// Throws std::system_error when the file cannot be opened; standard error is then unchanged.
void redirectStandardError(const std::string& path);

}  // namespace planemux

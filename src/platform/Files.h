#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace planemux {

// The whole content of a file. Throws std::system_error ("name: reason") when it cannot be read.
std::string readWholeFile(const std::string& path);

// The whole content of a regular file of at most `maxBytes`, opened without waiting: a FIFO or a
// device at the path is refused, never waited on, and a larger file is refused before it is read.
// Throws std::system_error ("name: reason") when it cannot be read, std::runtime_error ("name:
// Not a regular file", "name: Larger than N bytes") when it is refused.
std::string readSmallRegularFile(const std::string& path, std::size_t maxBytes);

// Sends standard error of the whole process, from now on, to the file, created or emptied.
// Throws std::system_error when the file cannot be opened; standard error is then unchanged.
void redirectStandardError(const std::string& path);

// Writes the text to the file, created or emptied, readable and writable by its owner alone (an
// existing file loses its group and other rights before anything is written: the text may hold
// credentials). Throws std::system_error ("name: reason") when it cannot be written or closed.
void writePrivateFile(const std::string& path, std::string_view content);

}  // namespace planemux

/*
 * Reads and writes whole files through POSIX descriptors, each owned by a Descriptor that closes
 * it on every way out, exceptions included. Failed system calls end in fail(), which reports
 * errno, and files that are not acceptable end in refuse(). Both readers share readRest(), which
 * enforces the size limit while reading.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace planemux {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Closes now, so that a failing close can be seen.
  int release() { return ::close(std::exchange(fd_, -1)); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  // Negative when open() failed or after release(); the destructor then closes nothing.
  int fd_;
};

// Takes errno as it stands, so it must directly follow the failed call. The exception is built
// before unwinding closes any Descriptor.
[[noreturn]] void fail(const std::string& path) { throw std::system_error(errno, std::generic_category(), path); }

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw std::runtime_error(path + ": " + reason);
}

// Appends what is left to read while the content stays within `limit` bytes (below SIZE_MAX);
// false as soon as there is more.
bool readRest(const Descriptor& file, const std::string& path, std::string& content, std::size_t limit) {
  char buffer[65536];
  while (true) {
    // Asks for one byte more than may be kept, to tell a full file from one that is too long. With
    // a limit of 100 and 100 bytes held it asks for 1: getting 0 means the end, getting 1 makes
    // 101 and returns false.
    std::size_t wanted = std::min(sizeof buffer, limit - content.size() + 1);
    ssize_t count = ::read(file.get(), buffer, wanted);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(path);
    }
    if (count == 0) return true;
    content.append(buffer, static_cast<std::size_t>(count));
    if (content.size() > limit) return false;
  }
}

}  // namespace

std::string readWholeFile(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) fail(path);
  std::string content;
  // One below the maximum, because readRest() adds one to the room left, which would wrap to 0 for
  // an empty content.
  readRest(file, path, content, std::numeric_limits<std::size_t>::max() - 1);
  return content;
}

std::string readSmallRegularFile(const std::string& path, std::size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) fail(path);
  struct stat status {};
  // Checks the opened descriptor rather than the path, so the answer is about the very file that
  // is read.
  if (::fstat(file.get(), &status) != 0) fail(path);
  if (!S_ISREG(status.st_mode)) refuse(path, "Not a regular file");
  const std::string tooLarge = "Larger than " + std::to_string(maxBytes) + " bytes";
  if (static_cast<std::uint64_t>(status.st_size) > maxBytes) refuse(path, tooLarge);
  std::string content;
  content.reserve(static_cast<std::size_t>(status.st_size));
  // The file may grow while it is read.
  if (!readRest(file, path, content, maxBytes)) refuse(path, tooLarge);
  return content;
}

void redirectStandardError(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) fail(path);
  // The duplicate does not take over O_CLOEXEC, so programs started later inherit the redirected
  // standard error.
  if (::dup2(file.get(), STDERR_FILENO) < 0) fail(path);
}

void writePrivateFile(const std::string& path, std::string_view content) {
  constexpr mode_t OWNER_ONLY = S_IRUSR | S_IWUSR;
  // O_TRUNC is left out because the rights of an existing file are narrowed before its content is
  // touched. The mode given here counts only when the file is created.
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, OWNER_ONLY));
  if (file.get() < 0) fail(path);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) fail(path);
  if (S_ISREG(status.st_mode)) {
    // A file with mode 0640 has a group bit and becomes 0600; one with 0600 is left as it is.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(file.get(), OWNER_ONLY) != 0) fail(path);
    if (::ftruncate(file.get(), 0) != 0) fail(path);
  }
  while (!content.empty()) {
    ssize_t written = ::write(file.get(), content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(path);
    }
    // A write may take only part of the text: of 10 bytes with 4 written, the next round sends the
    // remaining 6.
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  // Closed by hand, as an error reported only at closing would be lost in the destructor.
  if (file.release() != 0) fail(path);
}

}  // namespace planemux

/*
 * Reads, writes and redirects files through plain POSIX calls. Each function keeps its file in a
 * Descriptor, which closes it on return or throw, and a failed call becomes a system_error made
 * from errno and the path.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  int fd_;
};

// Must directly follow the failed call, before anything else can change errno.
[[noreturn]] void fail(const std::string& path) { throw std::system_error(errno, std::generic_category(), path); }

}  // namespace

std::string readWholeFile(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) fail(path);
  std::string content;
  char buffer[65536];
  while (true) {
    ssize_t count = ::read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      fail(path);
    }
    if (count == 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

void redirectStandardError(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.get() < 0) fail(path);
  // The copy stays open when `file` is closed, and dup2 does not pass on the close-on-exec flag,
  // so child programs inherit the redirection.
  if (::dup2(file.get(), STDERR_FILENO) < 0) fail(path);
}

void writePrivateFile(const std::string& path, std::string_view content) {
  constexpr mode_t OWNER_ONLY = S_IRUSR | S_IWUSR;
  // The mode counts only for a newly created file, so an existing one needs the fchmod below.
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, OWNER_ONLY));
  if (file.get() < 0) fail(path);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) fail(path);
  // A device or pipe keeps its rights and is not truncated.
  if (S_ISREG(status.st_mode)) {
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(file.get(), OWNER_ONLY) != 0) fail(path);
    if (::ftruncate(file.get(), 0) != 0) fail(path);
  }
  while (!content.empty()) {
    ssize_t written = ::write(file.get(), content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(path);
    }
    // A write may take only a part: of 10 bytes with 4 written, the last 6 go round again.
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  // Some write errors show only at close, and the destructor would drop them.
  if (file.release() != 0) fail(path);
}

}  // namespace planemux

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace planemux {

// What a finished program wrote, and how it ended. Each stream keeps the runner's limit of its
// first bytes; what came after them was read and dropped, and is counted.
struct ProcessResult {
  std::string standardOutput;
  std::string standardError;
  std::uint64_t droppedOutputBytes = 0;
  std::uint64_t droppedErrorBytes = 0;
  int exitStatus = 0;  // the exit code, or 128 + the signal that ended it
};

// Runs a program to its end. Implementations are used by one thread at a time.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts argv[0] (looked up in PATH when it has no "/") with the arguments argv[1...], the
  // process's environment and working directory, and standard input from /dev/null; no shell
  // is involved. Both output streams are read while it runs, to their end, however much the
  // program writes: it is never held by a full pipe. Raising `cancel` kills the program
  // and throws. Throws std::system_error when it cannot be started or a stream fails.
  virtual ProcessResult run(const std::vector<std::string>& argv, const std::atomic<bool>& cancel) = 0;
};

// posix_spawnp with two pipes read through poll.
class SpawnProcessRunner final : public ProcessRunner {
 public:
  // Each stream keeps at most `keptBytesPerStream` of its first bytes.
  explicit SpawnProcessRunner(std::size_t keptBytesPerStream) : keptBytesPerStream_(keptBytesPerStream) {}
  ProcessResult run(const std::vector<std::string>& argv, const std::atomic<bool>& cancel) override;

 private:
  std::size_t keptBytesPerStream_;
};

}  // namespace planemux

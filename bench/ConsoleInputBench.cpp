// Reading console lines: one line of 256 KB, 1 MB and 4 MB (a pasted answer) beside the same
// bytes in 80-byte lines, read from a file through ConsoleInput. The long line's bytes per second
// over the short lines' shows whether the cost of a byte grows with the length of its line.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/ConsoleInput.h"

namespace {

using planemux::ConsoleInput;

constexpr std::size_t SHORT_LINE = 80;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using TemporaryFile = std::unique_ptr<std::FILE, FileCloser>;

TemporaryFile fileOf(const std::string& text) {
  TemporaryFile file(std::tmpfile());
  std::fwrite(text.data(), 1, text.size(), file.get());
  std::fflush(file.get());
  return file;
}

void readAll(benchmark::State& state, const std::string& text) {
  TemporaryFile file = fileOf(text);
  const int fd = ::fileno(file.get());
  for (auto _ : state) {
    ::lseek(fd, 0, SEEK_SET);
    ConsoleInput console(fd);
    while (auto line = console.readLine()) benchmark::DoNotOptimize(line->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_OneLongLine(benchmark::State& state) {
  readAll(state, std::string(static_cast<std::size_t>(state.range(0)), 'x') + "\n");
}
BENCHMARK(BM_OneLongLine)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_ShortLines(benchmark::State& state) {
  std::string text;
  const auto size = static_cast<std::size_t>(state.range(0));
  while (text.size() < size) text += std::string(SHORT_LINE - 1, 'x') + "\n";
  readAll(state, text);
}
BENCHMARK(BM_ShortLines)->Arg(256 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

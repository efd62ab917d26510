/*
 * Writes text into a pipe, reads it back through ConsoleInput and compares the lines, one
 * parameterised case for each form of line end or length. The write end is closed before the first
 * read, so the end of input follows directly after the last byte. Two further tests cover a
 * descriptor whose read fails and the difference between a pipe and a pseudo-terminal.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "helpers/CaseName.h"
#include "platform/ConsoleInput.h"

namespace planemux {
namespace {

struct LinesCase {
  const char* name;
  std::string typed;
  std::vector<std::string> lines;
};

class ConsoleLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ConsoleLinesTest, SplitsAtLineEndsUntilTheEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The whole text goes in before anything reads it, so a case must fit the pipe's buffer or this
  // write would block for ever. The longest case here is a little over 5000 bytes.
  ASSERT_EQ(::write(fds[1], GetParam().typed.data(), GetParam().typed.size()),
            static_cast<ssize_t>(GetParam().typed.size()));
  ::close(fds[1]);
  ConsoleInput console(fds[0]);
  std::vector<std::string> lines;
  while (auto line = console.readLine()) lines.push_back(*line);
  EXPECT_EQ(lines, GetParam().lines);
  // Reading again after the end must give nullopt once more, neither an exception nor the last
  // line repeated.
  EXPECT_EQ(console.readLine(), std::nullopt);
  ::close(fds[0]);
}

// Several lengths are chosen so that a carriage return is the last byte of a 512-byte block: 511 +
// 1, 2 + 509 + 1, and 4 * 512 - 1 + 1. In the case of four blocks two line feeds follow: the first
// belongs to the carriage return, the second ends an empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleLinesTest,
    ::testing::Values(
        LinesCase{"Nothing", "", {}}, LinesCase{"OneLine", "adsb\n", {"adsb"}},
        LinesCase{"BlanksAreKept", " adsb \n\n", {" adsb ", ""}},
        LinesCase{"CarriageReturnLineFeed", "a\r\nb\n", {"a", "b"}},
        LinesCase{"LastLineWithoutEnd", "a\nlast", {"a", "last"}},
        LinesCase{"LongerThanOneRead", std::string(2000, 'x') + "\ny\n", {std::string(2000, 'x'), "y"}},
        LinesCase{"LoneCarriageReturns", "a\rb\r\rc", {"a", "b", "", "c"}},
        // The first read ends at the carriage return; its line feed comes with the next.
        LinesCase{
            "LineFeedOfACarriageReturnInTheNextRead", std::string(511, 'x') + "\r\ny\n", {std::string(511, 'x'), "y"}},
        // The same, with a line before it in the first read.
        LinesCase{"LineFeedInTheNextReadAfterAnEarlierLine",
                  "a\n" + std::string(509, 'x') + "\r\ny\n",
                  {"a", std::string(509, 'x'), "y"}},
        LinesCase{"ShortLinesThenOneOverManyReads",
                  "a\nb\n" + std::string(5000, 'x') + "\r\nc",
                  {"a", "b", std::string(5000, 'x'), "c"}},
        LinesCase{"CarriageReturnEndingTheReadAfterManyReads",
                  std::string(4 * 512 - 1, 'x') + "\r\n\n",
                  {std::string(4 * 512 - 1, 'x'), ""}},
        LinesCase{"LastLineWithoutEndOverManyReads", "a\n" + std::string(3000, 'x'), {"a", std::string(3000, 'x')}}),
    testing::CaseName());

TEST(ConsoleInputTest, ReadFailureThrows) {
  // A directory opens for reading but read() on it fails, so the error must come from readLine and
  // not from the open.
  int fd = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ConsoleInput console(fd);
  EXPECT_THROW(console.readLine(), std::system_error);
  ::close(fd);
}

TEST(ConsoleInputTest, OnlyATerminalIsInteractive) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(ConsoleInput(fds[0]).interactive());
  ::close(fds[0]);
  ::close(fds[1]);

  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  // The slave side can be opened only after grantpt and unlockpt. O_NOCTTY keeps either side from
  // becoming the test process's controlling terminal.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  EXPECT_TRUE(ConsoleInput(slave).interactive());
  ::close(slave);
  ::close(master);
}

}  // namespace
}  // namespace planemux

/*
 * Checks readSmallRegularFile against real entries in a temporary directory. The parameterised
 * test covers contents on both sides of the byte limit, and the others cover a FIFO, a directory
 * and a missing file. Failures are compared by their full message, which starts with the path.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "helpers/TempDirectory.h"
#include "platform/Files.h"

namespace planemux {
namespace {

using testing::TempDirectory;

struct SmallFileCase {
  const char* name;
  std::string content;
  // The limit is inclusive: with 4, "abcd" is read and "abcde" is refused.
  std::size_t maxBytes;
  bool read;
};

class ReadSmallRegularFileTest : public ::testing::TestWithParam<SmallFileCase> {};

TEST_P(ReadSmallRegularFileTest, ReadsAFileUpToTheLimitAndRefusesALargerOne) {
  const SmallFileCase& file = GetParam();
  TempDirectory dir;
  dir.write("feed.txt", file.content);
  if (file.read) {
    EXPECT_EQ(readSmallRegularFile(dir.file("feed.txt"), file.maxBytes), file.content);
    // What follows is for refused files only.
    return;
  }
  try {
    readSmallRegularFile(dir.file("feed.txt"), file.maxBytes);
    FAIL() << "read";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(error.what(), dir.file("feed.txt") + ": Larger than " + std::to_string(file.maxBytes) + " bytes");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReadSmallRegularFileTest,
    ::testing::Values(SmallFileCase{"Empty", "", 4, true}, SmallFileCase{"BelowTheLimit", "abc", 4, true},
                      SmallFileCase{"AtTheLimit", "abcd", 4, true}, SmallFileCase{"OneByteOver", "abcde", 4, false},
                      SmallFileCase{"ManyReadsBelowTheLimit", std::string(300000, 'x'), 300000, true},
                      SmallFileCase{"FarOver", std::string(300000, 'x'), 65536, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A FIFO without a writer would hold a plain open for ever.
TEST(ReadSmallRegularFileTest, AFifoOrADirectoryIsRefusedAtOnce) {
  TempDirectory dir;
  // The mode lets the owner open the FIFO, so it is refused for its kind and not for missing
  // permission.
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("directory"));
  for (const std::string name : {"fifo", "directory"}) {
    try {
      readSmallRegularFile(dir.file(name), 1024);
      FAIL() << name << " read";
    } catch (const std::runtime_error& error) {
      // std::system_error is a runtime_error too, so the catch alone would also accept a failed
      // open; the message tells the two apart.
      EXPECT_EQ(error.what(), dir.file(name) + ": Not a regular file");
    }
  }
}

TEST(ReadSmallRegularFileTest, AMissingFileThrowsTheSystemsReason) {
  TempDirectory dir;
  try {
    readSmallRegularFile(dir.file("missing"), 1024);
    FAIL() << "read";
  } catch (const std::system_error& error) {
    // std::system_error appends the system's text to the path, here the one for ENOENT.
    EXPECT_EQ(error.what(), dir.file("missing") + ": No such file or directory");
  }
}

}  // namespace
}  // namespace planemux

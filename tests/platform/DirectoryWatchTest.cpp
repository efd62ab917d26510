/*
 * Makes real changes in a temporary directory and compares what DirectoryWatch::poll() reports
 * with an expected string. A poll is expected to return just the events since the one before, so
 * the steps within a test build on each other and their order matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "helpers/TempDirectory.h"
#include "platform/DirectoryWatch.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using Change = DirectoryWatch::Change;

// Joins the events in the order reported, so that one string comparison covers kind, name and
// sequence.
std::string describe(const std::vector<DirectoryWatch::Event>& events) {
  std::string text;
  for (const auto& event : events) {
    // A kind that is none of the first three becomes "lost", so it shows up in the comparison.
    const char* change = event.change == Change::CREATED   ? "created"
                         : event.change == Change::CHANGED ? "changed"
                         : event.change == Change::DELETED ? "deleted"
                                                           : "lost";
    text += std::string(change) + " " + event.name + ";";
  }
  return text;
}

TEST(DirectoryWatchTest, ReportsCreatedChangedAndDeletedEntriesByName) {
  testing::TempDirectory directory;
  DirectoryWatch watch(directory.path().string());
  EXPECT_TRUE(watch.poll().empty()) << "nothing pending, and no waiting for it";
  directory.write("feed.txt", "a");
  EXPECT_EQ(describe(watch.poll()), "created feed.txt;changed feed.txt;") << "repeats in a row count once";
  std::filesystem::remove(directory.file("feed.txt"));
  EXPECT_EQ(describe(watch.poll()), "deleted feed.txt;");
  // feed.txt was removed above, so the rename replaces nothing and the one deletion reported is
  // that of the temporary name.
  directory.write("feed.txt.tmp", "b");
  std::filesystem::rename(directory.file("feed.txt.tmp"), directory.file("feed.txt"));
  EXPECT_EQ(describe(watch.poll()), "created feed.txt.tmp;changed feed.txt.tmp;deleted feed.txt.tmp;created feed.txt;")
      << "a rename is the old name deleted and the new one created";
  watch.close();
  directory.write("feed.txt", "c");
  EXPECT_TRUE(watch.poll().empty()) << "a closed watch reports nothing";
  // Closing twice has to be harmless.
  watch.close();
}

TEST(DirectoryWatchTest, ADirectoryThatCannotBeWatchedThrows) {
  testing::TempDirectory directory;
  // This file exists, so the second expectation below fails for its kind and not for its absence.
  directory.write("file", "");
  EXPECT_THROW(DirectoryWatch(directory.file("missing")), std::system_error);
  EXPECT_THROW(DirectoryWatch(directory.file("file")), std::system_error) << "a file is no directory";
}

}  // namespace
}  // namespace planemux

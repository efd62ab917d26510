/*
 * Changes a temporary directory and compares what DirectoryWatch::poll reports, turned into text
 * by describe. Each poll takes the events since the one before, so the order of file operations
 * and polls decides which events appear together. The first two tests cover entries coming and
 * going, closing, and paths that cannot be watched. The parameterised test takes the watched
 * directory itself away and puts a new one in its place.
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

// Joins the events in order, each as kind, space, name and semicolon, so that one string
// comparison checks kinds, names, order and count. An event without a name keeps the space, as in
// "gone ;". A kind not compared here reads as "lost".
std::string describe(const std::vector<DirectoryWatch::Event>& events) {
  std::string text;
  for (const auto& event : events) {
    const char* change = event.change == Change::CREATED   ? "created"
                         : event.change == Change::CHANGED ? "changed"
                         : event.change == Change::DELETED ? "deleted"
                         : event.change == Change::GONE    ? "gone"
                         : event.change == Change::BACK    ? "back"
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
  directory.write("feed.txt.tmp", "b");
  std::filesystem::rename(directory.file("feed.txt.tmp"), directory.file("feed.txt"));
  EXPECT_EQ(describe(watch.poll()), "created feed.txt.tmp;changed feed.txt.tmp;deleted feed.txt.tmp;created feed.txt;")
      << "a rename is the old name deleted and the new one created";
  // The write after this would show up as a change if the watch were still open, since feed.txt
  // already exists in the directory.
  watch.close();
  directory.write("feed.txt", "c");
  EXPECT_TRUE(watch.poll().empty()) << "a closed watch reports nothing";
  // A second close must do no harm.
  watch.close();
}

TEST(DirectoryWatchTest, ADirectoryThatCannotBeWatchedThrows) {
  testing::TempDirectory directory;
  directory.write("file", "");
  // One path does not exist and the other is a regular file; both must fail in the constructor,
  // before any poll.
  EXPECT_THROW(DirectoryWatch(directory.file("missing")), std::system_error);
  EXPECT_THROW(DirectoryWatch(directory.file("file")), std::system_error) << "a file is no directory";
}

struct GoneCase {
  const char* name;
  // A plain function pointer is enough because the lambdas given below capture nothing.
  void (*takeAway)(const std::filesystem::path& directory);
  const char* seen;  // what the watch reports of it
};

class DirectoryWatchGoneTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(DirectoryWatchGoneTest, ADirectoryThatGoesIsWatchedAgainWhenItIsBack) {
  testing::TempDirectory parent;
  // The watched directory lies inside the temporary one, so it can be deleted, renamed and created
  // again while its parent stays.
  const std::filesystem::path directory = parent.path() / "feeds";
  std::filesystem::create_directory(directory);
  parent.write("feeds/feed.txt", "a");
  DirectoryWatch watch(directory.string());
  GetParam().takeAway(directory);
  EXPECT_EQ(describe(watch.poll()), GetParam().seen);
  EXPECT_TRUE(watch.poll().empty()) << "nothing while it is away";
  // The directory is polled while still empty, so "back" arrives alone. The file written
  // afterwards then shows that the new directory is really watched, not just noticed.
  std::filesystem::create_directory(directory);
  EXPECT_EQ(describe(watch.poll()), "back ;");
  parent.write("feeds/feed.txt", "b");
  EXPECT_EQ(describe(watch.poll()), "created feed.txt;changed feed.txt;");
  // Only the case that renames the directory leaves "moved" behind; after a deletion this part is
  // skipped.
  if (std::filesystem::exists(parent.file("moved"))) {
    parent.write("moved/feed.txt", "c");
    EXPECT_TRUE(watch.poll().empty()) << "the directory moved away is no longer watched";
  }
}

// remove_all deletes feed.txt before the directory that holds it, so that case sees the file go
// first. A rename moves the directory as a whole, so its file gives no event.
INSTANTIATE_TEST_SUITE_P(
    Ways, DirectoryWatchGoneTest,
    ::testing::Values(GoneCase{"Deleted", [](const auto& directory) { std::filesystem::remove_all(directory); },
                               "deleted feed.txt;gone ;"},
                      GoneCase{"MovedAway",
                               [](const auto& directory) {
                                 std::filesystem::rename(directory, directory.parent_path() / "moved");
                               },
                               "gone ;"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace planemux

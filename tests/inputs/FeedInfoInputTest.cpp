/*
 * Checks how a feed-information file becomes the JSON list that the table serves. The
 * parameterized cases hand text straight to the list builder and compare the JSON, with no file or
 * thread involved. The other tests start a real input on a file in a temporary directory, change
 * that file or its directory, and poll the table until the expected list appears. Input and tests
 * meet only in the table and the captured console, so a test must have seen one state arrive
 * before it makes the next change. The last test follows the list to an app over TCP.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controllers/AirplaneController.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/ManualClock.h"
#include "helpers/TempDirectory.h"
#include "inputs/FeedInfoInput.h"
#include "inputs/FeedInfoLists.h"
#include "outputs/BonjourApp.h"
#include "outputs/BonjourClientThread.h"
#include "platform/TcpListener.h"
#include "support/Json.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::ConsoleCapture;
using testing::ManualClock;
using testing::TempDirectory;

const std::string& ONLY_FIXED = testing::FEED_INFO_ONLY_FIXED;
std::string listOf(const std::string& items) { return testing::feedInfoListOf(items); }

// One text and the exact JSON it must give. The comparison is made on the written string, so key
// order and spacing count as well.
struct FileCase {
  // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::optional<std::string> text;  // none: no file configured
  std::string list;
};

class FeedInfoListTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FeedInfoListTest, HasTheFilesItemsThenTheFixedOnes) {
  EXPECT_EQ(writeJson(FeedInfoInput::buildList(GetParam().text)), GetParam().list);
}

// Lines are split at "|||" before the parts are trimmed, which explains the close pairs. "a|||"
// leaves nothing after the separator and gets no url, while "a|||   " leaves three blanks that are
// trimmed to an empty url. In "a||||b" the first three bars are the separator, so the url is "|b".
INSTANTIATE_TEST_SUITE_P(
    Files, FeedInfoListTest,
    ::testing::Values(
        FileCase{"NoFile", std::nullopt, ONLY_FIXED}, FileCase{"AnEmptyFile", "", ONLY_FIXED},
        FileCase{"TextsAndLinks", "Receiver in Delft\nWeather|||https://example.org/wx\n",
                 listOf(R"({"text":"Receiver in Delft"},{"text":"Weather","url":"https://example.org/wx"})")},
        FileCase{"PartsAfterTheSecondAreIgnored", "a|||b|||c", listOf(R"({"text":"a","url":"b"})")},
        FileCase{"ABlankLineIsAnEmptyText", "a\n\nb", listOf(R"({"text":"a"},{"text":""},{"text":"b"})")},
        FileCase{"ATrailingSeparatorGivesNoLink", "a|||", listOf(R"({"text":"a"})")},
        FileCase{"ASeparatorBeforeBlanksGivesAnEmptyLink", "a|||   ", listOf(R"({"text":"a","url":""})")},
        FileCase{"PartsAreTrimmedOfBlanksAndControls", " \ta \x01|||  http://x/y \t",
                 listOf(R"({"text":"a","url":"http://x/y"})")},
        FileCase{"LinesEndInLineFeedsCarriageReturnsOrBoth", "a\r\nb\rc\n",
                 listOf(R"({"text":"a"},{"text":"b"},{"text":"c"})")},
        FileCase{"ALineOfSeparatorsOnlyIsAnEmptyText", "|||\nb", listOf(R"({"text":""},{"text":"b"})")},
        FileCase{"SeparatorsAreCutLeftToRight", "a||||b", listOf(R"({"text":"a","url":"|b"})")},
        FileCase{"TextIsKeptAsUtf8", "Caf\xc3\xa9 \xe2\x9c\x88", listOf("{\"text\":\"Caf\xc3\xa9 \xe2\x9c\x88\"}")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The input writes into the table, so clock, stats and table are declared before it and outlive
// it. The directory and the console capture also outlive it.
class FeedInfoInputTest : public ::testing::Test {
 protected:
  FeedInfoInputTest() { input.name = "Feed Information"; }
  // Ends a watcher that is still running when a test returns early from a failed assertion or
  // never stops the input itself. For the other tests this is a second Stop.
  ~FeedInfoInputTest() override { input.Stop(); }

  std::string served() const { return writeJson(table.feedInfo()); }
  // Waits until the table serves the list.
  bool servesSoon(const std::string& list) const {
    // Real time, not the manual clock: the watcher reacts to real file changes. The poll returns
    // at the first match, so the five seconds are spent only on failure. A list served for less
    // than the 10 ms between two looks can be missed.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (served() != list) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // The directory of the path must exist, or Start returns false; the file itself may be missing.
  // A failed assertion here leaves only this helper, and the calling test goes on.
  void watch(const std::string& path) {
    input.params["path"] = path;
    ASSERT_TRUE(input.Start());
  }

  ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  ConsoleCapture console;
  TempDirectory directory;
  FeedInfoInput input{table};
};

// The empty list "[]" and the list of fixed items are different states: the first means that
// nothing has been loaded yet, the second that a load found no items.
TEST_F(FeedInfoInputTest, WithoutAPathTheFixedItemsAreServedAndNothingIsWatched) {
  EXPECT_EQ(served(), "[]") << "nothing before Start";
  EXPECT_TRUE(input.Start());
  EXPECT_EQ(served(), ONLY_FIXED);
  EXPECT_TRUE(input.Stop());
  EXPECT_TRUE(console.lines().empty()) << "no watcher, so no stop line";
}

TEST_F(FeedInfoInputTest, TheFileIsServedAndFollowedThroughDeletionAndRecreation) {
  directory.write("feed.txt", "Delft\n");
  watch(directory.file("feed.txt"));
  EXPECT_EQ(served(), listOf(R"({"text":"Delft"})")) << "the first load comes with Start";
  directory.write("feed.txt", "Delft\nWeather|||https://example.org/wx\n");
  EXPECT_TRUE(servesSoon(listOf(R"({"text":"Delft"},{"text":"Weather","url":"https://example.org/wx"})")));
  // Deleting a file that was being followed gives "[]", unlike a file that is missing at Start,
  // which gives the fixed items.
  std::filesystem::remove(directory.file("feed.txt"));
  EXPECT_TRUE(servesSoon("[]")) << "a deleted file serves the empty list";
  directory.write("feed.txt", "Back\n");
  EXPECT_TRUE(servesSoon(listOf(R"({"text":"Back"})")));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(input.Stop());
  // No file changes at this point, so the watcher has to end without waiting for another event.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(console.lines(), std::vector<std::string>{"[STOP] Thread for feed_info has been finished"});
  EXPECT_EQ(served(), listOf(R"({"text":"Back"})")) << "the last list stays after Stop";
}

TEST_F(FeedInfoInputTest, AnotherFileOfTheDirectoryBringsNoReload) {
  directory.write("feed.txt", "Delft\n");
  watch(directory.file("feed.txt"));
  // A list the input never builds: any reload would replace it.
  table.setFeedInfo(Json::array({Json{{"text", "marker"}}}));
  // Neither name is the watched one, but "feed.txt.bak" begins with it, so a comparison of the
  // beginning alone would cause a reload.
  directory.write("other.txt", "x\n");
  directory.write("feed.txt.bak", "y\n");
  std::filesystem::remove(directory.file("other.txt"));
  // That nothing happens can only be shown by waiting; a reload within this half second would have
  // replaced the marker.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(served(), R"([{"text":"marker"}])");
  // Shows that the watcher was alive all along and the marker did not stay merely because it had
  // died. The text is the same as at first, yet the reload is visible because the marker is gone.
  directory.write("feed.txt", "Delft\n");
  EXPECT_TRUE(servesSoon(listOf(R"({"text":"Delft"})")));
}

TEST_F(FeedInfoInputTest, AnEditorsSaveThroughATemporaryFileAndARenameIsSeen) {
  directory.write("feed.txt", "Old\n");
  watch(directory.file("feed.txt"));
  directory.write(".feed.txt.swp", "New|||http://n/\n");
  // The new content arrives under the watched name by the rename alone; feed.txt itself is not
  // written to.
  std::filesystem::rename(directory.file(".feed.txt.swp"), directory.file("feed.txt"));
  EXPECT_TRUE(servesSoon(listOf(R"({"text":"New","url":"http://n/"})")));
}

TEST_F(FeedInfoInputTest, AFileThatAppearsLaterIsServedThen) {
  watch(directory.file("feed.txt"));
  EXPECT_EQ(served(), ONLY_FIXED) << "a missing file gives the fixed items";
  directory.write("feed.txt", "Now\n");
  EXPECT_TRUE(servesSoon(listOf(R"({"text":"Now"})")));
}

TEST_F(FeedInfoInputTest, AFileThatIsNoUtf8GivesTheFixedItems) {
  directory.write("feed.txt", "Delft\n");
  watch(directory.file("feed.txt"));
  // In UTF-8 the byte 0xE9 opens a sequence of three, and the line feed after it cannot continue
  // one, so the whole text is invalid. The valid part "Caf" is not served either.
  directory.write("feed.txt", "Caf\xe9\n");
  EXPECT_TRUE(servesSoon(ONLY_FIXED));
}

TEST_F(FeedInfoInputTest, APathWithoutDirectoryIsReadOnceAndNotWatched) {
  directory.write("feed.txt", "Here\n");
  const auto previous = std::filesystem::current_path();
  // The bare name resolves against the working directory, which belongs to the whole process. It
  // is put back before the first check, so that a failure cannot leave later tests in a deleted
  // directory.
  std::filesystem::current_path(directory.path());
  input.params["path"] = "feed.txt";
  const bool started = input.Start();
  std::filesystem::current_path(previous);
  // Start reports failure because nothing is watched, yet the file was read and its list is in the
  // table.
  EXPECT_FALSE(started);
  EXPECT_EQ(served(), listOf(R"({"text":"Here"})"));
  EXPECT_TRUE(input.Stop());
  EXPECT_TRUE(console.lines().empty()) << "no watcher was started";
}

TEST_F(FeedInfoInputTest, ADirectoryThatDoesNotExistFailsTheStartButServesTheFixedItems) {
  input.params["path"] = directory.file("missing/feed.txt");
  EXPECT_FALSE(input.Start());
  EXPECT_EQ(served(), ONLY_FIXED);
}

TEST_F(FeedInfoInputTest, AFileUpToTheLimitIsServedAndALargerOneRefused) {
  const std::string longest(FeedInfoInput::MAX_FILE_BYTES, 'x');
  directory.write("feed.txt", longest);
  watch(directory.file("feed.txt"));
  EXPECT_EQ(served(), listOf(R"({"text":")" + longest + R"("})"));
  // The added line feed would not change the list, since a final line end adds no item. Only the
  // size can therefore turn the answer into the fixed items.
  directory.replace("feed.txt", longest + "\n");
  EXPECT_TRUE(servesSoon(ONLY_FIXED)) << "one byte more is refused like a file that cannot be read";
}

// Opening a FIFO for reading waits for a writer: it is refused instead, at start and on a change.
TEST_F(FeedInfoInputTest, AFifoAtThePathIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(directory.file("feed.txt").c_str(), 0600), 0);
  watch(directory.file("feed.txt"));
  EXPECT_EQ(served(), ONLY_FIXED);
  // The first load and the reload both give the fixed items, so the marker is needed to tell them
  // apart. The chmod then changes the FIFO without opening it, as no writer exists that could.
  table.setFeedInfo(Json::array({Json{{"text", "marker"}}}));
  ::chmod(directory.file("feed.txt").c_str(), 0644);
  EXPECT_TRUE(servesSoon(ONLY_FIXED)) << "a change to the FIFO reloads and is refused again";
  EXPECT_TRUE(input.Stop());
}

TEST_F(FeedInfoInputTest, ADirectoryDeletedAndCreatedAgainIsWatchedAgain) {
  const std::string feeds = directory.file("feeds");
  std::filesystem::create_directory(feeds);
  directory.write("feeds/feed.txt", "Delft\n");
  watch(feeds + "/feed.txt");
  std::filesystem::remove_all(feeds);
  EXPECT_TRUE(servesSoon("[]"));
  // The directory may come back only after its loss was noticed, or the expected pair of console
  // lines would not be certain.
  ASSERT_TRUE(console.waitForLine("Watched directory " + feeds + " is gone, waiting for it to come back..."));
  // Made again with the file in it before the watch can be back: the file is read when it is.
  std::filesystem::create_directory(feeds + ".new");
  directory.write("feeds.new/feed.txt", "Back\n");
  std::filesystem::rename(feeds + ".new", feeds);
  EXPECT_TRUE(servesSoon(listOf(R"({"text":"Back"})")));
  // The list before this came from the read on return; this write needs a working watch on the new
  // directory.
  directory.write("feeds/feed.txt", "Again\n");
  EXPECT_TRUE(servesSoon(listOf(R"({"text":"Again"})"))) << "changes are seen again";
  EXPECT_TRUE(input.Stop());
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{"Watched directory " + feeds + " is gone, waiting for it to come back...",
                                      "Watched directory " + feeds + " is back, watching it again",
                                      "[STOP] Thread for feed_info has been finished"}));
}

TEST_F(FeedInfoInputTest, TheAppsInformationRequestShowsTheList) {
  directory.write("feed.txt", "Delft|||https://example.org/\n");
  watch(directory.file("feed.txt"));
  // Port 0 lets the system pick a free port, which the app then asks the listener for.
  TcpListener listener("127.0.0.1", 0, 1);
  auto app = testing::BonjourApp::connect("127.0.0.1", listener.port());
  ASSERT_TRUE(app);
  auto connection = listener.accept(5s);
  ASSERT_TRUE(connection);
  BonjourClientThread client(std::move(connection), 0, table);
  client.start();
  app->send({'Z', 0, 0});
  auto answer = app->gzipAnswer();
  ASSERT_TRUE(answer);
  // The answer is unpacked from gzip and holds the table's list unchanged as the "info" value of a
  // single object in an array.
  EXPECT_EQ(*answer, R"([{"info":)" + listOf(R"({"text":"Delft","url":"https://example.org/"})") + "}]");
  // The client thread uses the table, so it is ended and joined before the fixture goes away.
  client.requestStop();
  client.join();
}

}  // namespace
}  // namespace planemux

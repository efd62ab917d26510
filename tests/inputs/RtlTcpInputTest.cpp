/*
 * Runs the rtl_tcp input against a scripted server and checks what reaches the decoder, how the
 * connection is renewed and how the threads end. The server follows a plan per connection, the
 * reader cuts its bytes into chunks that overlap, and the processing threads hand these to a
 * recording decoder. Tests compare the frames found with those of one scan over the whole stream,
 * and the console with the exact lines expected. Silence is made by moving a manual clock, while
 * waits for threads and sockets use real time. A test therefore has to see the reader in the right
 * state before it moves the clock.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <thread>

#include "decoders/ModeSDemodulator.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/FreePort.h"
#include "helpers/IqSamples.h"
#include "helpers/ManualClock.h"
#include "helpers/RtlTcpTestServer.h"
#include "inputs/RtlTcpInput.h"
#include "interfaces/IBinaryProcessor.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::RtlTcpTestServer;
using Plan = RtlTcpTestServer::Plan;
using Command = RtlTcpTestServer::Command;

// In the rtl_tcp protocol these set the sample rate to 2 MHz and then the frequency to 1090 MHz.
// The comparison covers the order too, and every new connection must be tuned again.
const std::vector<Command> kTuning = {{0x02, 2000000}, {0x01, 1090000000}};

struct Found {
  std::int64_t position;  // in the stream, known when chunks come in order (one processing thread)
  std::vector<std::int32_t> values;
  // Orders by values alone, because positions mean nothing once several threads take chunks.
  // Equality still includes the position, which the test with one thread relies on.
  bool operator<(const Found& other) const { return values < other.values; }
  bool operator==(const Found&) const = default;
};

// Stands in for ADSB1090: demodulates each chunk and keeps what it found, and can hold the
// processing threads inside Process until released.
class RecordingDecoder final : public IBinaryProcessor {
 public:
  bool Process(const std::uint8_t* data, std::int32_t offset, std::int32_t length, std::string_view prefix,
               const std::optional<std::string>& color) override {
    std::unique_lock lock(mutex_);
    // Comes before any counting, so a chunk that fails appears neither in the chunk count nor in
    // the stream bytes.
    if (failNext_) {
      failNext_ = false;
      throw std::runtime_error("broken chunk");
    }
    // Counted and announced before the wait, so that a test can see a held thread. The wait gives
    // up the mutex, which lets further threads come in and the test call release; the demodulation
    // after it runs under the mutex, one chunk at a time.
    ++inside_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !hold_; });
    --inside_;
    EXPECT_EQ(offset, 0);
    prefixes_.insert(std::string(prefix));
    colors_.insert(color.value_or("none"));
    // The chunk's first pair lies before the new pairs by the 240 pairs (or fewer, early on) it repeats.
    const std::int64_t repeated = std::min<std::int64_t>(streamBytes_, 480);
    // Two bytes make a pair, so 240 repeated pairs are 480 bytes. If the first chunk has 1000
    // bytes and the next 1480, the second starts at pair (1000 - 480) / 2 = 260, its pair 240 is
    // the stream's pair 500, and the count rises to 2000.
    const std::int64_t first = (streamBytes_ - repeated) / 2;
    streamBytes_ += length - repeated;
    // The values are copied out of the span, so what is kept does not depend on the scan's own
    // buffer.
    ModeSDemodulator::scan(data, static_cast<std::size_t>(length),
                           [&](std::int32_t position, std::span<std::int32_t> frame) {
                             found_.push_back({first + position, {frame.begin(), frame.end()}});
                           });
    ++chunks_;
    changed_.notify_all();
    return false;
  }

  // Works once: the chunk that throws clears the flag, so one processing thread fails and the
  // others are spared.
  void failNext() {
    std::lock_guard lock(mutex_);
    failNext_ = true;
  }
  // Call before Start to catch the first chunk; a chunk that is already past the wait is not held.
  void hold() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  // Must follow each hold before the input is destroyed, because a held thread cannot be joined.
  void release() {
    {
      std::lock_guard lock(mutex_);
      hold_ = false;
    }
    changed_.notify_all();
  }
  // Returns false on timeout. The limit is longer than for the other waits since whole recordings
  // pass through here.
  bool waitForStreamBytes(std::int64_t bytes, std::chrono::milliseconds timeout = 30s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return streamBytes_ >= bytes; });
  }
  bool waitForChunks(std::int64_t chunks, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return chunks_ >= chunks; });
  }
  bool waitInside(std::chrono::milliseconds timeout = 10s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return inside_ > 0; });
  }
  std::int64_t chunks() {
    std::lock_guard lock(mutex_);
    return chunks_;
  }
  bool inside() {
    std::lock_guard lock(mutex_);
    return inside_ > 0;
  }
  // Returns a copy made under the mutex, so a test may look while processing threads are still
  // adding.
  std::vector<Found> found() {
    std::lock_guard lock(mutex_);
    return found_;
  }
  std::int64_t streamBytes() {
    std::lock_guard lock(mutex_);
    return streamBytes_;
  }
  std::set<std::string> prefixes() {
    std::lock_guard lock(mutex_);
    return prefixes_;
  }
  std::set<std::string> colors() {
    std::lock_guard lock(mutex_);
    return colors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_ = false;
  bool failNext_ = false;
  int inside_ = 0;
  std::int64_t streamBytes_ = 0;  // counted as if every chunk came in order
  std::int64_t chunks_ = 0;
  std::vector<Found> found_;
  std::set<std::string> prefixes_;
  std::set<std::string> colors_;
};

// The reference result: one scan with no chunk borders, so a frame lost or found twice at a border
// shows up as a difference.
std::vector<Found> singleChunk(const Bytes& stream) {
  std::vector<Found> found;
  ModeSDemodulator::scan(stream.data(), stream.size(), [&](std::int32_t position, std::span<std::int32_t> frame) {
    found.push_back({position, {frame.begin(), frame.end()}});
  });
  return found;
}

// For conditions that have no notification of their own. The predicate runs at least once and may
// have effects; one test moves the clock in it.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds timeout = 10s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class RtlTcpInputTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before the decoder is moved into the input, which owns it from then
  // on. It is valid only as long as that input, so a test must not use it after resetting input_.
  RtlTcpInput& makeInput(std::uint16_t port, std::int32_t threads = 3, std::int32_t bufferSize = 131072) {
    auto decoder = std::make_unique<RecordingDecoder>();
    decoder_ = decoder.get();
    input_ = std::make_unique<RtlTcpInput>(std::move(decoder), clock_, stats_, bufferSize, threads);
    input_->name = "receiver";
    input_->host = "127.0.0.1";
    input_->port = port;
    return *input_;
  }

  std::size_t count(const std::string& line) const {
    const auto lines = console_.lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
  bool waitForCount(const std::string& line, std::size_t times) {
    return eventually([&] { return count(line) >= times; });
  }
  // Silence long enough for the reader to try again.
  void silence() { clock_.advance(SilenceWatch::SILENCE_MS + 1); }

  // Stop reports the reader first and then the processing threads by number. Most tests compare
  // the whole console, so they depend on this order.
  std::vector<std::string> stopLines(std::size_t threads) const {
    std::vector<std::string> lines = {"[STOP] Reading thread for rtl_tcp has been finished"};
    for (std::size_t i = 0; i < threads; ++i) {
      lines.push_back("[STOP] Processing thread " + std::to_string(i) + " for rtl_tcp has been finished");
    }
    return lines;
  }

  testing::ConsoleCapture console_;
  // Drives the silence limit and the header timeout. No test waits a real minute, and neither
  // limit can run out unless a test moves this clock.
  testing::ManualClock clock_;
  StatManager stats_{clock_};
  RecordingDecoder* decoder_ = nullptr;
  // Declared last and so destroyed first, while the clock and statistics its threads use still
  // exist.
  std::unique_ptr<RtlTcpInput> input_;
};

// A single processing thread keeps the chunks in stream order, which makes the recorded positions
// valid and lets them be compared as well.
TEST_F(RtlTcpInputTest, RandomReadsYieldExactlyTheFramesOfOneChunk) {
  const Bytes recording = testing::testData("modes1.bin");
  Plan plan;
  plan.headerPieces = {5, 7};  // the header's rest must not be taken for samples
  plan.samples = recording;
  plan.minPiece = 1;  // odd sizes included
  plan.maxPiece = 4099;
  RtlTcpTestServer server({plan});
  auto& input = makeInput(server.port(), 1);
  input.color = "red";
  ASSERT_TRUE(input.Start());
  ASSERT_TRUE(server.waitForCommands(0, 2));
  EXPECT_EQ(server.commands(0), kTuning);
  // Everything must have passed through the decoder before Stop, since chunks still under way then
  // need not be processed.
  ASSERT_TRUE(decoder_->waitForStreamBytes(static_cast<std::int64_t>(recording.size())));
  EXPECT_TRUE(input.Stop());

  EXPECT_EQ(decoder_->found(), singleChunk(recording));
  // Equal only if nothing was lost and each later chunk repeated exactly 480 bytes.
  EXPECT_EQ(decoder_->streamBytes(), static_cast<std::int64_t>(recording.size()));
  EXPECT_EQ(decoder_->prefixes(), std::set<std::string>{"0> "});  // one thread: every chunk, in order
  EXPECT_EQ(decoder_->colors(), std::set<std::string>{"red"});
  // The first connection succeeds without a message; "Connected" is printed for a later attempt.
  EXPECT_EQ(console_.lines(), stopLines(1));
}

TEST_F(RtlTcpInputTest, ThreeProcessingThreadsFindTheSameFrames) {
  const Bytes recording = testing::testData("modes1.bin");
  Plan plan;
  plan.samples = recording;
  plan.minPiece = 1;
  plan.maxPiece = 20001;
  plan.seed = 5;
  RtlTcpTestServer server({plan});
  auto& input = makeInput(server.port(), 3);
  ASSERT_TRUE(input.Start());
  ASSERT_TRUE(decoder_->waitForStreamBytes(static_cast<std::int64_t>(recording.size())));
  input.Stop();

  auto found = decoder_->found();
  auto expected = singleChunk(recording);
  // Threads may finish chunks in any order, so both sides are sorted by values and the positions
  // are left out.
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  // Stops here on different sizes, as the loop below indexes both lists with the same number.
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t k = 0; k < found.size(); ++k) EXPECT_EQ(found[k].values, expected[k].values);
  for (const auto& prefix : decoder_->prefixes()) EXPECT_TRUE(prefix == "0> " || prefix == "1> " || prefix == "2> ");
  EXPECT_EQ(console_.lines(), stopLines(3));
}

TEST_F(RtlTcpInputTest, DownAtStartThenConnectsOnTheNextAttempt) {
  const std::uint16_t port = testing::freePort();
  auto& input = makeInput(port);
  input.Start();
  // The first attempt must have failed before the server takes the port, or the input could
  // connect at once and print nothing.
  ASSERT_TRUE(console_.waitForLine("Connection refused"));

  Plan plan;
  plan.samples = testing::noise(3, 10000);
  RtlTcpTestServer server({plan}, port);
  silence();
  ASSERT_TRUE(console_.waitForLine("Connected"));
  ASSERT_TRUE(server.waitForCommands(0, 2));
  EXPECT_EQ(server.commands(0), kTuning);
  EXPECT_TRUE(decoder_->waitForStreamBytes(10000));
  input.Stop();
  std::vector<std::string> expected = {"Connection refused", "No data for 60 seconds, reconnecting...", "Connected"};
  for (const auto& line : stopLines(3)) expected.push_back(line);
  EXPECT_EQ(console_.lines(), expected);
}

TEST_F(RtlTcpInputTest, ResetMidStreamIsFollowedByAReconnect) {
  Plan first;
  first.samples = testing::noise(4, 30000);
  first.end = Plan::End::Reset;
  first.endAfter = 200ms;  // the samples arrive before the reset
  Plan second;
  second.samples = testing::noise(5, 20000);
  RtlTcpTestServer server({first, second});
  auto& input = makeInput(server.port());
  input.Start();
  ASSERT_TRUE(decoder_->waitForStreamBytes(30000));
  // The reset has to be over before the clock moves, so that the silence is measured on a
  // connection that is already dead.
  ASSERT_TRUE(server.waitForServed(0));
  silence();
  ASSERT_TRUE(console_.waitForLine("Connected"));
  ASSERT_TRUE(server.waitForCommands(1, 2));
  EXPECT_EQ(server.commands(1), kTuning);
  // Both streams whole (the count takes the new stream's first chunk for one that repeats 240 pairs).
  EXPECT_TRUE(decoder_->waitForStreamBytes(30000 + 20000 - 480));
  // The reset ended the connection but not the reading thread, which did the reconnecting.
  EXPECT_EQ(count("[STOP] Reading thread for rtl_tcp has been finished"), 0u);
  input.Stop();
}

TEST_F(RtlTcpInputTest, ServerThatClosesBeforeSendingAnythingIsTriedAgainSilently) {
  Plan closes;
  closes.sendHeader = false;
  closes.end = Plan::End::Close;
  Plan serves;
  RtlTcpTestServer server({closes, serves});
  auto& input = makeInput(server.port());
  input.Start();
  ASSERT_TRUE(server.waitForServed(0));
  silence();
  ASSERT_TRUE(server.waitForCommands(1, 2));
  ASSERT_TRUE(console_.waitForLine("Connected"));
  // The tuning commands are sent only after the header has arrived.
  EXPECT_TRUE(server.commands(0).empty());
  input.Stop();
  std::vector<std::string> expected = {"No data for 60 seconds, reconnecting...", "Connected"};
  for (const auto& line : stopLines(3)) expected.push_back(line);
  EXPECT_EQ(console_.lines(), expected);
}

TEST_F(RtlTcpInputTest, HeaderThenSilenceReconnectsEvery60Seconds) {
  RtlTcpTestServer server({Plan{}});
  auto& input = makeInput(server.port());
  input.Start();
  ASSERT_TRUE(server.waitForCommands(0, 2));
  // One second short of the limit. The short real sleep after it gives the reader a chance to
  // reconnect too early, which the connection count would show.
  clock_.advance(SilenceWatch::SILENCE_MS - 1000);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.connections(), 1u);  // not yet
  // Connection 0 is the one from Start, so round 1 checks connection 1 and the closing of
  // connection 0. The second round shows that the silence is measured afresh after a reconnect.
  for (std::size_t round = 1; round <= 2; ++round) {
    silence();
    ASSERT_TRUE(waitForCount("Connected", round));
    ASSERT_TRUE(server.waitForCommands(round, 2));
    EXPECT_EQ(server.commands(round), kTuning);
    EXPECT_TRUE(server.waitForClientClose(round - 1));  // the old connection was closed first
  }
  input.Stop();
  std::vector<std::string> expected = {"No data for 60 seconds, reconnecting...", "Connected",
                                       "No data for 60 seconds, reconnecting...", "Connected"};
  for (const auto& line : stopLines(3)) expected.push_back(line);
  EXPECT_EQ(console_.lines(), expected);
}

TEST_F(RtlTcpInputTest, AFailedReconnectIsTriedAgainAfterTheNextSilence) {
  auto server = std::make_unique<RtlTcpTestServer>(std::vector<Plan>{Plan{}});
  const std::uint16_t port = server->port();
  auto& input = makeInput(port);
  input.Start();
  ASSERT_TRUE(server->waitForCommands(0, 2));
  // The port was noted before this, so that a later server can take the same one.
  server.reset();  // the server goes away
  silence();
  // A failed attempt after a silence has its own wording, unlike the bare "Connection refused" of
  // the first attempt. The next attempt needs another full silence.
  ASSERT_TRUE(console_.waitForLine("Can't connect: Connection refused, reconnecting in 60 seconds..."));
  server = std::make_unique<RtlTcpTestServer>(std::vector<Plan>{Plan{}}, port);
  silence();
  ASSERT_TRUE(console_.waitForLine("Connected"));
  // Index 0 again, because the new server counts its own connections.
  ASSERT_TRUE(server->waitForCommands(0, 2));
  input.Stop();
  std::vector<std::string> expected = {"No data for 60 seconds, reconnecting...",
                                       "Can't connect: Connection refused, reconnecting in 60 seconds...",
                                       "No data for 60 seconds, reconnecting...", "Connected"};
  for (const auto& line : stopLines(3)) expected.push_back(line);
  EXPECT_EQ(console_.lines(), expected);
}

TEST_F(RtlTcpInputTest, ServerThatNeverSendsItsHeaderTimesOutAndIsTriedAgain) {
  Plan mute;
  mute.sendHeader = false;
  RtlTcpTestServer server({mute, Plan{}});
  auto& input = makeInput(server.port());
  input.Start();
  ASSERT_TRUE(server.waitForConnections(1));
  // The limit counts from when the reader begins to wait; step until it has run out.
  ASSERT_TRUE(eventually([&] {
    // Each round adds a second of manual time for a few milliseconds of real time, so the timeout
    // comes quickly wherever the wait began.
    clock_.advance(1000);
    return count("Read timed out") == 1;
  }));
  EXPECT_TRUE(server.commands(0).empty());
  silence();
  ASSERT_TRUE(console_.waitForLine("Connected"));
  ASSERT_TRUE(server.waitForCommands(1, 2));
  EXPECT_TRUE(server.waitForClientClose(0));
  input.Stop();
  // Only the first line is compared, as the number of clock steps taken before it is not fixed.
  EXPECT_EQ(console_.lines().front(), "Read timed out");
}

struct ThreadCountCase {
  const char* name;
  std::int32_t asked;
  std::size_t started;
};

// Lets GoogleTest print the case by its name instead of the bytes of the struct.
void PrintTo(const ThreadCountCase& c, std::ostream* out) { *out << c.name; }

// The fixture is already a test class, so the parameter comes in through the interface class
// alone.
class RtlTcpThreadCountTest : public RtlTcpInputTest, public ::testing::WithParamInterface<ThreadCountCase> {};

TEST_P(RtlTcpThreadCountTest, StartsAtLeastOneAndAtMostTheBound) {
  // No server is needed: the processing threads start even though the connection is refused, and
  // their number is read from the stop lines.
  auto& input = makeInput(testing::freePort(), GetParam().asked);
  ASSERT_TRUE(input.Start());
  ASSERT_TRUE(console_.waitForLine("Connection refused"));
  EXPECT_TRUE(input.Stop());
  std::vector<std::string> expected = {"Connection refused"};
  for (const auto& line : stopLines(GetParam().started)) expected.push_back(line);
  EXPECT_EQ(console_.lines(), expected);
}

// The expected 64 is written out, so a change of the constant has to be made here knowingly.
// Asking for 0 gives 1 and asking for 65 gives 64.
INSTANTIATE_TEST_SUITE_P(Counts, RtlTcpThreadCountTest,
                         ::testing::Values(ThreadCountCase{"NoneGivesOne", 0, 1},
                                           ThreadCountCase{"TheBound", RtlTcpInput::MAX_PROCESSING_THREADS, 64},
                                           ThreadCountCase{"OneBeyondTheBoundGivesTheBound", 65, 64}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RtlTcpInputTest, StopDuringTheHeaderWaitEndsEveryThread) {
  Plan mute;
  mute.sendHeader = false;
  RtlTcpTestServer server({mute});
  auto& input = makeInput(server.port(), 2);
  input.Start();
  ASSERT_TRUE(server.waitForConnections(1));
  // The clock stands still, so the header wait cannot time out by itself; Stop has to break it
  // off, and no timeout line may appear.
  EXPECT_TRUE(input.Stop());
  EXPECT_TRUE(server.waitForClientClose(0));
  EXPECT_EQ(console_.lines(), stopLines(2));
}

TEST_F(RtlTcpInputTest, StopGivesABusyProcessingThreadOneSecond) {
  Plan plan;
  plan.samples = testing::noise(6, 50000);
  RtlTcpTestServer server({plan});
  auto& input = makeInput(server.port(), 2);
  // Set before Start, so that the very first chunk is caught inside Process.
  decoder_->hold();
  input.Start();
  ASSERT_TRUE(decoder_->waitInside());
  EXPECT_TRUE(input.Stop());  // returns while thread 0 or 1 is still inside Process
  EXPECT_TRUE(decoder_->inside());
  EXPECT_EQ(count("[STOP] Reading thread for rtl_tcp has been finished"), 1u);
  // Has to come before the reset, which joins the held thread and would otherwise wait for ever.
  decoder_->release();
  input_.reset();  // the held thread ends after its chunk and is joined
  // One reading and two processing threads, each reported once; the order is open because one of
  // them ended late.
  EXPECT_EQ(console_.lines().size(), 3u);
}

TEST_F(RtlTcpInputTest, AProcessingThreadThatFailsEndsAndTheOthersGoOn) {
  Plan plan;
  plan.samples = testing::noise(8, 40000);
  plan.minPiece = plan.maxPiece = 2000;
  plan.bytesPerSecond = 200'000;  // twenty chunks over 0.2 s
  RtlTcpTestServer server({plan});
  auto& input = makeInput(server.port(), 2);
  // Set before Start, so it strikes the first chunk that either thread takes.
  decoder_->failNext();
  input.Start();
  ASSERT_TRUE(server.waitForSamplesSent(0));
  // Every chunk but the failed one is demodulated by the thread that is left.
  ASSERT_TRUE(decoder_->waitForStreamBytes(30000));
  // Counted before Stop, so the single line must come from the thread that failed. Afterwards each
  // thread has one line, which shows that Stop does not report the failed one again.
  const auto stopped = count("[STOP] Processing thread 0 for rtl_tcp has been finished") +
                       count("[STOP] Processing thread 1 for rtl_tcp has been finished");
  EXPECT_EQ(stopped, 1u);
  input.Stop();
  EXPECT_EQ(count("[STOP] Processing thread 0 for rtl_tcp has been finished"), 1u);
  EXPECT_EQ(count("[STOP] Processing thread 1 for rtl_tcp has been finished"), 1u);
}

TEST_F(RtlTcpInputTest, ChunksThatDoNotFitAreDroppedAndCounted) {
  // The process number keeps test runs at the same time from sharing a file.
  const auto statFile = std::filesystem::temp_directory_path() / ("rtltcp-stats-" + std::to_string(::getpid()));
  // With a period of an hour, the file is in practice written only when the lambda below asks for
  // it.
  stats_.startWithPeriod(statFile.string(), 1h);
  // Writes the statistics and reads the counter back. The label with its blank has 16 characters,
  // so the number starts at 16; without such a line the count is 0.
  auto dropped = [&] {
    stats_.WriteFile();
    std::ifstream file(statFile);
    for (std::string line; std::getline(file, line);) {
      if (line.rfind("Dropped_Chunks: ", 0) == 0) return std::stol(line.substr(16));
    }
    return 0L;
  };
  Plan plan;
  plan.samples = testing::noise(7, 2'000'000);
  plan.minPiece = plan.maxPiece = 2000;
  plan.bytesPerSecond = 20'000'000;  // a piece every 100 us: about one read per piece
  RtlTcpTestServer server({plan});
  auto& input = makeInput(server.port(), 1, 4096);
  // Keeps the only processing thread on its first chunk, so nothing leaves the queue while the
  // samples arrive.
  decoder_->hold();
  input.Start();
  ASSERT_TRUE(server.waitForSamplesSent(0));
  ASSERT_TRUE(decoder_->waitInside());
  // The 1000 reads cannot all wait in the queue while the one processing thread is held; wait
  // until the reader has taken everything from the socket.
  long drops = 0;
  ASSERT_TRUE(eventually([&] {
    // Two equal readings 100 ms apart, and above zero, mean that the reader has stopped dropping.
    // Releasing earlier would free places in the queue for later chunks and make the number kept
    // uncertain.
    const long before = dropped();
    std::this_thread::sleep_for(100ms);
    drops = dropped();
    return drops > 0 && drops == before;
  }));
  decoder_->release();
  // The held chunk and a full queue, nothing more.
  const auto kept = static_cast<std::int64_t>(RtlTcpInput::QUEUE_CHUNKS) + 1;
  ASSERT_TRUE(decoder_->waitForChunks(kept));
  // Gives a chunk beyond the expected number time to appear before the exact comparison.
  std::this_thread::sleep_for(100ms);
  input.Stop();
  EXPECT_EQ(decoder_->chunks(), kept);
  // Stopped before the file is removed, so that the statistics do not write it again.
  stats_.Stop();
  std::filesystem::remove(statFile);
}

}  // namespace
}  // namespace planemux

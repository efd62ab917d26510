/*
 * Runs the demodulator on sample bytes and checks what it leaves in the aircraft table, the
 * statistics file, the debug log and the console. Each Receiver bundles a clock, statistics and a
 * table, so two decoders can be compared without sharing counts. One recording is decoded as a
 * single chunk and again in small pieces through the TCP input, and both runs have to agree.
 * Made-up chunks cover the length limits and the log text. The log file name is a global property,
 * which has to be set before a decoder is built and cleared afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "controllers/AirplaneController.h"
#include "decoders/ADSB1090.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/IqSamples.h"
#include "helpers/ManualClock.h"
#include "helpers/RtlTcpTestServer.h"
#include "helpers/TempDirectory.h"
#include "inputs/RtlTcpInput.h"
#include "support/Properties.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;

// The address of the aircraft followed in the recording. The made-up frames of the log test carry
// it too, as the bytes 4D 20 23.
constexpr std::int32_t kAircraft = 0x4D2023;
const char* const kNotice = "[ADSB1090] Logger disabled, try -Dlogfile.name=planemux.log to activate";

// An aircraft table with its own statistics, as one run of the program has.
class Receiver {
 public:
  // The period of one hour is far longer than a test, so the file is up to date only because
  // statistics() writes it on demand. Recording all events keeps the history that altitudes() and
  // positions() read.
  explicit Receiver(std::string statFile) : statFile_(std::move(statFile)) {
    stats.startWithPeriod(statFile_, 1h);
    controller.recordAllEvents(true);
  }

  // The lines of the statistics file, by name: "count" or "MIN=.. MAX=.. AVG=..".
  std::map<std::string, std::string> statistics() {
    // Brings the file up to date first, as otherwise it would lack the counts made since the last
    // write.
    stats.WriteFile();
    std::map<std::string, std::string> values;
    std::ifstream file(statFile_);
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Splits at the first colon followed by a blank, so "Total: 266" gives the name "Total" and
      // the value "266". The "Started" and "Updated" lines are left out because they are not
      // counters.
      const auto colon = line.find(": ");
      if (colon != std::string::npos && line.rfind("Started", 0) != 0 && line.rfind("Updated", 0) != 0) {
        values[line.substr(0, colon)] = line.substr(colon + 2);
      }
    }
    return values;
  }
  std::map<std::string, std::string> parity() {
    auto all = statistics();
    // operator[] yields an empty string for a counter that is not in the file yet. This lets the
    // streaming test poll before the first frame has been counted, where at() would throw.
    return {{"Total", all["Total"]},
            {"Total_OK", all["Total_OK"]},
            {"Total_Fixed", all["Total_Fixed"]},
            {"Total_Error", all["Total_Error"]}};
  }
  AirplanePtr aircraft() { return controller.getAirplane(kAircraft, 17, false, false, std::nullopt); }

  // Members are built in the order of their declaration. The clock comes first because the
  // statistics take it, and the controller takes both.
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController controller{clock, stats};

 private:
  std::string statFile_;
};

std::vector<std::int32_t> altitudes(const Airplane& airplane) {
  std::vector<std::int32_t> values;
  for (const auto& event : airplane.events()) {
    // The kind is checked before the static_cast, which does no check of its own. Values keep the
    // order in which the events were recorded.
    if (event->kind() == EventKind::Altitude) values.push_back(static_cast<const AltitudeEvent&>(*event).altitude);
  }
  return values;
}

std::vector<Airplane::CprPosition> positions(const Airplane& airplane) {
  std::vector<Airplane::CprPosition> values;
  for (const auto& event : airplane.events()) {
    if (event->kind() == EventKind::Geo) {
      const auto& geo = static_cast<const GeoEvent&>(*event);
      values.push_back({geo.latitude, geo.longitude});
    }
  }
  return values;
}

// Counts whole lines that are equal to the text, not lines that merely contain it.
std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class ADSB1090Test : public ::testing::Test {
 protected:
  testing::TempDirectory directory_;
  // Exists before a test body builds its decoder, so the notice printed by the constructor is
  // captured as well.
  testing::ConsoleCapture console_;
};

TEST_F(ADSB1090Test, TheRecordingAsOneChunkDecodesItsAircraft) {
  const Bytes recording = testing::testData("modes1.bin");
  Receiver receiver(directory_.file("stats.txt"));
  ADSB1090 decoder(receiver.controller, receiver.stats);
  EXPECT_FALSE(decoder.Process(recording.data(), 0, static_cast<std::int32_t>(recording.size()), "0> ", "blue"));

  const auto airplane = receiver.aircraft();
  ASSERT_TRUE(airplane);
  EXPECT_EQ(airplane->flight(), "AMC421");
  // The track starts near 37.11 N 13.78 E and heads south-east.
  const auto track = positions(*airplane);
  ASSERT_GE(track.size(), 10u);
  EXPECT_NEAR(track.front().latitude, 37.11, 0.01);
  EXPECT_NEAR(track.front().longitude, 13.78, 0.01);
  for (const auto& position : track) {
    EXPECT_TRUE(position.latitude > 36.9 && position.latitude < 37.12) << position.latitude;
    EXPECT_TRUE(position.longitude > 13.77 && position.longitude < 13.9) << position.longitude;
  }
  // The aircraft's current position has to be the one in the last position event.
  EXPECT_EQ(airplane->latitude(), track.back().latitude);
  EXPECT_EQ(airplane->color(), "blue");
  const auto heard = altitudes(*airplane);
  ASSERT_GE(heard.size(), 10u);
  EXPECT_EQ(heard.front(), 24275);
  EXPECT_EQ(heard.back(), 20025);
  // The aircraft descends through the whole recording. Equal neighbours are allowed, since an
  // altitude may be reported twice.
  for (std::size_t k = 1; k < heard.size(); ++k) EXPECT_LE(heard[k], heard[k - 1]) << "altitude " << k;

  const auto parity = receiver.parity();
  EXPECT_EQ(parity.at("Total"), "266");  // every frame the scan finds, each handed on once
  ::testing::Test::RecordProperty("Total_OK", parity.at("Total_OK"));
  ::testing::Test::RecordProperty("Total_Fixed", parity.at("Total_Fixed"));
  ::testing::Test::RecordProperty("Total_Error", parity.at("Total_Error"));
  // Each frame ends up in exactly one of the three groups, so they add up to the total. How they
  // divide is recorded as a test property and not checked here.
  EXPECT_EQ(
      std::stoi(parity.at("Total_OK")) + std::stoi(parity.at("Total_Fixed")) + std::stoi(parity.at("Total_Error")),
      266);
  // The recording went in with one call, so the smallest, largest and average length are all its
  // full size in bytes.
  EXPECT_EQ(receiver.statistics().at("Buffer_Length"), "MIN=713736 MAX=713736 AVG=713736.000000");
  EXPECT_EQ(count(console_.lines(), kNotice), 1u);
}

TEST_F(ADSB1090Test, TheRecordingStreamedThroughTheInputDecodesAsOneChunk) {
  const Bytes recording = testing::testData("modes1.bin");
  Receiver whole(directory_.file("whole.txt"));
  ADSB1090 decoder(whole.controller, whole.stats);
  decoder.Process(recording.data(), 0, static_cast<std::int32_t>(recording.size()), "0> ", std::nullopt);

  Receiver streamed(directory_.file("streamed.txt"));
  testing::RtlTcpTestServer::Plan plan;
  plan.samples = recording;
  // Pieces of 1 to 6001 bytes can end inside a frame, or between the two bytes of one sample. The
  // fixed seed is part of the plan, next to the limits.
  plan.minPiece = 1;
  plan.maxPiece = 6001;
  plan.seed = 11;
  testing::RtlTcpTestServer server({plan});
  RtlTcpInput input(std::make_unique<ADSB1090>(streamed.controller, streamed.stats), streamed.clock, streamed.stats,
                    131072, 1);
  input.host = "127.0.0.1";
  input.port = server.port();
  input.Start();
  // All samples being sent does not mean that all are decoded. The loop below therefore waits for
  // the total of the whole run, and gives up after 20 seconds of real time, as the manual clock
  // does not move by itself.
  ASSERT_TRUE(server.waitForSamplesSent(0));
  const auto expected = whole.parity();
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (streamed.parity().at("Total") != expected.at("Total") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(100ms);  // nothing more is to come
  // Stops the input before the results are compared, so that the comparison does not run alongside
  // the decoding.
  input.Stop();

  // Compares all four counters. A frame lost at the edge of a piece, or counted twice there, would
  // show up here.
  EXPECT_EQ(streamed.parity(), expected);
  const auto one = whole.aircraft();
  const auto other = streamed.aircraft();
  ASSERT_TRUE(one && other);
  EXPECT_EQ(other->flight(), one->flight());
  EXPECT_EQ(other->latitude(), one->latitude());
  EXPECT_EQ(other->longitude(), one->longitude());
  EXPECT_EQ(altitudes(*other), altitudes(*one));
}

struct LengthCase {
  const char* name;
  std::int32_t length;
  const char* bufferLength;  // the "Buffer_Length" line, or none
};

class ADSB1090LengthTest : public ADSB1090Test, public ::testing::WithParamInterface<LengthCase> {};

// 240 bytes is the shortest chunk that enters the statistics; 239 leaves no trace in them. An odd
// length is rounded down to whole pairs of bytes, so 481 is counted as 480 and 1001 as 1000.
TEST_P(ADSB1090LengthTest, ShortChunksAreNotTimedAndOddLengthsLoseTheirLastByte) {
  Receiver receiver(directory_.file("stats.txt"));
  ADSB1090 decoder(receiver.controller, receiver.stats);
  const Bytes noise = testing::noise(3, 2000);
  EXPECT_FALSE(decoder.Process(noise.data(), 0, GetParam().length, "0> ", std::nullopt));
  const auto statistics = receiver.statistics();
  if (GetParam().bufferLength == nullptr) {
    EXPECT_EQ(statistics.count("Buffer_Length"), 0u);
    EXPECT_EQ(statistics.count("Process_Buffer (ms)"), 0u);
  } else {
    EXPECT_EQ(statistics.at("Buffer_Length"), GetParam().bufferLength);
    EXPECT_EQ(statistics.count("Process_Buffer (ms)"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ADSB1090LengthTest,
                         ::testing::Values(LengthCase{"Empty", 0, nullptr}, LengthCase{"Bytes239", 239, nullptr},
                                           LengthCase{"Bytes240", 240, "MIN=240 MAX=240 AVG=240.000000"},
                                           LengthCase{"Bytes481", 481, "MIN=480 MAX=480 AVG=480.000000"},
                                           LengthCase{"Bytes1001", 1001, "MIN=1000 MAX=1000 AVG=1000.000000"}),
                         testing::CaseName());

TEST_F(ADSB1090Test, WritesOneDebugTextPerChunkListingEveryFrame) {
  // Has to come before the decoder is built, because the constructor prints the notice if no log
  // file is named.
  Properties::set("logfile.name", directory_.file("planemux.log"));
  Receiver receiver(directory_.file("stats.txt"));
  ADSB1090 decoder(receiver.controller, receiver.stats);
  // The numbers in FOUND[..] are sample positions. The first frame starts after 2 samples of
  // silence. It takes 16 samples of preamble and 2 for each of its 112 bits, 240 in all, so after
  // 2 more samples of silence the second starts at 2 + 240 + 2 = 244.
  Bytes chunk = testing::silence(2);
  for (const auto& part : {testing::transmission(testing::kAirbornePosition), testing::silence(2),
                           testing::transmission(testing::kAllCallReply), testing::silence(250)}) {
    chunk.insert(chunk.end(), part.begin(), part.end());
  }
  decoder.Process(chunk.data(), 0, static_cast<std::int32_t>(chunk.size()), "0> ", std::nullopt);
  const Bytes quiet = testing::silence(1000);
  decoder.Process(quiet.data(), 0, static_cast<std::int32_t>(quiet.size()), "0> ", std::nullopt);
  // Properties are shared by the whole program, so the name is removed again before other tests
  // build decoders.
  Properties::clear();

  const std::string log = directory_.read("planemux.log");
  const std::string text =
      "FOUND[2]: {17:5:ADS-B message} 8D 4D 20 23 58 7F 34 5E 35 83 7E 22 18 B2 \r\n"
      "FOUND[244]: {11:5:All Call Reply} 5D 4D 20 23 7F 2D 9A \r\n";
  EXPECT_NE(log.find(text), std::string::npos) << log;
  // The first "FOUND" and the last "FOUND[2]" are the same place only if the text was written
  // once. The closing bracket keeps "FOUND[244]" from matching.
  EXPECT_EQ(log.find("FOUND"), log.rfind("FOUND[2]"));  // one call for the chunk, nothing for the quiet one
  std::size_t records = 0;
  for (std::size_t at = log.find("[ADSB1090]"); at != std::string::npos; at = log.find("[ADSB1090]", at + 1)) ++records;
  EXPECT_EQ(records, 1u);
  EXPECT_EQ(count(console_.lines(), kNotice), 0u);
}

TEST_F(ADSB1090Test, WithoutALogFileEveryDemodulatorPrintsTheNotice) {
  Receiver receiver(directory_.file("stats.txt"));
  // No samples are processed here, so both notices come from the constructors: one for each
  // object, not one for each program run.
  ADSB1090 first(receiver.controller, receiver.stats);
  ADSB1090 second(receiver.controller, receiver.stats);
  EXPECT_EQ(count(console_.lines(), kNotice), 2u);
}

}  // namespace
}  // namespace planemux

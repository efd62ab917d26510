/*
 * Runs the feed decoders against a real aircraft table and looks at what reaches the table and the
 * console. One set of tests runs for three decoders that take Mode S frames; each row supplies the
 * way to build the decoder and to wrap a frame in its input form. The encoder behind those frames
 * is first checked against known bytes, since the other tests build on it. SBSText has a test of
 * its own for its notice, and AVRText one for frame lengths.
 */
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <string>

#include "controllers/AirplaneController.h"
#include "decoders/AVRText.h"
#include "decoders/BeastBinary.h"
#include "decoders/SBSBinary.h"
#include "decoders/SBSText.h"
#include "domain/Airplane.h"
#include "helpers/CaseName.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/FeedFrames.h"
#include "helpers/ManualClock.h"
#include "helpers/TempDirectory.h"
#include "support/Properties.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using testing::Bytes;

// The test frames come from our own encoder; it must give the published frames.
TEST(FeedFrames, EncoderGivesThePublishedIdentificationFrames) {
  EXPECT_EQ(testing::identificationFrame(0x4840D6, "KLM1023"), testing::hexBytes("8D4840D6202CC371C32CE0576098"));
  EXPECT_EQ(testing::identificationFrame(0x406B90, "EZY85MH"), testing::hexBytes("8D406B902015A678D4D220AA4BDA"));
}

struct DecoderCase {
  // Serves as the test's name and also as the logger name the decoder is expected to use.
  std::string name;
  std::function<std::unique_ptr<IBinaryProcessor>(IAirplaneController&)> make;
  std::function<Bytes(const Bytes&)> encode;  // a Mode S frame in the decoder's input form
  // False where the decoder drops the colour handed to Process, so that the aircraft ends up with
  // an empty string instead.
  bool givesColour;
};

class DecoderTest : public ::testing::TestWithParam<DecoderCase> {
 protected:
  // Members are built in this order and destroyed in reverse: stats refers to clock, and the table
  // to both, so they must come later.
  testing::ConsoleCapture console;
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
};

TEST_P(DecoderTest, PrintsItsLoggerNoticeWithoutALogFile) {
  // Drops what building the fixture printed, so that just the decoder's own output is compared.
  console.clear();
  auto decoder = GetParam().make(table);
  EXPECT_EQ(console.lines(),
            std::vector<std::string>{"[" + GetParam().name +
                                     "] Logger disabled, try -Dlogfile.name=planemux.log to activate"});
}

TEST_P(DecoderTest, GetsItsNamedLoggerWithALogFile) {
  testing::TempDirectory directory;
  // The property has to be set before the decoder is made, because the constructor picks the
  // logger. It is cleared at the end so that later tests run without a log file; the checks
  // between do not stop the test, so the clearing is reached even when they fail.
  Properties::set("logfile.name", directory.file("planemux.log"));
  console.clear();
  auto decoder = GetParam().make(table);
  EXPECT_TRUE(console.lines().empty());
  EXPECT_NE(spdlog::get(GetParam().name), nullptr);
  Properties::clear();
}

TEST_P(DecoderTest, HandsTheFrameToModeSAndAnswersFalse) {
  auto decoder = GetParam().make(table);
  Bytes chunk = GetParam().encode(testing::hexBytes("8D4840D6202CC371C32CE0576098"));
  chunk.push_back(0x1A);  // bytes past the length are never looked at
  chunk.push_back('3');
  // The length leaves out the two bytes added above, which look like the start of another Beast
  // frame.
  EXPECT_FALSE(decoder->Process(chunk.data(), 0, static_cast<std::int32_t>(chunk.size() - 2), "tag", "red"));
  // 17 is the downlink format of the test frame: 0x8D shifted right by three.
  AirplanePtr airplane = table.getAirplane(0x4840D6, 17, false, false, std::nullopt);
  ASSERT_NE(airplane, nullptr);
  EXPECT_EQ(airplane->flight(), "KLM1023");
  EXPECT_EQ(airplane->color(),
            GetParam().givesColour ? std::optional<std::string>("red") : std::optional<std::string>(""));
  // An empty chunk must be accepted and answered in the same way.
  EXPECT_FALSE(decoder->Process(chunk.data(), 0, 0, "", std::nullopt));
}

// AVRText takes the bare frame bytes, so its encode step returns the frame unchanged, while the
// other two wrap it.
INSTANTIATE_TEST_SUITE_P(
    Decoders, DecoderTest,
    ::testing::Values(
        DecoderCase{"BeastBinary",
                    [](IAirplaneController& aircraftTable) { return std::make_unique<BeastBinary>(aircraftTable); },
                    [](const Bytes& frame) { return testing::beastFrame(frame); }, true},
        DecoderCase{"SBSBinary",
                    [](IAirplaneController& aircraftTable) { return std::make_unique<SBSBinary>(aircraftTable); },
                    [](const Bytes& frame) { return testing::sbsBinaryFrame(frame); }, true},
        DecoderCase{"AVRText",
                    [](IAirplaneController& aircraftTable) { return std::make_unique<AVRText>(aircraftTable); },
                    [](const Bytes& frame) { return frame; }, false}),
    testing::CaseName());

TEST(SBSTextLogger, PrintsItsNotice) {
  testing::ConsoleCapture console;
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  console.clear();
  SBSText decoder(table);
  EXPECT_EQ(console.lines(),
            std::vector<std::string>{"[SBSText] Logger disabled, try -Dlogfile.name=planemux.log to activate"});
}

class AVRLengthTest : public ::testing::TestWithParam<std::size_t> {};

// Only 7- and 14-byte frames go on; a 7-byte DF11 all-call reply makes no aircraft by itself.
TEST_P(AVRLengthTest, OtherLengthsAreDropped) {
  testing::ConsoleCapture console;
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  AVRText decoder(table);
  Bytes frame = testing::hexBytes("8D4840D6202CC371C32CE0576098");
  // Shortens the frame or pads it with zeros. At 15 and 28 bytes it still begins with a complete
  // valid frame, so a decoder that ignored the surplus would create an aircraft and fail the size
  // check.
  frame.resize(GetParam(), 0);
  decoder.Process(frame.data(), 0, static_cast<std::int32_t>(frame.size()), "", "");
  EXPECT_EQ(table.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AVRLengthTest, ::testing::Values(0u, 4u, 13u, 15u, 28u),
                         testing::NumberName{"Bytes"});

}  // namespace
}  // namespace planemux

/*
 * Sends a known stream of 120 aircraft through each network input in small pieces and checks that
 * every message comes out once and with its values. A builder per format makes the stream, mixing
 * in records that must leave no trace. The test connects the matching input, sends the bytes one
 * at a time or in random pieces, waits for the table to fill and then compares each aircraft with
 * the values computed from its number. Those same functions of the number serve the builders and
 * the checks, so nothing has to be stored between them.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/FeedFrames.h"
#include "helpers/FeedServer.h"
#include "helpers/FreePort.h"
#include "helpers/ManualClock.h"
#include "inputs/AVRTcpInput.h"
#include "inputs/BeastTcpInput.h"
#include "inputs/SBS3TcpInput.h"
#include "inputs/SBSTcpInput.h"
#include "platform/TcpConnection.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;

// Must stay at or below 256: the number fills the lowest byte of the address, and a larger one
// would run into the byte above.
constexpr int AIRCRAFT = 120;

// Addresses full of the bytes that the formats escape (0x1A) and stuff (0x10).
std::uint32_t address(int k) {
  // For example, 0 gives 101000, 1 gives 1A1A01 and 26 gives 101A1A, where the number itself is an
  // escape byte.
  return (k % 2 ? 0x1A0000u : 0x100000u) | (k % 3 ? 0x1A00u : 0x1000u) | static_cast<std::uint32_t>(k);
}
std::string callsign(int k) { return "TST" + std::to_string(k); }
// Both steps have seven decimals, as many as the text stream prints, so printing loses nothing.
// Longitudes change sign between aircraft 91 and 92, which covers negative and positive values.
double latitude(int k) { return 50.0 + k * 0.0123456; }
double longitude(int k) { return -6.0 + k * 0.0654321; }

// Each format's stream: one callsign per aircraft, with records of other kinds between them.
Bytes beastStream() {
  Bytes stream;
  for (int k = 0; k < AIRCRAFT; ++k) {
    // The timestamp and the signal byte contain 0x1A too, so bytes have to be doubled outside the
    // address as well.
    Bytes frame = testing::beastFrame(testing::identificationFrame(address(k), callsign(k)), 0x1A1A00001A00u + k, 0x1A);
    stream.insert(stream.end(), frame.begin(), frame.end());
    // With the doubled bytes taken as one, the '1' record holds 00 00 1A 00 00 1A 20 1A. The
    // single 0x1A before '4' then opens another record, which has one byte before the next frame
    // begins. A reader that loses count of the pairs here would damage the following callsign.
    Bytes other = {0x1A, '1', 0, 0, 0x1A, 0x1A, 0, 0, 0x1A, 0x1A, 0x20, 0x1A, 0x1A, 0x1A, '4', 0x00};
    stream.insert(stream.end(), other.begin(), other.end());
  }
  return stream;
}

Bytes sbsBinaryStream() {
  Bytes stream;
  for (int k = 0; k < AIRCRAFT; ++k) {
    // The two extra byte lists hold 0x10 as well, so stuffing occurs around the frame and not just
    // in the address.
    Bytes frame = testing::sbsBinaryFrame(testing::identificationFrame(address(k), callsign(k)), {0x10, 0x10, 0, 1},
                                          {0x10, 0x10});
    stream.insert(stream.end(), frame.begin(), frame.end());
    // The record opened by 10 02 09 has no end of its own; the next 10 02 starts another, which 10
    // 03 and two more bytes close.
    Bytes other = {0x10, 0x02, 0x09, 0x10, 0x02, 0x07, 0x00, 0x10, 0x03, 0x00, 0x00};
    stream.insert(stream.end(), other.begin(), other.end());
  }
  return stream;
}

std::string text(int k) {
  // The first line ends in CR LF and the others in LF alone. Only the two MSG lines count as
  // events, callsign and position; the STA line must add none.
  return fmt::format(
      "MSG,1,1,1,{:06X},1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000,{},,,,,,,,,,,\r\n"
      "STA,,1,1,{:06X},1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000,RM\n"
      "MSG,3,1,1,{:06X},1,2024/01/01,10:00:00.000,2024/01/01,10:00:00.000,,{},,,{:.7f},{:.7f},,,0,0,0,0\n",
      address(k), callsign(k), address(k), address(k), 30000 + k, latitude(k), longitude(k));
}

Bytes sbsTextStream() {
  std::string all;
  for (int k = 0; k < AIRCRAFT; ++k) all += text(k);
  return Bytes(all.begin(), all.end());
}

Bytes avrStream() {
  std::string all;
  for (int k = 0; k < AIRCRAFT; ++k) {
    all += "*" + testing::hexText(testing::identificationFrame(address(k), callsign(k))) + (k % 2 ? ";\r\n" : ";\n");
    // A line of the '@' kind, the same each time. If it were decoded, it would add an aircraft or
    // an event and break the counts below.
    all += "@0000000000008D4840D6202CC371C32CE0576098;\n";
  }
  return Bytes(all.begin(), all.end());
}

struct StreamCase {
  std::string kind;
  bool byteByByte;  // otherwise cut at random points
};

class FeedStreamTest : public ::testing::TestWithParam<StreamCase> {
 protected:
  // Keeps each event in the airplane's list, which the test counts to find losses and duplicates.
  FeedStreamTest() { table.recordAllEvents(true); }

  testing::ConsoleCapture console;
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
};

// Each frame and line, cut anywhere by the way it travels, is decoded once and whole.
TEST_P(FeedStreamTest, EveryFrameIsDecodedOnceWithItsValues) {
  const std::string& kind = GetParam().kind;
  Bytes stream = kind == "beast_tcp"  ? beastStream()
                 : kind == "sbs_tcp"  ? sbsBinaryStream()
                 : kind == "sbs3_tcp" ? sbsTextStream()
                                      : avrStream();
  std::unique_ptr<IInput> input;
  std::unique_ptr<testing::FeedServer> server;
  std::unique_ptr<TcpConnection> app;
  // The roles are reversed for this format: the input listens and the test connects as the app.
  // The listener may not be ready right after Start, so the connection is tried for about three
  // seconds, with a new object each time.
  if (kind == "avr") {
    std::uint16_t port = testing::freePort();
    input = std::make_unique<AVRTcpInput>(table);
    input->host = "127.0.0.1";
    input->port = port;
    input->Start();
    for (int attempt = 0; !app && attempt < 300; ++attempt) {
      auto connection = std::make_unique<TcpConnection>();
      try {
        connection->connect("127.0.0.1", port);
        app = std::move(connection);
      } catch (const std::exception&) {
        std::this_thread::sleep_for(10ms);
      }
    }
    ASSERT_TRUE(app);
  } else {
    server = std::make_unique<testing::FeedServer>();
    if (kind == "beast_tcp") input = std::make_unique<BeastTcpInput>(table, 131072, clock);
    if (kind == "sbs_tcp") input = std::make_unique<SBSTcpInput>(table, 131072, clock);
    if (kind == "sbs3_tcp") input = std::make_unique<SBS3TcpInput>(table, 131072, clock);
    input->host = "127.0.0.1";
    input->port = server->port();
    input->Start();
    // Bytes written before the input has connected would have no receiver.
    ASSERT_TRUE(server->waitForConnections(1));
  }
  auto send = [&](std::size_t from, std::size_t to) {
    if (app) {
      app->writeAll(stream.data() + from, to - from);
    } else {
      server->write(
          Bytes(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.begin() + static_cast<std::ptrdiff_t>(to)));
    }
  };
  // A fixed seed for a given stream, so a failing set of cuts comes back on the next run.
  std::mt19937 random(static_cast<unsigned>(stream.size()));
  for (std::size_t sent = 0; sent < stream.size();) {
    std::size_t piece = GetParam().byteByByte ? 1 : std::uniform_int_distribution<std::size_t>(1, 61)(random);
    piece = std::min(piece, stream.size() - sent);
    send(sent, sent + piece);
    sent += piece;
    // The pause lets pieces arrive in separate reads; without it TCP would join many of them and
    // hide the cuts.
    std::this_thread::sleep_for(GetParam().byteByByte ? 20us : 300us);
  }

  for (int k = 0; k < 500 && table.size() < AIRCRAFT; ++k) std::this_thread::sleep_for(10ms);
  // The table reaches its size with the last callsign, but in the text stream a position line
  // still follows it. The extra time also lets a surplus event show up.
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(table.size(), static_cast<std::size_t>(AIRCRAFT));
  for (int k = 0; k < AIRCRAFT; ++k) {
    SCOPED_TRACE("aircraft " + std::to_string(k));
    AirplanePtr airplane =
        table.getAirplane(static_cast<std::int32_t>(address(k)), DECODED_FEED_DF, false, false, std::nullopt);
    ASSERT_NE(airplane, nullptr);
    std::string flight = airplane->flight();
    // The flight may be padded with blanks at its end, which are cut off before comparing.
    EXPECT_EQ(flight.substr(0, flight.find_last_not_of(' ') + 1), callsign(k));
    auto events = airplane->events();
    if (kind == "sbs3_tcp") {
      ASSERT_EQ(events.size(), 2u);
      // Held in a variable so that the event lives as long as the reference taken from it.
      const auto held = airplane->latestEvent(EventKind::Geo);
      const auto& geo = static_cast<const GeoEvent&>(*held);
      EXPECT_EQ(geo.altitude, 30000 + k);
      EXPECT_EQ(fmt::format("{:.7f}", geo.latitude), fmt::format("{:.7f}", latitude(k)));
      EXPECT_EQ(fmt::format("{:.7f}", geo.longitude), fmt::format("{:.7f}", longitude(k)));
    } else {
      ASSERT_EQ(events.size(), 1u);
    }
    // A callsign decoded twice could be counted as a repeat instead of a second event, so the
    // event count alone would not be enough.
    EXPECT_EQ(airplane->latestEvent(EventKind::Flight)->repeatCount.load(), 1);
  }
  input->Stop();
}

INSTANTIATE_TEST_SUITE_P(Formats, FeedStreamTest,
                         ::testing::Values(StreamCase{"beast_tcp", true}, StreamCase{"beast_tcp", false},
                                           StreamCase{"sbs_tcp", true}, StreamCase{"sbs_tcp", false},
                                           StreamCase{"sbs3_tcp", true}, StreamCase{"sbs3_tcp", false},
                                           StreamCase{"avr", true}, StreamCase{"avr", false}),
                         [](const auto& testCase) {
                           return testCase.param.kind + (testCase.param.byteByByte ? "_ByteByByte" : "_RandomCuts");
                         });

}  // namespace
}  // namespace planemux

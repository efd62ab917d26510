/*
 * Feeds the same Mode S frames to a real dump1090-mutability process and straight to the AVR
 * input, then compares the aircraft that result. The relay's Beast and BaseStation outputs are
 * read by their own inputs, so three paths run side by side, each with its own statistics and
 * table. The relay must listen before its readers start, and the readers must be connected before
 * the first frame is sent. The inputs are stopped before the tables are compared. The direct path
 * is the yardstick, and one published position ties it to known values.
 */
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controllers/AirplaneController.h"
#include "domain/Airplane.h"
#include "helpers/ConsoleCapture.h"
#include "helpers/CprEncoder.h"
#include "helpers/FeedFrames.h"
#include "helpers/FreePort.h"
#include "helpers/ModeSFrames.h"
#include "helpers/RunningProgram.h"
#include "inputs/AVRTcpInput.h"
#include "inputs/BeastTcpInput.h"
#include "inputs/SBS3TcpInput.h"
#include "platform/TcpConnection.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using namespace std::chrono_literals;

constexpr const char* RELAY = "/usr/bin/dump1090-mutability";

// DF17 airborne position (type code 11) with a 25 ft altitude code.
std::string positionFrame(std::uint32_t icao, double latitude, double longitude, int altitude, bool odd) {
  // One element per byte, 14 bytes for 112 bits; setBits counts bits from 1 and includes both
  // ends. Bits that are not set here stay zero until the parity is sealed.
  std::vector<std::int32_t> frame(14, 0);
  testing::setBits(frame, 1, 5, 17);
  testing::setBits(frame, 6, 8, 5);
  testing::setBits(frame, 9, 32, icao);
  testing::setBits(frame, 33, 37, 11);
  // The altitude counts 25 ft steps from -1000 ft, and 0x10 marks that coding in the middle of the
  // number. For 10000 ft, n is 440 or 0x1B8: its upper part 0x1B moves up to 0x360, the mark makes
  // it 0x370 and the low digit 8 gives 0x378. The 11 bits for n reach up to 50175 ft.
  auto n = static_cast<std::uint64_t>((altitude + 1000) / 25);
  testing::setBits(frame, 41, 52, ((n >> 4) << 5) | 0x10 | (n & 0xF));
  testing::setBits(frame, 54, 54, odd ? 1 : 0);
  testing::CprFrame cpr = testing::encodeCpr(latitude, longitude, odd);
  testing::setBits(frame, 55, 71, static_cast<std::uint64_t>(cpr.latCpr));
  testing::setBits(frame, 72, 88, static_cast<std::uint64_t>(cpr.lonCpr));
  // Comes last, because the parity covers all the bits set before it.
  testing::sealParity(frame);
  testing::Bytes bytes(frame.begin(), frame.end());
  return testing::hexText(bytes);
}

// What each path must know of an aircraft before the comparison starts. Positioned means that both
// an even and an odd position frame are sent for it.
struct Expected {
  std::uint32_t icao;
  std::string callsign;  // empty: none sent
  bool positioned;
};

// Tries every 10 ms with a fresh connection, for 5 s or a little more, as the relay process and
// the input's accept thread need time to open their ports.
std::unique_ptr<TcpConnection> connectWhenListening(std::uint16_t port) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    auto connection = std::make_unique<TcpConnection>();
    try {
      connection->connect("127.0.0.1", port);
      return connection;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(10ms);
    }
  }
  throw std::runtime_error("nothing listens on port " + std::to_string(port));
}

// One way from the frames to a table. The statistics are declared before the table because the
// table is built with them.
struct Path {
  explicit Path(const char* nameValue) : name(nameValue) {}
  std::string name;
  StatManager stats;
  AirplaneController table{systemClock(), stats, "", ""};
};

// dump1090-mutability relays AVR lines as Beast frames and BaseStation text; read through
// beast_tcp and sbs3_tcp, and sent straight to our avr input, they give the same aircraft.
TEST(Dump1090Peer, RelayedBeastAndBaseStationAgreeWithDirectAvr) {
  if (::access(RELAY, X_OK) != 0) GTEST_SKIP() << RELAY << " is not installed (scripts/setup installs it)";
  testing::ConsoleCapture console;
  // The relay gets a free port for each of its services, even for the raw output that is not read
  // here, so that none falls back on a default port that may be in use.
  const std::uint16_t rawIn = testing::freePort(), rawOut = testing::freePort(), beastIn = testing::freePort(),
                      beastOut = testing::freePort(), baseStation = testing::freePort(), avrPort = testing::freePort();
  testing::RunningProgram relay({RELAY, "--net-only", "--net-bind-address", "127.0.0.1", "--net-ri-port",
                                 std::to_string(rawIn), "--net-ro-port", std::to_string(rawOut), "--net-bi-port",
                                 std::to_string(beastIn), "--net-bo-port", std::to_string(beastOut), "--net-sbs-port",
                                 std::to_string(baseStation), "--net-heartbeat", "1", "--quiet"});

  // The public vectors, and a few aircraft of our own with a callsign and a position each.
  std::vector<std::string> lines = {"8D4840D6202CC371C32CE0576098", "8D406B902015A678D4D220AA4BDA",
                                    "8D40058B58C901375147EFD09357", "8D40058B58C904A87F402D3B8C59"};
  // Four lines but three aircraft: the last two lines are the position pair of 0x40058B, for which
  // no callsign is sent.
  std::vector<Expected> expected = {{0x4840D6, "KLM1023", false}, {0x406B90, "EZY85MH", false}, {0x40058B, "", true}};
  for (std::uint32_t k = 0; k < 5; ++k) {
    std::uint32_t icao = 0xA00010 + k * 0x1A1A;
    std::string callsign = "PMX" + std::to_string(100 + k);
    // The five aircraft lie between 40 and 52.4 degrees north and between 10000 and 20000 ft, so
    // none has the latitude 0 that is taken below for no position.
    double latitude = 40.0 + 3.1 * k, longitude = -3.0 + 7.7 * k;
    int altitude = 10000 + 2500 * static_cast<int>(k);
    lines.push_back(testing::hexText(testing::identificationFrame(icao, callsign)));
    lines.push_back(positionFrame(icao, latitude, longitude, altitude, false));
    // The even frame and then the odd one: without a reference position, CPR needs one of each to
    // give a place.
    lines.push_back(positionFrame(icao, latitude, longitude, altitude, true));
    expected.push_back({icao, callsign, true});
  }

  // Declared before the inputs, which are built on these tables and so are destroyed first.
  Path viaBeast("beast_tcp"), viaBaseStation("sbs3_tcp"), direct("avr");
  BeastTcpInput beast(viaBeast.table);
  beast.host = "127.0.0.1";
  beast.port = beastOut;
  SBS3TcpInput sbs(viaBaseStation.table);
  sbs.host = "127.0.0.1";
  sbs.port = baseStation;
  AVRTcpInput avr(direct.table);
  avr.host = "127.0.0.1";
  avr.port = avrPort;

  auto toRelay = connectWhenListening(rawIn);
  // Only probes that the port is open; the connection is dropped at once and the readers make
  // their own.
  connectWhenListening(beastOut)->close();
  connectWhenListening(baseStation)->close();
  beast.Start();
  sbs.Start();
  avr.Start();
  auto toAvr = connectWhenListening(avrPort);
  ASSERT_TRUE(console.waitForLine("AVR app connected"));
  // Both readers connected; the relay's once-a-second keep-alive records pass unseen.
  std::this_thread::sleep_for(2500ms);
  // A keep-alive record must not create an aircraft; one that did would upset the size comparison
  // later.
  EXPECT_EQ(viaBeast.table.size(), 0u);
  EXPECT_EQ(viaBaseStation.table.size(), 0u);

  // The relay writes BaseStation positions only for frames that arrive paced.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& hex : lines) {
      toRelay->writeAll("*" + hex + ";\n");
      toAvr->writeAll("*" + hex + ";\n");
      std::this_thread::sleep_for(5ms);
    }
  }

  // True once a path holds every expected aircraft with the callsign and position due to it. The
  // callsign is compared as a prefix, because the stored text may be padded with blanks.
  auto complete = [&](Path& path) {
    for (const Expected& e : expected) {
      AirplanePtr a = path.table.getAirplane(static_cast<std::int32_t>(e.icao), 17, false, false, std::nullopt);
      if (!a || (!e.callsign.empty() && a->flight().find(e.callsign) != 0) || (e.positioned && a->latitude() == 0.0))
        return false;
    }
    return true;
  };
  // Waits for about 5 s at most. A time-out is not reported here; the checks below then fail and
  // name the path and the aircraft.
  for (int k = 0; k < 500 && !(complete(viaBeast) && complete(viaBaseStation) && complete(direct)); ++k) {
    std::this_thread::sleep_for(10ms);
  }
  // After this the inputs no longer change the tables while they are compared.
  beast.Stop();
  sbs.Stop();
  avr.Stop();

  for (Path* path : {&viaBeast, &viaBaseStation}) {
    SCOPED_TRACE(path->name);
    // The checks by aircraft would not notice one too many, such as an address misread on the way.
    EXPECT_EQ(path->table.size(), direct.table.size());
    for (const Expected& e : expected) {
      SCOPED_TRACE(fmt::format("{:06X}", e.icao));
      AirplanePtr relayed = path->table.getAirplane(static_cast<std::int32_t>(e.icao), 17, false, false, std::nullopt);
      AirplanePtr straight =
          direct.table.getAirplane(static_cast<std::int32_t>(e.icao), 17, false, false, std::nullopt);
      ASSERT_NE(relayed, nullptr);
      ASSERT_NE(straight, nullptr);
      // Cuts trailing blanks: for "KLM1023 " the last other character is at 6, so 7 are kept. An
      // empty or blank text gives npos, and npos + 1 wraps to 0, which leaves an empty text.
      auto trimmed = [](std::string text) { return text.substr(0, text.find_last_not_of(' ') + 1); };
      EXPECT_EQ(trimmed(relayed->flight()), trimmed(straight->flight()));
      if (!e.callsign.empty()) {
        EXPECT_EQ(trimmed(straight->flight()), e.callsign);
      }
      if (e.positioned) {
        EXPECT_EQ(relayed->altitude(), straight->altitude());
        // The relay prints five decimals of its own decode, which may take the other frame of
        // the pair: within one 17-bit CPR step (360/60/2^17, about 5e-5 degrees).
        EXPECT_NEAR(relayed->latitude(), straight->latitude(), 5e-5);
        EXPECT_NEAR(relayed->longitude(), straight->longitude(), 5e-5);
        // Two paths without a position would agree at zero, so the direct one must really have
        // decoded something.
        EXPECT_NE(straight->latitude(), 0.0);
      }
    }
  }
  // Agreement alone would not reveal an error shared by all three paths, so this aircraft is also
  // held to fixed values.
  AirplanePtr published = direct.table.getAirplane(0x40058B, 17, false, false, std::nullopt);
  ASSERT_NE(published, nullptr);
  EXPECT_NEAR(published->latitude(), 49.81755, 1e-5);
  EXPECT_NEAR(published->longitude(), 6.08442, 1e-5);
  EXPECT_EQ(published->altitude(), 39000);
  EXPECT_EQ(published->flight(), "");
}

}  // namespace
}  // namespace planemux

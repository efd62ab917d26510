/*
 * Checks the parity of a Mode S frame, finds the aircraft it belongs to and adds the events
 * decoded from its fields. Formats with the address overlaid on the parity are matched to aircraft
 * heard recently. DF 11 and DF 17 announce the address openly, may have one wrong bit repaired and
 * may create an aircraft. The controller's hold covers the use of an aircraft found by raw
 * pointer, and a created one is kept by its shared pointer instead. Frames are changed in place by
 * a repair, so the order of checking, repairing and reading fields matters.
 */
#include "decoders/ModeS.h"

#include <array>
#include <cmath>
#include <optional>

#include "decoders/CommB.h"
#include "decoders/ModeSCrc.h"
#include "decoders/ModeSFields.h"
#include "domain/Airplane.h"
#include "domain/Events.h"
#include "interfaces/IAirplaneController.h"
#include "support/Clock.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

// ADS-B and Comm-B fields reach up to m[10].
constexpr std::size_t EXTENDED_FIELDS_END = 11;

const std::optional<std::string> NO_COLOR;

// Comm-B counter names of DF 20 and DF 21, by register 1,0 to 6,0.
constexpr std::array<std::array<std::string_view, 6>, 2> COMM_B_COUNTERS = {{
    {"DF20 BDS 1,0", "DF20 BDS 2,0", "DF20 BDS 3,0", "DF20 BDS 4,0", "DF20 BDS 5,0", "DF20 BDS 6,0"},
    {"DF21 BDS 1,0", "DF21 BDS 2,0", "DF21 BDS 3,0", "DF21 BDS 4,0", "DF21 BDS 5,0", "DF21 BDS 6,0"},
}};

// Formats whose parity field is the CRC overlaid with the aircraft address.
bool addressInParity(std::int32_t df) {
  switch (df) {
    case 0:
    case 4:
    case 5:
    case 16:
    case 20:
    case 21:
    case 24: return true;
    default: return false;
  }
}

// Inside a hold: the one aircraft among A-1, A, A+1 heard within RECENT_AIRCRAFT_MS; none when
// there is none or more than one (a neighbouring address allows for one wrong bit in the low end
// of AP).
Airplane* findRecentAircraft(IAirplaneController& controller, std::uint32_t address, std::int64_t nowMs) {
  Airplane* found = nullptr;
  // For 0x4B1A02 the candidates are 0x4B1A01 to 0x4B1A03. The arithmetic is unsigned, so address 0
  // wraps around without undefined behaviour.
  for (std::uint32_t candidate : {address - 1, address, address + 1}) {
    Airplane* airplane = controller.findHeld(static_cast<std::int32_t>(candidate), false, NO_COLOR);
    // An aircraft last updated exactly RECENT_AIRCRAFT_MS ago already counts as too old.
    if (airplane == nullptr || airplane->lastUpdateTime() <= nowMs - RECENT_AIRCRAFT_MS) continue;
    // Two recent neighbours make the match ambiguous, and a guess could give one aircraft the
    // other's data.
    if (found != nullptr) return nullptr;
    found = airplane;
  }
  return found;
}

// BDS 5,0 speaks of the same aircraft only when its ground speed lies within 5 % of the speed
// the aircraft last reported.
bool matchesKnownSpeed(const TrackTurnReport& report, const Airplane& airplane) {
  const std::int32_t speed = airplane.speed();
  // Without a known speed there is nothing to compare with, and the division below needs a divisor
  // other than 0.
  if (speed < 1) return false;
  // With a known speed of 400, a report of 419 passes (0.0475) and one of 420 does not (0.05).
  return std::abs(static_cast<double>(report.groundSpeed) - speed) / speed < 0.05;
}

std::array<StatManager::Counter, 6> commBCounters(StatManager& stats, const std::array<std::string_view, 6>& names) {
  return {stats.counter(names[0]), stats.counter(names[1]), stats.counter(names[2]),
          stats.counter(names[3]), stats.counter(names[4]), stats.counter(names[5])};
}

// Adds at most one event per message: the first register that matches wins, so the order of the
// tests is part of the result. The caller ensures that `m` reaches m[10].
void inferCommB(const std::array<StatManager::Counter, 6>& counter, Airplane& airplane, std::span<const std::int32_t> m,
                std::int32_t df, std::string_view prefix, std::int64_t nowMs) {
  // Registers 1,0 to 3,0 are told by the first byte of the message field. The others have to be
  // inferred from their contents below.
  switch (m[4]) {
    case 0x10: counter[0].increment(); return;
    case 0x20:
      // A message starting with 0x20 ends here even when no flight event comes of it; it is
      // counted only when one does.
      if (const auto flight = modes::getFlightEvent(m, nowMs)) {
        airplane.addEvent(*flight, df, prefix, nullptr);
        counter[1].increment();
      }
      return;
    case 0x30: counter[2].increment(); return;
    default: break;
  }
  if (const auto report = modes::IsBDS40(m, nowMs)) {
    airplane.addEvent(*report, df, prefix, nullptr);
    counter[3].increment();
    return;
  }
  // A report that fits the register but not the known speed is not final: the message goes on to
  // the BDS 6,0 test.
  if (const auto report = modes::IsBDS50(m, nowMs); report && matchesKnownSpeed(*report, airplane)) {
    airplane.addEvent(*report, df, prefix, nullptr);
    counter[4].increment();
    return;
  }
  if (const auto report = modes::IsBDS60(m, nowMs)) {
    airplane.addEvent(*report, df, prefix, nullptr);
    counter[5].increment();
  }
}

void addExtendedSquitter(IAirplaneController& controller, Airplane& airplane, std::span<const std::int32_t> m,
                         std::string_view prefix, std::int64_t nowMs) {
  constexpr std::int32_t df = 17;
  // The type code is the upper five bits of the byte: 0x99 >> 3 is 19, a velocity message.
  const std::uint32_t typeCode = static_cast<std::uint32_t>(m[4]) >> 3;
  if (typeCode >= 1 && typeCode <= 4) {
    if (const auto flight = modes::getFlightEvent(m, nowMs)) airplane.addEvent(*flight, df, prefix, nullptr);
  } else if (typeCode >= 9 && typeCode <= 18) {
    // Airborne position with barometric altitude: the altitude first, so that a position
    // resolved from this frame finds it.
    airplane.addEvent(*modes::getAltitudeEvent2(m, nowMs), df, prefix, nullptr);
    // Bit 2 of m[6] tells the two position encodings apart: clear is even, set is odd.
    const bool even = (m[6] & 4) == 0;
    airplane.addEvent(*modes::getPositionEvent(m, even, nowMs), df, prefix, &controller.geoEventHandlers());
  } else if (typeCode == 19) {
    // Speed and heading are each optional, so a message may add both, one or neither.
    const auto velocity = modes::getVelocityEvents(m, nowMs);
    if (velocity.speed) airplane.addEvent(*velocity.speed, df, prefix, nullptr);
    if (velocity.heading) airplane.addEvent(*velocity.heading, df, prefix, nullptr);
  }
}

}  // namespace

ModeS::ModeS(IAirplaneController& controller) : ModeS(controller, StatManager::global()) {}

// The counter handles are fetched once, at construction, so that counting a frame needs no lookup
// by name.
ModeS::Counters::Counters(StatManager& stats)
    : total(stats.counter("Total")),
      totalError(stats.counter("Total_Error")),
      totalFixed(stats.counter("Total_Fixed")),
      totalOk(stats.counter("Total_OK")),
      commB{commBCounters(stats, COMM_B_COUNTERS[0]), commBCounters(stats, COMM_B_COUNTERS[1])} {}

ModeS::ModeS(IAirplaneController& controller, StatManager& stats) : controller_(controller), counters_(stats) {}

std::uint32_t ModeS::CalculateCRC(std::span<const std::int32_t> frame) { return modes::crc(frame); }

// Changes the frame: its last three bytes are replaced by their XOR with the CRC, so the received
// parity is gone afterwards. Where a byte equals its CRC byte, 0 remains. A wrong length answers 0
// and leaves the frame as it was.
std::uint32_t ModeS::CalculateICAO(std::span<std::int32_t> frame) {
  const std::size_t n = frame.size();
  if (!modes::isFrameLength(n)) return 0;
  const std::uint32_t crc = modes::crc(frame);
  frame[n - 3] ^= static_cast<std::int32_t>((crc >> 16) & 0xFF);
  frame[n - 2] ^= static_cast<std::int32_t>((crc >> 8) & 0xFF);
  frame[n - 1] ^= static_cast<std::int32_t>(crc & 0xFF);
  return modes::overlayAddress(frame, 0);
}

// On true the frame has been corrected in place; on false it is unchanged.
bool ModeS::FixSingleBitError(std::span<std::int32_t> frame) {
  const int bit = modes::singleBitErrorPosition(frame, modes::crc(frame));
  if (bit < 0) return false;
  modes::invertBit(frame, bit);
  return true;
}

// Answers false on every path, so the result does not tell whether the frame was decoded.
bool ModeS::Process(std::span<std::int32_t> frame, std::int32_t df, std::string_view prefix,
                    const std::optional<std::string>& color) {
  // Each frame adds one to the total and one to exactly one of error, fixed or OK.
  counters_.total.increment();
  if (!modes::isFrameLength(frame.size())) {  // not a Mode S frame: nothing to check it with
    counters_.totalError.increment();
    return false;
  }
  const std::int64_t nowMs = controller_.clock().nowMs();
  const std::uint32_t crc = modes::crc(frame);

  // A known aircraft is used inside the hold, by reference; a new one is created after it and
  // kept by its shared pointer.
  std::optional<AirplaneHold> hold(std::in_place, controller_);
  Airplane* airplane = nullptr;
  AirplanePtr created;
  bool repaired = false;
  if (addressInParity(df)) {
    airplane = findRecentAircraft(controller_, modes::overlayAddress(frame, crc), nowMs);
    // A recently heard aircraft confirms the overlaid address. Without one, a frame whose parity
    // equals the plain CRC still counts as OK, but it has no aircraft and ends before decoding.
    if (airplane != nullptr) {
      airplane->Touch();
    } else if (modes::addressParity(frame) != crc) {
      counters_.totalError.increment();
      return false;
    }
  } else if (modes::addressParity(frame) != crc) {
    // Only DF 11 and DF 17 are repaired; another format that gets here with a wrong parity is an
    // error at once.
    const int bit = (df == 11 || df == 17) ? modes::singleBitErrorPosition(frame, crc) : -1;
    if (bit < 0) {
      counters_.totalError.increment();
      return false;
    }
    // Must come before the address is read from frame[1] to frame[3], since the wrong bit may lie
    // there.
    modes::invertBit(frame, bit);
    repaired = true;
  }
  (repaired ? counters_.totalFixed : counters_.totalOk).increment();

  if (df == 11 || df == 17) {
    // Bytes 0x4B, 0x1A, 0x02 give 4915200 + 6656 + 2 = 4921858, which is 0x4B1A02.
    const std::uint32_t announced = static_cast<std::uint32_t>(frame[1]) * 65536u +
                                    static_cast<std::uint32_t>(frame[2]) * 256u + static_cast<std::uint32_t>(frame[3]);
    airplane = controller_.findHeld(static_cast<std::int32_t>(announced), true, color);
    if (airplane == nullptr) {
      hold.reset();
      created = controller_.getAirplane(static_cast<std::int32_t>(announced), df, true, true, color);
      airplane = created.get();
    }
  }
  // Reached without an aircraft when an overlaid address matched none, when the format has no
  // address handling here, or when the controller gave none. The frame has been counted by then.
  if (airplane == nullptr) return false;

  const std::span<const std::int32_t> m = frame;
  switch (df) {
    case 0:
    case 4:
    case 16: airplane->addEvent(*modes::getAltitudeEvent(m, nowMs), df, prefix, nullptr); break;
    case 20:
      airplane->addEvent(*modes::getAltitudeEvent(m, nowMs), df, prefix, nullptr);
      // `df` comes from the caller and is not checked against the frame's length, so a short frame
      // gives its altitude but must not be read up to m[10].
      if (m.size() >= EXTENDED_FIELDS_END)
        inferCommB(counters_.commB[df == 20 ? 0 : 1], *airplane, m, df, prefix, nowMs);
      break;
    case 5: airplane->addEvent(*modes::getIdentityEvent(m, nowMs), df, prefix, nullptr); break;
    case 21:
      airplane->addEvent(*modes::getIdentityEvent(m, nowMs), df, prefix, nullptr);
      if (m.size() >= EXTENDED_FIELDS_END)
        inferCommB(counters_.commB[df == 20 ? 0 : 1], *airplane, m, df, prefix, nowMs);
      break;
    case 17:
      // A short frame marked DF 17 still finds or creates its aircraft above, but adds no event.
      if (m.size() >= EXTENDED_FIELDS_END) addExtendedSquitter(controller_, *airplane, m, prefix, nowMs);
      break;
    default:  // DF 11 created or touched the aircraft, DF 24 touched it: nothing to decode
      break;
  }
  return false;
}

}  // namespace planemux

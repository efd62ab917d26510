// The aircraft documents are written straight as text; a plain reference builds the same
// documents as trees from the aircraft's accessors and writes them with writeJson. Over a table
// of aircraft states the two texts must be the same, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "domain/Airplane.h"
#include "domain/Events.h"
#include "helpers/AirplaneDocuments.h"
#include "helpers/CaseName.h"
#include "helpers/ManualClock.h"
#include "support/Format.h"
#include "support/Json.h"
#include "support/JsonWriter.h"

namespace planemux {
namespace {

using testing::appDocument;
using testing::ManualClock;
using testing::searchDocument;

// Times are in milliseconds since the epoch. T0 is a whole second, so offsets such as T0 + 500 are
// easy to recognise in the documents.
constexpr std::int64_t T0 = 1'700'000'000'000;
constexpr std::int64_t MINUTE = 60'000;
constexpr std::int64_t HOUR = 60 * MINUTE;
constexpr std::int32_t INT_MAX32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t INT_MIN32 = std::numeric_limits<std::int32_t>::min();

// --- the reference: trees from the accessors ---

// A tree number that writeJson writes in the float's own width: the double read back from the
// float's shortest text.
Json floatTree(float value) { return Json(std::strtod(formatFloat(value).c_str(), nullptr)); }

// The event writes itself and the text is parsed back, so the reference does not repeat the fields
// of the nested reports. AirplaneJsonTest spells them out as literal text.
Json eventTree(const ADSBEvent& event) {
  JsonWriter out;
  event.writeJson(out);
  return Json::parse(out.text());
}

// Keys are added in the order in which the documents write them. The comparison is byte for byte,
// so moving a line here breaks it even though the values stay the same.
Json commonTree(const Airplane& a) {
  Json json;
  json["icao"] = formatHex6(a.icao24());
  json["flight"] = a.flight();
  json["altitude"] = a.altitude();
  // Whatever is not feet is written as metres.
  json["altitudeUnit"] = a.altitudeUnit() == AltitudeEvent::UNITS::UNIT_FEET ? "ft" : "m";
  json["speed"] = a.speed();
  json["verticalSpeed"] = a.verticalSpeed();
  json["heading"] = a.heading();
  return json;
}

bool positionOlderThan(const Airplane& a, std::int64_t now, std::int64_t limitMs) {
  auto geo = a.latestEvent(EventKind::Geo);
  // The age must exceed the limit, so a position exactly at the limit is still shown. Without a
  // position the answer is false and the caller writes the accessors' own values. The age counts
  // from positionTime, not from the event's timestamp.
  return geo && now - static_cast<const GeoEvent&>(*geo).positionTime > limitMs;
}

std::int64_t latestSurveillance(const Airplane& a) {
  // Starting from 0 means that reports stamped at or before the epoch give 0, which both documents
  // take as "leave the key out".
  std::int64_t latest = 0;
  for (EventKind kind : {EventKind::VerticalIntention, EventKind::TrackTurnReport, EventKind::HeadingSpeedReport}) {
    if (auto event = a.latestEvent(kind)) latest = std::max(latest, event->timestamp.load());
  }
  return latest;
}

// Rebuilds the track in two passes. The first collects the positions since the last long gap,
// oldest first; the second copies them, thinned when there are more than 500.
Json referenceTrack(const Airplane& a) {
  std::vector<Json> points;
  std::int64_t previous = a.lastUpdateTime();
  for (const auto& event : a.events()) {
    if (event->kind() != EventKind::Geo) continue;
    const auto& geo = static_cast<const GeoEvent&>(*event);
    // A gap longer than TRACK_GAP_MS drops the points collected so far, so only the newest stretch
    // is written. With points at minutes 0, 5, 10 and then 60, the one at 60 is later than 10 + 15
    // and starts the track again; a gap of exactly 15 minutes keeps it.
    if (geo.positionTime > previous + Airplane::TRACK_GAP_MS) points.clear();
    // The casts to double are needed for the text: altitude 35000 must come out as 35000.0 in a
    // track point, whereas the timestamp stays a whole number.
    points.push_back(Json{{"latitude", geo.latitude},
                          {"longitude", geo.longitude},
                          {"altitude", static_cast<double>(geo.altitude)},
                          {"heading", static_cast<double>(geo.heading)},
                          {"speed", static_cast<double>(geo.speed)},
                          {"vspeed", static_cast<double>(geo.vspeed)},
                          {"timestamp", geo.positionTime}});
    previous = geo.positionTime;
  }
  Json track = Json::array();
  // Up to and including 500 points, the track is written whole.
  if (points.size() <= 500) {
    for (const Json& point : points) track.push_back(point);
    return track;
  }
  auto time = [](const Json& point) { return point["timestamp"].get<std::int64_t>(); };
  // For 600 points a minute apart the span is 599 minutes, or 35,940,000 ms, and the step 71,880
  // ms. The point at 60,000 is not past the first mark and is left out; the one at 120,000 is kept
  // and moves the mark to 143,760.
  std::int64_t step = (time(points.back()) - time(points.front())) / 500;
  std::int64_t mark = time(points.front()) + step;
  track.push_back(points.front());
  // The first and last points are written outside the loop, so they are kept whatever their times
  // and neither appears twice.
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    if (time(points[i]) > mark) {
      track.push_back(points[i]);
      // The mark moves on by one step, not to the time of the point just kept. After a sparse
      // stretch it can lag behind, and several points in a row then pass it.
      mark += step;
    }
  }
  track.push_back(points.back());
  return track;
}

Json referenceAppDocument(const Airplane& a, std::int64_t now, bool withTrack) {
  // The app document shows a position for up to three hours; the search document hides it after
  // fifteen minutes.
  bool stale = positionOlderThan(a, now, 3 * HOUR);
  Json json = commonTree(a);
  // A stale position is written as 0.0, not left out, so both keys are present in either case.
  json["latitude"] = stale ? 0.0 : a.latitude();
  json["longitude"] = stale ? 0.0 : a.longitude();
  json["timestamp"] = a.lastUpdateTime();
  json["events"] = a.eventCount();
  json["squawk"] = a.squawk();
  // Tests whether a colour is set, not whether it has text: an empty string still writes the key.
  if (auto color = a.color()) json["color"] = *color;
  if (auto event = a.latestEvent(EventKind::VerticalIntention)) json["verticalIntention"] = eventTree(*event);
  if (auto event = a.latestEvent(EventKind::TrackTurnReport)) json["trackReport"] = eventTree(*event);
  if (auto event = a.latestEvent(EventKind::HeadingSpeedReport)) json["headingReport"] = eventTree(*event);
  if (std::int64_t latest = latestSurveillance(a); latest > 0) json["latestSurveillance"] = latest;
  if (withTrack) json["track"] = referenceTrack(a);
  return json;
}

Json referenceSearchDocument(const Airplane& a, std::int64_t now) {
  bool stale = positionOlderThan(a, now, 15 * MINUTE);
  Json json = commonTree(a);
  // Longitude comes first here, the reverse of the order in which the app document writes its two
  // keys.
  json["location"] = Json::array({stale ? 0.0 : a.longitude(), stale ? 0.0 : a.latitude()});
  json["timestamp"] = a.lastUpdateTime();
  json["squawk"] = a.squawk();
  // The search document puts the report fields directly at its top level, where the app document
  // nests one object per report. All fields are written, false and 0 included.
  if (auto event = a.latestEvent(EventKind::VerticalIntention)) {
    const auto& intention = static_cast<const VerticalIntentionEvent&>(*event);
    json["fmsAltitude"] = intention.fmsAltitude;
    json["mcpAltitude"] = intention.mcpAltitude;
    // Goes through floatTree because widening the float would show its rounding: 1013.2f as a
    // double is 1013.20001220703125, while the document must say 1013.2.
    json["pressure"] = floatTree(intention.pressure);
    json["mcpAltHold"] = intention.mcpAltHold;
    json["mcpApproach"] = intention.mcpApproach;
    json["mcpVnav"] = intention.mcpVnav;
    json["targetAltitudeSource"] = intention.targetAltitudeSource;
  }
  if (auto event = a.latestEvent(EventKind::TrackTurnReport)) {
    const auto& track = static_cast<const TrackTurnReport&>(*event);
    json["groundSpeed"] = track.groundSpeed;
    json["trueSpeed"] = track.trueSpeed;
    json["rollAngle"] = floatTree(track.rollAngle);
    json["trackAngle"] = floatTree(track.trackAngle);
    json["trackAngleRate"] = floatTree(track.trackAngleRate);
  }
  if (auto event = a.latestEvent(EventKind::HeadingSpeedReport)) {
    const auto& heading = static_cast<const HeadingSpeedReport&>(*event);
    json["barometricAltitudeRate"] = heading.barometricAltitudeRate;
    json["indicatedAirspeed"] = heading.indicatedAirspeed;
    json["inertialVerticalRate"] = heading.inertialVerticalRate;
    json["machNumber"] = floatTree(heading.machNumber);
    json["magneticHeading"] = floatTree(heading.magneticHeading);
  }
  if (std::int64_t latest = latestSurveillance(a); latest > 0) json["latestSurveillance"] = latest;
  return json;
}

// --- the aircraft states ---

void add(Airplane& a, std::shared_ptr<ADSBEvent> event) { a.addEvent(std::move(event), 17, "", nullptr); }

// The constructors take their values by position, floats first, so two swapped numbers would still
// compile. Here 36000 is the mcpAltitude and 35000 the fmsAltitude; -5.2, 90.5 and 0.25 are roll
// angle, track angle and its rate; 420 and 430 are ground and true speed; 280, -64 and 0 are
// indicated airspeed, barometric and inertial rate.
void addReports(Airplane& a, std::int64_t t) {
  add(a, std::make_shared<VerticalIntentionEvent>(t, 1013.2f, 36000, 35000, 3, true, false, true));
  add(a, std::make_shared<TrackTurnReport>(t, -5.2f, 90.5f, 0.25f, 420, 430));
  add(a, std::make_shared<HeadingSpeedReport>(t, 88.5f, 0.82f, 280, -64, 0));
}

// Decoded positions heading north from `latitude`, `count` of them `spacingMs` apart from `start`.
void flyNorth(Airplane& a, ManualClock& clock, std::int64_t start, int count, std::int64_t spacingMs,
              double latitude = 40.0) {
  for (int i = 0; i < count; ++i) {
    std::int64_t t = start + i * spacingMs;
    // The clock moves to each position's time before the event is added, so it stands at the last
    // point when the loop ends.
    clock.set(t);
    // Altitude, latitude, longitude, speed and vspeed change with i, so a wrongly chosen or
    // misplaced point shows up in the text. The steps of 1e-7 also give longitudes with many
    // digits.
    add(a, std::make_shared<GeoEvent>(t, 30000 + i, latitude + i * 0.001, 4.0 + i * 1e-7, t, 0, 400 + i % 7, -i));
  }
}

using Build = std::function<std::shared_ptr<Airplane>(ManualClock&)>;

struct StateCase {
  const char* name;
  Build build;
  std::int64_t readAfterMs;  // the documents are written this long after the last event
};

// Covers an address that needs leading zeros, an altitude in metres, and a document without
// position, colour or reports.
std::shared_ptr<Airplane> heardOnlyThroughReplies(ManualClock& clock) {
  auto a = std::make_shared<Airplane>(0x00ABCD, std::nullopt, false, clock);
  add(*a, std::make_shared<IdentityEvent>(T0, 7700));
  add(*a, std::make_shared<AltitudeEvent>(T0, 0, AltitudeEvent::UNITS::UNIT_METERS));
  return a;
}

// The clock ends at T0 + 1000 while the position is from T0 + 500, so the position is already 500
// ms old when readAfterMs starts to count.
std::shared_ptr<Airplane> positionedWithColourAndReports(ManualClock& clock) {
  auto a = std::make_shared<Airplane>(0x4840D6, std::string("#00ff00"), true, clock);
  add(*a, std::make_shared<FlightEvent>(T0, "KLM1023"));
  add(*a, std::make_shared<AltitudeEvent>(T0, 35000, AltitudeEvent::UNITS::UNIT_FEET));
  add(*a, std::make_shared<SpeedEvent>(T0, true, -64.0, 450.5));
  add(*a, std::make_shared<HeadingEvent>(T0, true, 90.7));
  add(*a, std::make_shared<IdentityEvent>(T0, 1200));
  clock.set(T0 + 500);
  add(*a, std::make_shared<GeoEvent>(T0 + 500, 35000, 52.2572, 3.91937, T0 + 500, 91, 451, -64));
  clock.set(T0 + 1000);
  addReports(*a, T0 + 1000);
  return a;
}

std::shared_ptr<Airplane> emptyColourNoPosition(ManualClock& clock) {
  // A colour that is set but empty is a different state from std::nullopt, which leaves the key
  // out.
  auto a = std::make_shared<Airplane>(0x000001, std::string(), false, clock);
  add(*a, std::make_shared<FlightEvent>(T0, ""));
  return a;
}

std::shared_ptr<Airplane> textsWithNonAsciiAndControlCharacters(ManualClock& clock) {
  auto a = std::make_shared<Airplane>(0x3C6544, std::string("r\xc3\xb6t \"#f00\"\\\x01\x7f"), false, clock);
  // The length 22 is needed because the literal contains a zero byte, at which a plain C string
  // would end. It counts bytes, not characters: the ü takes two, the aeroplane sign three and the
  // last character four. Changing the literal means counting again. The FF and FE added behind it
  // are not valid UTF-8.
  const std::string callsign =
      std::string("Z\xc3\xbcrich \xe2\x9c\x88\t\n\r\b\f\x00\x1f\xf0\x9d\x84\x9e", 22) + "\xff\xfe broken UTF-8";
  add(*a, std::make_shared<FlightEvent>(T0, callsign));
  return a;
}

// Values at the edges of their types: a negative address, speeds and a heading beyond 32 bits, the
// largest and smallest floats. The reference reads the same accessors, so this checks how the
// numbers are written, not how they are narrowed.
std::shared_ptr<Airplane> hugeAndNegativeNumbers(ManualClock& clock) {
  auto a = std::make_shared<Airplane>(-1, std::string("#123456"), true, clock);
  add(*a, std::make_shared<IdentityEvent>(T0, -7700));
  add(*a, std::make_shared<SpeedEvent>(T0, true, -1.0e12, 1.0e12));
  add(*a, std::make_shared<HeadingEvent>(T0, true, -1.0e10));
  add(*a, std::make_shared<GeoEvent>(T0, INT_MIN32, -1.0e-4, -179.99999999999997, T0, INT_MAX32, INT_MIN32, INT_MAX32));
  add(*a, std::make_shared<AltitudeEvent>(T0, INT_MAX32, AltitudeEvent::UNITS::UNIT_FEET));
  add(*a, std::make_shared<VerticalIntentionEvent>(T0, std::numeric_limits<float>::max(), INT_MAX32, INT_MIN32, -3,
                                                   false, true, false));
  // The track angle is negative zero, which equals 0.0 in a comparison of numbers and differs from
  // it only as text.
  add(*a, std::make_shared<TrackTurnReport>(T0, std::numeric_limits<float>::denorm_min(), -0.0f, 1.0e7f, INT_MIN32,
                                            INT_MAX32));
  add(*a,
      std::make_shared<HeadingSpeedReport>(T0, -std::numeric_limits<float>::max(), 5.0e-4f, INT_MAX32, INT_MIN32, 1));
  return a;
}

// Reports stamped at the epoch and before it: "latestSurveillance" only when it is above 0.
std::shared_ptr<Airplane> reportsWithoutALaterSurveillanceTime(ManualClock& clock) {
  auto a = std::make_shared<Airplane>(0x777777, std::nullopt, false, clock);
  addReports(*a, 0);
  // Whether this or the earlier report counts as the latest, the maximum stays 0, so the reports
  // are written and "latestSurveillance" is not.
  add(*a, std::make_shared<VerticalIntentionEvent>(-1500, 0.0f, 0, 0, 0, false, false, false));
  return a;
}

std::shared_ptr<Airplane> trackOf500Points(ManualClock& clock) {
  auto a = std::make_shared<Airplane>(0x4840D6, std::nullopt, false, clock);
  // Exactly at the limit, so the track must come out unthinned.
  flyNorth(*a, clock, T0, 500, MINUTE);
  return a;
}

std::shared_ptr<Airplane> trackOf600PointsThinned(ManualClock& clock) {
  auto a = std::make_shared<Airplane>(0x4840D6, std::string("#ff0000"), true, clock);
  add(*a, std::make_shared<FlightEvent>(T0, "KLM1023"));
  flyNorth(*a, clock, T0, 600, MINUTE);
  // flyNorth has left the clock at the last position, so the reports carry that time too.
  addReports(*a, clock.nowMs());
  return a;
}

std::shared_ptr<Airplane> trackOf1234IrregularPointsThinned(ManualClock& clock) {
  auto a = std::make_shared<Airplane>(0x4840D6, std::nullopt, false, clock);
  std::int64_t t = T0;
  for (int i = 0; i < 1234; ++i) {
    // Gaps run from 1 to 13,000 ms, far below the track gap, so the track never restarts. 7919 and
    // 13000 share no factor, so no two of the 1234 gaps are equal: they begin 1, 7920, 2839.
    t += 1 + (i * 7919) % 13000;
    clock.set(t);
    add(*a, std::make_shared<GeoEvent>(t, 30000, 40.0 + i * 0.0001, 4.0, t, 0, 400, 0));
  }
  return a;
}

std::shared_ptr<Airplane> trackRestartedAfterAGap(ManualClock& clock) {
  auto a = std::make_shared<Airplane>(0x4840D6, std::nullopt, true, clock);
  flyNorth(*a, clock, T0, 3, 5 * MINUTE);
  // The first leg ends at T0 + 10 minutes and this one starts at T0 + 60, so the four points from
  // latitude 41 are the whole track.
  flyNorth(*a, clock, T0 + HOUR, 4, MINUTE, 41.0);
  return a;
}

std::shared_ptr<Airplane> trackOverAGapOfExactlyFifteenMinutes(ManualClock& clock) {
  auto a = std::make_shared<Airplane>(0x4840D6, std::nullopt, false, clock);
  flyNorth(*a, clock, T0, 3, Airplane::TRACK_GAP_MS);
  return a;
}

class AirplaneDocumentTextTest : public ::testing::TestWithParam<StateCase> {
 protected:
  ManualClock clock{T0};
};

// The builder moves the clock as it adds events, so the time is read after it returns and after
// the extra wait. The direct writers get no time argument; the clock must not move between them
// and the reference, or the two could judge the position's age differently.
TEST_P(AirplaneDocumentTextTest, TheDirectTextsEqualTheReferenceTrees) {
  auto a = GetParam().build(clock);
  clock.advance(GetParam().readAfterMs);
  const std::int64_t now = clock.nowMs();
  EXPECT_EQ(appDocument(*a, false), writeJson(referenceAppDocument(*a, now, false)));
  EXPECT_EQ(appDocument(*a, true), writeJson(referenceAppDocument(*a, now, true)));
  EXPECT_EQ(searchDocument(*a), writeJson(referenceSearchDocument(*a, now)));
}

// PositionThreeHoursOld waits 3 hours less 500 ms, which with the 500 ms already passed makes
// exactly 3 hours and still shows the position in the app document. One millisecond more, at 499,
// hides it. PositionOverFifteenMinutesOld hides it from the search document alone.
INSTANTIATE_TEST_SUITE_P(
    States, AirplaneDocumentTextTest,
    ::testing::Values(StateCase{"HeardOnlyThroughReplies", heardOnlyThroughReplies, 0},
                      StateCase{"PositionedWithColourAndReports", positionedWithColourAndReports, 0},
                      StateCase{"PositionOverFifteenMinutesOld", positionedWithColourAndReports, 15 * MINUTE + 1},
                      StateCase{"PositionThreeHoursOld", positionedWithColourAndReports, 3 * HOUR - 500},
                      StateCase{"PositionOverThreeHoursOld", positionedWithColourAndReports, 3 * HOUR - 499},
                      StateCase{"EmptyColourNoPosition", emptyColourNoPosition, 0},
                      StateCase{"TextsWithNonAsciiAndControlCharacters", textsWithNonAsciiAndControlCharacters, 0},
                      StateCase{"HugeAndNegativeNumbers", hugeAndNegativeNumbers, 0},
                      StateCase{"ReportsWithoutALaterSurveillanceTime", reportsWithoutALaterSurveillanceTime, 0},
                      StateCase{"TrackOf500Points", trackOf500Points, 0},
                      StateCase{"TrackOf600PointsThinned", trackOf600PointsThinned, 0},
                      StateCase{"TrackOf1234IrregularPointsThinned", trackOf1234IrregularPointsThinned, 0},
                      StateCase{"TrackRestartedAfterAGap", trackRestartedAfterAGap, 0},
                      StateCase{"TrackOverAGapOfExactlyFifteenMinutes", trackOverAGapOfExactlyFifteenMinutes, 0}),
    testing::CaseName());

}  // namespace
}  // namespace planemux

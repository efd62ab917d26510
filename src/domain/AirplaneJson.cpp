/*
 * Writes one aircraft as JSON in two shapes: a complete object for the app, with an optional
 * track, and loose keys that go into a search document the caller has already opened. Both writers
 * take the event lock themselves and hold it until the last key, so the atomics, the newest
 * reports and the history belong to one moment between intakes. Both start with the same shared
 * keys, then differ in their age limit for positions and in how they lay out the Comm-B reports.
 * The track is cut at its last long gap, then thinned.
 */
#include <vector>

#include "domain/Airplane.h"
#include "domain/Events.h"
#include "support/Clock.h"
#include "support/Format.h"

namespace planemux {
namespace {

// Age is counted from the newest position's own time, not from when the aircraft was last heard. A
// fix one hour old still shows its coordinates in the app document, while the search document
// already writes 0.0 for both.
constexpr std::int64_t APP_POSITION_LIMIT_MS = 10800000;   // 3 hours
constexpr std::int64_t SEARCH_POSITION_LIMIT_MS = 900000;  // 15 minutes
// Tracks up to this size are written whole; the first and last points of a longer one come on top
// of the thinned ones.
constexpr std::size_t TRACK_POINTS = 500;

const char* unitText(AltitudeEvent::UNITS unit) { return unit == AltitudeEvent::UNITS::UNIT_FEET ? "ft" : "m"; }

// The positions of the history after its last gap of more than TRACK_GAP_MS, oldest first; the
// gap before the first one is measured from `updated`.
std::vector<PositionRecord> trackSinceLastGap(const EventHistory& history, std::int64_t updated) {
  std::vector<PositionRecord> points;
  std::int64_t previous = updated;
  history.forEach([&](const EventHistory::Item& item) {
    if (!item.isPosition()) return;
    const PositionRecord point = item.position();
    // Fixes at minutes 0, 10 and 30 leave only the last: 20 minutes is 1200000 ms, above 900000. A
    // gap of exactly 15 minutes keeps the track, and so does a time that runs backwards.
    if (point.positionTime > previous + Airplane::TRACK_GAP_MS) points.clear();
    points.push_back(point);
    previous = point.positionTime;
  });
  return points;
}

void writeTrackPoint(JsonWriter& out, const PositionRecord& point) {
  out.beginObject().key("latitude").number(point.latitude).key("longitude").number(point.longitude);
  out.key("altitude").number(static_cast<double>(point.altitude));
  out.key("heading").number(static_cast<double>(point.heading));
  out.key("speed").number(static_cast<double>(point.speed));
  out.key("vspeed").number(static_cast<double>(point.vspeed));
  out.key("timestamp").integer(point.positionTime).endObject();
}

// The first and the last point and about TRACK_POINTS evenly spaced in time between them.
void writeTrack(JsonWriter& out, const std::vector<PositionRecord>& points) {
  out.beginArray();
  // An empty track also ends here, as an empty array, so front() and back() below have a point to
  // return.
  if (points.size() <= TRACK_POINTS) {
    for (const PositionRecord& point : points) writeTrackPoint(out, point);
    out.endArray();
    return;
  }
  std::int64_t first = points.front().positionTime;
  std::int64_t step = (points.back().positionTime - first) / static_cast<std::int64_t>(TRACK_POINTS);
  std::int64_t mark = first + step;
  writeTrackPoint(out, points.front());
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    if (points[i].positionTime > mark) {
      writeTrackPoint(out, points[i]);
      // The mark moves by one step, not to the point's time, so after a hole neighbouring points
      // are written until the mark catches up. With 1001 points one second apart the step is 2000
      // ms, and points 3, 5, 7 up to 999 are chosen.
      mark += step;
    }
  }
  writeTrackPoint(out, points.back());
  out.endArray();
}

}  // namespace

// Opens and closes no object, so that either document can continue with its own keys.
void Airplane::writeCommonFields(JsonWriter& out) const {
  out.key("icao")
      .string(formatHex6(icao24_))
      .key("flight")
      .string(flightUnlocked())
      .key("altitude")
      .integer(altitude());
  out.key("altitudeUnit").string(unitText(altitudeUnit())).key("speed").integer(speed());
  out.key("verticalSpeed").integer(verticalSpeed()).key("heading").integer(heading());
}

bool Airplane::positionOlderThan(std::int64_t now, std::int64_t limitMs) const {
  const GeoEvent* position = latestGeo();
  // Without a position the answer is false, and the coordinates are written as stored, 0.0 until a
  // first fix. An age equal to the limit does not count as older.
  return position != nullptr && now - position->positionTime > limitMs;
}

void Airplane::writeJson(JsonWriter& out, bool withTrack) const {
  std::int64_t now = clock_.nowMs();
  // Fixes are stored under this lock, so the separate latitude and longitude reads below give
  // halves of the same one.
  ExclusiveLock lock(eventMutex_);
  bool stale = positionOlderThan(now, APP_POSITION_LIMIT_MS);
  std::int64_t updated = lastUpdateTime();

  out.beginObject();
  writeCommonFields(out);
  out.key("latitude").number(stale ? 0.0 : latitude()).key("longitude").number(stale ? 0.0 : longitude());
  out.key("timestamp").integer(updated).key("events").integer(static_cast<std::int64_t>(events_.size()));
  out.key("squawk").integer(squawk());
  if (color_) out.key("color").string(*color_);

  std::int64_t latestSurveillance = 0;
  // Writes a report as a nested object under its key, or nothing when none of that kind is held,
  // and keeps the newest timestamp seen. It touches guarded state, hence the lock annotation on
  // the lambda itself.
  auto report = [&](EventKind kind, JsonKey key) PLANEMUX_REQUIRES(eventMutex_) {
    if (const ADSBEvent* event = latest_.find(kind)) {
      out.key(key);
      event->writeJson(out);
      latestSurveillance = std::max(latestSurveillance, event->timestamp.load());
    }
  };
  report(EventKind::VerticalIntention, "verticalIntention");
  report(EventKind::TrackTurnReport, "trackReport");
  report(EventKind::HeadingSpeedReport, "headingReport");
  // Zero means that no report was found, and the key is then left out.
  if (latestSurveillance > 0) out.key("latestSurveillance").integer(latestSurveillance);

  if (withTrack) writeTrack(out.key("track"), trackSinceLastGap(events_, updated));
  out.endObject();
}

std::int64_t Airplane::writeElasticSearchFields(JsonWriter& out) const {
  std::int64_t now = clock_.nowMs();
  ExclusiveLock lock(eventMutex_);
  bool stale = positionOlderThan(now, SEARCH_POSITION_LIMIT_MS);
  std::int64_t updated = lastUpdateTime();

  writeCommonFields(out);
  // Longitude comes first in this array, the reverse of the key order in the app document.
  out.key("location").beginArray().number(stale ? 0.0 : longitude()).number(stale ? 0.0 : latitude()).endArray();
  out.key("timestamp").integer(updated).key("squawk").integer(squawk());

  std::int64_t latestSurveillance = 0;
  if (const ADSBEvent* event = latest_.find(EventKind::VerticalIntention)) {
    // The cast is unchecked: it relies on the slot of a kind holding an event of the matching
    // class. The same goes for the two casts below.
    const auto& intention = static_cast<const VerticalIntentionEvent&>(*event);
    out.key("fmsAltitude").integer(intention.fmsAltitude).key("mcpAltitude").integer(intention.mcpAltitude);
    out.key("pressure").number(intention.pressure).key("mcpAltHold").boolean(intention.mcpAltHold);
    out.key("mcpApproach").boolean(intention.mcpApproach).key("mcpVnav").boolean(intention.mcpVnav);
    out.key("targetAltitudeSource").integer(intention.targetAltitudeSource);
    latestSurveillance = std::max(latestSurveillance, event->timestamp.load());
  }
  if (const ADSBEvent* event = latest_.find(EventKind::TrackTurnReport)) {
    const auto& track = static_cast<const TrackTurnReport&>(*event);
    out.key("groundSpeed").integer(track.groundSpeed).key("trueSpeed").integer(track.trueSpeed);
    out.key("rollAngle").number(track.rollAngle).key("trackAngle").number(track.trackAngle);
    out.key("trackAngleRate").number(track.trackAngleRate);
    latestSurveillance = std::max(latestSurveillance, event->timestamp.load());
  }
  if (const ADSBEvent* event = latest_.find(EventKind::HeadingSpeedReport)) {
    const auto& heading = static_cast<const HeadingSpeedReport&>(*event);
    out.key("barometricAltitudeRate").integer(heading.barometricAltitudeRate);
    out.key("indicatedAirspeed").integer(heading.indicatedAirspeed);
    out.key("inertialVerticalRate").integer(heading.inertialVerticalRate);
    out.key("machNumber").number(heading.machNumber).key("magneticHeading").number(heading.magneticHeading);
    latestSurveillance = std::max(latestSurveillance, event->timestamp.load());
  }
  if (latestSurveillance > 0) out.key("latestSurveillance").integer(latestSurveillance);
  return updated;
}

}  // namespace planemux

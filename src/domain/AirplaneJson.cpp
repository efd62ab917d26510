#include <vector>

#include "domain/Airplane.h"
#include "domain/Events.h"
#include "support/Clock.h"
#include "support/Format.h"

namespace planemux {
namespace {

constexpr std::int64_t APP_POSITION_LIMIT_MS = 10800000;   // 3 hours
constexpr std::int64_t SEARCH_POSITION_LIMIT_MS = 900000;  // 15 minutes
constexpr std::size_t TRACK_POINTS = 500;

const char* unitText(AltitudeEvent::UNITS unit) { return unit == AltitudeEvent::UNITS::UNIT_FEET ? "ft" : "m"; }

Json trackPoint(const PositionRecord& position) {
  Json point;
  point["latitude"] = position.latitude;
  point["longitude"] = position.longitude;
  point["altitude"] = static_cast<double>(position.altitude);
  point["heading"] = static_cast<double>(position.heading);
  point["speed"] = static_cast<double>(position.speed);
  point["vspeed"] = static_cast<double>(position.vspeed);
  point["timestamp"] = position.positionTime;
  return point;
}

// Keeps the first and the last point and about TRACK_POINTS evenly spaced in time between them.
std::vector<PositionRecord> thin(const std::vector<PositionRecord>& points) {
  if (points.size() <= TRACK_POINTS) return points;
  std::int64_t first = points.front().positionTime;
  std::int64_t step = (points.back().positionTime - first) / static_cast<std::int64_t>(TRACK_POINTS);
  std::int64_t mark = first + step;
  std::vector<PositionRecord> kept{points.front()};
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    if (points[i].positionTime > mark) {
      kept.push_back(points[i]);
      mark += step;
    }
  }
  kept.push_back(points.back());
  return kept;
}

}  // namespace

Json Airplane::commonFields() const {
  Json json;
  json["icao"] = formatHex6(icao24_);
  json["flight"] = flight_;
  json["altitude"] = altitude();
  json["altitudeUnit"] = unitText(altitudeUnit());
  json["speed"] = speed();
  json["verticalSpeed"] = verticalSpeed();
  json["heading"] = heading();
  return json;
}

bool Airplane::positionOlderThan(std::int64_t now, std::int64_t limitMs) const {
  const GeoEvent* position = latestGeo();
  return position != nullptr && now - position->positionTime > limitMs;
}

Json Airplane::getJson(bool withTrack) const {
  std::int64_t now = clock_.nowMs();
  std::lock_guard lock(eventMutex_);
  bool stale = positionOlderThan(now, APP_POSITION_LIMIT_MS);
  std::int64_t updated = lastUpdateTime();

  Json json = commonFields();
  json["latitude"] = stale ? 0.0 : latitude();
  json["longitude"] = stale ? 0.0 : longitude();
  json["timestamp"] = updated;
  json["events"] = events_.size();
  json["squawk"] = squawk();
  if (auto colorValue = color()) json["color"] = *colorValue;

  std::int64_t latestSurveillance = 0;
  auto report = [&](EventKind kind, const char* key) {
    if (const auto& event = latest_[static_cast<std::size_t>(kind)]) {
      json[key] = event->toJson();
      latestSurveillance = std::max(latestSurveillance, event->timestamp.load());
    }
  };
  report(EventKind::VerticalIntention, "verticalIntention");
  report(EventKind::TrackTurnReport, "trackReport");
  report(EventKind::HeadingSpeedReport, "headingReport");
  if (latestSurveillance > 0) json["latestSurveillance"] = latestSurveillance;

  if (withTrack) {
    std::vector<PositionRecord> points;
    std::int64_t previous = updated;
    events_.forEach([&](const EventHistory::Item& item) {
      if (!item.isPosition()) return;
      const PositionRecord point = item.position();
      if (point.positionTime > previous + TRACK_GAP_MS) points.clear();
      points.push_back(point);
      previous = point.positionTime;
    });
    Json track = Json::array();
    for (const PositionRecord& point : thin(points)) track.push_back(trackPoint(point));
    json["track"] = std::move(track);
  }
  return json;
}

Json Airplane::getElasticSearchJson() const {
  std::int64_t now = clock_.nowMs();
  std::lock_guard lock(eventMutex_);
  bool stale = positionOlderThan(now, SEARCH_POSITION_LIMIT_MS);

  Json json = commonFields();
  json["location"] = Json::array({stale ? 0.0 : longitude(), stale ? 0.0 : latitude()});
  json["timestamp"] = lastUpdateTime();
  json["squawk"] = squawk();

  std::int64_t latestSurveillance = 0;
  if (const auto& event = latest_[static_cast<std::size_t>(EventKind::VerticalIntention)]) {
    const auto& intention = static_cast<const VerticalIntentionEvent&>(*event);
    json["fmsAltitude"] = intention.fmsAltitude;
    json["mcpAltitude"] = intention.mcpAltitude;
    json["pressure"] = floatJson(intention.pressure);
    json["mcpAltHold"] = intention.mcpAltHold;
    json["mcpApproach"] = intention.mcpApproach;
    json["mcpVnav"] = intention.mcpVnav;
    json["targetAltitudeSource"] = intention.targetAltitudeSource;
    latestSurveillance = std::max(latestSurveillance, event->timestamp.load());
  }
  if (const auto& event = latest_[static_cast<std::size_t>(EventKind::TrackTurnReport)]) {
    const auto& track = static_cast<const TrackTurnReport&>(*event);
    json["groundSpeed"] = track.groundSpeed;
    json["trueSpeed"] = track.trueSpeed;
    json["rollAngle"] = floatJson(track.rollAngle);
    json["trackAngle"] = floatJson(track.trackAngle);
    json["trackAngleRate"] = floatJson(track.trackAngleRate);
    latestSurveillance = std::max(latestSurveillance, event->timestamp.load());
  }
  if (const auto& event = latest_[static_cast<std::size_t>(EventKind::HeadingSpeedReport)]) {
    const auto& heading = static_cast<const HeadingSpeedReport&>(*event);
    json["barometricAltitudeRate"] = heading.barometricAltitudeRate;
    json["indicatedAirspeed"] = heading.indicatedAirspeed;
    json["inertialVerticalRate"] = heading.inertialVerticalRate;
    json["machNumber"] = floatJson(heading.machNumber);
    json["magneticHeading"] = floatJson(heading.magneticHeading);
    latestSurveillance = std::max(latestSurveillance, event->timestamp.load());
  }
  if (latestSurveillance > 0) json["latestSurveillance"] = latestSurveillance;
  return json;
}

}  // namespace planemux

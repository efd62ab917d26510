#include "domain/TrackTurnReport.h"

namespace planemux {

std::string TrackTurnReport::toString() const { return ""; }

bool TrackTurnReport::isEqual(const ADSBEvent& other) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const TrackTurnReport&>(other);
  return that.rollAngle == rollAngle && that.trackAngle == trackAngle &&
         that.trackAngleRate == trackAngleRate && that.groundSpeed == groundSpeed && that.trueSpeed == trueSpeed;
}

// Zero and negative values are left out of the event form (a left roll, a negative track angle).
Json TrackTurnReport::toJson() const {
  Json json;
  json["type"] = "track_turn_report";
  json["timestamp"] = timestamp.load() / 1000;
  if (groundSpeed >= 1) json["groundSpeed"] = groundSpeed;
  if (trueSpeed >= 1) json["trueSpeed"] = trueSpeed;
  if (rollAngle > 0.0f) json["rollAngle"] = floatJson(rollAngle);
  if (trackAngle > 0.0f) json["trackAngle"] = floatJson(trackAngle);
  if (trackAngleRate > 0.0f) json["trackAngleRate"] = floatJson(trackAngleRate);
  return json;
}

}  // namespace planemux

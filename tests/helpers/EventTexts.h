#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "domain/Airplane.h"
#include "domain/Events.h"

namespace planemux::testing {

// One short text per recorded event of the aircraft, oldest first, with every value it carries
// (decimals to five places), so a table of cases can state the events a document gives.
inline std::vector<std::string> eventTexts(const Airplane& airplane) {
  std::vector<std::string> texts;
  for (const auto& event : airplane.events()) {
    switch (event->kind()) {
      case EventKind::Heading: {
        const auto& heading = static_cast<const HeadingEvent&>(*event);
        texts.push_back(fmt::format("heading {:.5f} {}", heading.heading, heading.headingValid));
        break;
      }
      case EventKind::Geo: {
        const auto& geo = static_cast<const GeoEvent&>(*event);
        texts.push_back(fmt::format("geo {:.5f} {:.5f} alt {} hdg {} spd {} vs {} at {}", geo.latitude, geo.longitude,
                                    geo.altitude, geo.heading, geo.speed, geo.vspeed, geo.positionTime));
        break;
      }
      case EventKind::Altitude: {
        const auto& altitude = static_cast<const AltitudeEvent&>(*event);
        texts.push_back(fmt::format("altitude {} {}", altitude.altitude,
                                    altitude.unit == AltitudeEvent::UNITS::UNIT_FEET ? "ft" : "m"));
        break;
      }
      case EventKind::Speed: {
        const auto& speed = static_cast<const SpeedEvent&>(*event);
        texts.push_back(fmt::format("speed {:.5f} {:.5f} {}", speed.horizontal, speed.vertical, speed.verticalValid));
        break;
      }
      case EventKind::Identity:
        texts.push_back(fmt::format("squawk {}", static_cast<const IdentityEvent&>(*event).squawk));
        break;
      case EventKind::Flight: texts.push_back("flight '" + static_cast<const FlightEvent&>(*event).number + "'"); break;
      default: texts.push_back("other");
    }
  }
  return texts;
}

// Console lines without the table's lines for the aircraft a decoded feed creates.
inline std::vector<std::string> withoutCreationLines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const auto& line : lines) {
    if (!line.starts_with("[99] Added ")) kept.push_back(line);
  }
  return kept;
}

}  // namespace planemux::testing

#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "domain/Events.h"

namespace planemux::modes {

// Tests of the Comm-B message field (MB, m[4] to m[10]) of a DF 20/21 reply against one register.
// The register is not named in the reply, so each test checks reserved bits, status bits and
// plausible ranges; a field whose status bit is clear reads as 0 and is not tested. Each answers
// a new report (timestamp `nowMs`) or none, and has no other effect.
std::optional<VerticalIntentionEvent> IsBDS40(std::span<const std::int32_t> m, std::int64_t nowMs);
std::optional<TrackTurnReport> IsBDS50(std::span<const std::int32_t> m, std::int64_t nowMs);
std::optional<HeadingSpeedReport> IsBDS60(std::span<const std::int32_t> m, std::int64_t nowMs);

}  // namespace planemux::modes

#pragma once

// The page's tracking requests: how they are read from a command's arguments and the
// checks they pass before any line reaches the tracker.

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "tracking/protocol.hpp"

namespace tracking::protocol {

// Argument readers: a missing key or a wrong type fails with a description for the
// bridge's argument error; unknown keys are ignored, null means "not given".
base::Result<TrackArgs> read_track_args(const nlohmann::json& value);
base::Result<DetectArgs> read_detect_args(const nlohmann::json& value);

// The first rule the request breaks, as the text the page shows.
base::Result<void> validate(const TrackArgs& request);
base::Result<void> validate(const DetectArgs& request);

}  // namespace tracking::protocol

#pragma once

#include "tracker/engine/records.hpp"
#include "tracker/output.hpp"

// The 60 reported tunables, doubles as numbers and counts and switches as integers.
ojson policyDictionary(const TrkPolicy& p);
// The effective policy of a track: defaults, the frame's aspect, then the request's numbers.
TrkPolicy effectivePolicy(double frameAspect, const nlohmann::json& overrides);

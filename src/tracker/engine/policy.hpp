// The tunables of the tracking rules and the end-reason names.
#pragma once

#include "tracker/engine/records.hpp"

void trk_policy_default(TrkPolicy& p);
// Sets the tunable named key (integers truncate toward zero); 1 when the name is known.
int trk_policy_set(TrkPolicy& p, const char* key, double value);
// The same for values from outside: not-a-number is refused, the rest is held to a sane range.
int trk_policy_set_clamped(TrkPolicy& p, const char* key, double value);
const char* trk_reason_name(int32_t code);

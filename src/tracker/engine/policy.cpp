/*
 * Fills, changes and names the tunables by expanding one field list, so that defaults and keys
 * cannot drift apart from the struct. trk_policy_set_clamped checks a value and then hands it to
 * trk_policy_set.
 */
#include "tracker/engine/policy.hpp"

#include <cmath>
#include <cstring>

void trk_policy_default(TrkPolicy& p) {
#define X(key, type, def, exported) p.key = static_cast<type>(def);
#include "tracker/engine/policy_fields.def"
#undef X
}

int trk_policy_set(TrkPolicy& p, const char* key, double value) {
#define X(name, type, def, exported)   \
  if (std::strcmp(key, #name) == 0) {  \
    p.name = static_cast<type>(value); \
    return 1;                          \
  }
#include "tracker/engine/policy_fields.def"
#undef X
  return 0;
}

int trk_policy_set_clamped(TrkPolicy& p, const char* key, double value) {
  if (!std::isfinite(value)) return 0;
  // No rule reads a negative time, count or distance; large values only switch a rule off.
  double lo = 0.0, hi = 1000.0;
  // Feet distances multiply x by this, so zero would make players side by side look like one.
  if (std::strcmp(key, "frameAspect") == 0) lo = 0.01, hi = 100.0;
  return trk_policy_set(p, key, std::fmin(std::fmax(value, lo), hi));
}

const char* trk_reason_name(int32_t code) {
  static const char* const names[] = {"none",      "confidence", "cut",       "transition",
                                      "size",      "aspect",     "duplicate", "edge",
                                      "no-result", "appearance", "identity"};
  // Zero and unknown codes both give "none", so the table is never read past its end.
  return code >= 1 && code <= 10 ? names[code] : "none";
}

/*
 * Builds a policy from defaults and JSON overrides, and lists its exported fields as JSON through
 * the field table.
 */
#include "tracker/policy_json.hpp"

#include "tracker/engine/policy.hpp"

ojson policyDictionary(const TrkPolicy& p) {
  ojson o = ojson::object();
#define X(key, type, def, exported) \
  if (exported) o[#key] = p.key;
#include "tracker/engine/policy_fields.def"
#undef X
  return o;
}

TrkPolicy effectivePolicy(double frameAspect, const nlohmann::json& overrides) {
  TrkPolicy p;
  trk_policy_default(p);
  if (frameAspect > 0) p.frameAspect = frameAspect;
  if (overrides.is_object()) {
    // Runs after the aspect is set, so an override wins over it; values neither boolean nor
    // numeric are skipped.
    for (const auto& [key, value] : overrides.items()) {
      if (value.is_boolean())
        trk_policy_set_clamped(p, key.c_str(), value.get<bool>() ? 1 : 0);
      else if (value.is_number())
        trk_policy_set_clamped(p, key.c_str(), value.get<double>());
    }
  }
  return p;
}

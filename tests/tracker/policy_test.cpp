/*
 * Checks the policy from its defaults to its JSON report, the setter for one named value, and the
 * merge of a picture's aspect with a caller's overrides. Cases start from fresh defaults, so a
 * value that had to be left alone shows as its default, such as 0.6 for confidenceMin. Reason
 * names are checked by their numeric codes.
 */
#include "tracker/engine/policy.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tracker/policy_json.hpp"

namespace {

TEST(Policy, ReportsSixtyOfTheNinetyTwoTunables) {
  TrkPolicy p;
  trk_policy_default(p);
  ojson d = policyDictionary(p);
  // The size is read before the lookups, since operator[] on a non-const JSON object adds a
  // missing key and would change the count.
  EXPECT_EQ(d.size(), 60u);
  EXPECT_TRUE(d["duplicateSamples"].is_number_integer());
  EXPECT_EQ(d["duplicateSamples"], 3);
  EXPECT_EQ(d["frameAspect"], 1.0);
  EXPECT_EQ(d["confidenceMin"], 0.6);
  EXPECT_FALSE(d.contains("recoveryMaxCount"));
  EXPECT_FALSE(d.contains("seedSnap"));
  EXPECT_EQ(d.begin().key(), "confidenceMin");
}

TEST(Policy, SetMatchesWholeNamesAndTruncatesCounts) {
  struct Case {
    const char* key;
    double value;
    int known;
    double expected;
  };
  // Counts and switches are cut towards zero: 0.9 becomes 0 and -1.5 becomes -1, not -2. The
  // setter doesn't raise that negative count to 0. An unknown name returns 0 and changes nothing.
  const Case cases[] = {
      {"idEnabled", 0.9, 1, 0},
      {"duplicateSamples", 4.7, 1, 4},
      {"duplicateSamples", 2.9, 1, 2},
      {"duplicateSamples", -1.5, 1, -1},
      {"recoveryMaxCount", 5, 1, 5},
      {"confidenceMin", 0.3, 1, 0.3},
      {"confidencemin", 0.3, 0, 0.6},
      {"confidenceMinX", 0.3, 0, 0.6},
      {"", 1, 0, 0.6},
  };
  for (const Case& c : cases) {
    TrkPolicy p;
    trk_policy_default(p);
    EXPECT_EQ(trk_policy_set(p, c.key, c.value), c.known) << c.key;
    // Unknown names fall through to confidenceMin, the field that a prefix or case-blind match
    // would have changed.
    double got = std::string(c.key) == "idEnabled"          ? p.idEnabled
                 : std::string(c.key) == "duplicateSamples" ? p.duplicateSamples
                 : std::string(c.key) == "recoveryMaxCount" ? p.recoveryMaxCount
                                                            : p.confidenceMin;
    EXPECT_DOUBLE_EQ(got, c.expected) << c.key << " " << c.value;
  }
}

TEST(Policy, EffectivePolicyTakesAspectThenNumericOverridesClamped) {
  struct Case {
    const char* name;
    double aspect;
    nlohmann::json overrides;
    double confidenceMin, frameAspect;
    int duplicateSamples, idEnabled;
  };
  // Unlike the plain setter, this path limits the range: 1e12 comes down to 1000 and -4 up to 0.
  // The aspect goes in first, so an explicit frameAspect of 2.0 replaces 1.5.
  const Case cases[] = {
      {"defaults", 16.0 / 9, nullptr, 0.6, 16.0 / 9, 3, 1},
      {"rotated phone", 9.0 / 16, nlohmann::json::object(), 0.6, 9.0 / 16, 3, 1},
      {"no size keeps 1", 0, nullptr, 0.6, 1, 3, 1},
      {"text value ignored", 1.5, {{"confidenceMin", "0.3"}}, 0.6, 1.5, 3, 1},
      {"unknown key ignored", 1.5, {{"nonsense", 3}}, 0.6, 1.5, 3, 1},
      {"boolean counts as number", 1.5, {{"idEnabled", false}}, 0.6, 1.5, 3, 0},
      {"override wins over aspect", 1.5, {{"frameAspect", 2.0}}, 0.6, 2.0, 3, 1},
      {"negative clamped to 0", 1.5, {{"confidenceMin", -4}}, 0, 1.5, 3, 1},
      {"huge clamped", 1.5, {{"duplicateSamples", 1e12}}, 0.6, 1.5, 1000, 1},
      {"array policy ignored", 1.5, nlohmann::json::array({1, 2}), 0.6, 1.5, 3, 1},
  };
  for (const Case& c : cases) {
    TrkPolicy p = effectivePolicy(c.aspect, c.overrides);
    EXPECT_DOUBLE_EQ(p.confidenceMin, c.confidenceMin) << c.name;
    EXPECT_DOUBLE_EQ(p.frameAspect, c.frameAspect) << c.name;
    EXPECT_EQ(p.duplicateSamples, c.duplicateSamples) << c.name;
    EXPECT_EQ(p.idEnabled, c.idEnabled) << c.name;
  }
}

TEST(Policy, ReasonNames) {
  const char* names[] = {"none",      "confidence", "cut",       "transition", "size",    "aspect",
                         "duplicate", "edge",       "no-result", "appearance", "identity"};
  // The codes run from 0 to 10 without gaps, so 11 and -1 are the nearest values outside and must
  // fall back to "none".
  for (int i = 0; i <= 10; ++i) EXPECT_STREQ(trk_reason_name(i), names[i]);
  EXPECT_STREQ(trk_reason_name(11), "none");
  EXPECT_STREQ(trk_reason_name(-1), "none");
}

}  // namespace

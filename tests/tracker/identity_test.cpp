/*
 * Checks the tracker's prediction, identity, recovery, learning and motion functions directly on
 * hand-made values, with no video behind them. A TrkObjectState is set up by its init call and
 * then fed samples in time order; the tests read back what later calls return or write into it.
 * Samples hold time, x, y, width and height, with positions in fractions of the picture, so a
 * box's own height serves as the yardstick for how far is far.
 */
#include "tracker/engine/identity.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tracker/engine/decide.hpp"
#include "tracker/engine/policy.hpp"

namespace {

TrkPolicy defaults() {
  TrkPolicy p;
  trk_policy_default(p);
  return p;
}

TEST(Predict, VelocityFromTheLastHalfSecondAndClampedSteps) {
  TrkPolicy p = defaults();
  TrkObjectState s;
  trk_object_init(s, 0);
  // The newest entry is at 1.2 and the one before it at 0.6, a gap over half a second, so no speed
  // can be taken and x stays at 0.12.
  for (double t : {0.0, 0.2, 0.4, 0.6, 1.2})
    trk_object_note_good(s, {t, t * 0.1, 0.4, 0.05, 0.2, 0.9});
  TrkSample out;
  double speed = -1;
  ASSERT_EQ(trk_predict(p, s, out, &speed, nullptr, 1.5), 1);
  EXPECT_NEAR(out.x, 0.12, 1e-12) << "the entry before the newest is too old: no velocity";
  EXPECT_DOUBLE_EQ(speed, 0);

  trk_object_init(s, 0);
  // The speed is 0.02 / 0.4 = 0.05 per second. Asked one second ahead, the prediction moves for
  // 0.8 s at most; asked for 1.3, before the newest sample, it doesn't run backwards but stays at
  // 0.02.
  for (double t : {1.0, 1.2, 1.4})
    trk_object_note_good(s, {t, (t - 1.0) * 0.05, 0.4, 0.05, 0.2, 0.9});
  ASSERT_EQ(trk_predict(p, s, out, &speed, nullptr, 2.4), 1);
  EXPECT_NEAR(out.x, 0.02 + 0.05 * 0.8, 1e-12);
  ASSERT_EQ(trk_predict(p, s, out, nullptr, nullptr, 1.3), 1);
  EXPECT_NEAR(out.x, 0.02, 1e-12);

  trk_object_init(s, 0);
  trk_object_note_good(s, {0.0, 0.0, 0.4, 0.05, 0.1, 0.9});
  // This jump means 3 per second, or 2.4 over 0.8 s; with a height of 0.1 the cut leaves 0.25.
  trk_object_note_good(s, {0.1, 0.3, 0.4, 0.05, 0.1, 0.9});
  ASSERT_EQ(trk_predict(p, s, out, nullptr, nullptr, 0.9), 1);
  EXPECT_NEAR(out.x - 0.3, 0.25, 1e-9) << "a step is cut to 2.5 box heights";

  TrkObjectState empty;
  trk_object_init(empty, 0);
  EXPECT_EQ(trk_predict(p, empty, out, nullptr, nullptr, 1), 0);
}

TEST(Predict, GateGrowsWithTimeAndStaysInRange) {
  TrkPolicy p = defaults();
  struct Case {
    double h, dt, gate;
  };
  // At height 0.2 the gate widens from 0.44 to 0.5 in half a second and is held at 0.55 after
  // three. The small box gets 0.16, where the same 2.2 heights would give only 0.066.
  const Case cases[] = {{0.2, 0, 0.44}, {0.2, 0.5, 0.5}, {0.2, 3, 0.55}, {0.03, 0, 0.16}};
  for (const Case& c : cases) {
    TrkObjectState s;
    trk_object_init(s, 0);
    trk_object_note_good(s, {1, 0.4, 0.4, 0.05, c.h, 0.9});
    TrkSample out;
    double gate = 0;
    trk_predict(p, s, out, nullptr, &gate, 1 + c.dt);
    EXPECT_NEAR(gate, c.gate, 1e-9) << c.h << " " << c.dt;
  }
}

TrkCandidate at(double errBodyHeights, double h = 0.2, double app = -1, int reseed = 0) {
  // Prediction's feet at (0.5, 0.8) with height 0.2 and frameAspect 1.
  return {0.5 + errBodyHeights * 0.2, 0.8, h, app, 0.55, 0, reseed};
}

TEST(IdentityGate, Cases) {
  TrkPolicy p = defaults();
  TrkSample pred{0, 0.475, 0.6, 0.05, 0.2, 0};
  struct Case {
    const char* name;
    std::vector<TrkCandidate> c;
    int verdict, index;
  };
  // Verdict 0 picks a candidate, 1 finds none eligible and 2 finds several it can't tell apart;
  // only 0 gives an index. A lower appearance value is a better likeness: 0.1 wins over 0.5, and
  // 0.6 is refused even when near and alone.
  const Case cases[] = {
      {"no candidates", {}, 1, -1},
      {"near and alone", {at(0.1)}, 0, 0},
      {"outside the base gate", {at(0.7)}, 1, -1},
      {"too tall", {at(0.1, 0.26)}, 1, -1},
      {"two alike near each other", {at(0.2), at(-0.3)}, 2, -1},
      {"appearance tells them apart", {at(0.2, 0.2, 0.1), at(-0.3, 0.2, 0.5)}, 0, 0},
      {"reseed without appearance never eligible", {at(0.1, 0.2, -1, 1)}, 1, -1},
      {"reseed that looks right", {at(0.1, 0.2, 0.1, 1)}, 0, 0},
      {"occupied", {{0.52, 0.8, 0.2, -1, 0.55, 1, 0}}, 1, -1},
      {"appearance beyond its limit", {at(0.1, 0.2, 0.6)}, 1, -1},
  };
  for (const Case& c : cases) {
    // The odd start value shows that the gate writes -1 itself when it picks nobody.
    int index = -7;
    int v =
        trk_identity_gate(p, pred, c.c.data(), static_cast<int>(c.c.size()), &index, nullptr, 0, 0);
    EXPECT_EQ(v, c.verdict) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
}

TEST(IdentityDanger, DistanceOverlapAndAppearance) {
  TrkPolicy p = defaults();
  TrkSample a{0, 0.4, 0.4, 0.08, 0.2, 0};
  auto rival = [&](double bodyHeights) {
    return TrkSample{0, 0.4 + bodyHeights * 0.2, 0.4, 0.08, 0.2, 0};
  };
  // The boxes are 0.08 wide, so at one body height (0.2) they are close but apart, while at 0.3
  // heights (0.06) they overlap. Overlap is the worst level unless the appearances clearly differ,
  // and an unknown appearance counts as alike.
  EXPECT_EQ(trk_identity_danger(p, a, rival(1.5), -1), 0);
  EXPECT_EQ(trk_identity_danger(p, a, rival(1.0), -1), 1);
  EXPECT_EQ(trk_identity_danger(p, a, rival(0.3), 0.5), 1);
  EXPECT_EQ(trk_identity_danger(p, a, rival(0.3), 0.2), 2);
  EXPECT_EQ(trk_identity_danger(p, a, rival(0.3), -1), 2);
}

TEST(Recovery, UncertainPhaseAndReseed) {
  TrkObjectState s;
  trk_object_init(s, 1);
  s.count = 5, s.aspCount = 6, s.confRunning = 1, s.appRun = 1, s.trustOn = 1;
  trk_object_begin_uncertain(s, kTrkConfidence, 3.0);
  EXPECT_EQ(s.uncertain, 1);
  EXPECT_EQ(s.pendingReason, kTrkConfidence);
  trk_object_recovered(s, 0, 3.5);
  EXPECT_EQ(s.uncertain, 0);
  EXPECT_EQ(s.recoveryCount, 0);
  EXPECT_EQ(s.count, 5) << "keeping the track keeps the references";
  EXPECT_EQ(s.confRunning, 0);
  // A reseed starts a new track: it uses up one recovery, drops the learned references and moves
  // the seed time, none of which may happen when the track was kept.
  trk_object_recovered(s, 1, 4.0);
  EXPECT_EQ(s.recoveryCount, 1);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.aspCount, 0);
  EXPECT_DOUBLE_EQ(s.seedTimeSec, 4.0);
}

TEST(Learning, TrustRefillsTheBudgetAndMovingLightStopsIt) {
  TrkPolicy p = defaults();
  TrkObjectState s;
  trk_object_init(s, 0);
  s.recoveryCount = 2;
  int allowed = 0;
  double t = 0;
  // The bound lies half a step above 3 s, so rounding in the repeated 0.04 can't drop the step at
  // which the refill comes due.
  for (; t <= 3.02; t += 0.04) allowed = trk_object_learning_allowed(p, s, 1, t, -1.0);
  EXPECT_EQ(s.recoveryCount, 1);
  EXPECT_EQ(allowed, 0) << "the trust timer restarted with the refill";
  for (double u = t; u < t + 0.52; u += 0.04)
    allowed = trk_object_learning_allowed(p, s, 1, u, -1.0);
  EXPECT_EQ(allowed, 1);

  // The light value goes from -1.0 to -0.8 in one step, which ends the trust as well as the
  // learning.
  EXPECT_EQ(trk_object_learning_allowed(p, s, 1, t + 0.6, -0.8), 0);
  EXPECT_EQ(s.lightMoving, 1);
  EXPECT_EQ(s.trustOn, 0);
  EXPECT_EQ(trk_object_learning_allowed(p, s, 0, t + 2, NAN), 0);
}

TEST(Motion, VelocityAndDisplacementFromPositions) {
  TrkPolicy p = defaults();
  TrkObjectState s;
  trk_object_init(s, 0);
  // Each step of 0.004 in 0.04 s makes 0.1 per second, and even steps leave no acceleration.
  for (int i = 0; i <= 30; ++i)
    trk_object_decide(p, s, {i * 0.04, 0.1 + i * 0.004, 0.4, 0.05, 0.15, 0.9});
  TrkMotion m;
  trk_object_motion(s, m);
  ASSERT_EQ(m.valid, 1);
  EXPECT_NEAR(m.velocityX, 0.1, 1e-6);
  EXPECT_NEAR(m.accelerationX, 0, 1e-6);
  double d = -1;
  // The displacement is the distance from where the history would put the box: x 0.224 at 1.24 s
  // is on course, 0.324 is off by 0.1.
  ASSERT_EQ(trk_object_displacement(p, s, {1.24, 0.1 + 31 * 0.004, 0.4, 0.05, 0.15, 0.9}, d), 1);
  EXPECT_NEAR(d, 0, 1e-6);
  ASSERT_EQ(trk_object_displacement(p, s, {1.24, 0.2 + 31 * 0.004, 0.4, 0.05, 0.15, 0.9}, d), 1);
  EXPECT_NEAR(d, 0.1, 1e-6);
  TrkObjectState shortHistory;
  trk_object_init(shortHistory, 0);
  EXPECT_EQ(trk_object_displacement(p, shortHistory, {1, 0, 0, 0.1, 0.1, 1}, d), 0);
}

}  // namespace

/*
 * Checks the rules that decide when a tracked object ends, using hand-made samples instead of
 * video. A decision with reason 0 lets the object go on, and pending marks a suspicion that has
 * started but not lasted long enough. When a run of bad samples does end an object, the reported
 * time is the start of the run. Runs and histories live in the state passed to each call, so the
 * tests initialise it again before an independent sequence.
 */
#include "tracker/engine/decide.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tracker/engine/policy.hpp"

namespace {

TrkPolicy defaults() {
  TrkPolicy p;
  trk_policy_default(p);
  return p;
}

// The confidence comes second here because it varies most between tests, but it is the last field
// of TrkSample.
TrkSample box(double t, double conf = 0.9, double x = 0.4, double y = 0.4, double w = 0.05,
              double h = 0.15) {
  return {t, x, y, w, h, conf};
}

TEST(Decide, LowConfidenceEndsAtOnceWhileSettlingThenPersists) {
  TrkPolicy p = defaults();
  TrkObjectState s;
  trk_object_init(s, 0);
  // Half a second after the start the object is still settling, so one weak sample ends it; the
  // same sample at 1.0 s only opens a run.
  TrkDecision d = trk_object_decide(p, s, box(0.5, 0.5));
  EXPECT_EQ(d.reason, kTrkConfidence);
  EXPECT_DOUBLE_EQ(d.timeSec, 0.5);

  trk_object_init(s, 0);
  d = trk_object_decide(p, s, box(1.0, 0.5));
  EXPECT_EQ(d.reason, 0);
  EXPECT_EQ(d.pending, 1);
  d = trk_object_decide(p, s, box(1.2, 0.5));
  EXPECT_EQ(d.reason, 0);
  // The run opened at 1.0 is still tolerated after 0.2 s and ends the object after 0.3 s.
  d = trk_object_decide(p, s, box(1.3, 0.5));
  EXPECT_EQ(d.reason, kTrkConfidence);
  EXPECT_DOUBLE_EQ(d.timeSec, 1.0);

  trk_object_init(s, 0);
  trk_object_decide(p, s, box(1.0, 0.5));
  EXPECT_EQ(trk_object_decide(p, s, box(1.1, 0.9)).pending, 0);
  // Counted from 1.0 this would be 0.35 s, long enough to end; the good sample at 1.1 makes it the
  // first of a new run.
  EXPECT_EQ(trk_object_decide(p, s, box(1.35, 0.5)).reason, 0) << "a good sample closes the run";
}

TEST(Decide, BadBoxesAndEdgeEndAtOnce) {
  TrkPolicy p = defaults();
  struct Case {
    const char* name;
    TrkSample s;
    int reason;
  };
  // The inside share is the visible width over the whole: (0.1 - 0.045) / 0.1 = 55% ends at the
  // edge, while (0.1 - 0.035) / 0.1 = 65% goes on.
  const Case cases[] = {
      {"not a number", box(0.1, NAN), kTrkNoResult},
      {"zero width", box(0.1, 0.9, 0.4, 0.4, 0, 0.1), kTrkNoResult},
      {"55% inside", box(0.1, 0.9, -0.045, 0.4, 0.1, 0.1), kTrkEdge},
      {"65% inside", box(0.1, 0.9, -0.035, 0.4, 0.1, 0.1), 0},
      {"inside", box(0.1), 0},
  };
  for (const Case& c : cases) {
    TrkObjectState s;
    trk_object_init(s, 0);
    TrkDecision d = trk_object_decide(p, s, c.s);
    EXPECT_EQ(d.reason, c.reason) << c.name;
    if (c.reason) {
      EXPECT_DOUBLE_EQ(d.timeSec, 0.1) << c.name;
    }
  }
}

TEST(Decide, SizeJumpAgainstTheHalfSecondReference) {
  TrkPolicy p = defaults();
  TrkObjectState s;
  trk_object_init(s, 0);
  double t = 0;
  // The small margin absorbs the rounding of repeated additions, so the loop stops with t at about
  // 1.0 and not one step later.
  for (; t < 1.0 - 1e-9; t += 0.04) trk_object_decide(p, s, box(t));
  // Scaling both sides by the root of 1.7 makes the area 1.7 times larger and keeps the aspect, so
  // only the size check can react.
  double grown = std::sqrt(1.7);
  TrkDecision d = trk_object_decide(p, s, box(t, 0.9, 0.4, 0.4, 0.05 * grown, 0.15 * grown));
  EXPECT_EQ(d.reason, 0);
  EXPECT_EQ(d.pending, 1);
  EXPECT_EQ(s.sizeRunning, 1);

  // Only samples 0.2 s old: no reference, no size check.
  trk_object_init(s, 0);
  // Writes the history by hand: one entry, 0.2 s older than the sample tested next.
  s.count = 1;
  s.histT[0] = 0.8;
  s.histArea[0] = 0.05 * 0.15;
  d = trk_object_decide(p, s, box(1.0, 0.9, 0.4, 0.4, 0.05 * grown, 0.15 * grown));
  EXPECT_EQ(d.pending, 0);
}

TEST(Decide, AspectNeedsMoreThanSevenReferences) {
  TrkPolicy p = defaults();
  for (int refs : {7, 8}) {
    TrkObjectState s;
    trk_object_init(s, 0);
    for (int i = 0; i < refs; ++i) {
      s.aspT[i] = 0.5 + 0.1 * i;
      s.aspV[i] = 0.33;
    }
    s.aspCount = refs;
    // A square box has aspect 1.0 against references of 0.33, a clear change that still counts
    // only once there are eight of them.
    TrkDecision d = trk_object_decide(p, s, box(2.0, 0.9, 0.4, 0.4, 0.15, 0.15));
    EXPECT_EQ(d.pending, refs == 8 ? 1 : 0) << refs;
    EXPECT_EQ(s.aspectRun, refs == 8 ? 1 : 0) << refs;
  }
}

TEST(Decide, NoResultRunAndResume) {
  TrkPolicy p = defaults();
  TrkObjectState s;
  trk_object_init(s, 0);
  EXPECT_EQ(trk_object_no_result(p, s, 10.00).pending, 1);
  EXPECT_EQ(trk_object_no_result(p, s, 10.12).reason, 0);
  // The third miss comes 0.24 s after the first and ends the object, dated back to the first.
  TrkDecision d = trk_object_no_result(p, s, 10.24);
  EXPECT_EQ(d.reason, kTrkNoResult);
  EXPECT_DOUBLE_EQ(d.timeSec, 10.00);

  trk_object_init(s, 9);
  trk_object_no_result(p, s, 10.00);
  trk_object_decide(p, s, box(10.12));
  EXPECT_EQ(s.noResultRunning, 0);

  trk_object_init(s, 9);
  trk_object_no_result(p, s, 10.0);
  TrkSample last{9.96, 0.0, 0.0, 0.1, 0.1, 0.9};
  // IoU 0.29 and 0.31: only the second is a plausible resume.
  double shift29 = 0.1 * (1 - 2 * 0.29 / 1.29), shift31 = 0.1 * (1 - 2 * 0.31 / 1.31);
  // Equal boxes of width w shifted by d have IoU (w - d) / (w + d), which solved for d gives
  // shifts of about 0.0550 and 0.0527.
  EXPECT_EQ(trk_resume_plausible(p, s, last, {10.1, shift29, 0, 0.1, 0.1, 0.9}), 0);
  EXPECT_EQ(trk_resume_plausible(p, s, last, {10.1, shift31, 0, 0.1, 0.1, 0.9}), 1);
}

TEST(Decide, DuplicatesEndBothTheLessConfidentOrTheIntruder) {
  struct Case {
    const char* name;
    int endsBoth;
    double dispI, dispJ, age;
    // Bit i stands for object i. In the intruder case object 0 has moved 0.09 against 0.02, so it
    // ends alone as 0b01; at an age of 1.0, or with both displacements alike, both end.
    uint32_t mask;
  };
  const Case cases[] = {
      {"both end", 1, -1, -1, 2.0, 0b11},
      {"less confident ends", 0, -1, -1, 2.0, 0b10},
      {"intruder ends alone", 1, 0.09, 0.02, 2.0, 0b01},
      {"too young for the intruder rule", 1, 0.09, 0.02, 1.0, 0b11},
      {"both moved alike", 1, 0.09, 0.08, 2.0, 0b11},
  };
  for (const Case& c : cases) {
    TrkPolicy p = defaults();
    p.duplicateEndsBoth = c.endsBoth;
    TrkDuplicateState d;
    trk_duplicate_init(d);
    // IoU 0.6 between two boxes of equal height: width 0.05, shift 0.05 * 0.25.
    TrkSample s[2] = {{1, 0.4, 0.4, 0.05, 0.15, 0.9}, {1, 0.4125, 0.4, 0.05, 0.15, 0.8}};
    int32_t active[2] = {1, 1};
    double disp[2] = {c.dispI, c.dispJ}, age[2] = {c.age, c.age};
    // The inputs are identical in all three calls, so the verdict comes from the count kept in the
    // duplicate state: two overlaps are tolerated and the third decides.
    EXPECT_EQ(trk_duplicate_evaluate_ex(p, d, 2, s, active, disp, age), 0u) << c.name;
    EXPECT_EQ(trk_duplicate_evaluate_ex(p, d, 2, s, active, disp, age), 0u) << c.name;
    EXPECT_EQ(trk_duplicate_evaluate_ex(p, d, 2, s, active, disp, age), c.mask) << c.name;
  }
  TrkPolicy p = defaults();
  TrkDuplicateState d;
  trk_duplicate_init(d);
  // The shorter box lies wholly within the taller, giving IoU 0.15 / 0.25 = 0.6 as in the cases
  // above. Only the unequal heights keep the pair from being duplicates, even over four calls.
  TrkSample tall[2] = {{1, 0.4, 0.4, 0.05, 0.15, 0.9}, {1, 0.4, 0.3, 0.05, 0.25, 0.9}};
  int32_t active[2] = {1, 1};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(trk_duplicate_evaluate_ex(p, d, 2, tall, active, nullptr, nullptr), 0u);
}

TEST(Decide, StrideAndSceneVerdict) {
  // Rates of 45 and above skip frames, while zero, negative and NaN rates fall back to using every
  // frame.
  const std::pair<double, int> strides[] = {{0, 1},     {-5, 1}, {25, 1},  {45, 2},
                                            {59.94, 2}, {60, 2}, {120, 4}, {NAN, 1}};
  for (auto [fps, stride] : strides) EXPECT_EQ(trk_tracking_stride(fps), stride) << fps;
  TrkPolicy p = defaults();
  EXPECT_EQ(trk_scene_evaluate(p, 0.36, 0), kTrkCut);
  EXPECT_EQ(trk_scene_evaluate(p, 0.30, 0.30), kTrkTransition);
  EXPECT_EQ(trk_scene_evaluate(p, 0.35, 0.22), 0);
}

TEST(Decide, MeasureReportsReferencesWithoutRecording) {
  TrkPolicy p = defaults();
  TrkObjectState s;
  trk_object_init(s, 0);
  for (double t = 0; t < 1.0; t += 0.04) trk_object_decide(p, s, box(t));
  int before = s.count;
  TrkMeasure m = trk_measure(p, s, box(1.0, 0.9, 0.4, 0.4, 0.1, 0.15));
  EXPECT_EQ(s.count, before);
  // The box is twice as wide at the same height, so its area is 0.015 against a reference of
  // 0.0075.
  EXPECT_NEAR(m.areaRatio, 2.0, 1e-9);
  EXPECT_NEAR(m.elapsed, 1.0, 1e-9);
  EXPECT_EQ(m.armed, 1);
  EXPECT_DOUBLE_EQ(m.visible, 1.0);
}

}  // namespace

/*
 * Checks the appearance descriptors that tell one player's colours from another's, and the
 * decisions taken from them over time. The first tests paint small video-range pictures, compute
 * descriptors from them and compare distances. The later ones skip the pictures and feed hand-made
 * descriptors to a TrkObjectState, which must be initialised before each fresh run because it
 * carries the anchor, the reference and an open mismatch between calls.
 */
#include "tracker/engine/appearance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tracker/engine/decide.hpp"
#include "tracker/engine/policy.hpp"

namespace {

struct Yuv {
  double y, cb, cr;
};
constexpr Yuv kRed{0.3, -0.1, 0.4}, kBlue{0.3, 0.35, -0.1}, kGrass{0.45, -0.15, -0.1},
    kDark{0.1, 0, 0};

// A 4:2:0 bi-planar video-range picture painted with rectangles.
struct Picture {
  int W = 200, H = 200;
  // The chroma plane has H / 2 rows of W bytes, each row holding W / 2 interleaved cb, cr pairs.
  // Both sizes read W and H, so those must stay declared first.
  std::vector<uint8_t> Y = std::vector<uint8_t>(W * H), C = std::vector<uint8_t>(W * H / 2);
  void fill(double x0, double y0, double x1, double y1, Yuv c) {
    for (int r = static_cast<int>(y0 * H); r < static_cast<int>(y1 * H); ++r)
      for (int k = static_cast<int>(x0 * W); k < static_cast<int>(x1 * W); ++k) {
        Y[r * W + k] = static_cast<uint8_t>(std::lround(16 + 219 * c.y));
        // Clearing the low bit of k makes two neighbouring columns, and r / 2 two rows, write the
        // same pair, so the last pixel painted in a 2x2 block sets its chroma.
        C[(r / 2) * W + (k & ~1)] = static_cast<uint8_t>(std::lround(128 + 224 * c.cb));
        C[(r / 2) * W + (k & ~1) + 1] = static_cast<uint8_t>(std::lround(128 + 224 * c.cr));
      }
  }
  // A player box at (0.4, 0.3, 0.2, 0.4) with the given shirt over dark shorts, on grass.
  static Picture player(Yuv shirt) {
    Picture p;
    // Later fills overwrite earlier ones, so the grass has to go down first.
    p.fill(0, 0, 1, 1, kGrass);
    p.fill(0.4, 0.3, 0.6, 0.5, shirt);
    p.fill(0.4, 0.5, 0.6, 0.7, kDark);
    return p;
  }
  int compute(TrkAppearance& d, double x = 0.4, double y = 0.3, double w = 0.2, double h = 0.4) {
    // W serves as both strides: a chroma row has half the pairs but two bytes in each.
    return trk_app_compute(Y.data(), W, C.data(), W, W, H, d, x, y, w, h);
  }
};

TEST(Appearance, DescriptorsOfShirtsAndShorts) {
  TrkAppearance red, red2, blue, half;
  ASSERT_EQ(Picture::player(kRed).compute(red), 1);
  ASSERT_EQ(Picture::player(kRed).compute(red2), 1);
  ASSERT_EQ(Picture::player(kBlue).compute(blue), 1);
  EXPECT_EQ(red.n[0], 80);
  EXPECT_NEAR(red.h[0][12], 1.0, 1e-6) << "every shirt sample is coloured";
  EXPECT_NEAR(red.h[1][12], 0.0, 1e-6) << "dark shorts are not";
  EXPECT_NEAR(red.pitchLog, std::log(0.45), 0.01);
  EXPECT_DOUBLE_EQ(trk_app_distance(red, red2), 0);
  EXPECT_GT(trk_app_distance(red, blue), 0.9);
  // The box spans -0.11 to 0.09, so 0.11 of its 0.2 width, or 55%, lies outside the picture.
  EXPECT_EQ(Picture::player(kRed).compute(half, -0.11, 0.3, 0.2, 0.4), 0)
      << "half outside on the left";
  EXPECT_DOUBLE_EQ(trk_app_distance(red, half), -1);

  TrkAppearance tiny;
  Picture p = Picture::player(kRed);
  // The strides stay those of the real buffer while the picture is declared as 15 by 15, too small
  // for a descriptor even with a box covering all of it.
  EXPECT_EQ(trk_app_compute(p.Y.data(), p.W, p.C.data(), p.W, 15, 15, tiny, 0, 0, 1, 1), 0);
}

TEST(Appearance, RegionDistanceCounts) {
  float greyA[16] = {}, greyB[16] = {};
  greyB[13] = 0.6f;
  // Neither region has a coloured share in bin 12, so the difference in bin 13 alone makes the
  // distance.
  EXPECT_NEAR(trk_app_region_distance(greyA, greyB), 0.5, 1e-6);
  float colouredA[16] = {}, colouredB[16] = {};
  colouredA[0] = 1, colouredA[12] = 1;
  colouredB[8] = 1, colouredB[12] = 1;
  EXPECT_NEAR(trk_app_region_distance(colouredA, colouredB), 1.0, 1e-6);
  colouredB[12] = 0.5f;
  colouredB[0] = 1, colouredB[8] = 0;
  // The hues now agree, leaving only the coloured share to differ: 0.9 * (1 - 0.5) = 0.45.
  EXPECT_NEAR(trk_app_region_distance(colouredA, colouredB), 0.45, 1e-6);
}

TrkAppearance descriptor(int hueBin, float pitchLog) {
  TrkAppearance d{};
  // Region 0 is wholly coloured in a single hue bin and region 1 is grey, so two descriptors with
  // different hue bins are 1.0 apart although their second regions match.
  d.h[0][hueBin] = 1;
  d.h[0][12] = 1;
  d.h[1][13] = -0.5f;
  d.n[0] = d.n[1] = 80;
  d.pitchLog = pitchLog;
  d.valid = 1;
  return d;
}

TEST(Appearance, AnchorThenPersistentMismatchEnds) {
  TrkPolicy p;
  trk_policy_default(p);
  TrkObjectState s;
  trk_object_init(s, 0);
  TrkAppearance own = descriptor(0, -1.0f), other = descriptor(6, -1.0f);
  for (int i = 0; i < 6; ++i) {
    // A fresh state has nothing to compare with, so the first six samples build the anchor
    // whatever their colour and raise no mismatch.
    TrkDecision d = trk_object_appearance(p, s, &other, nullptr, 0.04 * i, 0.9, 0);
    EXPECT_EQ(d.reason, 0);
    EXPECT_EQ(d.pending, 0);
  }
  EXPECT_EQ(s.appAnchorCount, 6);
  trk_object_init(s, 0);
  for (int i = 0; i < 6; ++i) trk_object_appearance(p, s, &own, nullptr, 0.04 * i, 0.9, 0);
  double dist = 0;
  EXPECT_EQ(trk_object_appearance(p, s, &other, &dist, 0.5, 0.9, 0).pending, 1);
  EXPECT_NEAR(dist, 1.0, 1e-6);
  EXPECT_EQ(trk_object_appearance(p, s, &other, nullptr, 0.6, 0.9, 0).pending, 1);
  // The mismatch has lasted 0.74 - 0.5 = 0.24 s here, which ends the object; the reported time is
  // where the run began, not where it was confirmed.
  TrkDecision d = trk_object_appearance(p, s, &other, nullptr, 0.74, 0.9, 0);
  EXPECT_EQ(d.reason, kTrkAppearance);
  EXPECT_DOUBLE_EQ(d.timeSec, 0.5);
  // Without a descriptor there is no verdict, and the output is overwritten with -1 instead of
  // keeping the earlier distance.
  EXPECT_EQ(trk_object_appearance(p, s, nullptr, &dist, 0.8, 0.9, 0).reason, 0);
  EXPECT_DOUBLE_EQ(dist, -1);
}

TEST(Appearance, LightingRaisesTheThresholdAndLowConfidenceDoesNotLearn) {
  TrkPolicy p;
  trk_policy_default(p);
  TrkObjectState s;
  trk_object_init(s, 0);
  TrkAppearance own = descriptor(0, -1.0f);
  for (int i = 0; i < 6; ++i) trk_object_appearance(p, s, &own, nullptr, 0.04 * i, 0.9, 0);
  // Distance 0.8 in the shirt: over 0.62, under 0.62 + 0.3 once the pitch is ln 1.6 brighter.
  TrkAppearance mixed = descriptor(0, -1.0f);
  // The coloured share of region 1 rises from 0 to 0.889, and 0.9 * 0.889 = 0.8.
  mixed.h[1][12] = 0.8f / 0.9f;
  EXPECT_EQ(trk_object_appearance(p, s, &mixed, nullptr, 1.0, 0.9, 0).pending, 1);
  // The call above left a mismatch pending, so the state is rebuilt before the brighter sample is
  // tried.
  trk_object_init(s, 0);
  for (int i = 0; i < 6; ++i) trk_object_appearance(p, s, &own, nullptr, 0.04 * i, 0.9, 0);
  mixed.pitchLog = static_cast<float>(-1.0 + std::log(1.6));
  EXPECT_EQ(trk_object_appearance(p, s, &mixed, nullptr, 1.0, 0.9, 0).pending, 0);

  trk_object_init(s, 0);
  for (int i = 0; i < 6; ++i) trk_object_appearance(p, s, &own, nullptr, 0.04 * i, 0.9, 0);
  TrkAppearance near = descriptor(0, -1.0f);
  near.h[1][13] = -0.3f;
  // Six identical samples have been learned, so this copy serves as the expected value of both the
  // reference and the anchor.
  TrkAppearance before = s.appRef;
  trk_object_appearance(p, s, &near, nullptr, 1.0, 0.7, 0);
  EXPECT_EQ(std::memcmp(&before, &s.appRef, sizeof before), 0) << "conf 0.7 does not learn";
  trk_object_appearance(p, s, &near, nullptr, 1.04, 0.9, 0);
  EXPECT_NE(s.appRef.h[1][13], before.h[1][13]);
  EXPECT_EQ(std::memcmp(&s.appAnchor, &before, sizeof before), 0) << "the anchor never changes";
}

}  // namespace

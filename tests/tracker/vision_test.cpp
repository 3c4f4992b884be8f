/*
 * Checks that the grass mask comes out the same whether it is made from the decoded planes or from
 * the colour picture. Each frame, random or a drawn pitch, is viewed upright and half turned, and
 * the two masks are compared over several regions.
 */
#include "tracker/vision.hpp"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <random>

#include "support/match_clip.hpp"

namespace {

// A frame whose planes hold the given picture (converted to 4:2:0) or random values.
FramePtr frameOf(const cv::Mat* bgr, int width, int height) {
  auto f = std::make_shared<Frame>();
  f->width = width, f->height = height, f->yStride = f->cStride = width;
  f->y.resize(static_cast<size_t>(width) * height);
  // Half the luma size is exact only for even widths and heights, which callers must pass.
  f->c.resize(static_cast<size_t>(width) * height / 2);
  if (bgr) {
    cv::Mat i420;
    cv::cvtColor(*bgr, i420, cv::COLOR_BGR2YUV_I420);
    std::copy_n(i420.data, f->y.size(), f->y.data());
    const uint8_t* u = i420.data + f->y.size();
    const uint8_t* v = u + f->y.size() / 4;
    // I420 keeps all of U before all of V, each a quarter of the luma size; the frame wants them
    // as alternating U, V bytes.
    for (size_t k = 0; k < f->y.size() / 4; ++k) f->c[2 * k] = u[k], f->c[2 * k + 1] = v[k];
  } else {
    // The fixed seed gives the same planes on every run.
    std::mt19937 rng(29);
    for (auto& b : f->y) b = static_cast<uint8_t>(rng());
    for (auto& b : f->c) b = static_cast<uint8_t>(rng());
  }
  return f;
}

// The same planes seen turned half round: the region's grass is then found from the colour
// picture, which the upright frame must match pixel for pixel.
void expectSameGrass(const FramePtr& frame, const char* name) {
  VisionFrame upright(frame, 1), turned(frame, 3);
  int w = frame->width, h = frame->height;
  // Besides the whole frame, one region starts at odd coordinates, inside a 2x2 chroma block, and
  // one narrow strip ends at the right border.
  for (cv::Rect r :
       {cv::Rect(0, 0, w, h), cv::Rect(13, 7, w / 3, h / 2), cv::Rect(w - 9, 3, 9, 40)}) {
    cv::Mat mine = upright.notGrass(r), turnedBack;
    // A half turn mirrors both axes, so in a 1024x768 frame the strip at (1015, 3) sized 9x40 is
    // found at (0, 725).
    cv::rotate(turned.notGrass(cv::Rect(w - r.x - r.width, h - r.y - r.height, r.width, r.height)),
               turnedBack, cv::ROTATE_180);
    ASSERT_EQ(mine.size(), r.size()) << name;
    EXPECT_EQ(cv::countNonZero(mine != turnedBack), 0) << name << " region " << r;
    // Only the whole frame must hold both grass and something else; a small region may be all one
    // kind.
    if (r.area() != w * h) continue;
    EXPECT_GT(cv::countNonZero(mine), 0) << name;
    EXPECT_LT(cv::countNonZero(mine), r.area()) << name << ": grass is found too";
  }
}

TEST(Vision, GrassOfTheDecodedPlanesMatchesTheColourPicture) {
  expectSameGrass(frameOf(nullptr, 1024, 768), "random planes");
  match_clip::Spec s;
  s.players = {match_clip::Player{0, 7, 0.9, 0.72, 0.1, 0.0, 0.2, 0},
               match_clip::Player{1, 5, 1.5, 0.6, -0.05, 0.0, 0.18, 0}};
  cv::Mat pitch(s.height, s.width, CV_8UC3);
  match_clip::drawPitch(pitch, s, 0.5);
  for (const auto& p : s.players) match_clip::drawPlayer(pitch, s, p, 0.5);
  expectSameGrass(frameOf(&pitch, s.width, s.height), "pitch");
}

}  // namespace

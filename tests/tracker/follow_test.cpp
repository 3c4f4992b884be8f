// Following a player between the detector's looks: the shared flow step, and which detected
// person a followed box is.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tracker/flow.hpp"
#include "tracker/loop_state.hpp"
#include "tracker/textures.hpp"

namespace {

// A textured figure on a textured still ground, drawn at (x, y) with the given height.
cv::Mat picture(double x, double y, double h) {
  cv::Mat ground = textures::noise({640, 360}, CV_8UC1, 7, 60, 120);
  cv::Mat figure = textures::noise({24, 64}, CV_8UC1, 11, 140, 255, 3, 1);
  cv::Mat scaled;
  cv::resize(
      figure, scaled,
      cv::Size(static_cast<int>(std::lround(h * 24 / 64)), static_cast<int>(std::lround(h))));
  scaled.copyTo(
      ground(cv::Rect(static_cast<int>(x), static_cast<int>(y), scaled.cols, scaled.rows)));
  return ground;
}

TEST(SharedFlow, FollowsEachBoxOnTheSamePyramids) {
  FlowPyramids flow;
  cv::Rect2d player(200, 100, 24, 64);
  EXPECT_FALSE(flow.follow(player)) << "no previous picture yet";
  flow.advance(picture(200, 100, 64));
  flow.advance(picture(205, 103, 64));
  auto moved = flow.follow(player);
  ASSERT_TRUE(moved);
  EXPECT_NEAR(moved->box.x, 205, 1);
  EXPECT_NEAR(moved->box.y, 103, 1);
  EXPECT_NEAR(moved->box.height, 64, 3);
  EXPECT_LT(moved->error, 0.05);
  // A box on the still ground beside the player stays where it is.
  auto ground = flow.follow(cv::Rect2d(400, 200, 24, 64));
  ASSERT_TRUE(ground);
  EXPECT_NEAR(ground->box.x, 400, 1);
  EXPECT_NEAR(ground->box.y, 200, 1);
}

TEST(SharedFlow, PyramidsAroundThePlayersFollowAsTheWholePicture) {
  const cv::Rect2d player(200, 100, 24, 64), other(420, 180, 24, 64);
  FlowPyramids around, whole;
  around.advance(picture(200, 100, 64), {player, other});
  around.advance(picture(205, 103, 64), {player, other});
  whole.advance(picture(200, 100, 64));
  whole.advance(picture(205, 103, 64));
  auto a = around.follow(player), w = whole.follow(player);
  ASSERT_TRUE(a && w);
  EXPECT_NEAR(a->box.x, 205, 1);
  EXPECT_NEAR(a->box.y, 103, 1);
  EXPECT_NEAR(a->box.x, w->box.x, 0.5);
  EXPECT_NEAR(a->box.y, w->box.y, 0.5);
}

TEST(SharedFlow, APlayerMostlyBehindAnotherIsNotFollowedOnTheOthersPoints) {
  const cv::Rect2d player(200, 100, 24, 64);
  FlowPyramids flow;
  flow.advance(picture(200, 100, 64));
  flow.advance(picture(205, 103, 64));
  struct Case {
    const char* name;
    std::vector<cv::Rect2d> others;
    bool followed;
  };
  const Case cases[] = {
      {"nobody near", {}, true},
      {"somebody beside", {{230, 100, 24, 64}}, true},
      {"a third covered", {{216, 100, 24, 64}}, true},
      {"two thirds covered", {{208, 100, 24, 64}}, false},
      {"wholly covered", {{196, 96, 32, 72}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(flow.follow(player, c.others).has_value(), c.followed) << c.name;
}

TEST(Association, TheDetectedPersonOfAFollowedBox) {
  const NormBox box{0.40, 0.40, 0.04, 0.12};
  struct Case {
    const char* name;
    std::vector<NormBox> bodies;
    int expected;
  };
  const Case cases[] = {
      {"none found", {}, -1},
      {"overlapping", {{0.41, 0.41, 0.04, 0.12}}, 0},
      {"the larger overlap of two", {{0.43, 0.40, 0.04, 0.12}, {0.405, 0.40, 0.04, 0.12}}, 1},
      // Flow left the walker behind: no overlap, but within 0.75 box heights.
      {"near, no overlap", {{0.445, 0.40, 0.04, 0.12}}, 0},
      {"the nearer of two", {{0.445, 0.40, 0.04, 0.12}, {0.36, 0.40, 0.04, 0.12}}, 1},
      {"too far", {{0.40, 0.52, 0.04, 0.12}}, -1},
      {"too small", {{0.45, 0.45, 0.02, 0.06}}, -1},
      {"too tall", {{0.45, 0.38, 0.06, 0.20}}, -1},
  };
  // Wide frames: a horizontal distance weighs by the frame's aspect.
  for (const Case& c : cases) EXPECT_EQ(associate(box, c.bodies, 16.0 / 9), c.expected) << c.name;
  EXPECT_EQ(associate(box, {{0.46, 0.40, 0.04, 0.12}}, 1.0), 0);
  EXPECT_EQ(associate(box, {{0.46, 0.40, 0.04, 0.12}}, 16.0 / 9), -1);
}

}  // namespace

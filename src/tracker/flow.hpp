// One optical-flow step for all followed players of a frame: the pyramids of the previous and
// the current picture are built once, and each player's points are followed on them.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

struct FlowMove {
  cv::Rect2d box;    // the box moved and scaled by the median of its points
  double error = 0;  // median forward-backward error of the points, in box heights
};

// A forward-backward error above this (box heights) says the points lost what they followed.
inline constexpr double kFlowErrorHigh = 0.1;

class FlowPyramids {
 public:
  // The current picture becomes the previous one; gray is the new current picture.
  void advance(const cv::Mat& gray);
  // A box of the previous picture followed into the current one; none before two pictures,
  // or where the points disagree.
  std::optional<FlowMove> follow(const cv::Rect2d& box) const;

 private:
  std::vector<cv::Mat> prev_, cur_;
};

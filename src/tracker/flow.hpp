// One optical-flow step for all followed players of a frame: the pyramids of the previous and
// the current picture are built once per step, only over the regions around the players.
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
  // The current picture becomes the previous one; gray is the new current picture. boxes
  // (pixels of the previous picture) are the ones to be followed: the pyramids cover the
  // picture around them, with room for their motion, and boxes near each other share one.
  void advance(const cv::Mat& gray, const std::vector<cv::Rect2d>& boxes = {});
  // A box of the previous picture followed into the current one; none before two pictures,
  // where the points disagree, or where others (the boxes of other players) cover most of it:
  // a point on another player may be on either, and in front it is the other one's. A box that
  // advance was not told of gets pyramids of its own.
  std::optional<FlowMove> follow(const cv::Rect2d& box,
                                 const std::vector<cv::Rect2d>& others = {}) const;

 private:
  // Both pictures' pyramids over one region of the frame.
  struct Region {
    cv::Rect area;
    std::vector<cv::Mat> prev, cur;
  };
  Region regionOver(const cv::Rect& area) const;

  cv::Mat prev_, cur_;
  std::vector<Region> regions_;
};

// Follows one box from frame to frame and says how much it trusts each new box.
#pragma once

#include <memory>
#include <opencv2/core/types.hpp>
#include <optional>
#include <vector>

#include "tracker/flow.hpp"
#include "tracker/output.hpp"
#include "tracker/video.hpp"

struct Observation {
  NormBox box;
  double confidence = 0;
  double flowError = -1;  // the flow's forward-backward error in box heights; -1 without flow
};

class ObjectTracker {
 public:
  // gray is the frame's grey picture, not kept. colour, the decoded frame when its planes
  // match the picture (not turned), adds the player's colours to the confidence.
  ObjectTracker(const cv::Mat& gray, const Frame* colour, const NormBox& box);
  ~ObjectTracker();
  ObjectTracker(ObjectTracker&&) noexcept;
  ObjectTracker& operator=(ObjectTracker&&) noexcept;
  // The box on this frame, followed by flow from the previous one; none when the tracker
  // lost it. confirmed is the least confidence of a box the detector recently found the
  // person on, kept while the flow's points hold (0 when it did not).
  // others are the boxes the other players' updates start from (pixels).
  std::optional<Observation> update(const FlowPyramids& flow, const cv::Mat& gray,
                                    const Frame* colour, double confirmed = 0,
                                    const std::vector<cv::Rect2d>& others = {});
  // The box of the previous frame, in its pixels, that the next update follows on.
  cv::Rect2d followsFrom() const;
  // The box on this frame is the person a detector found: the flow goes on from there.
  void correct(const NormBox& box, const cv::Mat& gray);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

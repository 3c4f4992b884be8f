// Follows one box from frame to frame and says how much it trusts each new box.
#pragma once

#include <memory>
#include <optional>

#include "tracker/flow.hpp"
#include "tracker/output.hpp"
#include "tracker/video.hpp"

namespace cv {
class Mat;
}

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
  std::optional<Observation> update(const FlowPyramids& flow, const cv::Mat& gray,
                                    const Frame* colour, double confirmed = 0);
  // The box on this frame is the person a detector found: the flow goes on from there.
  void correct(const NormBox& box, const cv::Mat& gray);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Follows one box from frame to frame and says how much it trusts each new box.
#pragma once

#include <memory>
#include <optional>

#include "tracker/output.hpp"
#include "tracker/video.hpp"

namespace cv {
class Mat;
}

struct Observation {
  NormBox box;
  double confidence = 0;
};

class ObjectTracker {
 public:
  // gray is the frame's grey picture; only the neighbourhood of the box is kept. colour, the
  // decoded frame when its planes match the picture (not turned), adds the player's colours
  // to the confidence.
  ObjectTracker(const cv::Mat& gray, const Frame* colour, const NormBox& box);
  ~ObjectTracker();
  ObjectTracker(ObjectTracker&&) noexcept;
  ObjectTracker& operator=(ObjectTracker&&) noexcept;
  // The box on this frame; none when the tracker lost it.
  std::optional<Observation> update(const cv::Mat& gray, const Frame* colour);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

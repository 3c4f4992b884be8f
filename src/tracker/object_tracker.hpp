// Follows one box from frame to frame and says how much it trusts each new box.
#pragma once

#include <memory>
#include <optional>

#include "tracker/output.hpp"

namespace cv {
class Mat;
}

struct Observation {
  NormBox box;
  double confidence = 0;
};

class ObjectTracker {
 public:
  ObjectTracker(const cv::Mat& bgr, const NormBox& box);
  ~ObjectTracker();
  ObjectTracker(ObjectTracker&&) noexcept;
  ObjectTracker& operator=(ObjectTracker&&) noexcept;
  // The box on this frame; none when the tracker lost it.
  std::optional<Observation> update(const cv::Mat& bgr);
  // Later steps continue from this box (the platform's input observation).
  void setInput(const NormBox& box) { last_ = box; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  NormBox last_;
};

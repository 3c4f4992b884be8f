// The displayed picture of a decoded frame for the detector and the object trackers,
// converted once per frame and only when somebody needs it.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "tracker/output.hpp"
#include "tracker/video.hpp"

class VisionFrame {
 public:
  VisionFrame(FramePtr frame, int orientation)
      : frame_(std::move(frame)), orientation_(orientation) {}
  const cv::Mat& bgr();
  // The colour picture of one region, converted on its own when the whole frame is not.
  cv::Mat bgrRegion(const cv::Rect& region);
  // 255 where a region of the picture is not pitch green, 0 where it is.
  cv::Mat notGrass(const cv::Rect& region);
  // The luma plane as the grey picture, shared with the frame when it needs no turn.
  const cv::Mat& gray();
  const Frame& frame() const { return *frame_; }
  // Converts ahead what the other calls would convert on first use, so that several threads
  // may then read the frame at once.
  void prepareShared();

 private:
  FramePtr frame_;
  int orientation_;
  cv::Mat bgr_, gray_;
};

// The least score of a person the network reports.
inline constexpr double kPersonMinScore = 0.4;

// The people in a region, as rectangles in fractions of the displayed frame, origin top left;
// like the platform detectors they stand a little taller than the body. The network sees the
// region at its own resolution up to netSide pixels on its longer side; colour blobs (and the
// window detector withHog) add people standing on pitch green that it did not find.
// offPitch leaves the network out where most of the region is pitch green and the colours
// find the players, as the searches around tracked players do at every few steps.
// fromNet, when given, is told how many of the people (the first ones) the network found.
enum class NetUse { always, offPitch };
std::vector<NormBox> detectPeople(VisionFrame& frame, double x, double y, double w, double h,
                                  bool withHog = false, int netSide = 416,
                                  NetUse net = NetUse::always, size_t* fromNet = nullptr);
// The people of a region that is mostly pitch green, found by their colours alone; none where
// the region is not.
std::optional<std::vector<NormBox>> pitchPeople(VisionFrame& frame, double x, double y, double w,
                                                double h);
// The body box inside a detected rectangle.
NormBox bodyBox(const NormBox& r);

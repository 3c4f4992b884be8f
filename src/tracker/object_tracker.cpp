#include "tracker/object_tracker.hpp"

// tracking.hpp must come before tracking_legacy.hpp.
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>

namespace {

constexpr int kPatchW = 16, kPatchH = 32;

cv::Rect2d toPixels(const NormBox& b, const cv::Mat& img) {
  return {b.x * img.cols, b.y * img.rows, b.w * img.cols, b.h * img.rows};
}

// The box's picture as a small grey patch, so look-alikes are compared cheaply.
cv::Mat patchOf(const cv::Mat& gray, const cv::Rect2d& r) {
  cv::Rect clip =
      cv::Rect(cv::Point(static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y))),
               cv::Point(static_cast<int>(std::ceil(r.x + r.width)),
                         static_cast<int>(std::ceil(r.y + r.height)))) &
      cv::Rect(0, 0, gray.cols, gray.rows);
  if (clip.width < 2 || clip.height < 2) return {};
  cv::Mat p;
  cv::resize(gray(clip), p, cv::Size(kPatchW, kPatchH), 0, 0, cv::INTER_AREA);
  p.convertTo(p, CV_32F);
  return p;
}

double ncc(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty() || b.empty()) return 0;
  cv::Mat r;
  cv::matchTemplate(a, b, r, cv::TM_CCOEFF_NORMED);
  double v = r.at<float>(0, 0);
  return std::isfinite(v) ? v : 0;
}

}  // namespace

struct ObjectTracker::Impl {
  cv::Ptr<cv::legacy::Tracker> tracker;
  cv::Mat seedPatch, recentPatch;
  cv::Mat gray;
};

ObjectTracker::ObjectTracker(const cv::Mat& bgr, const NormBox& box)
    : impl_(std::make_unique<Impl>()), last_(box) {
  impl_->tracker = cv::legacy::TrackerMedianFlow::create();
  impl_->tracker->init(bgr, toPixels(box, bgr));
  cv::cvtColor(bgr, impl_->gray, cv::COLOR_BGR2GRAY);
  impl_->seedPatch = patchOf(impl_->gray, toPixels(box, bgr));
  impl_->recentPatch = impl_->seedPatch.clone();
}

ObjectTracker::~ObjectTracker() = default;
ObjectTracker::ObjectTracker(ObjectTracker&&) noexcept = default;
ObjectTracker& ObjectTracker::operator=(ObjectTracker&&) noexcept = default;

std::optional<Observation> ObjectTracker::update(const cv::Mat& bgr) {
  cv::Rect2d r;
  if (!impl_->tracker->update(bgr, r) || r.width <= 0 || r.height <= 0) return std::nullopt;
  cv::cvtColor(bgr, impl_->gray, cv::COLOR_BGR2GRAY);
  cv::Mat patch = patchOf(impl_->gray, r);
  // The response: how much the box still looks like the player at the seed and a moment ago,
  // mapped so that an unchanged player reads about 0.9 and a different picture below 0.6.
  double look = std::max(ncc(patch, impl_->seedPatch), ncc(patch, impl_->recentPatch));
  double conf = std::clamp((look - 0.25) / 0.6, 0.0, 1.0);
  if (!patch.empty() && conf > 0.7) impl_->recentPatch = 0.8 * impl_->recentPatch + 0.2 * patch;
  NormBox b{r.x / bgr.cols, r.y / bgr.rows, r.width / bgr.cols, r.height / bgr.rows};
  last_ = b;
  return Observation{b, conf};
}

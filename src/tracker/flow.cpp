#include "tracker/flow.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace {

// A grid of points over the box, followed by small windows on a deep pyramid: a player's
// limbs move apart, so many small windows and the median of their motions beat one large one.
constexpr int kGrid = 10;
const cv::Size kWindow(3, 3);
constexpr int kLevels = 5;
const cv::TermCriteria kStop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.3);
// A box whose points scatter this much (pixels) around their median motion followed no
// single thing.
constexpr double kMaxScatter = 10;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// How alike the neighbourhoods of a point are in the two pictures.
double likeness(const cv::Mat& a, const cv::Mat& b, cv::Point2f pa, cv::Point2f pb) {
  const cv::Size patch(30, 30);
  cv::Mat x, y, r;
  cv::getRectSubPix(a, patch, pa, x);
  cv::getRectSubPix(b, patch, pb, y);
  cv::matchTemplate(x, y, r, cv::TM_CCORR_NORMED);
  return r.at<float>(0, 0);
}

}  // namespace

void FlowPyramids::advance(const cv::Mat& gray) {
  prev_.swap(cur_);
  // With its derivatives: the flow would otherwise work them out over the whole picture for
  // every box it follows, forwards and backwards.
  cv::buildOpticalFlowPyramid(gray, cur_, kWindow, kLevels, true);
}

std::optional<FlowMove> FlowPyramids::follow(const cv::Rect2d& box) const {
  if (prev_.empty() || cur_.empty() || box.width <= 0 || box.height <= 0) return std::nullopt;
  std::vector<cv::Point2f> from, to, back;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j)
      from.emplace_back(static_cast<float>(box.x + box.width * (j + 0.5) / kGrid),
                        static_cast<float>(box.y + box.height * (i + 0.5) / kGrid));
  std::vector<uchar> ahead, behind;
  std::vector<float> unused;
  cv::calcOpticalFlowPyrLK(prev_, cur_, from, to, ahead, unused, kWindow, kLevels, kStop);
  cv::calcOpticalFlowPyrLK(cur_, prev_, to, back, behind, unused, kWindow, kLevels, kStop);

  // Points that come back to where they started and whose neighbourhood still looks the
  // same: each test keeps the better half.
  std::vector<size_t> moved;
  std::vector<double> fb;
  for (size_t k = 0; k < from.size(); ++k)
    if (ahead[k] && behind[k]) moved.push_back(k), fb.push_back(cv::norm(back[k] - from[k]));
  if (moved.empty()) return std::nullopt;
  const cv::Mat& a = prev_[0];
  const cv::Mat& b = cur_[0];
  double fbMedian = median(fb);
  std::vector<size_t> kept;
  std::vector<double> like;
  for (size_t m = 0; m < moved.size(); ++m)
    if (fb[m] <= fbMedian) {
      kept.push_back(moved[m]);
      like.push_back(likeness(a, b, from[moved[m]], to[moved[m]]));
    }
  double likeMedian = median(like);
  std::vector<size_t> good;
  for (size_t m = 0; m < kept.size(); ++m)
    if (like[m] >= likeMedian) good.push_back(kept[m]);
  if (good.empty()) return std::nullopt;

  std::vector<double> dx, dy, ratio;
  for (size_t k : good) dx.push_back(to[k].x - from[k].x), dy.push_back(to[k].y - from[k].y);
  for (size_t m = 0; m < good.size(); ++m)
    for (size_t n = m + 1; n < good.size(); ++n) {
      double before = cv::norm(from[good[m]] - from[good[n]]);
      if (before > 0) ratio.push_back(cv::norm(to[good[m]] - to[good[n]]) / before);
    }
  double mx = median(dx), my = median(dy), scale = ratio.empty() ? 1 : median(ratio);
  std::vector<double> scatter;
  for (size_t k : moved)
    scatter.push_back(std::hypot(to[k].x - from[k].x - mx, to[k].y - from[k].y - my));
  if (median(scatter) > kMaxScatter || !(scale > 0)) return std::nullopt;
  double cx = box.x + box.width / 2 + mx, cy = box.y + box.height / 2 + my;
  cv::Rect2d next(cx - box.width * scale / 2, cy - box.height * scale / 2, box.width * scale,
                  box.height * scale);
  return FlowMove{next, fbMedian / box.height};
}

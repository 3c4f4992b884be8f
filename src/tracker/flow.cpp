#include "tracker/flow.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace {

// A grid of points over the box, followed by small windows on a deep pyramid: a player's
// limbs move apart, so many small windows and the median of their motions beat one large one.
constexpr int kGrid = 10;
// The grid spans the middle of the box's width only: at its sides a person's box shows the
// ground, whose still points pass the checks below best and would hold a walker's box in place.
constexpr double kGridSide = 0.25;
const cv::Size kWindow(3, 3);
constexpr int kLevels = 5;
const cv::TermCriteria kStop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 0.3);
// A box more than half covered by other players is followed by its own motion instead.
constexpr size_t kLeastFreePoints = kGrid * kGrid / 2;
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
  cv::Mat x, y;
  cv::getRectSubPix(a, patch, pa, x);
  cv::getRectSubPix(b, patch, pb, y);
  // Worked out directly: a template match of two patches of one size goes through a Fourier
  // transform, which cost more than the rest of the flow step.
  double xy = x.dot(y), xx = x.dot(x), yy = y.dot(y);
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// The picture a box's points may need: the box with room for its motion and for the windows
// of the points, clipped to the frame.
cv::Rect areaAround(const cv::Rect2d& box, cv::Size frame) {
  double margin = std::max(1.0 * box.height, 64.0);
  cv::Rect area(static_cast<int>(std::floor(box.x - margin)),
                static_cast<int>(std::floor(box.y - margin)),
                static_cast<int>(std::ceil(box.width + 2 * margin)),
                static_cast<int>(std::ceil(box.height + 2 * margin)));
  return area & cv::Rect(0, 0, frame.width, frame.height);
}

// Areas that overlap become one: players near each other share their pyramids.
std::vector<cv::Rect> merged(std::vector<cv::Rect> areas) {
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < areas.size() && !joined; ++i)
      for (size_t j = i + 1; j < areas.size() && !joined; ++j)
        if ((areas[i] & areas[j]).area() > 0) {
          areas[i] |= areas[j];
          areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
        }
  }
  return areas;
}

}  // namespace

FlowPyramids::Region FlowPyramids::regionOver(const cv::Rect& area) const {
  // With their derivatives: the flow would otherwise work them out for every box it follows,
  // forwards and backwards. The crops keep the frame around them as the pyramids' border.
  Region r{area, {}, {}};
  cv::buildOpticalFlowPyramid(prev_(area), r.prev, kWindow, kLevels, true);
  cv::buildOpticalFlowPyramid(cur_(area), r.cur, kWindow, kLevels, true);
  return r;
}

void FlowPyramids::advance(const cv::Mat& gray, const std::vector<cv::Rect2d>& boxes) {
  cv::swap(prev_, cur_);
  // A copy: the decoded frame the picture belongs to is gone by the next step.
  gray.copyTo(cur_);
  regions_.clear();
  if (prev_.size() != cur_.size()) return;
  std::vector<cv::Rect> areas;
  for (const cv::Rect2d& b : boxes)
    if (b.width > 0 && b.height > 0) areas.push_back(areaAround(b, cur_.size()));
  for (const cv::Rect& a : merged(std::move(areas)))
    if (a.width > 0 && a.height > 0) regions_.push_back(regionOver(a));
}

std::optional<FlowMove> FlowPyramids::follow(const cv::Rect2d& box,
                                             const std::vector<cv::Rect2d>& others) const {
  if (prev_.empty() || prev_.size() != cur_.size() || box.width <= 0 || box.height <= 0)
    return std::nullopt;
  cv::Rect need = areaAround(box, cur_.size());
  if (need.width <= 0 || need.height <= 0) return std::nullopt;
  auto shared = std::find_if(regions_.begin(), regions_.end(),
                             [&](const Region& r) { return (r.area & need) == need; });
  Region own;
  if (shared == regions_.end()) own = regionOver(need);
  const Region& region = shared == regions_.end() ? own : *shared;
  // The points in the region's own coordinates.
  const cv::Point2f origin(static_cast<float>(region.area.x), static_cast<float>(region.area.y));
  std::vector<cv::Point2f> from, to, back;
  for (int i = 0; i < kGrid; ++i)
    for (int j = 0; j < kGrid; ++j) {
      cv::Point2d p(box.x + box.width * (kGridSide + (1 - 2 * kGridSide) * (j + 0.5) / kGrid),
                    box.y + box.height * (i + 0.5) / kGrid);
      if (std::none_of(others.begin(), others.end(),
                       [&](const cv::Rect2d& o) { return o.contains(p); }))
        from.emplace_back(static_cast<float>(p.x) - origin.x, static_cast<float>(p.y) - origin.y);
    }
  if (from.size() < kLeastFreePoints) return std::nullopt;
  std::vector<uchar> ahead, behind;
  std::vector<float> unused;
  cv::calcOpticalFlowPyrLK(region.prev, region.cur, from, to, ahead, unused, kWindow, kLevels,
                           kStop);
  cv::calcOpticalFlowPyrLK(region.cur, region.prev, to, back, behind, unused, kWindow, kLevels,
                           kStop);

  // Points that come back to where they started and whose neighbourhood still looks the
  // same: each test keeps the better half.
  std::vector<size_t> moved;
  std::vector<double> fb;
  for (size_t k = 0; k < from.size(); ++k)
    if (ahead[k] && behind[k]) moved.push_back(k), fb.push_back(cv::norm(back[k] - from[k]));
  if (moved.empty()) return std::nullopt;
  const cv::Mat& a = region.prev[0];
  const cv::Mat& b = region.cur[0];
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

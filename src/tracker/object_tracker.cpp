#include "tracker/object_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "tracker/engine/appearance.hpp"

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

// The correlation coefficient of two patches of one size, worked out directly: a template
// match goes through a Fourier transform for each pair.
double ncc(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty() || b.empty() || a.size() != b.size()) return 0;
  cv::Mat da = a - cv::mean(a)[0], db = b - cv::mean(b)[0];
  double ab = da.dot(db), aa = da.dot(da), bb = db.dot(db);
  double v = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
  return std::isfinite(v) ? v : 0;
}

// Below this look score the box shows something else (an occluder, the grass): no result.
constexpr double kLostConfidence = 0.3;

double confidenceOf(double look) { return std::clamp((look - 0.25) / 0.6, 0.0, 1.0); }

bool describe(const Frame* f, const cv::Rect2d& r, const cv::Mat& gray, TrkAppearance& d) {
  if (!f) return false;
  return trk_app_compute(f->y.data(), f->yStride, f->c.data(), f->cStride, f->width, f->height, d,
                         r.x / gray.cols, r.y / gray.rows, r.width / gray.cols,
                         r.height / gray.rows) == 1;
}

// How far the colours of the shirt and shorts are from the seed's. Their brightness against
// the ground is left out: on dark clothes it swings with every stride, as the ground shows
// between the legs or does not.
double kitDistance(const TrkAppearance& seed, TrkAppearance now) {
  for (int r = 0; r < 2; ++r) now.h[r][13] = seed.h[r][13];
  return trk_app_distance(seed, now);
}

}  // namespace

struct ObjectTracker::Impl {
  cv::Mat seedPatch, recentPatch;
  TrkAppearance seedColours{};  // the shirt and shorts at the seed
  cv::Mat gray;                 // the current frame
  cv::Rect2d from;              // the box in the previous frame that the flow starts from
  cv::Rect2d lastGood;          // the last box the tracker trusted
  double vx = 0, vy = 0;        // pixels per step of the last confident steps
  int missed = 0;

  // How much the box still looks like the player at the seed and a moment ago.
  double look(const cv::Rect2d& r, cv::Mat& patch) const {
    patch = patchOf(gray, r);
    return std::max(ncc(patch, seedPatch), ncc(patch, recentPatch));
  }
};

ObjectTracker::ObjectTracker(const cv::Mat& gray, const Frame* colour, const NormBox& box)
    : impl_(std::make_unique<Impl>()) {
  impl_->gray = gray;
  impl_->lastGood = toPixels(box, gray);
  describe(colour, impl_->lastGood, gray, impl_->seedColours);
  impl_->seedPatch = patchOf(gray, impl_->lastGood);
  impl_->recentPatch = impl_->seedPatch.clone();
  impl_->from = impl_->lastGood;
  impl_->gray.release();
}

ObjectTracker::~ObjectTracker() = default;
ObjectTracker::ObjectTracker(ObjectTracker&&) noexcept = default;
ObjectTracker& ObjectTracker::operator=(ObjectTracker&&) noexcept = default;

std::optional<Observation> ObjectTracker::update(const FlowPyramids& flow, const cv::Mat& gray,
                                                 const Frame* colour, double confirmed,
                                                 const std::vector<cv::Rect2d>& others) {
  Impl& m = *impl_;
  m.gray = gray;
  cv::Rect2d r;
  cv::Mat patch;
  std::optional<FlowMove> move = flow.follow(m.from, others);
  bool ok = move && move->box.width > 0 && move->box.height > 0;
  if (ok) r = move->box;
  if (ok) {
    // People change size slowly; a box that swells or shrinks fast has taken in points
    // of somebody else.
    double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    r.width = std::clamp(r.width, m.lastGood.width * 0.97, m.lastGood.width * 1.03);
    r.height = std::clamp(r.height, m.lastGood.height * 0.97, m.lastGood.height * 1.03);
    r.x = cx - r.width / 2, r.y = cy - r.height / 2;
  }
  double conf = 0;
  if (ok) {
    // The point tracker's scale drifts; keep the size whose picture looks most like the
    // player, bottom (the feet) in place.
    cv::Rect2d best = r;
    double bestLook = m.look(r, patch);
    for (double k : {0.95, 1.05}) {
      cv::Rect2d c(r.x + r.width * (1 - k) / 2, r.y + r.height * (1 - k), r.width * k,
                   r.height * k);
      cv::Mat p;
      double l = m.look(c, p);
      if (l > bestLook + 0.01) best = c, bestLook = l, patch = p;
    }
    r = best;
    conf = confidenceOf(bestLook);
    // A walker's legs and the ground showing between them change the picture from step to
    // step: while the points hold, a recent detection of the person vouches for the box.
    if (move->error <= kFlowErrorHigh) conf = std::max(conf, confirmed);
  }
  if (!ok || conf < kLostConfidence) {
    // The points followed something else: carry the box on with the player's own motion;
    // the next step starts the points afresh there, so they do not ride along on the occluder.
    m.missed = std::min(m.missed + 1, 25);
    cv::Rect2d p = m.lastGood;
    p.x += m.vx * m.missed;
    p.y += m.vy * m.missed;
    double predicted = confidenceOf(m.look(p, patch));
    if (predicted < kLostConfidence || patch.empty()) {
      m.from = p;
      m.gray.release();
      return std::nullopt;
    }
    r = p;
    conf = predicted;
  } else {
    double steps = m.missed + 1;
    double cx = (r.x + r.width / 2 - m.lastGood.x - m.lastGood.width / 2) / steps;
    double cy = (r.y + r.height / 2 - m.lastGood.y - m.lastGood.height / 2) / steps;
    m.vx = 0.5 * m.vx + 0.5 * cx;
    m.vy = 0.5 * m.vy + 0.5 * cy;
  }
  // The shirt and shorts colours against the seed: a box on somebody else loses trust even
  // where the grey picture still matches.
  TrkAppearance now;
  if (m.seedColours.valid && describe(colour, r, gray, now)) {
    double d = kitDistance(m.seedColours, now);
    conf *= 1 - 0.6 * std::max(d - 0.2, 0.0) / 0.8;
    if (move && move->error <= kFlowErrorHigh) conf = std::max(conf, confirmed);
  }
  m.missed = 0;
  m.lastGood = r;
  if (!patch.empty() && conf > 0.7) m.recentPatch = 0.8 * m.recentPatch + 0.2 * patch;
  m.from = r;
  m.gray.release();
  NormBox b{r.x / gray.cols, r.y / gray.rows, r.width / gray.cols, r.height / gray.rows};
  return Observation{b, conf, move ? move->error : -1};
}

cv::Rect2d ObjectTracker::followsFrom() const { return impl_->from; }

void ObjectTracker::correct(const NormBox& box, const cv::Mat& gray) {
  Impl& m = *impl_;
  m.lastGood = m.from = toPixels(box, gray);
}

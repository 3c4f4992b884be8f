#include "tracker/vision.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "tracker/person_net.hpp"

namespace {

// Pitch green: hue, saturation and value of the colour picture within these bounds.
cv::Mat grassOf(const cv::Mat& bgr) {
  cv::Mat hsv, grass;
  cv::cvtColor(bgr, hsv, cv::COLOR_BGR2HSV);
  cv::inRange(hsv, cv::Scalar(30, 50, 35), cv::Scalar(90, 255, 255), grass);
  return grass;
}

// The grass test of every luma and chroma triple of a decoded frame, one bit each, made by
// the same colour conversions a region goes through: the colour of a pixel depends on its
// own luma and the chroma of its 2x2 block only, so a lookup gives the same answer.
class GrassTable {
 public:
  GrassTable() : bits_(size_t{1} << 24 >> 6) {
    // For one Cb: a picture of 2x2 blocks, one row of blocks per Cr, each block four lumas.
    cv::Mat nv12(512 + 256, 128, CV_8UC1), bgr;
    for (int u = 0; u < 256; ++u) {
      for (int r = 0; r < 512; ++r)
        for (int c = 0; c < 128; ++c) nv12.at<uint8_t>(r, c) = static_cast<uint8_t>(lumaAt(r, c));
      for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 128; c += 2) {
          nv12.at<uint8_t>(512 + v, c) = static_cast<uint8_t>(u);
          nv12.at<uint8_t>(512 + v, c + 1) = static_cast<uint8_t>(v);
        }
      cv::cvtColor(nv12, bgr, cv::COLOR_YUV2BGR_NV12);
      cv::Mat grass = grassOf(bgr);
      for (int r = 0; r < 512; ++r)
        for (int c = 0; c < 128; ++c)
          if (grass.at<uint8_t>(r, c)) {
            size_t k = index(lumaAt(r, c), u, r / 2);
            bits_[k >> 6] |= uint64_t{1} << (k & 63);
          }
    }
  }
  bool grass(int y, int u, int v) const {
    size_t k = index(y, u, v);
    return (bits_[k >> 6] >> (k & 63)) & 1;
  }

 private:
  static int lumaAt(int r, int c) { return (c / 2) * 4 + (r % 2) * 2 + c % 2; }
  static size_t index(int y, int u, int v) {
    return (static_cast<size_t>(u) << 16) | (static_cast<size_t>(v) << 8) | static_cast<size_t>(y);
  }
  std::vector<uint64_t> bits_;
};

const GrassTable& grassTable() {
  static const GrassTable table;
  return table;
}

}  // namespace

const cv::Mat& VisionFrame::bgr() {
  if (bgr_.empty()) {
    const Frame& f = *frame_;
    cv::Mat nv12(f.height * 3 / 2, f.width, CV_8UC1);
    for (int r = 0; r < f.height; ++r)
      std::copy_n(&f.y[static_cast<size_t>(r) * f.yStride], f.width, nv12.ptr(r));
    for (int r = 0; r < f.height / 2; ++r)
      std::copy_n(&f.c[static_cast<size_t>(r) * f.cStride], f.width, nv12.ptr(f.height + r));
    cv::Mat out;
    cv::cvtColor(nv12, out, cv::COLOR_YUV2BGR_NV12);
    if (orientation_ == 6)
      cv::rotate(out, bgr_, cv::ROTATE_90_CLOCKWISE);
    else if (orientation_ == 8)
      cv::rotate(out, bgr_, cv::ROTATE_90_COUNTERCLOCKWISE);
    else if (orientation_ == 3)
      cv::rotate(out, bgr_, cv::ROTATE_180);
    else
      bgr_ = out;
  }
  return bgr_;
}

cv::Mat VisionFrame::bgrRegion(const cv::Rect& r) {
  const Frame& f = *frame_;
  int x0 = r.x & ~1, y0 = r.y & ~1;
  int x1 = (r.x + r.width + 1) & ~1, y1 = (r.y + r.height + 1) & ~1;
  if (orientation_ != 1 || !bgr_.empty() || x0 < 0 || y0 < 0 || x1 > (f.width & ~1) ||
      y1 > (f.height & ~1))
    return bgr()(r);
  int w = x1 - x0, h = y1 - y0;
  cv::Mat nv12(h * 3 / 2, w, CV_8UC1);
  for (int i = 0; i < h; ++i)
    std::copy_n(&f.y[static_cast<size_t>(y0 + i) * f.yStride + x0], w, nv12.ptr(i));
  for (int i = 0; i < h / 2; ++i)
    std::copy_n(&f.c[static_cast<size_t>(y0 / 2 + i) * f.cStride + x0], w, nv12.ptr(h + i));
  cv::Mat out;
  cv::cvtColor(nv12, out, cv::COLOR_YUV2BGR_NV12);
  return out(cv::Rect(r.x - x0, r.y - y0, r.width, r.height));
}

const cv::Mat& VisionFrame::gray() {
  if (gray_.empty()) {
    const Frame& f = *frame_;
    cv::Mat luma(f.height, f.width, CV_8UC1, const_cast<uint8_t*>(f.y.data()), f.yStride);
    if (orientation_ == 6)
      cv::rotate(luma, gray_, cv::ROTATE_90_CLOCKWISE);
    else if (orientation_ == 8)
      cv::rotate(luma, gray_, cv::ROTATE_90_COUNTERCLOCKWISE);
    else if (orientation_ == 3)
      cv::rotate(luma, gray_, cv::ROTATE_180);
    else
      gray_ = luma;
  }
  return gray_;
}

cv::Mat VisionFrame::notGrass(const cv::Rect& r) {
  cv::Mat mask;
  if (orientation_ != 1) {
    cv::bitwise_not(grassOf(bgr()(r)), mask);
    return mask;
  }
  const Frame& f = *frame_;
  const GrassTable& table = grassTable();
  mask.create(r.height, r.width, CV_8UC1);
  for (int i = 0; i < r.height; ++i) {
    const uint8_t* luma = &f.y[static_cast<size_t>(r.y + i) * f.yStride];
    const uint8_t* chroma = &f.c[static_cast<size_t>((r.y + i) / 2) * f.cStride];
    uint8_t* out = mask.ptr(i);
    for (int j = 0; j < r.width; ++j) {
      int x = r.x + j;
      out[j] = table.grass(luma[x], chroma[x & ~1], chroma[x | 1]) ? 0 : 255;
    }
  }
  return mask;
}

void VisionFrame::prepareShared() {
  grassTable();
  gray();
  if (orientation_ != 1) bgr();
}

NormBox bodyBox(const NormBox& r) {
  return {r.x, r.y + r.h - 0.054 * r.h - 0.87 * r.h, r.w, 0.87 * r.h};
}

namespace {

// Players stand out from the grass: everything that is neither pitch green nor a thin line.
cv::Mat playerMask(cv::Mat mask) {
  // Pitch lines are thinner than a limb; gaps inside a player (shirt to shorts) are short.
  cv::morphologyEx(mask, mask, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  int k = std::max(1, mask.rows / 80) * 2 + 1;
  cv::morphologyEx(mask, mask, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k + 2)));
  return mask;
}

// A person blob as the rectangle a whole-body detector reports: the body plus a margin.
NormBox personRect(double bx, double by, double bw, double bh) {
  double rh = bh / 0.87;
  return {bx, by - 0.076 * rh, bw, rh};
}

// Where a blob holds several people side by side: its column edges, left to right. Two
// torsos show as two humps of the column profile; a blob too wide for one person without
// a clear valley is cut evenly.
std::vector<int> splitColumns(const cv::Mat& labels, int label, const cv::Rect& b) {
  std::vector<int> cuts{b.x, b.x + b.width};
  if (b.width < 0.55 * b.height) return cuts;
  std::vector<double> profile(b.width, 0);
  for (int r = b.y; r < b.y + b.height; ++r) {
    const int* row = labels.ptr<int>(r);
    for (int c = 0; c < b.width; ++c) profile[c] += row[b.x + c] == label;
  }
  int win = std::max(1, b.width / 12);
  std::vector<double> smooth(b.width, 0);
  for (int c = 0; c < b.width; ++c) {
    int lo = std::max(0, c - win), hi = std::min(b.width - 1, c + win);
    for (int k = lo; k <= hi; ++k) smooth[c] += profile[k];
    smooth[c] /= hi - lo + 1;
  }
  int valley = -1;
  double best = 1e9;
  for (int c = b.width / 5; c < b.width - b.width / 5; ++c) {
    double left = *std::max_element(smooth.begin(), smooth.begin() + c);
    double right = *std::max_element(smooth.begin() + c, smooth.end());
    if (smooth[c] < 0.75 * std::min(left, right) && smooth[c] < best) best = smooth[c], valley = c;
  }
  if (valley > 0) return {b.x, b.x + valley, b.x + b.width};
  int parts = std::clamp(static_cast<int>(std::lround(b.width / (0.45 * b.height))), 1, 4);
  cuts.clear();
  for (int k = 0; k <= parts; ++k) cuts.push_back(b.x + b.width * k / parts);
  return cuts;
}

void maskPeople(const cv::Mat& notGrass, const cv::Rect& roi, double W, double H,
                std::vector<NormBox>& out) {
  cv::Mat mask = playerMask(notGrass);
  cv::Mat labels, stats, centroids;
  // Block-based labelling gives the same labels as the default here at a fraction of its cost.
  int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S, cv::CCL_BBDT);
  int minH = std::max(8, mask.rows / 25);
  for (int i = 1; i < n; ++i) {
    int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    int area = stats.at<int>(i, cv::CC_STAT_AREA);
    if (h < minH || w < 3 || area < 0.15 * w * h) continue;
    if (h > 1.25 * w * 6 || h < 0.5 * w) continue;
    std::vector<int> cuts = splitColumns(labels, i, cv::Rect(x, y, w, h));
    int parts = static_cast<int>(cuts.size()) - 1;
    for (int k = 0; k < parts; ++k) {
      int x0 = cuts[k], x1 = cuts[k + 1];
      cv::Mat column = (labels(cv::Rect(x0, y, x1 - x0, h)) == i);
      cv::Rect tight = cv::boundingRect(column);
      if (tight.height < minH) continue;
      double bx = roi.x + x0 + tight.x, by = roi.y + y + tight.y;
      out.push_back(personRect(bx / W, by / H, tight.width / W, tight.height / H));
    }
  }
}

void hogPeople(const cv::Mat& crop, const cv::Rect& roi, double W, double H,
               std::vector<NormBox>& out) {
  // One detector per thread: regions of one click are searched side by side.
  thread_local cv::HOGDescriptor hog = [] {
    cv::HOGDescriptor d;
    d.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    return d;
  }();
  // The detector sees every region at about the same size: players far from the camera are
  // smaller than its window, so small regions are enlarged; a large region is shrunk, as the
  // people worth finding in it fill much of it and the window finds them at a coarser scale.
  double scale = std::min(320.0 / std::max(crop.rows, 1), 4.0);
  cv::Mat big;
  cv::resize(crop, big, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
  if (big.cols < 64 || big.rows < 128) return;
  std::vector<cv::Rect> found;
  std::vector<double> weights;
  hog.detectMultiScale(big, found, weights, 0, cv::Size(8, 8), cv::Size(), 1.1, 2.0);
  for (const cv::Rect& r : found) {
    // The detector's window holds the person in its middle 3/4 of the height.
    double bx = roi.x + (r.x + r.width * 0.2) / scale, bw = r.width * 0.6 / scale;
    double by = roi.y + (r.y + r.height * 0.1) / scale, bh = r.height * 0.8 / scale;
    out.push_back(personRect(bx / W, by / H, bw / W, bh / H));
  }
}

double iouOf(const NormBox& a, const NormBox& b) {
  double iw = std::max(std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x), 0.0);
  double ih = std::max(std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y), 0.0);
  double u = a.w * a.h + b.w * b.h - iw * ih;
  return u > 0 ? iw * ih / u : 0;
}

}  // namespace

namespace {

// The share of pitch green in a band around a body: the colour blobs and the window detector
// are right about a person only where the ground around them is grass.
bool onGrass(VisionFrame& frame, const NormBox& body, double W, double H) {
  cv::Rect band(static_cast<int>(std::floor((body.x - 0.5 * body.w) * W)),
                static_cast<int>(std::floor((body.y - 0.1 * body.h) * H)),
                static_cast<int>(std::ceil(2 * body.w * W)),
                static_cast<int>(std::ceil(1.2 * body.h * H)));
  band &= cv::Rect(0, 0, static_cast<int>(W), static_cast<int>(H));
  if (band.width < 4 || band.height < 4) return false;
  cv::Mat notGrass = frame.notGrass(band);
  cv::Rect inner(static_cast<int>(body.x * W) - band.x, static_cast<int>(body.y * H) - band.y,
                 static_cast<int>(body.w * W), static_cast<int>(body.h * H));
  inner &= cv::Rect(0, 0, band.width, band.height);
  double around = band.area() - inner.area();
  if (around <= 0) return false;
  double other = cv::countNonZero(notGrass) - cv::countNonZero(notGrass(inner));
  return other / around < 0.4;
}

// The network's smallest person is about 34 pixels tall: small regions are enlarged.
cv::Size netSizeFor(cv::Size region, int maxSide) {
  int longer = std::max(region.width, region.height);
  double k = longer < 256 ? std::min(256.0 / longer, 2.0) : 1.0;
  return netInputFor(
      cv::Size(static_cast<int>(region.width * k), static_cast<int>(region.height * k)), maxSide);
}

}  // namespace

namespace {

// A region of the frame in its pixels, its mask of what is not pitch green, and whether it is
// mostly pitch.
struct Region {
  cv::Rect roi;
  cv::Mat notGrass;
  bool pitch = false;
};

std::optional<Region> regionOf(VisionFrame& frame, double x, double y, double w, double h) {
  const cv::Mat& gray = frame.gray();
  cv::Rect roi(static_cast<int>(std::floor(std::max(x, 0.0) * gray.cols)),
               static_cast<int>(std::floor(std::max(y, 0.0) * gray.rows)), 0, 0);
  roi.width =
      std::min(static_cast<int>(std::ceil(std::min(x + w, 1.0) * gray.cols)), gray.cols) - roi.x;
  roi.height =
      std::min(static_cast<int>(std::ceil(std::min(y + h, 1.0) * gray.rows)), gray.rows) - roi.y;
  if (roi.width < 8 || roi.height < 8) return std::nullopt;
  Region r{roi, frame.notGrass(roi)};
  r.pitch = cv::countNonZero(r.notGrass) < 0.5 * roi.area();
  return r;
}

// The colours' people (and the window detector's withHog) that stand on grass and that none of
// the people found so far already is.
void addFallback(VisionFrame& frame, const Region& region, bool withHog,
                 std::vector<NormBox>& out) {
  double W = frame.gray().cols, H = frame.gray().rows;
  std::vector<NormBox> fallback;
  maskPeople(region.notGrass, region.roi, W, H, fallback);
  if (withHog) hogPeople(frame.bgrRegion(region.roi), region.roi, W, H, fallback);
  const size_t found = out.size();
  for (const NormBox& b : fallback) {
    // The network's boxes are the sharper ones; the colours only add people standing on grass
    // that it did not find.
    bool known = std::any_of(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(found),
                             [&](const NormBox& o) { return iouOf(o, b) > 0.05; });
    if (!known && onGrass(frame, bodyBox(b), W, H)) out.push_back(b);
  }
}

}  // namespace

std::vector<NormBox> detectPeople(VisionFrame& frame, double x, double y, double w, double h,
                                  bool withHog, int netSide, NetUse net, size_t* fromNet) {
  std::vector<NormBox> out;
  if (fromNet) *fromNet = 0;
  std::optional<Region> region = regionOf(frame, x, y, w, h);
  if (!region) return out;
  double W = frame.gray().cols, H = frame.gray().rows;
  const cv::Rect& roi = region->roi;
  if (net == NetUse::always || !region->pitch)
    for (const NetPerson& p :
         netPeople(frame.bgrRegion(roi), netSizeFor(roi.size(), netSide), kPersonMinScore))
      out.push_back(personRect((roi.x + p.box.x) / W, (roi.y + p.box.y) / H, p.box.width / W,
                               p.box.height / H));
  if (fromNet) *fromNet = out.size();
  addFallback(frame, *region, withHog, out);
  return out;
}

std::optional<std::vector<NormBox>> pitchPeople(VisionFrame& frame, double x, double y, double w,
                                                double h) {
  std::optional<Region> region = regionOf(frame, x, y, w, h);
  if (!region || !region->pitch) return std::nullopt;
  std::vector<NormBox> out;
  addFallback(frame, *region, false, out);
  return out;
}

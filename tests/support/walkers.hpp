// Real camera footage with known truth, for the tracker's tests and benchmarks: the walkers of
// opencv-doc's sample video (a still, elevated camera over a road beside grass), found by
// background subtraction and followed while they walk alone. The clips handed to the tracker
// are re-encoded from the same decoded frames, so truth and clip agree frame for frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

#include "support/match_clip.hpp"

namespace walkers {

using match_clip::Box;

inline const char* kSamplePath = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";

// A pixel box in the sample's own frame.
struct PixelBox {
  double x = 0, y = 0, w = 0, h = 0;
};

// One walker seen alone from `first` for as many frames as `boxes` holds.
struct Case {
  int first = 0;
  std::vector<PixelBox> boxes;
};

struct Footage {
  std::vector<cv::Mat> frames;  // decoded BGR frames of the sample
  double fps = 10;
  std::vector<Case> cases;
};

inline double pixelIou(const PixelBox& a, const PixelBox& b) {
  return match_clip::iou({a.x, a.y, a.w, a.h}, {b.x, b.y, b.w, b.h});
}

inline std::vector<cv::Mat> readFrames(const std::string& path, int count) {
  std::vector<cv::Mat> frames;
  cv::VideoCapture in(path);
  cv::Mat f;
  while (static_cast<int>(frames.size()) < count && in.read(f)) frames.push_back(f.clone());
  return frames;
}

// The road without its walkers: every pixel's median over frames spread across the clip.
inline cv::Mat medianBackground(const std::vector<cv::Mat>& frames) {
  std::vector<const cv::Mat*> picks;
  size_t step = std::max<size_t>(1, frames.size() / 61);
  for (size_t i = 0; i < frames.size(); i += step) picks.push_back(&frames[i]);
  cv::Mat bg(frames[0].size(), CV_8UC3);
  std::vector<uint8_t> values(picks.size());
  for (int r = 0; r < bg.rows; ++r)
    for (int c = 0; c < bg.cols; ++c)
      for (int k = 0; k < 3; ++k) {
        for (size_t i = 0; i < picks.size(); ++i) values[i] = picks[i]->at<cv::Vec3b>(r, c)[k];
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        bg.at<cv::Vec3b>(r, c)[k] = values[values.size() / 2];
      }
  return bg;
}

// The moving things of one frame as boxes: pixels far from the background, joined where a
// body's parts are split by a shirt the colour of the road.
inline std::vector<PixelBox> blobsOf(const cv::Mat& frame, const cv::Mat& bg) {
  cv::Mat diff, mask;
  cv::absdiff(frame, bg, diff);
  std::vector<cv::Mat> channels;
  cv::split(diff, channels);
  cv::max(channels[0], channels[1], mask);
  cv::max(mask, channels[2], mask);
  cv::threshold(mask, mask, 32, 255, cv::THRESH_BINARY);
  cv::morphologyEx(mask, mask, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
  cv::morphologyEx(mask, mask, cv::MORPH_CLOSE,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 11)));
  cv::Mat labels, stats, centroids;
  int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  std::vector<PixelBox> out;
  for (int i = 1; i < n; ++i) {
    if (stats.at<int>(i, cv::CC_STAT_AREA) < 60) continue;
    out.push_back({double(stats.at<int>(i, cv::CC_STAT_LEFT)),
                   double(stats.at<int>(i, cv::CC_STAT_TOP)),
                   double(stats.at<int>(i, cv::CC_STAT_WIDTH)),
                   double(stats.at<int>(i, cv::CC_STAT_HEIGHT))});
  }
  return out;
}

// A blob that is one walker on their own: a person's shape, inside the frame, and nobody
// within half a body width beside them.
inline bool alone(const PixelBox& b, const std::vector<PixelBox>& all, const cv::Size& size) {
  if (b.h < 40 || b.h > 220 || b.w < 0.22 * b.h || b.w > 0.58 * b.h) return false;
  if (b.x < 3 || b.y < 3 || b.x + b.w > size.width - 3 || b.y + b.h > size.height - 3) return false;
  PixelBox around{b.x - 0.6 * b.w, b.y - 0.15 * b.h, 2.2 * b.w, 1.3 * b.h};
  for (const PixelBox& o : all) {
    if (&o == &b || o.w * o.h < 120) continue;
    double ix = std::min(o.x + o.w, around.x + around.w) - std::max(o.x, around.x);
    double iy = std::min(o.y + o.h, around.y + around.h) - std::max(o.y, around.y);
    if (ix > 0 && iy > 0) return false;
  }
  return true;
}

// Walkers followed frame to frame by overlap, cut into runs where they walk alone with a
// steady height; the longest runs of different walkers, at most maxFrames each.
inline std::vector<Case> findCases(const std::vector<cv::Mat>& frames, int minFrames, int maxFrames,
                                   size_t maxCases) {
  cv::Mat bg = medianBackground(frames);
  struct Track {
    int first = 0;
    std::vector<PixelBox> boxes;
    std::vector<bool> clean;
    bool open = true;
  };
  std::vector<Track> tracks;
  for (int f = 0; f < static_cast<int>(frames.size()); ++f) {
    std::vector<PixelBox> blobs = blobsOf(frames[f], bg);
    std::vector<bool> taken(blobs.size(), false);
    for (Track& t : tracks) {
      if (!t.open) continue;
      int best = -1;
      double bestIou = 0.3;
      for (size_t k = 0; k < blobs.size(); ++k)
        if (!taken[k] && pixelIou(t.boxes.back(), blobs[k]) > bestIou)
          bestIou = pixelIou(t.boxes.back(), blobs[k]), best = static_cast<int>(k);
      if (best < 0) {
        t.open = false;
        continue;
      }
      taken[best] = true;
      t.boxes.push_back(blobs[best]);
      t.clean.push_back(alone(blobs[best], blobs, frames[f].size()));
    }
    for (size_t k = 0; k < blobs.size(); ++k)
      if (!taken[k])
        tracks.push_back({f, {blobs[k]}, {alone(blobs[k], blobs, frames[f].size())}, true});
  }
  std::vector<Case> runs;
  for (const Track& t : tracks) {
    Case best;
    for (size_t i = 0; i < t.boxes.size();) {
      size_t j = i;
      while (j < t.boxes.size() && t.clean[j] &&
             (j == i || std::fabs(t.boxes[j].h / t.boxes[j - 1].h - 1) < 0.12))
        ++j;
      if (j - i > best.boxes.size())
        best = {t.first + static_cast<int>(i),
                std::vector<PixelBox>(t.boxes.begin() + i, t.boxes.begin() + j)};
      i = std::max(j, i + 1);
    }
    if (static_cast<int>(best.boxes.size()) >= minFrames) {
      if (static_cast<int>(best.boxes.size()) > maxFrames) best.boxes.resize(maxFrames);
      runs.push_back(best);
    }
  }
  std::sort(runs.begin(), runs.end(),
            [](const Case& a, const Case& b) { return a.boxes.size() > b.boxes.size(); });
  if (runs.size() > maxCases) runs.resize(maxCases);
  std::sort(runs.begin(), runs.end(),
            [](const Case& a, const Case& b) { return a.first < b.first; });
  return runs;
}

inline Footage load(double seconds, int minFrames, int maxFrames, size_t maxCases) {
  Footage f;
  f.frames = readFrames(kSamplePath, static_cast<int>(std::lround(seconds * f.fps)));
  if (!f.frames.empty()) f.cases = findCases(f.frames, minFrames, maxFrames, maxCases);
  return f;
}

// A clip made from the sample's frames: picture(k) is the k-th output frame.
inline bool writeClip(const std::string& path, double fps, cv::Size size, int count,
                      const std::function<cv::Mat(int)>& picture) {
  cv::VideoWriter out(path, cv::VideoWriter::fourcc('a', 'v', 'c', '1'), fps, size);
  if (!out.isOpened()) return false;
  out.set(cv::VIDEOWRITER_PROP_QUALITY, 95);
  for (int k = 0; k < count; ++k) out.write(picture(k));
  return true;
}

// A walker's box at output frame k of a clip that shows source frame sourceOf(k) through a
// window: the box in frame fractions, or none where the case has no truth for that frame.
struct View {
  double fps = 10;
  cv::Size size;                          // the clip's frame size
  std::function<int(int)> sourceOf;       // output frame -> source frame
  std::function<cv::Rect2d(int)> window;  // output frame -> source pixels shown
};

inline bool truthAt(const Case& c, const View& v, int k, Box& out) {
  int s = v.sourceOf(k) - c.first;
  if (s < 0 || s >= static_cast<int>(c.boxes.size())) return false;
  const PixelBox& b = c.boxes[s];
  cv::Rect2d w = v.window(k);
  out = {(b.x - w.x) / w.width, (b.y - w.y) / w.height, b.w / w.width, b.h / w.height};
  return out.x >= 0 && out.y >= 0 && out.x + out.w <= 1 && out.y + out.h <= 1;
}

}  // namespace walkers

// Generated match clips for the tracker's tests and benchmarks: a striped pitch with lines
// seen by a panning camera, players as articulated figures in two kits with numbers, and
// optional camera cut and fade. Every frame's true body box of every player is recorded.
#pragma once

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

namespace match_clip {

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

struct Player {
  int team = 0;  // 0 red shirts and black shorts, 1 blue shirts and white shorts
  int number = 7;
  double x0 = 0, y0 = 0;  // feet position on the pitch at t = 0, in frame heights
  double vx = 0, vy = 0;  // pitch units (frame heights) per second
  double height = 0.2;    // body height in frame heights
  int depth = 0;          // larger is nearer the camera, drawn later
};

struct Spec {
  int width = 640, height = 360;
  double fps = 25, seconds = 3;
  double panSpeed = 0.05;  // camera pan, frame heights per second
  std::vector<Player> players;
  double cutAt = -1;   // the camera jumps to another part of the pitch
  double fadeAt = -1;  // fade to black over fadeLength seconds, then back
  double fadeLength = 0.6;
  bool h264 = false;  // as broadcast footage (needs an .mp4 path); Motion JPEG otherwise
};

struct Truth {
  std::vector<std::vector<Box>> boxes;     // [frame][player], fractions of the frame
  std::vector<std::vector<double>> shown;  // [frame][player]: share of the body not hidden
  std::vector<double> times;
};

inline double cameraX(const Spec& s, double t) {
  double x = s.panSpeed * t;
  if (s.cutAt >= 0 && t >= s.cutAt) x += 2.2;
  return x;
}

inline Box playerBox(const Spec& s, const Player& p, double t) {
  double aspect = static_cast<double>(s.width) / s.height;
  double fx = (p.x0 + p.vx * t - cameraX(s, t)) / aspect;
  double fy = p.y0 + p.vy * t;
  double h = p.height, w = h * 0.38 / aspect;
  return {fx - w / 2, fy - h, w, h};
}

inline bool afterCut(const Spec& s, double t) { return s.cutAt >= 0 && t >= s.cutAt; }

inline void drawPitch(cv::Mat& img, const Spec& s, double t) {
  double camX = cameraX(s, t) * s.height;
  // After the cut the other camera looks up at the stand: a dark band above brighter grass.
  int standRows = afterCut(s, t) ? s.height * 2 / 5 : 0;
  int stripe = s.height / 3;
  for (int x = 0; x < s.width; ++x) {
    long band = static_cast<long>(std::floor((x + camX) / stripe));
    cv::Scalar green = band % 2 ? cv::Scalar(40, 140, 50) : cv::Scalar(50, 160, 60);
    if (standRows) green = band % 2 ? cv::Scalar(70, 200, 90) : cv::Scalar(80, 215, 100);
    cv::line(img, {x, standRows}, {x, s.height - 1}, green);
  }
  if (standRows) {
    cv::rectangle(img, {0, 0}, {s.width, standRows}, cv::Scalar(60, 55, 50), cv::FILLED);
    for (int x = 0; x < s.width; x += s.width / 24)
      cv::rectangle(img, {x, standRows / 3}, {x + s.width / 60, standRows * 2 / 3},
                    cv::Scalar(30, 30, 150), cv::FILLED);
  }
  int lw = std::max(1, s.height / 240);
  cv::Scalar white(235, 235, 235);
  for (double lx = 0.2; lx < 12; lx += 1.7) {
    int px = static_cast<int>(lx * s.height - camX);
    cv::line(img, {px, 0}, {px, s.height}, white, lw, cv::LINE_AA);
  }
  cv::line(img, {0, s.height / 7}, {s.width, s.height / 7}, white, lw, cv::LINE_AA);
  int cx = static_cast<int>(2.9 * s.height - camX);
  cv::circle(img, {cx, s.height / 2}, s.height / 4, white, lw, cv::LINE_AA);
}

inline void drawPlayer(cv::Mat& img, const Spec& s, const Player& p, double t) {
  Box b = playerBox(s, p, t);
  double H = b.h * s.height, W = b.w * s.width;
  double left = b.x * s.width, top = b.y * s.height;
  cv::Scalar shirt = p.team == 0 ? cv::Scalar(40, 40, 215) : cv::Scalar(200, 90, 30);
  cv::Scalar shorts = p.team == 0 ? cv::Scalar(25, 25, 25) : cv::Scalar(240, 240, 240);
  cv::Scalar skin(120, 160, 215), socks = shirt;
  double speed = std::hypot(p.vx, p.vy);
  double phase = t * (3 + 6 * speed) * 2 * M_PI + p.number;
  double swing = std::sin(phase) * std::min(0.35, 0.1 + speed);
  auto P = [&](double fx, double fy) {
    return cv::Point(static_cast<int>(std::lround(left + fx * W)),
                     static_cast<int>(std::lround(top + fy * H)));
  };
  int limb = std::max(2, static_cast<int>(W * 0.2));
  // Legs swing around the hips; the figure's feet stay on the box's bottom edge.
  cv::line(img, P(0.4, 0.55), P(0.5 + swing, 0.97), socks, limb, cv::LINE_AA);
  cv::line(img, P(0.6, 0.55), P(0.5 - swing, 0.97), socks, limb, cv::LINE_AA);
  cv::rectangle(img, P(0.18, 0.52), P(0.82, 0.7), shorts, cv::FILLED, cv::LINE_AA);
  cv::line(img, P(0.2, 0.22), P(0.05 - swing * 0.4, 0.55), skin, std::max(2, limb * 3 / 4),
           cv::LINE_AA);
  cv::line(img, P(0.8, 0.22), P(0.95 + swing * 0.4, 0.55), skin, std::max(2, limb * 3 / 4),
           cv::LINE_AA);
  cv::rectangle(img, P(0.15, 0.16), P(0.85, 0.53), shirt, cv::FILLED, cv::LINE_AA);
  cv::ellipse(
      img, P(0.5, 0.08),
      cv::Size(std::max(2, static_cast<int>(W * 0.22)), std::max(2, static_cast<int>(H * 0.075))),
      0, 0, 360, skin, cv::FILLED, cv::LINE_AA);
  double scale = H / 180.0;
  cv::putText(img, std::to_string(p.number), P(0.28, 0.42), cv::FONT_HERSHEY_SIMPLEX, scale,
              p.team == 0 ? cv::Scalar(255, 255, 255) : cv::Scalar(20, 20, 20),
              std::max(1, static_cast<int>(scale * 2)), cv::LINE_AA);
}

inline double overlapShare(const Box& a, const Box& front) {
  double iw = std::max(std::min(a.x + a.w, front.x + front.w) - std::max(a.x, front.x), 0.0);
  double ih = std::max(std::min(a.y + a.h, front.y + front.h) - std::max(a.y, front.y), 0.0);
  return a.w * a.h > 0 ? iw * ih / (a.w * a.h) : 0;
}

// Writes the clip and returns the truth of every frame.
inline Truth write(const std::string& path, const Spec& s) {
  int fourcc = s.h264 ? cv::VideoWriter::fourcc('a', 'v', 'c', '1')
                      : cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
  cv::VideoWriter out(path, fourcc, s.fps, cv::Size(s.width, s.height));
  out.set(cv::VIDEOWRITER_PROP_QUALITY, 95);
  Truth truth;
  std::vector<int> order(s.players.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return s.players[a].depth < s.players[b].depth; });
  int frames = static_cast<int>(std::lround(s.seconds * s.fps));
  cv::Mat img(s.height, s.width, CV_8UC3);
  for (int f = 0; f < frames; ++f) {
    double t = f / s.fps;
    drawPitch(img, s, t);
    for (int i : order) drawPlayer(img, s, s.players[i], t);
    // Sensor noise, so that the picture's brightness spreads like a real broadcast.
    cv::Mat noise(img.size(), CV_16SC3);
    cv::randn(noise, 0, 5);
    cv::Mat wide;
    img.convertTo(wide, CV_16SC3);
    wide += noise;
    wide.convertTo(img, CV_8UC3);
    if (s.fadeAt >= 0 && t >= s.fadeAt && t < s.fadeAt + s.fadeLength) {
      double k = std::fabs((t - s.fadeAt) / s.fadeLength * 2 - 1);  // 1 -> 0 -> 1
      img.convertTo(img, -1, k, 0);
    }
    out.write(img);
    std::vector<Box> boxes;
    std::vector<double> shown;
    for (size_t i = 0; i < s.players.size(); ++i) {
      Box b = playerBox(s, s.players[i], t);
      double hidden = 0;
      for (size_t j = 0; j < s.players.size(); ++j)
        if (j != i && s.players[j].depth > s.players[i].depth)
          hidden = std::max(hidden, overlapShare(b, playerBox(s, s.players[j], t)));
      boxes.push_back(b);
      shown.push_back(1 - hidden);
    }
    truth.boxes.push_back(boxes);
    truth.shown.push_back(shown);
    truth.times.push_back(t);
  }
  return truth;
}

inline double iou(const Box& a, const Box& b) {
  double iw = std::max(std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x), 0.0);
  double ih = std::max(std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y), 0.0);
  double u = a.w * a.h + b.w * b.h - iw * ih;
  return u > 0 ? iw * ih / u : 0;
}

}  // namespace match_clip

// The generated match clips the detection and tracking tests run on, and how a track's
// samples compare with the generator's truth.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/match_clip.hpp"

namespace clips {

using match_clip::Player;
using match_clip::Spec;

// Two players of different teams run towards each other and cross, the blue one in front.
inline Spec crossing() {
  Spec s;
  s.seconds = 3.2;
  s.players = {Player{0, 7, 0.9, 0.72, 0.30, 0.0, 0.2, 0},
               Player{1, 10, 1.5, 0.74, -0.30, 0.0, 0.2, 1},
               Player{0, 4, 0.6, 0.40, 0.05, 0.02, 0.17, 0}};
  return s;
}

// A red player walks behind a blue player standing still; hidden for about half a second.
inline Spec occlusion() {
  Spec s;
  s.seconds = 3.6;
  s.panSpeed = 0.03;
  s.players = {Player{0, 9, 0.75, 0.70, 0.22, 0.0, 0.19, 0},
               Player{1, 5, 1.25, 0.73, 0.03, 0.0, 0.22, 1}};
  return s;
}

// Two players of one team cross, the one walking right passing behind the other: only their
// positions and motions tell them apart.
inline Spec teammates() {
  Spec s;
  s.seconds = 4;
  s.players = {Player{0, 3, 0.8, 0.6, 0.25, 0.02, 0.18, 0},
               Player{0, 11, 1.6, 0.66, -0.2, -0.01, 0.19, 1}};
  return s;
}

inline Spec cut() {
  Spec s;
  s.seconds = 2.4;
  s.cutAt = 1.2;
  s.players = {Player{0, 8, 0.8, 0.7, 0.1, 0.0, 0.2, 0},
               Player{1, 3, 1.3, 0.6, -0.1, 0.0, 0.18, 0}};
  return s;
}

inline Spec fade() {
  Spec s;
  s.seconds = 3.2;
  s.fadeAt = 1.0;
  s.fadeLength = 2.0;
  s.players = {Player{0, 8, 0.8, 0.7, 0.1, 0.0, 0.2, 0}};
  return s;
}

// The clip's file lives as long as the record.
struct Clip {
  std::string path;
  Spec spec;
  match_clip::Truth truth;
  Clip(std::string p, Spec s, match_clip::Truth t)
      : path(std::move(p)), spec(std::move(s)), truth(std::move(t)) {}
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;
  ~Clip() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

inline Clip make(const std::string& name, const Spec& spec) {
  auto dir = std::filesystem::temp_directory_path() / "quorvane-tracker-clips";
  std::filesystem::create_directories(dir);
  std::string path = (dir / (name + "-" + std::to_string(getpid()) + ".avi")).string();
  match_clip::Truth truth = match_clip::write(path, spec);
  return Clip(path, spec, std::move(truth));
}

inline nlohmann::json boxJson(const match_clip::Box& b) {
  return {{"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}};
}

struct Sample {
  double t;
  match_clip::Box box;
  double c;
};

// Samples by object id from the samples events of one track.
inline std::map<std::string, std::vector<Sample>> samplesOf(
    const std::vector<nlohmann::json>& events) {
  std::map<std::string, std::vector<Sample>> out;
  for (const auto& e : events) {
    if (e.value("event", "") != "samples") continue;
    for (const auto& s : e["samples"])
      out[s["o"]].push_back({s["t"], {s["x"], s["y"], s["w"], s["h"]}, s["c"]});
  }
  return out;
}

inline int frameAt(const Clip& clip, double t) {
  int f = static_cast<int>(std::lround(t * clip.spec.fps));
  return std::clamp(f, 0, static_cast<int>(clip.truth.boxes.size()) - 1);
}

// IoU of every sample with the truth of one player; the IoU with the best other player too.
struct Score {
  double meanIou = 0;
  int samples = 0;
  int swapped = 0;  // samples nearer another player than their own
};

inline Score score(const Clip& clip, const std::vector<Sample>& samples, size_t player) {
  Score s;
  double sum = 0;
  for (const Sample& x : samples) {
    int f = frameAt(clip, x.t);
    double own = match_clip::iou(x.box, clip.truth.boxes[f][player]);
    sum += own;
    for (size_t j = 0; j < clip.truth.boxes[f].size(); ++j)
      if (j != player && match_clip::iou(x.box, clip.truth.boxes[f][j]) > std::max(own, 0.3))
        s.swapped += 1;
  }
  s.samples = static_cast<int>(samples.size());
  s.meanIou = samples.empty() ? 0 : sum / samples.size();
  return s;
}

}  // namespace clips

// The tracker on generated match clips:
//   bench_tracker speed <dir>    four players on 10 s of 720p: video seconds per wall second,
//                                against decoding the same clip alone
//   bench_tracker quality <dir>  mean IoU against the generator's truth, identity swaps and
//                                the time to find a player again after an occlusion
//   bench_tracker detect <dir> [runs]
//                                a click on a player of a paused 1080p frame against decoding
//                                that frame alone with ffmpeg: the first click on a frame and
//                                a second one on the same frame, medians over alternated runs,
//                                and how well the clicks found their players
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "support/match_clip.hpp"
#include "timing.hpp"
#include "tracker/tracker_pipe.hpp"
#include "tracker/video.hpp"

namespace {

using match_clip::Player;
using nlohmann::json;

// Takes the boxes from the truth's frame 0, so a track that uses them has to start at 0 s. The ids
// p0, p1 and so on carry the player's index, by which score finds the samples again.
json objectsOf(const match_clip::Truth& truth, size_t players) {
  json objects = json::array();
  for (size_t p = 0; p < players; ++p) {
    const auto& b = truth.boxes[0][p];
    objects.push_back({{"id", "p" + std::to_string(p)},
                       {"box", {{"x", b.x}, {"y", b.y}, {"w", b.w}, {"h", b.h}}}});
  }
  return objects;
}

// Starts a tracker of its own for each call, so scenes don't influence each other, and blocks
// until done. The launch is part of the call, so speed's wall time includes it. speed also reads
// the reason of the last event returned, which has to be the done event.
std::vector<json> runTrack(const std::string& path, const json& objects) {
  TrackerPipe tracker;
  tracker.event();
  tracker.send(json{{"cmd", "track"},
                    {"id", "bench"},
                    {"video", path},
                    {"startSec", 0.0},
                    {"lookaheadSec", 60.0},
                    {"objects", objects}});
  return tracker.until([](const json& e) { return isEvent(e, "done"); }, 600);
}

int speed(const std::string& dir) {
  match_clip::Spec s;
  s.width = 1280, s.height = 720, s.seconds = 10, s.h264 = true, s.panSpeed = 0.02;
  s.players = {
      Player{0, 7, 0.5, 0.55, 0.03, 0.01, 0.16, 0}, Player{1, 10, 1.0, 0.75, -0.02, -0.01, 0.2, 1},
      Player{0, 4, 1.3, 0.45, 0.04, 0.0, 0.14, 0}, Player{1, 9, 1.6, 0.9, 0.02, -0.02, 0.24, 2}};
  std::string path = dir + "/speed.mp4";
  match_clip::Truth truth = match_clip::write(path, s);

  auto start = std::chrono::steady_clock::now();
  OpenResult opened = openVideo(path);
  auto reader = FrameReader::make(*opened.video, 0, 0);
  int frames = 0;
  while (reader && reader->next()) ++frames;
  double decodeWall = seconds(start);

  start = std::chrono::steady_clock::now();
  auto events = runTrack(path, objectsOf(truth, 4));
  double wall = seconds(start);
  int samples = 0;
  for (const auto& e : events)
    if (isEvent(e, "samples")) samples += static_cast<int>(e["samples"].size());
  std::printf("decode only: %d frames in %.2f s = %.1fx real time\n", frames, decodeWall,
              s.seconds / decodeWall);
  std::printf(
      "tracking 4 players: %.1f s of video in %.2f s = %.2fx real time (goal >= 3x), "
      "%d samples, done %s\n",
      s.seconds, wall, s.seconds / wall, samples,
      events.empty() ? "?" : events.back().value("reason", "?").c_str());
  return 0;
}

// What score adds up over the scenes. Sums are kept rather than scene means, so a scene weighs by
// its number of samples; players not found again are counted apart, as they have no time to
// average.
struct Totals {
  double iouSum = 0;
  int samples = 0, swaps = 0;
  std::vector<double> recoveries;
  int neverRecovered = 0;
};

// Writes one scene, tracks it from the truth's first boxes and compares the samples with the truth
// in two passes per player: overlap and swaps for each sample, then the wait after each
// reappearance.
void score(const std::string& name, const match_clip::Spec& spec, const std::string& dir,
           Totals& totals) {
  std::string path = dir + "/" + name + ".avi";
  match_clip::Truth truth = match_clip::write(path, spec);
  size_t n = spec.players.size();
  auto events = runTrack(path, objectsOf(truth, n));
  // Grouped by object id. A player without samples gets an empty list, so he adds nothing to the
  // mean IoU, but his reappearances count as never recovered.
  std::map<std::string, std::vector<json>> samples;
  for (const auto& e : events)
    if (isEvent(e, "samples"))
      for (const auto& s : e["samples"]) samples[s["o"]].push_back(s);
  int frames = static_cast<int>(truth.boxes.size());
  double sceneIou = 0;
  int sceneSamples = 0, sceneSwaps = 0;
  for (size_t p = 0; p < n; ++p) {
    std::vector<std::pair<double, double>> ious;  // (t, IoU with own truth)
    for (const auto& s : samples["p" + std::to_string(p)]) {
      double t = s["t"];
      // The nearest truth frame to the sample's time; the clamp keeps a time at or past the clip's
      // end on the last frame, so 100 becomes 99 in a clip of 100 frames.
      int f = std::clamp(static_cast<int>(std::lround(t * spec.fps)), 0, frames - 1);
      match_clip::Box b{s["x"], s["y"], s["w"], s["h"]};
      double own = match_clip::iou(b, truth.boxes[f][p]);
      // A swap is a box that lies better on another player than on its own, with an IoU above 0.3
      // so that slight overlaps don't count: own 0.1 against 0.25 is none, against 0.4 is one. It
      // is counted per sample, so a lasting mix-up adds up.
      for (size_t j = 0; j < n; ++j)
        if (j != p && match_clip::iou(b, truth.boxes[f][j]) > std::max(own, 0.3)) ++sceneSwaps;
      sceneIou += own;
      ++sceneSamples;
      ious.emplace_back(t, own);
    }
    // Every time the player comes out from behind somebody: how long until a good box again.
    for (int f = 1; f < frames; ++f) {
      // A reappearance is the shown share rising from under 0.5 to 0.5 or more between
      // neighbouring frames; hence the loop starts at 1.
      if (!(truth.shown[f - 1][p] < 0.5 && truth.shown[f][p] >= 0.5)) continue;
      double back = truth.times[f], found = -1;
      for (auto [t, iou] : ious)
        if (t >= back && iou > 0.5) {
          // The first good sample decides: back at 2.0 s and an IoU above 0.5 at 2.4 s make 0.4 s.
          // The search runs to the last sample, so a very late one counts as a slow recovery, not
          // as never.
          found = t - back;
          break;
        }
      if (found >= 0)
        totals.recoveries.push_back(found);
      else
        ++totals.neverRecovered;
      std::printf("  p%zu out from behind at %.2f s: %s\n", p, back,
                  found >= 0 ? (std::to_string(found).substr(0, 4) + " s").c_str() : "never");
    }
  }
  std::string ends;
  for (const auto& e : events)
    if (isEvent(e, "ended"))
      ends += " " + e["object"].get<std::string>() + ":" + e["reason"].get<std::string>() + "@" +
              std::to_string(e["timeSec"].get<double>()).substr(0, 4);
  std::printf("%-10s mean IoU %.3f over %d samples, swaps %d, ended%s\n", name.c_str(),
              sceneSamples ? sceneIou / sceneSamples : 0, sceneSamples, sceneSwaps, ends.c_str());
  totals.iouSum += sceneIou;
  totals.samples += sceneSamples;
  totals.swaps += sceneSwaps;
}

// Runs the scenes into one Totals. The goals are printed for the reader; missing them doesn't
// change the exit code.
int quality(const std::string& dir) {
  Totals totals;
  match_clip::Spec crossing;
  crossing.seconds = 4;
  crossing.players = {Player{0, 7, 0.9, 0.72, 0.30, 0.0, 0.2, 0},
                      Player{1, 10, 1.5, 0.74, -0.30, 0.0, 0.2, 1},
                      Player{0, 4, 0.6, 0.40, 0.05, 0.02, 0.17, 0}};
  score("crossing", crossing, dir, totals);

  match_clip::Spec occlusion;
  occlusion.seconds = 4;
  occlusion.panSpeed = 0.03;
  occlusion.players = {Player{0, 9, 0.75, 0.70, 0.22, 0.0, 0.19, 0},
                       Player{1, 5, 1.25, 0.73, 0.03, 0.0, 0.22, 1}};
  score("occlusion", occlusion, dir, totals);

  match_clip::Spec teammates;  // same kit crossing: only position and motion tell them apart
  teammates.seconds = 4;
  teammates.players = {Player{0, 3, 0.8, 0.6, 0.25, 0.02, 0.18, 0},
                       Player{0, 11, 1.6, 0.66, -0.2, -0.01, 0.19, 1}};
  score("teammates", teammates, dir, totals);

  match_clip::Spec pack;  // four players, two crossings and a pan
  pack.seconds = 6;
  pack.panSpeed = 0.06;
  pack.players = {
      Player{0, 7, 0.5, 0.55, 0.12, 0.01, 0.16, 0}, Player{1, 10, 1.3, 0.58, -0.08, 0.0, 0.17, 1},
      Player{0, 4, 1.0, 0.85, 0.1, -0.01, 0.22, 2}, Player{1, 9, 1.7, 0.9, -0.05, -0.01, 0.23, 3}};
  score("pack", pack, dir, totals);

  double worst = 0, sum = 0;
  for (double r : totals.recoveries) worst = std::max(worst, r), sum += r;
  std::printf("overall: mean IoU %.3f (goal >= 0.7), identity swaps %d (goal 0)\n",
              totals.samples ? totals.iouSum / totals.samples : 0, totals.swaps);
  std::printf(
      "recovery after occlusion: %zu found again, mean %.2f s, worst %.2f s (goal <= 1 s), "
      "%d never\n",
      totals.recoveries.size(), totals.recoveries.empty() ? 0 : sum / totals.recoveries.size(),
      worst, totals.neverRecovered);
  return 0;
}

// One click as the studio sends it: the seconds to the answer and how well its box covers
// the player (the reply is the detector's rectangle; the body is the part tracked).
struct Click {
  // The defaults describe a click that found nothing: it keeps its time but has IoU 0 and no
  // person.
  double seconds = 0, iou = 0;
  bool person = false;
};

Click click(TrackerPipe& tracker, const std::string& path, double t, const match_clip::Box& b) {
  auto start = std::chrono::steady_clock::now();
  tracker.send(json{{"cmd", "detect"},
                    {"id", "bench"},
                    {"video", path},
                    {"timeSec", t},
                    {"click", {{"x", b.x + b.w / 2}, {"y", b.y + b.h * 0.4}}}});
  auto e = tracker.event(60);
  Click c;
  c.seconds = seconds(start);
  if (!e || !isEvent(*e, "detect") || !e->contains("box")) return c;
  const json& r = (*e)["box"];
  double h = r["h"];
  c.person = (*e)["method"] == "person-detected";
  // Trims the reply to the body before comparing: 0.076 of the height off the top and 0.054 off
  // the bottom. A box with y 0.2 and h 0.5 becomes y 0.238 and h 0.435.
  c.iou = match_clip::iou({r["x"], r["y"].get<double>() + 0.076 * h, r["w"], 0.87 * h}, b);
  return c;
}

int detect(const std::string& dir, int runs) {
  match_clip::Spec s;
  s.width = 1920, s.height = 1080, s.seconds = 10, s.panSpeed = 0.02;
  s.players = {
      Player{0, 7, 0.5, 0.55, 0.03, 0.01, 0.16, 0}, Player{1, 10, 1.0, 0.75, -0.02, -0.01, 0.2, 1},
      Player{0, 4, 1.3, 0.45, 0.04, 0.0, 0.14, 0}, Player{1, 9, 1.6, 0.9, 0.02, -0.02, 0.24, 2}};
  // The truth comes from writing the raw clip and is used for its encoded copy too, which has to
  // keep the same frames and times.
  std::string raw = dir + "/detect.avi", path = dir + "/detect.mp4";
  match_clip::Truth truth = match_clip::write(raw, s);
  // As a camera file: H.264 with a key frame every four seconds.
  std::string encode = "ffmpeg -nostdin -v error -y -i '" + raw +
                       "' -c:v libx264 -preset veryfast -g 100 -pix_fmt yuv420p '" + path + "'";
  if (std::system(encode.c_str()) != 0) {
    std::fprintf(stderr, "could not encode the clip with ffmpeg\n");
    return 1;
  }
  // One warmed-up tracker serves all runs, so neither its launch nor the warm-up is in a measured
  // click.
  TrackerPipe tracker;
  tracker.event();
  tracker.send(R"({"cmd":"warmup"})");
  tracker.until([](const json& e) { return isEvent(e, "warm"); }, 60);
  std::vector<double> decode, first, second, firstRatio, secondRatio;
  std::vector<Click> clicks;
  for (int r = 0; r < runs; ++r) {
    // A new paused frame every run, so that nothing of the previous click's frame is reused.
    int f = 30 + (r * 37) % 200;
    // 37 and 200 share no factor, so frames 30 to 229 come up once each before one repeats: 30,
    // 67, 104 and so on. The clip must have at least 230 frames.
    double t = truth.times[f];
    // Two different players, so the second click shares the frame but not the answer: run 3 takes
    // players 3 and 0.
    size_t p = r % 4, q = (r + 1) % 4;
    double d = 0;
    // ffmpeg goes first in even runs and last in odd ones, so that whatever one reader leaves in
    // the system's file cache helps both sides in turn.
    if (r % 2 == 0) d = ffmpegFrame(path, t);
    Click a = click(tracker, path, t, truth.boxes[f][p]);
    Click b = click(tracker, path, t, truth.boxes[f][q]);
    if (r % 2 == 1) d = ffmpegFrame(path, t);
    decode.push_back(d), first.push_back(a.seconds), second.push_back(b.seconds);
    // Ratios are taken within a run and their median printed, so a slow frame is held against its
    // own decode: 0.25 s over 0.20 s is 1.25.
    firstRatio.push_back(a.seconds / d), secondRatio.push_back(b.seconds / d);
    clicks.push_back(a), clicks.push_back(b);
  }
  int people = 0, good = 0;
  double iouSum = 0;
  for (const Click& c : clicks) people += c.person, good += c.iou > 0.5, iouSum += c.iou;
  std::printf("one-frame ffmpeg decode: median %.3f s over %d runs\n", median(decode), runs);
  std::printf("first click on a frame: median %.3f s = %.2fx the decode (goal <= 1.5x)\n",
              median(first), median(firstRatio));
  std::printf("second click, same frame: median %.3f s = %.2fx the decode\n", median(second),
              median(secondRatio));
  std::printf(
      "clicks: %d of %zu found a person, %d covered their player (IoU > 0.5), mean IoU %.3f\n",
      people, clicks.size(), good, iouSum / clicks.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc >= 3 ? argv[1] : "";
  // detect comes first because it alone takes a run count. Without one it makes 9 runs; 0 or a
  // word becomes 1, which keeps the medians and the mean from having nothing to work on.
  if (mode == "detect") return detect(argv[2], argc > 3 ? std::max(std::atoi(argv[3]), 1) : 9);
  if (argc != 3 || (mode != "speed" && mode != "quality")) {
    std::fprintf(stderr, "usage: bench_tracker speed|quality|detect <work dir> [runs]\n");
    return 2;
  }
  return mode == "speed" ? speed(argv[2]) : quality(argv[2]);
}

// The tracker on real camera footage: the first 40 s of opencv-doc's walkers, as filmed, seen
// through a panning window, and scaled to 1080p at 25 fps. For each tracker program given:
// a click on each walker's chest (the box's IoU with the walker, the answer's time against
// decoding that frame alone with ffmpeg), then each walker tracked from their true box for up
// to 8 s (mean IoU, coverage at IoU >= 0.5, video seconds per wall second).
//   bench_real_footage <dir> [--clicks | --tracks] [--only=<version>] <tracker> [<tracker>...]
// REAL_FOOTAGE_CASES=1 prints each walker's track; REAL_FOOTAGE_STARTS=<n> tracks each walker n
// times, from starts 0.7 s apart; REAL_FOOTAGE_DUMP=<dir> writes each track's boxes beside the
// truth, frame by frame, and its events with trace rows there.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "support/walkers.hpp"
#include "timing.hpp"
#include "tracker/tracker_pipe.hpp"

namespace {

using nlohmann::json;
using walkers::Case;
using walkers::View;

// One clip to measure on. main writes the clip to path before clicks and tracks read it; view maps
// an output frame to its source frame and the window cut from it, and frames counts output frames,
// not source frames.
struct Version {
  std::string name, path;
  View view;
  int frames = 0;
};

// The first output frame that shows a case's first truth frame, or the truth frame `later`
// frames after it.
int firstFrameOf(const Case& c, const View& v, int frames, int later = 0) {
  // Scans rather than computes, as sourceOf may repeat source frames: at 25 fps over 10, source
  // frame 7 first shows at k = 18, since 17 still gives 6. With no match the result is frames, one
  // past the last index, and the callers skip a case that has no truth box there.
  for (int k = 0; k < frames; ++k)
    if (v.sourceOf(k) >= c.first + later) return k;
  return frames;
}

void clicks(const std::string& tracker, const Version& v, const std::vector<Case>& cases) {
  TrackerPipe pipe(false, "", tracker);
  // The tracker's first event is taken off the pipe before a command goes out, and the warm-up is
  // waited for, so neither falls into the first timed answer.
  pipe.event();
  pipe.send(R"({"cmd":"warmup"})");
  pipe.until([](const json& e) { return isEvent(e, "warm"); }, 60);
  int found = 0, good = 0;
  double iouSum = 0;
  std::vector<double> answer, decode;
  for (const Case& c : cases) {
    int k = firstFrameOf(c, v.view, v.frames);
    match_clip::Box b;
    if (!walkers::truthAt(c, v.view, k, b)) continue;
    double t = k / v.view.fps;
    auto start = std::chrono::steady_clock::now();
    pipe.send(json{{"cmd", "detect"},
                   {"id", "bench"},
                   {"video", v.path},
                   {"timeSec", t},
                   {"click", {{"x", b.x + b.w / 2}, {"y", b.y + b.h * 0.3}}}});
    auto e = pipe.event(120);
    // The time is kept before the answer is judged, so a missing or failed answer still counts in
    // the median with the time it took.
    answer.push_back(seconds(start));
    decode.push_back(ffmpegFrame(v.path, t));
    if (!e || !isEvent(*e, "detect") || !e->contains("box")) continue;
    const json& r = (*e)["box"];
    double iou = match_clip::iou({r["x"], r["y"], r["w"], r["h"]}, b);
    found += (*e)["method"] == "person-detected";
    good += iou >= 0.5;
    iouSum += iou;
  }
  // The mean divides by all walkers, so a click without a box counts as 0: IoUs of 0.8 and none
  // give 0.40. The 1e-6 floor keeps the ratio finite when nothing was decoded and the median is 0.
  std::printf(
      "  click: %d of %zu walkers at IoU >= 0.5, mean IoU %.2f, %d person-detected; answer "
      "%.0f ms against a one-frame decode %.0f ms (%.2fx)\n",
      good, cases.size(), cases.empty() ? 0 : iouSum / cases.size(), found, median(answer) * 1000,
      median(decode) * 1000, median(answer) / std::max(median(decode), 1e-6));
}

void tracks(const std::string& tracker, const Version& v, const std::vector<Case>& cases) {
  const char* dump = std::getenv("REAL_FOOTAGE_DUMP");
  double iouSum = 0, videoSec = 0, wallSec = 0;
  int truthFrames = 0, covered = 0;
  std::string ends;
  const char* starts = std::getenv("REAL_FOOTAGE_STARTS");
  int runs = starts ? std::max(1, std::atoi(starts)) : 1;
  // Goes through all walkers once per round: with 3 walkers and 2 rounds, run 4 is walker 1 in its
  // second round, starting 7 truth frames later.
  for (size_t run = 0; run < cases.size() * runs; ++run) {
    size_t i = run % cases.size();
    const Case& c = cases[i];
    // Later runs of a walker start 0.7 s further into their walk each.
    int later = static_cast<int>(run / cases.size()) * 7;
    int k0 = firstFrameOf(c, v.view, v.frames, later);
    match_clip::Box seed;
    if (!walkers::truthAt(c, v.view, k0, seed)) continue;
    // Stretches the range to the last frame before the truth first breaks off, so the tracker is
    // asked for frames that can be scored.
    int k1 = k0;
    match_clip::Box b;
    while (k1 + 1 < v.frames && walkers::truthAt(c, v.view, k1 + 1, b)) ++k1;
    // A new tracker for every track, so nothing kept from one walker reaches the next; its launch
    // and first event stay outside the clock.
    TrackerPipe pipe(false, "", tracker);
    pipe.event();
    auto start = std::chrono::steady_clock::now();
    // The extra millisecond puts the end just past frame k1: at 10 fps frame 85 gives 8.501, still
    // short of frame 86 at 8.6.
    pipe.send(json{
        {"cmd", "track"},
        {"id", "bench"},
        {"video", v.path},
        {"startSec", k0 / v.view.fps},
        {"endSec", k1 / v.view.fps + 0.001},
        {"lookaheadSec", 60.0},
        {"trace", dump != nullptr},
        {"objects",
         {{{"id", "w"}, {"box", {{"x", seed.x}, {"y", seed.y}, {"w", seed.w}, {"h", seed.h}}}}}}});
    auto events = pipe.until([](const json& e) { return isEvent(e, "done"); }, 900);
    wallSec += seconds(start);
    videoSec += (k1 - k0 + 1) / v.view.fps;
    // Samples carry seconds, so they are turned back into frame numbers; rounding matters, as t *
    // fps can land just under a whole number and truncation would give the frame before.
    std::map<int, match_clip::Box> boxes;
    for (const auto& e : events) {
      if (isEvent(e, "samples"))
        for (const auto& s : e["samples"])
          boxes[static_cast<int>(std::lround(s["t"].get<double>() * v.view.fps))] = {
              s["x"], s["y"], s["w"], s["h"]};
      if (isEvent(e, "ended") && e.value("reason", "") != "clip-end")
        ends += " " + std::to_string(i) + ":" + e.value("reason", "?");
    }
    double caseSum = 0;
    int caseFrames = 0;
    std::string row;
    std::FILE* out = nullptr;
    if (dump) {
      // The run number, not the walker's, names the file, so repeated starts of one walker don't
      // overwrite each other.
      std::string name = std::string(dump) + "/" + v.path.substr(v.path.rfind('/') + 1) + "-" +
                         std::to_string(run) + ".txt";
      out = std::fopen(name.c_str(), "w");
    }
    for (int k = k0; k <= k1; ++k) {
      if (!walkers::truthAt(c, v.view, k, b)) continue;
      ++truthFrames, ++caseFrames;
      auto it = boxes.find(k);
      // A frame without a box scores 0 and still counts, so losing the walker lowers both the mean
      // and the coverage.
      double iou = it == boxes.end() ? 0 : match_clip::iou(it->second, b);
      if (out) {
        match_clip::Box s = it == boxes.end() ? match_clip::Box{} : it->second;
        std::fprintf(out, "frame %d truth %.4f %.4f %.4f %.4f box %.4f %.4f %.4f %.4f iou %.3f\n",
                     k, b.x, b.y, b.w, b.h, s.x, s.y, s.w, s.h, iou);
      }
      iouSum += iou, caseSum += iou;
      covered += iou >= 0.5;
      // One mark a frame: # for an IoU of at least 0.5, - for a box below that, . for no box at
      // all.
      row += iou >= 0.5 ? '#' : it == boxes.end() ? '.' : '-';
    }
    if (out) {
      for (const auto& e : events)
        if (!isEvent(e, "samples")) std::fprintf(out, "%s\n", e.dump().c_str());
      std::fclose(out);
    }
    if (std::getenv("REAL_FOOTAGE_CASES"))
      std::printf("    walker %zu from frame %d: IoU %.2f %s\n", i, c.first + later,
                  caseFrames ? caseSum / caseFrames : 0, row.c_str());
  }
  std::printf(
      "  track: mean IoU %.3f, coverage %.3f over %d frames of %zu walkers, %.2fx real time%s%s\n",
      truthFrames ? iouSum / truthFrames : 0, truthFrames ? double(covered) / truthFrames : 0,
      truthFrames, cases.size(), wallSec > 0 ? videoSec / wallSec : 0,
      ends.empty() ? "" : ", ended early:", ends.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "";
  bool doClicks = true, doTracks = true;
  int only = -1;
  std::vector<std::string> trackers;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--clicks")
      doTracks = false;
    else if (a == "--tracks")
      doClicks = false;
    else if (a.rfind("--only=", 0) == 0)
      only = std::atoi(a.c_str() + 7);
    else
      trackers.push_back(a);
  }
  if (dir.empty() || trackers.empty()) {
    std::fprintf(stderr,
                 "usage: bench_real_footage <dir> [--clicks | --tracks] [--only=<version>] "
                 "<tracker> [<tracker>...]\n");
    return 2;
  }
  walkers::Footage footage = walkers::load(40, 20, 80, 12);
  if (footage.frames.empty()) {
    std::fprintf(stderr, "%s is missing: install the opencv-doc package\n", walkers::kSamplePath);
    return 1;
  }
  const cv::Size native = footage.frames[0].size();
  const int n = static_cast<int>(footage.frames.size());
  std::vector<Version> versions;

  View still{footage.fps, native, [](int k) { return k; },
             [&](int) { return cv::Rect2d(0, 0, native.width, native.height); }};
  versions.push_back({"as filmed 768x576 10 fps", dir + "/walkers.mp4", still, n});

  // A window of 3/4 the frame that sweeps left and right and a little up and down.
  cv::Size win(native.width * 3 / 4, native.height * 3 / 4);
  // p goes from 0 to 1 and back in 160 frames and q stays within 0.1 to 0.9, so the window never
  // leaves the frame: for 768x576 its left edge runs over 0 to 192 and its top over 14 to 130.
  // Whole pixels keep the cv::Rect cut below equal to the window.
  auto panAt = [=](int k) {
    double p = 0.5 - 0.5 * std::cos(k * 2 * M_PI / 160.0);
    double q = 0.5 + 0.4 * std::sin(k * 2 * M_PI / 230.0);
    return cv::Rect2d(std::round(p * (native.width - win.width)),
                      std::round(q * (native.height - win.height)), win.width, win.height);
  };
  View panned{footage.fps, win, [](int k) { return k; }, panAt};
  versions.push_back({"panned 576x432 10 fps", dir + "/walkers-pan.mp4", panned, n});

  cv::Size big(1440, 1080);
  // Integer division holds source frames for 3 and 2 output frames in turn: k = 0, 1, 2 show 0,
  // then 3, 4 show 1. The length n * 25 / 10 keeps the last index in range: 400 frames give 1000,
  // and 999 maps to 399.
  View scaled{25, big, [](int k) { return k * 10 / 25; },
              [&](int) { return cv::Rect2d(0, 0, native.width, native.height); }};
  versions.push_back({"scaled 1440x1080 25 fps", dir + "/walkers-1080.mp4", scaled, n * 25 / 10});

  // An index outside the list, like the default -1, leaves all versions in.
  if (only >= 0 && only < static_cast<int>(versions.size()))
    versions = {versions[static_cast<size_t>(only)]};
  for (Version& v : versions) {
    // The cut shares its pixels with the loaded frame, so the resize goes into a new Mat and the
    // footage stays unchanged for the next version.
    bool ok = walkers::writeClip(v.path, v.view.fps, v.view.size, v.frames, [&](int k) {
      cv::Mat out;
      cv::Rect2d w = v.view.window(k);
      cv::resize(footage.frames[v.view.sourceOf(k)](cv::Rect(w)), out, v.view.size, 0, 0,
                 cv::INTER_LINEAR);
      return out;
    });
    if (!ok) {
      std::fprintf(stderr, "could not write %s\n", v.path.c_str());
      return 1;
    }
  }
  std::printf("%zu walkers found alone in the first 40 s\n", footage.cases.size());
  for (const Version& v : versions) {
    std::printf("%s:\n", v.name.c_str());
    for (const std::string& tracker : trackers) {
      std::printf(" %s\n", tracker.c_str());
      if (doClicks) clicks(tracker, v, footage.cases);
      if (doTracks) tracks(tracker, v, footage.cases);
    }
  }
  return 0;
}

/*
 * Answers a request for the person under a click in a video frame, and runs the detector and
 * tracker once on a blank picture as warm-up. runDetect checks the request, takes the frame from
 * the cache or decodes it, and searches square regions of several sizes around the click in
 * parallel. considerCandidates then carries the best box from region to region. When no box fits,
 * defaultBox supplies one, so finding nobody is still a successful answer. Clicks, regions and
 * boxes are fractions of the frame, from 0 to 1.
 */
#include "tracker/detect.hpp"

#include <cmath>

#include "tracker/object_tracker.hpp"
#include "tracker/vision.hpp"
#include "tracker/workers.hpp"

namespace {

// Gives %s a valid string when there is no id. The pointer refers into s, so s must outlive its
// use.
const char* orQ(const std::optional<std::string>& s) { return s ? s->c_str() : "?"; }

}  // namespace

ojson videoDict(const TrkVideoInfo& v) {
  // A rotated video is reported upright: 1920 by 1080 becomes 1080 by 1920. decodeWidth is passed
  // on unswapped.
  double w = v.rotated ? v.height : v.width, h = v.rotated ? v.width : v.height;
  return ojson{{"width", static_cast<uint32_t>(w)},
               {"height", static_cast<uint32_t>(h)},
               {"fps", v.fps},
               {"durationSec", v.durationSec},
               {"rotated", v.rotated},
               {"decodeWidth", v.decodeWidth}};
}

// A lower score is better. best is carried over from earlier calls, so the scores of regions of
// different size compete directly.
void considerCandidates(DetectChoice& best, const std::vector<NormBox>& candidates, double cx,
                        double cy, double rx, double ry, double s) {
  double m = 0.012 * s;
  for (const NormBox& b : candidates) {
    bool inside = b.x <= cx && cx < b.x + b.w && b.y <= cy && cy < b.y + b.h;
    // A click just under the feet still counts, down to 12% of the box height: a box from 0.4 to
    // 0.6 accepts clicks down to 0.624.
    bool below = b.x <= cx && cx <= b.x + b.w && b.y + b.h < cy && cy <= b.y + b.h + 0.12 * b.h;
    if (!inside && !below) continue;
    // A box touching the region's border was probably cut off by it. Borders that coincide with
    // the frame's own edge are exempt, since a larger region would show no more there.
    bool edge = (rx > 0.001 && b.x <= rx + m) || (rx + s < 0.999 && b.x + b.w >= rx + s - m) ||
                (ry > 0.001 && b.y <= ry + m) || (ry + s < 0.999 && b.y + b.h >= ry + s - m);
    // The ideal is a person filling 72% of the region's height and 0.4 times as wide as tall. With
    // s = 0.5, a box 0.12 wide and 0.3 high scores |0.6 - 0.72| = 0.12, or 0.62 if it touches a
    // border.
    double score = std::fabs(b.h / s - 0.72) + (edge ? 0.5 : 0) +
                   0.3 * std::fabs(b.w / std::max(b.h, 0.0001) - 0.4);
    // The strict comparison keeps the earlier box on a tie, so the order of the regions matters.
    if (score < (best.found ? best.score : 1e9)) best = {true, b, s, score};
  }
}

// Puts the click just below the box, where the feet would be: a click at (0.5, 0.5) gives a box
// from y 0.3698 to 0.4898. The limits 0.96 and 0.88 keep its full size inside the frame.
NormBox defaultBox(double cx, double cy) {
  return {std::max(0.0, std::min(0.96, cx - 0.02)),
          std::max(0.0, std::min(0.88, cy - 0.13019999999999998)), 0.04, 0.12};
}

void runDetect(const nlohmann::json& cmd) {
  auto id = textOf(cmd, "id");
  auto video = textOf(cmd, "video");
  auto timeSec = numberOf(cmd, "timeSec");
  auto click = cmd.find("click");
  std::optional<double> cx, cy;
  if (click != cmd.end()) cx = numberOf(*click, "x"), cy = numberOf(*click, "y");
  if (!video || !timeSec || !cx || !cy) {
    emitError(id, "bad-request", "detect needs video, timeSec and click{x,y}");
    return;
  }
  // Written as a negated range test so that NaN is refused as well.
  if (!(*cx >= 0 && *cx <= 1 && *cy >= 0 && *cy <= 1)) {
    emitError(id, "bad-request", "click must be normalized 0..1");
    return;
  }
  double start = nowMs();
  logLine("detect id=%s start video=%s\n", orQ(id), video->c_str());
  std::string key = frameKey(*video, *timeSec);
  std::optional<CachedFrame> cached = cacheLookup(key);
  if (!cached) {
    logLine("detect id=%s opening video (cache miss)\n", orQ(id));
    OpenResult opened = openVideo(*video);
    if (!opened.video) {
      logLine("detect id=%s open-failed after %.0fms: %s\n", orQ(id), nowMs() - start,
              opened.error.c_str());
      emitError(id, "open-failed", opened.error);
      return;
    }
    logLine("detect id=%s video opened after %.0fms, reading frame at %.3fs\n", orQ(id),
            nowMs() - start, *timeSec);
    FramePtr frame = copyFrameAt(*opened.video, *timeSec);
    if (!frame) {
      logLine("detect id=%s decode-failed after %.0fms\n", orQ(id), nowMs() - start);
      emitError(id, "decode-failed", "could not decode a frame at that time");
      return;
    }
    logLine("detect id=%s frame read after %.0fms\n", orQ(id), nowMs() - start);
    cacheStore(key, frame, opened.video->info);
    // Uses the frame at hand instead of looking it up again, so the answer doesn't depend on the
    // cache having kept it.
    cached = CachedFrame{frame, opened.video->info};
  }

  std::vector<double> sides{0.25, 0.35, 0.5, 0.7, 0.9};
  // The request's list replaces the default one. An entry that isn't a number becomes 0, which the
  // size test below skips; an empty list leads to the default box.
  if (auto it = cmd.find("roiSides"); it != cmd.end() && it->is_array()) {
    sides.clear();
    for (const auto& v : *it) sides.push_back(v.is_number() ? v.get<double>() : 0);
  }
  VisionFrame vision(cached->frame, cached->info.orientation);
  vision.prepareShared();
  // Centres the region on the click, then shifts it into the frame: with s = 0.5, a click at 0.1
  // starts at 0 and one at 0.9 starts at 0.5.
  auto regionOf = [&](double s) {
    return std::pair{std::max(0.0, std::min(1 - s, *cx - s / 2)),
                     std::max(0.0, std::min(1 - s, *cy - s / 2))};
  };
  // The regions are searched side by side, then weighed in order.
  std::vector<std::vector<NormBox>> found(sides.size());
  // Each task writes only its own entry of found, so no lock is needed, and the choice doesn't
  // depend on which search ends first.
  forEachParallel(sides.size(), [&](size_t k) {
    double s = sides[k];
    if (!(s > 0.05 && s <= 1)) return;
    auto [rx, ry] = regionOf(s);
    found[k] = detectPeople(vision, rx, ry, s, s, true);
  });
  DetectChoice best;
  for (size_t k = 0; k < sides.size(); ++k) {
    double s = sides[k];
    if (!(s > 0.05 && s <= 1)) continue;
    auto [rx, ry] = regionOf(s);
    considerCandidates(best, found[k], *cx, *cy, rx, ry, s);
  }

  // frameTimeSec is the time stamp of the frame that was used, which need not equal the requested
  // timeSec.
  ojson e{{"event", "detect"},
          {"ok", true},
          {"frameTimeSec", cached->frame->pts},
          {"ms", nowMs() - start},
          {"video", videoDict(cached->info)}};
  if (id) e["id"] = *id;
  if (best.found) {
    e["method"] = "person-detected";
    e["box"] = boxDict(best.box.x, best.box.y, best.box.w, best.box.h);
    e["roiSide"] = best.side;
    e["score"] = best.score;
  } else {
    NormBox b = defaultBox(*cx, *cy);
    e["method"] = "default-box";
    e["box"] = boxDict(b.x, b.y, b.w, b.h);
  }
  logLine("detect id=%s resolved after %.0fms method=%s\n", orQ(id), nowMs() - start,
          e["method"].get<std::string>().c_str());
  emitJson(e);
}

void runWarmup() {
  double start = nowMs();
  auto frame = std::make_shared<Frame>();
  // In this 4:2:0 layout, colour has half the rows but full-width rows of Cb and Cr pairs, hence
  // 256 * 128 bytes. The values 16 and 128 make the picture black.
  frame->width = frame->height = frame->yStride = frame->cStride = 256;
  frame->y.assign(256 * 256, 16);
  frame->c.assign(256 * 128, 128);
  // A failure is only logged. The "warm" event follows in either case and doesn't tell whether the
  // warm-up worked.
  try {
    VisionFrame vision(frame, 1);
    detectPeople(vision, 0, 0, 1, 1, true);
    FlowPyramids flow;
    flow.advance(vision.gray());
    ObjectTracker tracker(vision.gray(), &vision.frame(), NormBox{0.4, 0.4, 0.2, 0.2});
    flow.advance(vision.gray());
    tracker.update(flow, vision.gray(), &vision.frame());
  } catch (const std::exception& e) {
    logLine("warm-up failed: %s\n", e.what());
  }
  emitJson(ojson{{"event", "warm"}, {"ms", nowMs() - start}});
}

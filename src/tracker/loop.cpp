// The body of a track job: setup, seeding, the frame loop with its tracking steps, the
// ended and clip-end events and the done event.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tracker/engine/appearance.hpp"
#include "tracker/engine/decide.hpp"
#include "tracker/engine/identity.hpp"
#include "tracker/engine/policy.hpp"
#include "tracker/job.hpp"
#include "tracker/loop_state.hpp"
#include "tracker/output.hpp"
#include "tracker/policy_json.hpp"
#include "tracker/workers.hpp"

// The square is shifted to fit the frame, not cropped: cx 0.1 with s 0.4 gives x 0 and keeps the
// full width. s must not exceed 1, or the clamp bounds would cross.
NormBox searchSquare(double cx, double cy, double s) {
  return {std::clamp(cx - s / 2, 0.0, 1 - s), std::clamp(cy - s / 2, 0.0, 1 - s), s, s};
}

// trk_iou compares samples, so both boxes are wrapped with the same placeholder time and
// confidence.
double boxIou(const NormBox& a, const NormBox& b) {
  return trk_iou(sampleOf(0, a, 0), sampleOf(0, b, 0));
}

// Needs run.vision and run.appearanceFrame, which runStep sets at the start of a step. Without an
// appearance frame the output is cleared and the result is false.
bool appearanceOf(TrackRun& run, const NormBox& b, TrkAppearance& out) {
  if (!run.appearanceFrame) {
    out = {};
    return false;
  }
  const Frame& f = run.vision->frame();
  return trk_app_compute(f.y.data(), f.yStride, f.c.data(), f.cStride, f.width, f.height, out, b.x,
                         b.y, b.w, b.h) == 1;
}

namespace {

// A missing key or another JSON type counts as false. Strings other than the three spellings of
// true must parse as a nonzero number to their last character: "1" is true, "0", "1x" and "yes"
// are false.
bool truthy(const nlohmann::json& req, const char* key) {
  auto it = req.find(key);
  if (it == req.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    std::string s = it->get<std::string>();
    if (s == "true" || s == "TRUE" || s == "True") return true;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    return end != s.c_str() && *end == 0 && v != 0;
  }
  return false;
}

// What fitSeed decided for one object. personH stays 0 when no detection matched, and it can be
// set while snapped is false.
struct SeedFit {
  NormBox box;
  bool snapped = false;
  double personH = 0;
};

// Looks for a detected person near the given box and trims the box to that person when it is
// clearly too tall. With snapping off, a rotated video or no match, the given box comes back
// unchanged.
SeedFit fitSeed(TrackRun& run, VisionFrame& vision, const NormBox& b) {
  SeedFit fit{b};
  if (!run.policy.seedSnap || run.info.rotated) return fit;
  // The search side follows the box height within limits: height 0.1 gives 0.24, height 0.05 is
  // raised to 0.16, and height 0.3 is cut to 0.5.
  double s = std::min(std::max(2.4 * b.h, 0.16), 0.5);
  double cx = b.x + b.w / 2, cy = b.y + b.h / 2;
  NormBox region = searchSquare(cx, cy, s);
  auto rects = detectPeople(vision, region.x, region.y, region.w, region.h, true);
  int winner = -1;
  double bestScore = -1;
  for (size_t k = 0; k < rects.size(); ++k) {
    const NormBox& r = rects[k];
    double iou = boxIou(bodyBox(r), b);
    bool centreIn = cx >= r.x && cx <= r.x + r.w && cy >= r.y && cy <= r.y + r.h;
    double ratio = 0.87 * r.h / std::max(b.h, 1e-6);
    // A candidate needs a comparable height and either some overlap or the centre of the given box
    // inside it. The negated form also rejects an IoU that is not a number.
    if (ratio < 0.4 || ratio > 3.0 || !(iou >= 0.12 || centreIn)) continue;
    // Holding the centre is worth 0.3 of IoU: a detection around the centre with IoU 0.1 scores
    // 0.4 and beats one beside it with 0.35.
    double score = centreIn ? iou + 0.3 : iou;
    if (score > bestScore) bestScore = score, winner = static_cast<int>(k);
  }
  if (winner < 0) return fit;
  const NormBox& r = rects[winner];
  fit.personH = 0.87 * r.h;
  // The box the user gave is the person's: a detection may tighten it, never widen it to
  // take in the ground or somebody beside them.
  double q = b.h / std::max(0.87 * r.h, 1e-6);
  // The intersection of both boxes, which is why the result cannot reach outside what the user
  // gave.
  double left = std::max(r.x, b.x), top = std::max(r.y, b.y);
  double right = std::min(r.x + r.w, b.x + b.w), bottom = std::min(r.y + r.h, b.y + b.h);
  if (q >= 1.3 && right > left && bottom > top) {
    fit.box = {left, top, right - left, bottom - top};
    fit.snapped = true;
  }
  return fit;
}

ojson prevBoxOf(const TrackObj& o) {
  // A negative time marks an object that has not emitted a sample yet, so there is no previous box
  // and the field becomes null.
  if (o.lastEmittedT < 0) return nullptr;
  return ojson{{"t", o.last.t}, {"x", o.last.x}, {"y", o.last.y}, {"w", o.last.w}, {"h", o.last.h}};
}

// Builds the diagnosis sent with an ended event from the state the step left behind. It has to run
// before sceneReset, because it reads the scene maxima of this step.
ojson diagOf(TrackRun& run, int i, double t) {
  const TrackObj& o = run.objs[i];
  const StepState& st = run.steps[i];
  const TrkObjectState& S = o.state;
  const TrkSample& s = st.box;
  const TrkPolicy& P = run.policy;
  int dupRun = 0;
  // Runs are stored per pair with the lower index first. For object 2 this looks at pairs 0-2, 1-2
  // and 2-3 and takes the longest run.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      if (a == i || b == i) dupRun = std::max(dupRun, run.dup.run[a][b]);
  double noResultSec = S.noResultRunning ? t - S.noResultT : 0;
  ojson d = ojson::object();
  if (st.measured) {
    const TrkMeasure& m = st.measure;
    TrkMotion mo;
    trk_object_motion(S, mo);
    // Dividing by the box height turns frame units into body heights, so near and far players
    // compare. The floor prevents a division by zero.
    double hh = std::max(s.h, 1e-6);
    bool emitted = o.lastEmittedT >= 0;
    d["t"] = s.t;
    d["conf"] = s.conf;
    d["box"] = boxDict(s.x, s.y, s.w, s.h);
    d["prevBox"] = prevBoxOf(o);
    d["areaRatio"] = m.areaRatio;
    d["refArea"] = m.refArea;
    d["aspect"] = m.aspect;
    d["aspectDrift"] = m.aspectDrift;
    d["visible"] = m.visible;
    d["elapsed"] = m.elapsed;
    d["iouMax"] = st.overlap;
    d["dPrev"] = run.scene.maxCut;
    d["dLook"] = run.scene.maxTrans;
    d["center"] = ojson{{"x", s.x + s.w / 2}, {"y", s.y + s.h / 2}};
    d["ground"] = ojson{{"x", s.x + s.w / 2}, {"y", s.y + s.h}};
    d["velocity"] = mo.valid ? ojson{{"x", mo.velocityX / hh}, {"y", mo.velocityY / hh}} : ojson();
    d["acceleration"] =
        mo.valid ? ojson{{"x", mo.accelerationX / hh}, {"y", mo.accelerationY / hh}} : ojson();
    // o.last is the last emitted box, so these comparisons mean something only after a first
    // emission.
    d["iouPrev"] = emitted ? trk_iou(s, o.last) : 0.0;
    d["heightRatio"] = emitted && o.last.h > 0 ? ojson(s.h / o.last.h) : ojson();
    d["duplicateRun"] = dupRun;
    d["iouOthers"] = st.overlap;
    d["suspect"] = ojson{{"confidence", S.confRunning ? t - S.confRunT : 0.0},
                         {"size", S.sizeRunning ? t - S.sizeRunT : 0.0},
                         {"aspect", S.aspectRun}};
    d["noResultSec"] = noResultSec;
  } else {
    d["dPrev"] = run.scene.maxCut;
    d["dLook"] = run.scene.maxTrans;
    d["noResultSec"] = noResultSec;
    d["duplicateRun"] = dupRun;
  }
  TrkSample p{};
  double speed = 0;
  // A prediction is compared only with a box measured in this step. Otherwise the error and the
  // speed are reported as -1, meaning not available.
  bool predicted = st.measured && trk_predict(P, S, p, &speed, nullptr, t);
  double predErr =
      predicted ? trk_feet_distance(P, s.x + s.w / 2, s.y + s.h, p.x + p.w / 2, p.y + p.h, p.h)
                : -1;
  d["termination"] =
      ojson{{"seedW", o.seedW},
            {"seedH", o.seedH},
            {"boxHOverSeedH", st.measured && o.seedH > 0 ? s.h / o.seedH : -1.0},
            {"playerH", st.measured ? s.h : -1.0},
            {"predErrBodyHeights", predErr},
            {"speedBodyHeightsPerSec", predicted ? speed : -1.0},
            {"detectorHOverBoxH", o.lastDetHRatio},
            {"pendingReason", trk_reason_name(S.pendingReason)},
            {"recoveryBudgetLeft", std::max(P.recoveryMaxCount - S.recoveryCount, 0)},
            {"initializing", s.t - S.seedTimeSec < P.idInitSec ? 1 : 0},
            {"elapsedSec", s.t - S.seedTimeSec}};
  d["identity"] = ojson{
      {"appDist", o.lastAppDist},      {"pitchLog", o.lastPitch},
      {"lumRatio", o.lastLum},         {"cautionAgoSec", t - o.lastCautionT},
      {"wasUncertain", S.uncertain},   {"uncertainForSec", S.uncertain ? t - S.uncertainT : 0.0},
      {"lightMoving", S.lightMoving},  {"learning", S.trustOn},
      {"recoveries", S.recoveryCount}, {"feetOff", o.feetOff}};
  return d;
}

// Queues one trace row as JSON text. The buffer starts with a comma and ends with the closing
// brace because the object name is put in front of it, so format and arguments must stay in the
// same order. det, detBot, detTop and crowd are written as constants.
void detailRow(TrackRun& run, int i, double t) {
  const StepState& st = run.steps[i];
  const TrkSample& s = st.box;
  const TrkMeasure& m = st.measure;
  char buf[512];
  std::snprintf(buf, sizeof buf,
                ",\"t\":%.4f,\"x\":%.5f,\"y\":%.5f,\"w\":%.5f,\"h\":%.5f,\"c\":%.3f,\"drift\":%.4f,"
                "\"ar\":%.4f,\"vis\":%.4f,\"iou\":%.4f,\"dp\":%.4f,\"dl\":%.4f,\"ad\":%.4f,"
                "\"db\":%.5f,\"off\":%.4f,\"det\":%.4f,\"detBot\":%.5f,\"detTop\":%.5f,"
                "\"crowd\":%d,\"pl\":%.4f,\"lu\":%.4f,\"dcx\":%.5f}",
                t, s.x, s.y, s.w, s.h, s.conf, m.aspectDrift, m.areaRatio, m.visible, st.overlap,
                run.scene.maxCut, run.scene.maxTrans, st.appDist, st.detBottom, run.objs[i].feetOff,
                -1.0, 0.0, 0.0, 0, st.pitch, st.lum, st.detCx);
  run.rows.trace.push_back("{\"o\":" + jstr(run.objs[i].ident) + buf);
}

struct Outcome {
  // This default stands when the reader simply runs out of frames; other endings overwrite it.
  std::string reason = "end-of-video";
  double trackedTo = 0;
  bool readerFailed = false;
  std::string readerError;
};

// One tracking step at frame time t; false when the loop must stop.
bool runStep(TrackJob& job, TrackRun& run, VisionFrame& vision, double t, Outcome& out) {
  const TrkPolicy& P = run.policy;
  // Comes before the tracking work, so a throttled or cancelled job spends nothing on this frame.
  // trackedTo still holds the time of the previous step here.
  if (!playheadCheck(job, t, out.trackedTo, run.rows.samples, run.rows.stepsSinceFlush)) {
    out.reason = "cancelled";
    return false;
  }
  // The frame belongs to runTrack, which replaces it after the step, so this pointer has to be set
  // anew here before the helpers use it.
  run.vision = &vision;
  run.appearanceFrame = !run.info.rotated;
  const size_t n = run.objs.size();
  std::vector<std::optional<Observation>> obs(n);
  vision.prepareShared();
  // Where each player's flow starts, taken before any update moves it.
  std::vector<cv::Rect2d> from(n), followed;
  // from keeps the object index, while followed is packed with the active objects alone. Slots of
  // inactive objects stay empty and are skipped when the others are collected below.
  for (size_t i = 0; i < n; ++i)
    if (run.objs[i].active) followed.push_back(from[i] = run.objs[i].req->followsFrom());
  run.flow.advance(vision.gray(), followed);
  // The object trackers keep to their own players: one per worker.
  forEachParallel(n, [&](size_t i) {
    if (!run.objs[i].active) return;
    std::vector<cv::Rect2d> others;
    for (size_t j = 0; j < n; ++j)
      if (j != i && run.objs[j].active) others.push_back(from[j]);
    try {
      obs[i] = run.objs[i].req->update(run.flow, vision.gray(), colourOf(run),
                                       confirmedConfidence(run, i, t), others);
    } catch (const std::exception& e) {
      logLine("track %s object %s: the tracker failed: %s\n", job.ident.c_str(),
              run.objs[i].ident.c_str(), e.what());
      // A tracker that throws counts as having seen nothing, so the object takes the no-result
      // path below instead of ending the whole job.
      obs[i].reset();
    }
  });
  checkPeople(run, t, obs);
  // A reason here ends every active object in this step, and the appearance, ground, duplicate and
  // recovery passes are skipped.
  SceneDecision scene = sceneDecide(P, run.scene, t);

  for (size_t i = 0; i < n; ++i) {
    TrackObj& o = run.objs[i];
    StepState& st = run.steps[i];
    // Steps are reused from frame to frame, so the verdicts are cleared first. box and measure
    // keep old contents; measured tells whether measure belongs to this step.
    st.reason = 0, st.endT = 0;
    st.keep = st.suspect = st.held = st.measured = st.observed = false;
    st.overlap = 0, st.appDist = -1, st.pitch = st.lum = 0, st.detBottom = st.detCx = 0;
    if (!o.active) continue;
    if (scene.reason) {
      st.reason = scene.reason;
      // A cut ends at its own time. A transition is moved back by the policy value but not before
      // the seed: a transition at 12.0 moved back 0.5 gives 11.5, or 11.8 if the seed was at 11.8.
      st.endT = scene.reason == kTrkCut
                    ? scene.cutTime
                    : std::max(scene.transTime - P.transitionBackdateSec, run.seedT);
      continue;
    }
    // An uncertain object is neither measured nor judged here. It is held and not shown, and
    // holdAndRecoveryPass gets its new box, or the last emitted one if nothing was observed.
    if (P.recoveryEnabled && o.state.uncertain) {
      st.keep = st.suspect = st.held = true;
      if (obs[i]) {
        st.box = sampleOf(t, obs[i]->box, obs[i]->confidence);
        st.observed = true;
      } else {
        st.box = o.last;
      }
      continue;
    }
    if (!obs[i]) {
      TrkDecision d = trk_object_no_result(P, o.state, t);
      // Reason 0 means the gap is still tolerated: the object stays at its last emitted box, and
      // suspect keeps that repeated box out of the samples.
      if (d.reason == 0) {
        st.keep = st.suspect = st.held = true;
        st.box = o.last;
      } else {
        st.reason = d.reason, st.endT = d.timeSec;
      }
      continue;
    }
    TrkSample box = sampleOf(t, obs[i]->box, obs[i]->confidence);
    st.box = box;
    if (o.state.noResultRunning && !trk_resume_plausible(P, o.state, o.last, box)) {
      // A box that comes back after a gap in an implausible place does not continue the track. The
      // end is dated to the start of the gap, not to this frame.
      st.reason = kTrkNoResult, st.endT = o.state.noResultT;
      continue;
    }
    st.measure = trk_measure(P, o.state, box);
    st.measured = true;
    TrkDecision d = trk_object_decide(P, o.state, box);
    st.observed = true;
    if (d.reason == 0) {
      st.keep = true;
      // A pending reason keeps the object running but withholds its sample until the doubt is
      // settled.
      st.suspect = d.pending != 0;
    } else {
      st.reason = d.reason, st.endT = d.timeSec;
    }
  }

  // Overlaps need the boxes of this step for the whole group, hence a second loop. The largest one
  // counts: 0.2 with one player and 0.05 with another gives 0.2.
  for (size_t i = 0; i < n; ++i) {
    if (!run.steps[i].measured) continue;
    for (size_t j = 0; j < n; ++j)
      if (j != i && run.steps[j].measured)
        run.steps[i].overlap =
            std::max(run.steps[i].overlap, trk_iou(run.steps[i].box, run.steps[j].box));
  }

  if (P.appearanceEnabled && !run.info.rotated && !scene.reason) {
    for (size_t i = 0; i < n; ++i) {
      TrackObj& o = run.objs[i];
      StepState& st = run.steps[i];
      // Held objects and those already ending are left out, so the appearance check cannot replace
      // an earlier reason.
      if (!o.active || !st.measured || !st.keep || st.held) continue;
      TrkAppearance d;
      bool valid = appearanceOf(run, boxOf(st.box), d);
      double learnOverlap = st.overlap;
      if (P.idEnabled && valid) {
        // Conditions for learning from this view: a confident box, little overlap, more than 0.4 s
        // since the last caution and no uncertainty.
        bool eligible = st.box.conf >= P.appearanceRefMinConf &&
                        st.overlap <= P.appearanceOverlapIou && t - o.lastCautionT > 0.4 &&
                        !o.state.uncertain;
        // When learning is refused, full overlap is passed on in place of the measured value,
        // while st.overlap stays as it was for the later passes and the diagnosis.
        if (!trk_object_learning_allowed(P, o.state, eligible, t, d.pitchLog)) learnOverlap = 1.0;
        o.lastPitch = d.pitchLog;
        o.lastLum = d.h[0][13];
        st.pitch = o.lastPitch, st.lum = o.lastLum;
      }
      double dist = -1;
      TrkDecision dec = trk_object_appearance(P, o.state, &d, &dist, t, st.box.conf, learnOverlap);
      o.lastAppDist = dist;
      st.appDist = dist;
      // With the identity policies on, isolationWaiver can cancel an appearance end. The decision
      // is then emptied, so the object is kept and not marked suspect by it.
      if (dec.reason == kTrkAppearance && P.idEnabled && P.idIsolatedAppearance &&
          isolationWaiver(run, static_cast<int>(i), t, dist, d))
        dec = {0, 0, 0};
      if (dec.reason == 0) {
        if (dec.pending) st.suspect = true;
      } else {
        st.keep = st.suspect = false;
        st.reason = dec.reason, st.endT = dec.timeSec;
      }
    }
  }

  if ((P.groundEnabled || P.idEnabled) && !scene.reason) {
    // Reads the live step state, so an object that has stopped qualifying by its turn is left out.
    auto passes = [&](size_t i) {
      const StepState& st = run.steps[i];
      return run.objs[i].active && st.measured && st.keep && !st.held;
    };
    // The detections first, side by side; the passes then read each other's results in order.
    std::vector<std::optional<std::vector<NormBox>>> people(n);
    forEachParallel(n, [&](size_t i) {
      if (passes(i)) people[i] = groundPeople(run, static_cast<int>(i), t);
    });
    for (size_t i = 0; i < n; ++i)
      if (passes(i)) groundAndIdentityPass(run, static_cast<int>(i), t, people[i]);
  }

  // Written after the identity passes but before the duplicate check, so a row shows what was
  // measured even for an object that is ending.
  if (run.rows.trace_on)
    for (size_t i = 0; i < n; ++i)
      if (run.objs[i].active && run.steps[i].measured) detailRow(run, static_cast<int>(i), t);

  if (!scene.reason) {
    // Fixed at four entries, which holds because startTrack refuses more than four objects.
    TrkSample boxes[4]{};
    int32_t eligible[4]{};
    double disp[4], age[4];
    for (size_t i = 0; i < n; ++i) {
      StepState& st = run.steps[i];
      boxes[i] = st.box;
      eligible[i] = run.objs[i].active && st.keep && !st.held;
      // A displacement of -1 means unknown and remains when the object was not measured or
      // trk_object_displacement has no answer.
      disp[i] = -1, age[i] = 0;
      if (eligible[i] && st.measured) {
        double d = 0;
        if (trk_object_displacement(P, run.objs[i].state, st.box, d)) disp[i] = d;
        age[i] = st.box.t - run.objs[i].state.seedTimeSec;
      }
    }
    uint32_t mask =
        trk_duplicate_evaluate_ex(P, run.dup, static_cast<int>(n), boxes, eligible, disp, age);
    // Bit i of the mask stands for object i: a mask of binary 0100 ends object 2 alone.
    for (size_t i = 0; i < n; ++i)
      if (mask & (1u << i)) {
        run.steps[i].keep = false;
        run.steps[i].reason = kTrkDuplicate, run.steps[i].endT = t;
      }
    // Two boxes on one place are a pending end like any other: which is whose is not known
    // until they part, so neither is shown meanwhile.
    for (size_t i = 0; i < n && i < 4; ++i)
      for (size_t j = i + 1; j < n && j < 4; ++j)
        if (run.dup.run[i][j] > 0) run.steps[i].suspect = run.steps[j].suspect = true;
  }

  // Runs after the duplicate marks, so objects that have just become suspect through a shared
  // place are seen here as well.
  if (P.recoveryEnabled && !scene.reason)
    for (size_t i = 0; i < n; ++i)
      if (run.objs[i].active) holdAndRecoveryPass(run, static_cast<int>(i), t);

  for (size_t i = 0; i < n; ++i) {
    TrackObj& o = run.objs[i];
    StepState& st = run.steps[i];
    // Suspect objects go on without a sample, and their last box stays where it was shown last.
    if (!o.active || !st.keep || st.suspect) continue;
    o.last = st.box;
    o.lastEmittedT = t;
    // The feet offset stretches the emitted height alone: 0.2 with an offset of 0.05 is sent as
    // 0.21. o.last and the state keep the tracked height, so the correction does not build up over
    // steps.
    double h = P.groundEnabled && o.feetOff != 0 ? st.box.h * (1 + o.feetOff) : st.box.h;
    trk_object_note_good(o.state, st.box);
    run.rows.samples.push_back(sampleRow(o.ident, t, st.box.x, st.box.y, st.box.w, h, st.box.conf));
  }
  run.rows.flushCheck(t, run.seedT);

  bool anyEnd = false;
  for (size_t i = 0; i < n; ++i) anyEnd |= run.objs[i].active && run.steps[i].reason != 0;
  if (anyEnd) {
    // Samples still queued have to go out before the ended events, or a reader would get positions
    // for an object already reported as ended.
    run.rows.flushAll();
    run.rows.stepsSinceFlush = 0;
    for (size_t i = 0; i < n; ++i) {
      TrackObj& o = run.objs[i];
      if (!o.active || run.steps[i].reason == 0) continue;
      // Clearing active removes the object from the later steps and from the clip-end events, so
      // its end is reported once.
      o.active = false;
      run.activeCount -= 1;
      emitJson(ojson{{"event", "ended"},
                     {"id", job.ident},
                     {"object", o.ident},
                     {"timeSec", run.steps[i].endT},
                     {"reason", trk_reason_name(run.steps[i].reason)},
                     {"diag", diagOf(run, static_cast<int>(i), t)}});
    }
  }
  // The step still returns true; runTrack sees this reason and leaves the loop.
  if (run.activeCount == 0) out.reason = "all-ended";
  // Scene values gather over the frames between two steps, so they are cleared once this step has
  // used them.
  sceneReset(run.scene);
  out.trackedTo = t;
  return true;
}

// Closes a track that failed during setup. It has no tracked time or recovery count to report,
// unlike the done event at the end of runTrack.
void shortDone(const TrackJob& job) {
  emitJson(ojson{{"event", "done"}, {"id", job.ident}, {"reason", "error"}});
}

}  // namespace

// Runs one job from opening the video to its done event, on the job's own thread. The optional
// values are read without a test because startTrack has already checked id, video, startSec and
// the boxes.
void runTrack(TrackJob& job) {
  const nlohmann::json& req = job.request;
  std::string path = *textOf(req, "video");
  double startSec = *numberOf(req, "startSec");
  OpenResult opened = openVideo(path);
  if (!opened.video) {
    emitError(job.ident, "open-failed", opened.error);
    shortDone(job);
    return;
  }
  TrackRun run;
  run.info = opened.video->info;
  // A rotated video swaps its sides for the aspect ratio: 1920 by 1080 gives 0.5625. Unknown sizes
  // pass 0.
  double dw = run.info.rotated ? run.info.height : run.info.width;
  double dh = run.info.rotated ? run.info.width : run.info.height;
  run.policy = effectivePolicy(dw > 0 && dh > 0 ? dw / dh : 0,
                               req.contains("policy") ? req["policy"] : nlohmann::json());
  const TrkPolicy& P = run.policy;
  if (auto s = numberOf(req, "strideOverride"))
    run.stride = std::isfinite(*s) ? static_cast<int>(std::clamp(*s, 1.0, 1000.0)) : 1;
  else
    run.stride = trk_tracking_stride(run.info.fps);

  std::string key = frameKey(path, startSec);
  FramePtr seed;
  // A frame already decoded for the same path and time saves a seek and a decode.
  if (auto cached = cacheLookup(key)) {
    seed = cached->frame;
  } else {
    seed = copyFrameAt(*opened.video, startSec);
    if (seed) cacheStore(key, seed, run.info);
  }
  // The track reads with a decoder of its own: the one kept for clicks would only hold memory.
  releaseKeptDecoder();
  if (!seed) {
    emitError(job.ident, "decode-failed", "could not decode the seed frame");
    shortDone(job);
    return;
  }
  // The time of the decoded frame counts from here on, and it can differ from the requested
  // startSec.
  run.seedT = seed->pts;
  auto vision = std::make_unique<VisionFrame>(seed, run.info.orientation);
  ojson seeds = ojson::array();
  const nlohmann::json& objects = req["objects"];
  std::vector<SeedFit> fits(objects.size());
  vision->prepareShared();
  run.flow.advance(vision->gray());
  // Detections run side by side, each filling its own slot. The objects are then built in order,
  // so their indices match the request.
  forEachParallel(objects.size(),
                  [&](size_t k) { fits[k] = fitSeed(run, *vision, *parseBox(objects[k]["box"])); });
  for (size_t k = 0; k < objects.size(); ++k) {
    const nlohmann::json& o = objects[k];
    NormBox given = *parseBox(o["box"]);
    const SeedFit& fit = fits[k];
    TrackObj obj;
    obj.ident = o["id"].get<std::string>();
    obj.seedW = fit.box.w, obj.seedH = fit.box.h;
    // The box the user gave is a person's, as if the detector had just found them there.
    obj.confirmedT = run.seedT;
    trk_object_init(obj.state, run.seedT);
    // A rotated video gives the tracker no colour frame, in line with the appearance checks, which
    // are also off for it.
    obj.req = std::make_unique<ObjectTracker>(
        vision->gray(), run.info.rotated ? nullptr : &vision->frame(), fit.box);
    seeds.push_back(ojson{{"id", obj.ident},
                          {"snapped", fit.snapped},
                          {"givenW", given.w},
                          {"givenH", given.h},
                          {"seedW", fit.box.w},
                          {"seedH", fit.box.h},
                          {"personH", fit.personH}});
    run.objs.push_back(std::move(obj));
  }
  // Steps and objects share their indices, so this waits until the last object has been added.
  run.steps.resize(run.objs.size());
  run.activeCount = static_cast<int>(run.objs.size());
  trk_duplicate_init(run.dup);
  run.scene = sceneStart(P, run.info.fps);
  emitJson(ojson{{"event", "started"},
                 {"id", job.ident},
                 {"seedTimeSec", run.seedT},
                 {"fps", run.info.fps},
                 {"stride", static_cast<uint32_t>(run.stride)},
                 {"decodeWidth", run.info.decodeWidth},
                 {"decodeHeight", run.info.decodeHeight},
                 {"rotated", run.info.rotated},
                 {"objects", static_cast<uint32_t>(run.objs.size())},
                 {"seeds", seeds},
                 {"policy", policyDictionary(P)}});
  run.rows.trackId = job.ident;
  run.rows.trace_on = truthy(req, "trace");
  // The two detailed traces have no effect unless trace itself is on.
  run.rows.traceVerify = run.rows.trace_on && truthy(req, "traceVerify");
  run.rows.traceGround = run.rows.trace_on && truthy(req, "traceGround");
  run.rows.lastFlushMs = nowMs();
  // 0 means no end time, and then the track runs to the end of the video.
  double endSec = numberOf(req, "endSec").value_or(0);
  auto reader = FrameReader::make(*opened.video, run.seedT, endSec);
  if (!reader) {
    emitError(job.ident, "decode-failed", "could not open the video reader");
    shortDone(job);
    return;
  }

  Outcome out;
  out.trackedTo = run.seedT;
  long index = 0;
  while (true) {
    // The seed frame goes through the loop first as index 0, so it gets a tracking step and a
    // sample of its own.
    double t = vision->frame().pts;
    if (endSec > 0 && t > endSec) {
      out.reason = "end-of-range";
      break;
    }
    // Measured on each frame, not just on tracking steps: with a stride of 3, steps fall on frames
    // 0, 3 and 6, and a cut at frame 4 would otherwise go unseen.
    sceneMeasure(P, run.scene, lumaHistogram(vision->frame()), t);
    if (index % run.stride == 0 && !runStep(job, run, *vision, t, out)) break;
    if (out.reason == "all-ended") break;
    FramePtr next;
    // Passes over frames up to the seed, which has already been handled. With a seed at 5.0 a
    // frame at 5.0 is dropped and one at 5.04 is taken.
    while ((next = reader->next()) && next->pts <= run.seedT + 0.0001) {
    }
    // An empty frame means the end or a failure; reader->failed() tells them apart after the loop.
    if (!next) break;
    vision = std::make_unique<VisionFrame>(next, run.info.orientation);
    ++index;
  }
  vision.reset();
  run.rows.flushAll();
  if (reader->failed()) {
    emitError(job.ident, "decode-failed",
              reader->error().empty() ? "reader failed" : reader->error());
    // A reader failure replaces the earlier reason. The objects still active then get no ended
    // event of their own, as with a cancelled job.
    out.reason = "error";
  } else if (out.reason == "end-of-video" || out.reason == "end-of-range") {
    for (TrackObj& o : run.objs) {
      if (!o.active) continue;
      o.active = false;
      // The end lies one stride after the last sample: 10.0 with a stride of 3 at 30 fps gives
      // 10.1. An object without a sample ends at the last tracked time. The floor on fps avoids
      // dividing by zero.
      double t = o.lastEmittedT >= 0 ? o.lastEmittedT + run.stride / std::max(run.info.fps, 1.0)
                                     : out.trackedTo;
      emitJson(ojson{{"event", "ended"},
                     {"id", job.ident},
                     {"object", o.ident},
                     {"timeSec", t},
                     {"reason", "clip-end"}});
    }
  }
  // Sent last, after the samples and ended events, with the time of the last completed step.
  emitJson(ojson{{"event", "done"},
                 {"id", job.ident},
                 {"reason", out.reason},
                 {"trackedToSec", out.trackedTo},
                 {"recoveries", run.recoveries}});
}

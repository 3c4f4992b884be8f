// The loop's identity rules: matching boxes to detected people, rivals close by, the waiver
// of appearance ends for isolated players, and holding a doubtful player while looking for
// them again.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tracker/engine/appearance.hpp"
#include "tracker/engine/decide.hpp"
#include "tracker/engine/identity.hpp"
#include "tracker/engine/policy.hpp"
#include "tracker/loop_state.hpp"
#include "tracker/output.hpp"

namespace {

double centreX(const NormBox& b) { return b.x + b.w / 2; }
double bottomOf(const NormBox& b) { return b.y + b.h; }

}  // namespace

// The smaller of the distances to the anchor and the reference look, so matching either is enough.
// Negative means unknown; pitchLog stays NaN when the box yields no appearance.
double appDistanceTo(TrackRun& run, const TrackObj& o, const NormBox& b, double& pitchLog) {
  TrkAppearance d;
  pitchLog = NAN;
  if (!appearanceOf(run, b, d)) return -1;
  pitchLog = d.pitchLog;
  double a = trk_app_distance(o.state.appAnchor, d), r = trk_app_distance(o.state.appRef, d);
  if (a < 0) return r;
  if (r < 0) return a;
  return std::min(a, r);
}

// The limit loosens as the pitch brightness moves away from that of the stored looks: a delta of
// half appearanceIllumFull adds half the boost. An unknown brightness adds nothing.
double appLimitFor(const TrkPolicy& P, const TrackObj& o, double pitchLog) {
  double delta = 0;
  if (!std::isnan(pitchLog))
    delta = std::max(std::fabs(pitchLog - o.state.appAnchor.pitchLog),
                     std::fabs(pitchLog - o.state.appRef.pitchLog));
  return P.recoveryAppearanceVeto +
         std::min(delta / std::max(P.appearanceIllumFull, 1e-6), 1.0) * P.appearanceIllumBoost;
}

// Lets an appearance mismatch pass when position alone settles who this is: nobody near for a
// while, a recent match, a confident box and a small distance from the prediction. Without a
// prediction posErr stays at 9 and the waiver fails.
bool isolationWaiver(TrackRun& run, int i, double t, double appDist, const TrkAppearance& d) {
  const TrkPolicy& P = run.policy;
  TrackObj& o = run.objs[i];
  StepState& st = run.steps[i];
  TrkSample p{};
  double posErr = 9;
  if (trk_predict(P, o.state, p, nullptr, nullptr, t))
    posErr = trk_feet_distance(P, st.box.x + st.box.w / 2, st.box.y + st.box.h, p.x + p.w / 2,
                               p.y + p.h, p.h);
  bool waived = t - o.lastNearT > P.idIsolationSec && t - o.lastMatchT < 0.6 &&
                st.box.conf >= 0.6 && posErr < 0.4 && st.overlap <= 0.05;
  if (!waived) return false;
  o.state.appRun = 0;
  // Only the reference takes in the new look, and only in steady light; the anchor keeps the
  // original one to compare with.
  if (!o.state.lightMoving && d.valid) trk_app_blend(o.state.appRef, d, 1.0);
  if (run.rows.trace_on) {
    char buf[128];
    std::snprintf(buf, sizeof buf, ",\"t\":%.4f,\"ad\":%.3f,\"pe\":%.3f}", t, appDist, posErr);
    run.rows.trace.push_back("{\"ev\":\"appearance-exempt\",\"o\":" + jstr(o.ident) + buf);
  }
  return true;
}

namespace {

// A box that no detected person confirms may have drifted off its player: look for the player
// around the prediction and re-acquire them once the same candidate holds for idDriftHits
// checks. True when the object was re-acquired.
bool driftSearch(TrackRun& run, int i, double t) {
  const TrkPolicy& P = run.policy;
  TrackObj& o = run.objs[i];
  StepState& st = run.steps[i];
  double since = t - o.lastMatchT;
  TrkSample p{};
  double v = 0;
  // A held object is left to holdAndRecoveryPass. The anchor must be complete because the
  // candidates are marked reseed, and the gate refuses those without a known appearance.
  if (o.state.uncertain || o.state.recoveryCount >= P.recoveryMaxCount || !run.appearanceFrame ||
      since < P.idDriftSec || since >= 1.5 || !trk_predict(P, o.state, p, &v, nullptr, t) ||
      o.state.appAnchorCount < P.appearanceAnchorSamples)
    return false;
  // Twice the way covered since the last match plus 2.6 body heights: v 1, height 0.1 and 0.5 s
  // give 0.1 + 0.26 = 0.36.
  double side = std::clamp(2 * v * p.h * since + 2.6 * p.h, 0.16, 0.55);
  NormBox region = searchSquare(p.x + p.w / 2, p.y + p.h / 2, side);
  std::vector<NormBox> rects = detectPeople(*run.vision, region.x, region.y, region.w, region.h,
                                            false, kTrackSearchSide, NetUse::offPitch);
  // errs below has 12 places, one for each candidate.
  if (rects.size() > 12) rects.resize(12);
  if (rects.empty()) {
    o.driftHits = 0;
    o.driftCand.reset();
    return false;
  }
  std::vector<TrkCandidate> cands;
  for (const NormBox& r : rects) {
    NormBox b = bodyBox(r);
    double pitch;
    TrkCandidate c{centreX(b), bottomOf(b), b.h, appDistanceTo(run, o, b, pitch), 0, 0, 1};
    // The limit depends on pitch, which appDistanceTo writes while the candidate is being built,
    // so it can only be set afterwards.
    c.appLimit = appLimitFor(P, o, pitch);
    for (size_t j = 0; j < run.objs.size(); ++j)
      if (static_cast<int>(j) != i && run.objs[j].active && run.steps[j].keep &&
          boxIou(b, boxOf(run.steps[j].box)) > 0.3)
        c.occupied = 1;
    cands.push_back(c);
  }
  int index = -1;
  double errs[12] = {};
  int verdict = trk_identity_gate(P, p, cands.data(), static_cast<int>(cands.size()), &index, errs,
                                  std::min(since, 1.0), v);
  char buf[256];
  if (verdict != 0 || index < 0) {
    if (verdict != 0 && run.rows.trace_on) {
      std::string list;
      for (size_t k = 0; k < cands.size(); ++k) {
        char item[128];
        std::snprintf(item, sizeof item, "%s[%.3f,%.3f,%.3f,%.3f,%d]", k ? "," : "",
                      cands[k].cx - (p.x + p.w / 2), cands[k].bottom - (p.y + p.h),
                      cands[k].h / std::max(p.h, 1e-6), cands[k].appDist, cands[k].occupied);
        list += item;
      }
      std::snprintf(buf, sizeof buf,
                    ",\"t\":%.4f,\"since\":%.3f,\"verdict\":%d,\"predH\":%.4f,\"c\":[", t, since,
                    verdict, p.h);
      run.rows.trace.push_back("{\"ev\":\"drift-try\",\"o\":" + jstr(o.ident) + buf + list + "]}");
    }
    // The hits must follow one another: a look without an accepted candidate starts the count
    // again.
    o.driftHits = 0;
    o.driftCand.reset();
    return false;
  }
  NormBox body = bodyBox(rects[index]);
  // A box that overlaps the last candidate by 0.4 or less is another place, so the count restarts
  // at 1 rather than 0.
  o.driftHits = o.driftCand && boxIou(body, *o.driftCand) > 0.4 ? o.driftHits + 1 : 1;
  o.driftCand = body;
  if (run.rows.trace_on) {
    std::snprintf(buf, sizeof buf,
                  ",\"t\":%.4f,\"since\":%.3f,\"posErr\":%.3f,\"app\":%.3f,\"hits\":%d}", t, since,
                  errs[index], cands[index].appDist, o.driftHits);
    run.rows.trace.push_back("{\"ev\":\"drift\",\"o\":" + jstr(o.ident) + buf);
  }
  if (o.driftHits < P.idDriftHits) return false;
  // The tracker is seeded with the detector's rectangle, while the step goes on with the body box
  // made from it.
  o.req = std::make_unique<ObjectTracker>(run.vision->gray(), colourOf(run), rects[index]);
  trk_object_recovered(o.state, 1, t);
  o.driftHits = 0;
  o.driftCand.reset();
  o.lastMatchT = t;
  // The confidence of 0.9 is set, not read from a tracker, so measured is cleared along with it.
  st.box = sampleOf(t, body, 0.9);
  st.measured = false;
  run.recoveries += 1;
  if (run.rows.trace_on) {
    std::snprintf(buf, sizeof buf, ",\"t\":%.4f,\"x\":%.5f,\"y\":%.5f,\"w\":%.5f,\"h\":%.5f}", t,
                  body.x, body.y, body.w, body.h);
    run.rows.trace.push_back("{\"ev\":\"reacquired\",\"o\":" + jstr(o.ident) + buf);
  }
  return true;
}

}  // namespace

namespace {

// For 0.3 s after a caution each step is due, otherwise each groundEvery-th one: with 3, steps 0,
// 3 and 6. The floor of 1 avoids a remainder by zero.
bool groundCheckDue(const TrackRun& run, const TrackObj& o, double t) {
  bool caution = t - o.lastCautionT <= 0.3;
  bool due = o.groundStep % std::max(run.policy.groundEvery, 1) == 0;
  return caution || due;
}

}  // namespace

std::optional<std::vector<NormBox>> groundPeople(TrackRun& run, int i, double t) {
  // The detector's look of this step; between its looks the colours find players on the pitch.
  if (run.steps[i].checked) return run.steps[i].checked;
  // No value means nobody looked, while an empty list means nobody was found;
  // groundAndIdentityPass treats the two differently. traceGround forces a look, but the rival
  // checks there still wait for their due step.
  if (!groundCheckDue(run, run.objs[i], t) && !run.rows.traceGround) return std::nullopt;
  NormBox region = searchAround(boxOf(run.steps[i].box));
  return pitchPeople(*run.vision, region.x, region.y, region.w, region.h);
}

// Matches the box to a detected person, corrects the feet offset, and then, on due steps, looks
// for a drifted player, counts the time without any person and rates the rivals. It may set an
// identity end in st, which holdAndRecoveryPass can turn into a hold, so it has to run before that
// pass.
void groundAndIdentityPass(TrackRun& run, int i, double t,
                           const std::optional<std::vector<NormBox>>& people) {
  const TrkPolicy& P = run.policy;
  TrackObj& o = run.objs[i];
  StepState& st = run.steps[i];
  const TrkSample& s = st.box;
  const double h = s.h;
  // Worked out before groundStep moves on, so that it agrees with the answer groundPeople got for
  // this step.
  bool check = groundCheckDue(run, o, t);
  o.groundStep += 1;
  // The doubt carries over to steps without a look, until a person confirms the box again.
  if (o.noPersonRun) st.suspect = true;
  if (!people) return;
  const std::vector<NormBox>& rects = *people;
  int match = -1;
  // Also the least overlap that counts as a match; each further candidate has to beat the best so
  // far.
  double best = 0.3;
  for (size_t k = 0; k < rects.size(); ++k) {
    NormBox body = bodyBox(rects[k]);
    double iou = trk_iou(s, sampleOf(t, body, 0));
    double ratio = body.h / std::max(h, 1e-6);
    if (iou > best && ratio > 0.6 && ratio < 1.6) {
      best = iou, match = static_cast<int>(k);
      o.lastDetHRatio = ratio;
    }
  }
  if (match >= 0) {
    NormBox body = bodyBox(rects[match]);
    o.lastMatchT = t;
    o.lastMatchRect = rects[match];
    st.detBottom = bottomOf(body), st.detCx = centreX(body);
    if (P.groundEnabled && check) {
      double off = (bottomOf(body) - (s.y + h)) / h;
      // groundStep is already raised, so 1 means the first step, whose offset is taken whole.
      // Later ones are smoothed: with groundAlpha 0.2, an offset of 0.1 on a feetOff of 0.05 gives
      // 0.02 + 0.04 = 0.06.
      if (std::fabs(off) <= P.groundMaxOffset)
        o.feetOff = o.feetOff == 0 && o.groundStep <= 1
                        ? off
                        : P.groundAlpha * off + (1 - P.groundAlpha) * o.feetOff;
    }
  }
  if (!check) return;
  // After a re-acquisition s shows the new box while h still belongs to the old one, so the checks
  // below must not run.
  if (match < 0 && P.idEnabled && P.idDriftEnabled && driftSearch(run, i, t)) return;
  if (match >= 0) {
    o.driftHits = 0;
    o.driftCand.reset();
  }

  // Small boxes are left out, and so are freshly seeded objects.
  if (P.idNoPersonSec > 0 && P.idEnabled && P.recoveryEnabled && h >= P.idConfirmMinH &&
      t - o.state.seedTimeSec >= P.idInitSec) {
    bool confirmed = false;
    for (const NormBox& r : rects) {
      NormBox b = bodyBox(r);
      double dx = std::fabs(centreX(b) - (s.x + s.w / 2)) * P.frameAspect / h;
      double dy = std::fabs(bottomOf(b) - (s.y + h)) / h;
      double ratio = b.h / h;
      // Looser than the match above: a slight overlap or feet close by is enough to say that
      // someone is there.
      if (trk_iou(s, sampleOf(t, b, 0)) > 0.15 ||
          (dx < 0.2 && dy < 0.6 && ratio > 0.5 && ratio < 2.0))
        confirmed = true;
    }
    if (confirmed) {
      o.noPersonRun = false;
    } else {
      if (!o.noPersonRun) o.noPersonRun = true, o.noPersonT = t;
      st.suspect = true;
      // The end is dated back to the start of the run. With idNoPersonSec 1 and nobody since 10.0,
      // it is set at 11.0 with endT 10.0, and a hold begun from it has already used 1 s of its
      // window.
      if (t - o.noPersonT >= P.idNoPersonSec - 1e-9 && !o.state.uncertain)
        st.reason = kTrkIdentity, st.endT = o.noPersonT;
    }
  }

  if (!P.idEnabled) return;
  int level = 0;
  double closest = 9, cdx = 0, cdy = 0;
  std::string rivals;
  bool big = h >= 0.14;
  // Limits for taking a detection as the player rather than a rival: A and B bound the feet offset
  // in body heights, C the covered share of the box.
  double A = big ? 0.3 : 0.4, B = big ? 0.6 : 0.7, C = big ? 0.4 : 0.3;
  for (size_t k = 0; k < rects.size(); ++k) {
    NormBox b = bodyBox(rects[k]);
    TrkSample bs = sampleOf(t, b, 0);
    if (static_cast<int>(k) == match) continue;
    // For 0.5 s after a match, a detection at the last matched place still counts as the player,
    // even if the box has slipped away from it.
    if (o.lastMatchRect && t - o.lastMatchT < 0.5 && boxIou(rects[k], *o.lastMatchRect) > 0.5)
      continue;
    if (trk_iou(bs, s) > 0.5) continue;
    double dx = std::fabs(centreX(b) - (s.x + s.w / 2)) * P.frameAspect / h;
    double dy = std::fabs(bottomOf(b) - (s.y + h)) / h;
    double ratio = b.h / h;
    double ix = std::max(std::min(b.x + b.w, s.x + s.w) - std::max(b.x, s.x), 0.0);
    double iy = std::max(std::min(b.y + b.h, s.y + s.h) - std::max(b.y, s.y), 0.0);
    if (dx < A && dy < B && ratio > 0.7 && ratio < 1.9 && ix * iy > C * s.w * s.h) continue;
    // Unknown stays at -1, which trk_identity_danger rates like a look-alike, so a close rival
    // then counts as a danger.
    double g = -1;
    if (run.appearanceFrame && o.state.appAnchorCount >= P.appearanceAnchorSamples) {
      TrkAppearance d;
      if (appearanceOf(run, b, d)) g = trk_app_distance(o.state.appAnchor, d);
    }
    int rivalLevel = trk_identity_danger(P, s, bs, g);
    level = std::max(level, rivalLevel);
    if (run.rows.trace_on && rivalLevel > 0) {
      char item[128];
      std::snprintf(item, sizeof item, "%s[%.3f,%.3f,%.3f,%.3f,%d]", rivals.empty() ? "" : ",",
                    centreX(b) - (s.x + s.w / 2), bottomOf(b) - (s.y + h), b.h / h, g, rivalLevel);
      rivals += item;
    }
    double dist = trk_feet_distance(P, centreX(b), bottomOf(b), s.x + s.w / 2, s.y + h, h);
    if (dist < closest) {
      closest = dist;
      cdx = P.frameAspect * (centreX(b) - (s.x + s.w / 2)) / h;
      cdy = (bottomOf(b) - (s.y + h)) / h;
    }
  }
  // This also makes groundCheckDue true for the next 0.3 s, so a close rival is watched at each
  // step.
  if (level > 0) o.lastCautionT = t;
  if (closest < P.idIsolationDist) o.lastNearT = t;
  int heldBefore = o.nbN;
  // The offsets of the nearest person survive a short gap, and are dropped only once no caution
  // has been seen for over 1 s.
  if (closest >= P.idCautionDist) {
    if (t - o.lastCautionT > 1.0) o.nbN = 0;
  } else {
    if (o.nbN == 24) {
      std::copy(o.nbT + 1, o.nbT + 24, o.nbT);
      std::copy(o.nbDx + 1, o.nbDx + 24, o.nbDx);
      std::copy(o.nbDy + 1, o.nbDy + 24, o.nbDy);
      o.nbN = 23;
    }
    o.nbT[o.nbN] = t, o.nbDx[o.nbN] = cdx, o.nbDy[o.nbN] = cdy;
    o.nbN += 1;
  }
  double dev = -1;
  // A steady offset can only be judged against earlier ones at least 0.15 s old; without them a
  // danger stands. If the rival was at (0.5, 0) and is now at (0.6, 0), dev is 0.1.
  if (level == 2 && heldBefore >= 1 && t - o.nbT[0] >= 0.15) {
    dev = 0;
    for (int k = 0; k < o.nbN; ++k)
      if (t - o.nbT[k] <= P.idCompanionSec + 1e-9)
        dev = std::max(dev, std::hypot(o.nbDx[k] - cdx, o.nbDy[k] - cdy));
    // A rival that keeps a steady offset runs beside the player: only a caution.
    if (dev < P.idCompanionDev) level = 1;
  }
  if (run.rows.trace_on && level > 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  ",\"t\":%.4f,\"level\":%d,\"h\":%.4f,\"nbN\":%d,\"dev\":%.3f,\"n\":[", t, level,
                  h, o.nbN, dev);
    run.rows.trace.push_back("{\"ev\":\"nb\",\"o\":" + jstr(o.ident) + buf + rivals + "]}");
  }
  // Shortly after seeding, or while the object is already held, a danger starts no new end.
  if (level == 2 && P.recoveryEnabled && t - o.state.seedTimeSec >= P.idInitSec &&
      !o.state.uncertain)
    st.reason = kTrkIdentity, st.endT = t;
}

// Turns an end that may be a mistake into a hold, then looks for the player around the prediction
// at each step. The hold finishes with a recovery, or with the first reason once its window has
// run out.
void holdAndRecoveryPass(TrackRun& run, int i, double t) {
  const TrkPolicy& P = run.policy;
  TrackObj& o = run.objs[i];
  StepState& st = run.steps[i];
  int32_t r = st.reason;
  // Cut, transition and edge ends are not listed, so they stand as they are.
  bool holdable = r == kTrkConfidence || r == kTrkSize || r == kTrkAspect || r == kTrkNoResult ||
                  r == kTrkIdentity ||
                  (P.recoveryIdentity && (r == kTrkDuplicate || r == kTrkAppearance));
  auto traceRow = [&](const std::string& text) {
    if (run.rows.trace_on) run.rows.trace.push_back(text);
  };
  char buf[384];
  if (holdable && !o.state.uncertain) {
    std::snprintf(
        buf, sizeof buf,
        ",\"t\":%.4f,\"to\":\"HOLD\",\"why\":\"%s\",\"conf\":%.3f,\"ad\":%.3f,"
        "\"pl\":%.3f,\"lu\":%.3f,\"iou\":%.3f,\"x\":%.5f,\"y\":%.5f,\"w\":%.5f,\"h\":%.5f}",
        t, trk_reason_name(r), st.box.conf, o.lastAppDist, o.lastPitch, o.lastLum, st.overlap,
        st.box.x, st.box.y, st.box.w, st.box.h);
    traceRow("{\"ev\":\"state\",\"o\":" + jstr(o.ident) + buf);
    // The doubt starts at endT, which may lie before t, so this call has to come before endT is
    // cleared.
    trk_object_begin_uncertain(o.state, r, st.endT);
    o.lastCand.reset();
    o.noPersonRun = false;
    st.reason = 0, st.endT = 0;
    st.keep = st.suspect = st.held = true;
    // With nothing observed and no usable box, the object stays where it was last.
    if (!st.observed && st.box.w <= 0) st.box = o.last;
  }
  if (!o.state.uncertain) return;
  const char* why = trk_reason_name(o.state.pendingReason);
  double window = o.state.pendingReason == kTrkIdentity ? P.idHoldSec : P.recoveryWindowSec;
  if (t - o.state.uncertainT > window) {
    // The end is reported for when the doubt began: doubt from 12.0 with a 2 s window gives up
    // after 14.0, with endT 12.0.
    st.reason = o.state.pendingReason, st.endT = o.state.uncertainT;
    st.keep = st.suspect = false;
    std::snprintf(buf, sizeof buf, ",\"t\":%.4f,\"why\":\"%s\",\"held\":%.3f}", t, why,
                  t - o.state.uncertainT);
    traceRow("{\"ev\":\"lost\",\"o\":" + jstr(o.ident) + buf);
    return;
  }
  TrkSample p{};
  double v = 0, g = 0;
  // This fails only when no good box was ever stored. There is then no place to search, so the
  // hold ends at once.
  if (!trk_predict(P, o.state, p, &v, &g, t)) {
    st.reason = o.state.pendingReason, st.endT = o.state.uncertainT;
    st.keep = st.suspect = false;
    return;
  }
  TrkMotion m;
  trk_object_motion(o.state, m);
  if (m.valid && p.h > 1e-6)
    v = std::max(v, std::hypot(m.velocityX * P.frameAspect, m.velocityY) / p.h);
  NormBox region = searchSquare(p.x + p.w / 2, p.y + p.h / 2, g);
  std::vector<NormBox> rects = detectPeople(*run.vision, region.x, region.y, region.w, region.h,
                                            false, kTrackSearchSide, NetUse::offPitch);
  // errs has 20 places; the loop that adds detections stops at the same number.
  if (rects.size() > 20) rects.resize(20);

  std::vector<TrkCandidate> cands;
  std::vector<NormBox> candBoxes;
  std::vector<bool> isDetection;
  auto occupied = [&](const NormBox& b) {
    for (size_t j = 0; j < run.objs.size(); ++j) {
      if (static_cast<int>(j) == i || !run.objs[j].active || !run.steps[j].keep) continue;
      // Both the step's box and the last box of the other object are tested, so a candidate at
      // either place counts as taken.
      if (boxIou(b, boxOf(run.steps[j].box)) > 0.3 || boxIou(b, boxOf(run.objs[j].last)) > 0.3)
        return true;
    }
    return false;
  };
  auto add = [&](const NormBox& b, bool reseed) {
    double pitch;
    TrkCandidate c{centreX(b), bottomOf(b),         b.h,           appDistanceTo(run, o, b, pitch),
                   0,          occupied(b) ? 1 : 0, reseed ? 1 : 0};
    c.appLimit = appLimitFor(P, o, pitch);
    cands.push_back(c);
    candBoxes.push_back(b);
    isDetection.push_back(reseed);
  };
  // Marks detections that show the same person as the tracker's own box; added as candidates, they
  // would stand as rivals to it.
  std::vector<bool> confirming(rects.size(), false);
  if (st.observed) {
    const TrkSample& s = st.box;
    bool confirmed = false;
    for (size_t k = 0; k < rects.size(); ++k) {
      NormBox b = bodyBox(rects[k]);
      double dx = std::fabs(centreX(b) - (s.x + s.w / 2)) * P.frameAspect / std::max(s.h, 1e-6);
      double dy = std::fabs(bottomOf(b) - (s.y + s.h)) / std::max(s.h, 1e-6);
      double ratio = b.h / std::max(s.h, 1e-6);
      if (trk_iou(s, sampleOf(t, b, 0)) > 0.3 ||
          (dx < 0.2 && dy < 0.55 && ratio > 0.6 && ratio < 1.7))
        confirming[k] = confirmed = true;
    }
    // The tracker's box needs a detected person behind it, unless it is below idConfirmMinH, where
    // no confirmation is asked for.
    if (confirmed || s.h < P.idConfirmMinH) add(boxOf(s), false);
  }
  for (size_t k = 0; k < rects.size() && cands.size() < 20; ++k)
    if (!confirming[k]) add(bodyBox(rects[k]), true);

  int index = -1;
  double errs[20] = {};
  // The gate widens with the time since the doubt began, so later looks accept a player further
  // from the prediction.
  int verdict = cands.empty()
                    ? 1
                    : trk_identity_gate(P, p, cands.data(), static_cast<int>(cands.size()), &index,
                                        errs, t - o.state.uncertainT, v);
  // With the recovery budget used up nothing is accepted, and the hold runs on to the end of its
  // window.
  bool accepted = verdict == 0 && index >= 0 && o.state.recoveryCount < P.recoveryMaxCount;
  if (accepted) {
    const NormBox& chosen = candBoxes[index];
    o.state.recoverHits =
        o.lastCand && boxIou(chosen, *o.lastCand) > 0.4 ? o.state.recoverHits + 1 : 1;
    o.lastCand = chosen;
  } else {
    // A miss takes back one hit instead of all: 2 hits, a miss and a hit at the same place give 2
    // again. The remembered candidate is kept until the count reaches 0.
    o.state.recoverHits = std::max(o.state.recoverHits - 1, 0);
    if (o.state.recoverHits == 0) o.lastCand.reset();
  }
  if (run.rows.trace_on) {
    std::string list;
    for (size_t k = 0; k < cands.size(); ++k) {
      char item[128];
      std::snprintf(item, sizeof item, "%s[%.4f,%.4f,%.4f,%.3f,%.3f,%d,%d]", k ? "," : "",
                    cands[k].cx, cands[k].bottom, cands[k].h, errs[k], cands[k].appDist,
                    cands[k].occupied, isDetection[k] ? 0 : 1);
      list += item;
    }
    std::snprintf(buf, sizeof buf,
                  ",\"t\":%.4f,\"why\":\"%s\",\"dt\":%.3f,\"verdict\":%d,\"win\":%d,\"hits\":%d,"
                  "\"pred\":[%.4f,%.4f,%.4f],\"c\":[",
                  t, why, t - o.state.uncertainT, verdict, accepted ? 1 : 0, o.state.recoverHits,
                  p.x + p.w / 2, p.y + p.h, p.h);
    traceRow("{\"ev\":\"rec\",\"o\":" + jstr(o.ident) + buf + list + "]}");
  }
  if (accepted && o.state.recoverHits >= P.recoveryStableSteps) {
    const NormBox& chosen = candBoxes[index];
    bool reseed = isDetection[index];
    // If the tracker's own box won, the running tracker goes on. Otherwise the body box is turned
    // back into a full rectangle: a height of 0.174 gives 0.174 / 0.87 = 0.2, with the top 0.0152
    // higher.
    if (reseed) {
      // The detector's rectangle, not the body box, seeds the new tracker, as at the start.
      NormBox rect{chosen.x, chosen.y - 0.076 * chosen.h / 0.87, chosen.w, chosen.h / 0.87};
      o.req = std::make_unique<ObjectTracker>(run.vision->gray(), colourOf(run), rect);
    }
    // Only a reseed costs a recovery from the object's budget, while run.recoveries below counts
    // both kinds.
    trk_object_recovered(o.state, reseed ? 1 : 0, t);
    o.lastCand.reset();
    st.box = sampleOf(t, chosen, 0.9);
    st.keep = true;
    st.suspect = st.held = st.measured = false;
    run.recoveries += 1;
    std::snprintf(buf, sizeof buf,
                  ",\"t\":%.4f,\"reseed\":%d,\"posErr\":%.3f,\"app\":%.3f,\"x\":%.5f,\"y\":%.5f,"
                  "\"w\":%.5f,\"h\":%.5f}",
                  t, reseed ? 1 : 0, errs[index], cands[index].appDist, chosen.x, chosen.y,
                  chosen.w, chosen.h);
    traceRow("{\"ev\":\"recovered\",\"o\":" + jstr(o.ident) + buf);
  }
}

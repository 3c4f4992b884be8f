/*
 * Judges who a box belongs to: confident boxes go into a short history, the history is
 * extrapolated to a predicted box, and candidates are measured against that prediction by feet
 * distance, height and appearance. The functions share TrkObjectState, whose histories run oldest
 * first, so calls must come in time order. trk_object_begin_uncertain opens a phase of doubt and
 * trk_object_recovered closes it, which also restarts the trust clock that
 * trk_object_learning_allowed reads.
 */
#include "tracker/engine/identity.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tracker/engine/decide.hpp"

namespace {

// The last slot keeps a stale copy, so the caller must lower its count to Cap - 1 and write there.
// The ranges overlap, hence memmove.
template <int Cap>
void drop_oldest(double (&a)[Cap]) {
  std::memmove(a, a + 1, sizeof(double) * (Cap - 1));
}

}  // namespace

// frameAspect brings x into the unit of y before the two are combined. With frameAspect 2, a dx of
// 0.05 and h 0.2 give 0.1 / 0.2 = 0.5 body heights.
double trk_feet_distance(const TrkPolicy& p, double ax, double ab, double bx, double bb, double h) {
  double dx = (ax - bx) * p.frameAspect, dy = ab - bb;
  return std::sqrt(dx * dx + dy * dy) / std::max(h, 1e-6);
}

void trk_object_note_good(TrkObjectState& s, const TrkSample& x) {
  int n = std::clamp<int>(s.goodCount, 0, kTrkGoodCap);
  if (n == kTrkGoodCap) {
    drop_oldest(s.goodT), drop_oldest(s.goodX), drop_oldest(s.goodY);
    drop_oldest(s.goodW), drop_oldest(s.goodH);
    n = kTrkGoodCap - 1;
  }
  s.goodT[n] = x.t, s.goodX[n] = x.x, s.goodY[n] = x.y, s.goodW[n] = x.w, s.goodH[n] = x.h;
  s.goodCount = n + 1;
}

// Returns 0 and leaves out, speed and gate untouched when no good box is stored. The size is the
// last good one; only the centre moves.
int trk_predict(const TrkPolicy& p, const TrkObjectState& s, TrkSample& out, double* speed,
                double* gate, double t) {
  int n = std::clamp<int>(s.goodCount, 0, kTrkGoodCap);
  if (n == 0) return 0;
  int L = n - 1;
  double tL = s.goodT[L], wL = s.goodW[L], hL = s.goodH[L];
  double cx = s.goodX[L] + wL / 2, cy = s.goodY[L] + hL / 2;
  int ref = L;
  // The velocity is taken over up to 0.5 s: with entries at 1.0, 1.2, 1.4 and 1.6 the reference is
  // the one at 1.2.
  for (int i = L - 1; i >= 0 && tL - s.goodT[i] <= 0.5; --i) ref = i;
  double vx = 0, vy = 0;
  double span = tL - s.goodT[ref];
  if (ref != L && span > 1e-6) {
    vx = (cx - (s.goodX[ref] + s.goodW[ref] / 2)) / span;
    vy = (cy - (s.goodY[ref] + s.goodH[ref] / 2)) / span;
  }
  // Motion is carried on for at most 0.8 s, so a long gap does not throw the box far away; the
  // gate goes on growing up to 1 s.
  double dtRaw = std::max(t - tL, 0.0), dt = std::min(dtRaw, 0.8);
  double sx = vx * dt, sy = vy * dt;
  double step = std::hypot(sx * p.frameAspect, sy);
  // The jump is held to 2.5 body heights. Both parts shrink by the same factor, which keeps the
  // direction.
  if (step > 2.5 * hL && step > 0) {
    double k = 2.5 * hL / step;
    sx *= k, sy *= k;
  }
  out = {t, cx + sx - wL / 2, cy + sy - hL / 2, wL, hL, 0};
  double sp = std::hypot(vx * p.frameAspect, vy);
  if (speed) *speed = hL > 0 ? sp / hL : 0;
  // In frame units, unlike speed, which is in body heights per second. A still player with hL 0.1
  // after 0.5 s gets 0.22 + 0.03 = 0.25.
  if (gate)
    *gate = std::clamp(2.2 * hL + 2.6 * sp * dt + 0.6 * hL * std::min(dtRaw, 1.0), 0.16, 0.55);
  return 1;
}

// Velocity needs an entry 0.2 to 0.3 s old, and acceleration a second one 0.45 to 0.55 s old.
// Without the first, valid stays 0; without the second, only the acceleration stays zero.
void trk_object_motion(const TrkObjectState& s, TrkMotion& m) {
  m = {};
  int n = std::clamp<int>(s.posCount, 0, kTrkPosCap);
  if (n < 3) return;
  int L = n - 1;
  double tL = s.posT[L];
  int i1 = -1, i2 = -1;
  for (int i = 0; i < n; ++i) {
    double age = tL - s.posT[i];
    if (i1 < 0 && age >= 0.199999999 && age <= 0.300000001) i1 = i;
    if (i2 < 0 && age >= 0.449999999 && age <= 0.550000001) i2 = i;
  }
  if (i1 < 0 || !(tL - s.posT[i1] > 0)) return;
  double d1 = tL - s.posT[i1];
  m.velocityX = (s.posX[L] - s.posX[i1]) / d1;
  m.velocityY = (s.posY[L] - s.posY[i1]) / d1;
  m.valid = 1;
  if (i2 >= 0 && s.posT[i1] > s.posT[i2]) {
    double d2 = s.posT[i1] - s.posT[i2];
    double v2x = (s.posX[i1] - s.posX[i2]) / d2, v2y = (s.posY[i1] - s.posY[i2]) / d2;
    // The two velocities belong to the middles of their spans, which lie this far apart in time.
    double mid = (d1 + d2) / 2;
    m.accelerationX = (m.velocityX - v2x) / mid;
    m.accelerationY = (m.velocityY - v2y) / mid;
  }
}

// Draws a line through two older positions and measures how far the current centre lies from it.
// With W = 0.5 these are 0.4 to 0.6 s and 0.9 to 1.1 s old. On 0, d is not written.
int trk_object_displacement(const TrkPolicy& p, const TrkObjectState& s, const TrkSample& cur,
                            double& d) {
  int n = std::clamp<int>(s.posCount, 0, kTrkPosCap);
  double W = p.intruderWinSec;
  int i1 = -1, i2 = -1;
  for (int i = 0; i < n; ++i) {
    double age = cur.t - s.posT[i];
    if (i1 < 0 && age >= W - 0.1 - 1e-9 && age <= W + 0.1 + 1e-9) i1 = i;
    if (i2 < 0 && age >= W + 0.4 - 1e-9 && age <= W + 0.6 + 1e-9) i2 = i;
  }
  if (i1 < 0 || i2 < 0) return 0;
  double dt = std::fabs(s.posT[i1] - s.posT[i2]);
  if (dt == 0) dt = 1e-6;
  double vx = (s.posX[i1] - s.posX[i2]) / dt, vy = (s.posY[i1] - s.posY[i2]) / dt;
  double ex = s.posX[i1] + vx * (cur.t - s.posT[i1]);
  double ey = s.posY[i1] + vy * (cur.t - s.posT[i1]);
  d = std::hypot(cur.x + cur.w / 2 - ex, cur.y + cur.h / 2 - ey);
  return 1;
}

// Picks the cheapest eligible candidate, then refuses it when another eligible one is about as
// good or a rival stands too near it. The index is written only on acceptance and is -1 otherwise.
int trk_identity_gate(const TrkPolicy& p, const TrkSample& pred, const TrkCandidate* c, int n,
                      int* index, double* errs, double u, double v) {
  if (index) *index = -1;
  u = std::max(u, 0.0), v = std::max(v, 0.0);
  double G =
      std::min(p.idMaxPos + p.idPosGrow * u + p.idPosSpeed * v * std::min(u, 1.0), p.idPosCap);
  if (n < 1) return 1;
  n = std::min(n, 48);
  double H = std::max(pred.h, 1e-6);
  double pcx = pred.x + pred.w / 2, pb = pred.y + pred.h;
  double err[48];
  bool eligible[48];
  int best = -1;
  double bestCost = 0;
  for (int i = 0; i < n; ++i) {
    err[i] = trk_feet_distance(p, c[i].cx, c[i].bottom, pcx, pb, H);
    if (errs) errs[i] = err[i];
    double scale = c[i].h > 1e-6 ? c[i].h / H : 0;
    double gate = G;
    // A distance is never below zero, so a gate of -1 shuts out a reseed candidate whose
    // appearance is unknown or too far off.
    if (c[i].reseed)
      gate = c[i].appDist < 0 || c[i].appDist > p.idReseedApp
                 ? -1
                 : std::min(G, p.idReseedPos + 0.3 * u);
    eligible[i] = !c[i].occupied && err[i] <= gate && scale >= 1 / p.idScaleMax &&
                  scale <= p.idScaleMax && (c[i].appDist < 0 || c[i].appDist <= c[i].appLimit);
    if (!eligible[i]) continue;
    double limit = c[i].appLimit > 1e-6 ? c[i].appLimit : 1;
    // An unknown appearance costs as much as one at half its limit, so it neither wins nor loses
    // by that alone.
    double a = c[i].appDist >= 0 ? c[i].appDist / limit : 0.5;
    double cost = err[i] / G + 0.6 * a;
    if (best < 0 || cost < bestCost) best = i, bestCost = cost;
  }
  if (best < 0) return 1;
  const TrkCandidate& b = c[best];
  double hb = std::max(b.h, 1e-6);
  auto separation = [&](int j) {
    return trk_feet_distance(p, c[j].cx, c[j].bottom, b.cx, b.bottom, hb);
  };
  for (int j = 0; j < n; ++j) {
    // Boxes less than 0.15 body heights apart are taken as the same person seen twice, not as a
    // rival.
    if (j == best || !eligible[j] || separation(j) < 0.15) continue;
    bool close = err[j] < err[best] * p.idSecondRatio || err[j] - err[best] < 0.15;
    bool apart = b.appDist >= 0 && c[j].appDist >= 0 && c[j].appDist - b.appDist >= p.idAppMargin;
    if (close && !apart) return 2;
  }
  bool rivalCounted = false;
  double radius = b.reseed ? p.idReseedRival : p.idRivalDist;
  // Ineligible candidates count here too, since an occupied box beside the chosen one can still
  // cause a mix-up.
  for (int j = 0; j < n; ++j) {
    if (j == best) continue;
    double sep = separation(j);
    if (sep < 0.15 || sep >= radius) continue;
    bool apart = b.appDist >= 0 && c[j].appDist >= 0 && c[j].appDist - b.appDist >= p.idAppMargin;
    if (!apart) {
      if (b.reseed || err[best] > p.idPosTight) return 2;
      // With idPosRatio 2, a rival at 0.1 against a chosen one at 0.3 gives 0.2 < 0.3: the rival
      // fits the prediction clearly better, so the choice is in doubt.
      if (err[j] * p.idPosRatio < err[best]) return 2;
    }
    rivalCounted = true;
  }
  if (b.appDist < 0 && (rivalCounted || err[best] > p.idPosTight + 0.1)) return 2;
  if (index) *index = best;
  return 0;
}

// 0 is far enough, 1 a caution, 2 a danger: close or overlapping with an appearance that is alike
// or unknown. Distances are in heights of a.
int trk_identity_danger(const TrkPolicy& p, const TrkSample& a, const TrkSample& b, double g) {
  double dist = trk_feet_distance(p, a.x + a.w / 2, a.y + a.h, b.x + b.w / 2, b.y + b.h, a.h);
  if (dist >= p.idCautionDist) return 0;
  if (dist >= p.idDangerDist && trk_iou(a, b) <= p.idDangerIou) return 1;
  return g < 0 || g < p.idDangerAppMin ? 2 : 1;
}

void trk_object_begin_uncertain(TrkObjectState& s, int32_t reason, double t) {
  s.uncertain = 1;
  s.uncertainT = t;
  s.pendingReason = reason;
  s.recoverHits = 0;
}

// Only a reseed spends one recovery and restarts the size and aspect histories; the good boxes
// stay in both cases, so prediction goes on.
void trk_object_recovered(TrkObjectState& s, int reseed, double t) {
  s.uncertain = 0;
  s.pendingReason = 0;
  s.recoverHits = 0;
  if (reseed) {
    s.recoveryCount += 1;
    s.count = 0;
    s.aspCount = 0;
    s.seedTimeSec = t;
  }
  s.trustOn = 0;
  s.confRunning = 0;
  s.sizeRunning = 0;
  s.aspectRun = 0;
  s.noResultRunning = 0;
  s.appRun = 0;
}

// A NaN b means no light reading, and the last lightMoving then stands. One ineligible or unsteady
// step restarts the whole wait.
int trk_object_learning_allowed(const TrkPolicy& p, TrkObjectState& s, int eligible, double t,
                                double b) {
  if (!std::isnan(b)) {
    int n = std::clamp<int>(s.lightN, 0, kTrkLightCap);
    if (n == kTrkLightCap) {
      drop_oldest(s.lightT), drop_oldest(s.lightV);
      n = kTrkLightCap - 1;
    }
    s.lightT[n] = t, s.lightV[n] = b;
    s.lightN = n + 1;
    double lo = b, hi = b;
    for (int i = 0; i < s.lightN; ++i) {
      if (t - s.lightT[i] <= p.idLightWinSec + 1e-9) {
        lo = std::min(lo, s.lightV[i]);
        hi = std::max(hi, s.lightV[i]);
      }
    }
    s.lightMoving = hi - lo > p.idLightStable ? 1 : 0;
  }
  if (!eligible || s.lightMoving) {
    s.trustOn = 0;
    return 0;
  }
  if (!s.trustOn) {
    s.trustOn = 1;
    s.trustSince = t;
  }
  // Paying back one recovery restarts the clock, so two spent recoveries at 10 s each need 20 s of
  // unbroken trust.
  if (s.recoveryCount >= 1 && t - s.trustSince >= p.idBudgetRefillSec) {
    s.recoveryCount -= 1;
    s.trustSince = t;
  }
  return t - s.trustSince >= p.idTrustSec - 1e-9 ? 1 : 0;
}

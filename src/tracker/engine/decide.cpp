/*
 * Holds the rules that decide when a tracked object ends, when a scene changes and which
 * overlapping objects are duplicates. trk_object_decide takes samples in time order and tests
 * confidence, aspect, size and visibility; the first test that ends the object returns its reason.
 * Aspect and size are compared with medians of earlier samples, so the histories are extended only
 * after the tests. A reason of 0 means the object goes on, and pending says that a violation is
 * running but hasn't lasted long enough. trk_object_init must come first, as the tests read flags
 * and counts from the state.
 */
#include "tracker/engine/decide.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Widens the time windows a little, so that samples exactly on a limit aren't lost to rounding.
constexpr double kEps = 1e-6;

template <int Cap>
void push2(double (&a)[Cap], double (&b)[Cap], int32_t& count, double va, double vb) {
  // A full pair of arrays drops its oldest entry by shifting left, which keeps them in time order.
  // Both move together because an index ties a time to its value.
  int n = std::clamp<int>(count, 0, Cap);
  if (n == Cap) {
    std::memmove(a, a + 1, sizeof(double) * (Cap - 1));
    std::memmove(b, b + 1, sizeof(double) * (Cap - 1));
    n = Cap - 1;
  }
  a[n] = va;
  b[n] = vb;
  count = n + 1;
}

// The persistence rule shared by every end condition.
TrkDecision persist(int32_t& running, double& runT, double t, double persistSec, int32_t reason) {
  // The first violation starts the run, and the caller clears running once the condition is gone.
  // With persistSec 0.5, calls at 2.0 and 2.3 are pending and one at 2.5 ends the object, dated
  // 2.0. With persistSec 0 the first call ends it.
  if (!running) {
    running = 1;
    runT = t;
  }
  if (t - runT >= persistSec - 1e-9) return {reason, 0, persistSec > 0 ? runT : t};
  return {0, 1, 0};
}

}  // namespace

// Takes the values that are between lo and hi seconds old and sorts a copy, as the history must
// keep its time order. An even number gives the mean of the middle two: 1, 2, 4, 9 yields 3. An
// empty window returns 0, so callers check used.
double trk_window_median(const double* times, const double* values, int count, double t, double lo,
                         double hi, int* used) {
  double scratch[kTrkAspectCap];
  int n = 0;
  count = std::clamp(count, 0, kTrkAspectCap);
  for (int i = 0; i < count; ++i) {
    double age = t - times[i];
    if (age >= lo && age <= hi) scratch[n++] = values[i];
  }
  if (used) *used = n;
  if (n == 0) return 0;
  std::sort(scratch, scratch + n);
  return n % 2 ? scratch[n / 2] : (scratch[n / 2 - 1] + scratch[n / 2]) / 2;
}

void trk_object_init(TrkObjectState& s, double seedTimeSec) {
  // All zero bytes mean empty histories and no runs, which is the starting state the other
  // functions expect.
  std::memset(&s, 0, sizeof s);
  s.seedTimeSec = seedTimeSec;
}

// A box 0.2 wide that starts at x = -0.05 and fits vertically has a share of 0.75. An empty or NaN
// area gives 0.
double trk_visible_share(const TrkSample& s) {
  double area = s.w * s.h;
  if (!(area > 0)) return 0;
  double vw = std::max(std::min(s.x + s.w, 1.0) - std::max(s.x, 0.0), 0.0);
  double vh = std::max(std::min(s.y + s.h, 1.0) - std::max(s.y, 0.0), 0.0);
  return vw * vh / area;
}

double trk_iou(const TrkSample& a, const TrkSample& b) {
  double iw = std::max(std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x), 0.0);
  double ih = std::max(std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y), 0.0);
  double inter = iw * ih;
  double uni = a.w * a.h + b.w * b.h - inter;
  return uni > 0 ? inter / uni : 0;
}

TrkDecision trk_object_decide(const TrkPolicy& p, TrkObjectState& s, const TrkSample& x) {
  // Such a sample ends the object at once and leaves the state untouched.
  if (x.w <= 0 || x.h <= 0 || std::isnan(x.conf)) return {kTrkNoResult, 0, x.t};
  // The centre is recorded before the tests, so a sample that ends the object is still in the
  // position history.
  int32_t posCount = s.posCount;
  {
    int n = std::clamp<int>(posCount, 0, kTrkPosCap);
    if (n == kTrkPosCap) {
      std::memmove(s.posT, s.posT + 1, sizeof(double) * (kTrkPosCap - 1));
      std::memmove(s.posX, s.posX + 1, sizeof(double) * (kTrkPosCap - 1));
      std::memmove(s.posY, s.posY + 1, sizeof(double) * (kTrkPosCap - 1));
      n = kTrkPosCap - 1;
    }
    s.posT[n] = x.t;
    s.posX[n] = x.x + x.w / 2;
    s.posY[n] = x.y + x.h / 2;
    s.posCount = n + 1;
  }
  double age = x.t - s.seedTimeSec;
  int pending = 0;

  if (x.conf < p.confidenceMin) {
    // Shortly after the seed a low confidence ends the object immediately; later it has to last.
    if (age < p.confidenceSettleSec) return {kTrkConfidence, 0, x.t};
    TrkDecision d = persist(s.confRunning, s.confRunT, x.t, p.confidencePersistSec, kTrkConfidence);
    if (d.reason) return d;
    pending |= d.pending;
  } else {
    s.confRunning = 0;
  }

  bool aspectChecked = false;
  if (age >= p.armingGraceSec && age >= p.aspectArmSec && s.aspCount >= 1) {
    int used = 0;
    double m = trk_window_median(s.aspT, s.aspV, s.aspCount, x.t, p.aspectRefMinSec - kEps,
                                 p.aspectRefMaxSec + kEps, &used);
    // At least eight reference samples are needed. A box of aspect 0.6 against a median of 0.4 has
    // a drift of 1.5.
    if (used > 7 && m > 0) {
      aspectChecked = true;
      double drift = (x.w / x.h) / m;
      if (drift > p.aspectDriftHigh || drift < p.aspectDriftLow) {
        if (s.aspectRun == 0) s.aspectRunT = x.t;
        s.aspectRun += 1;
        if (x.t - s.aspectRunT >= p.aspectPersistSec - 1e-9)
          return {kTrkAspect, 0, p.aspectPersistSec > 0 ? s.aspectRunT : x.t};
        pending = 1;
      } else {
        s.aspectRun = 0;
      }
    }
  }
  // A test that couldn't be made also breaks the run, so a violation can't be counted across a gap
  // in the reference.
  if (!aspectChecked) s.aspectRun = 0;

  bool sizeChecked = false;
  if (age >= p.armingGraceSec && s.count >= 1) {
    int used = 0;
    double m = trk_window_median(s.histT, s.histArea, s.count, x.t, p.sizeCompareSec - 0.1 - kEps,
                                 p.sizeCompareSec + 0.1 + kEps, &used);
    if (used >= 1 && m > 0) {
      sizeChecked = true;
      double ratio = x.w * x.h / m;
      // Growing and shrinking are treated alike: a step ratio of 2 allows from half to double the
      // earlier area.
      if (ratio > p.sizeStepRatio || ratio < 1 / p.sizeStepRatio) {
        TrkDecision d = persist(s.sizeRunning, s.sizeRunT, x.t, p.sizePersistSec, kTrkSize);
        if (d.reason) return d;
        pending |= d.pending;
      } else {
        s.sizeRunning = 0;
      }
    }
  }
  if (!sizeChecked) s.sizeRunning = 0;

  // This ends the object without any waiting time. It comes last, so the tests above take
  // precedence in the reason given.
  if (trk_visible_share(x) < p.minVisibleFraction) return {kTrkEdge, 0, x.t};

  // Boxes from just after the seed are kept out of the references. Those with a pending violation
  // are added, so a lasting change gradually moves the medians.
  if (age >= p.sizeSettleSec) {
    push2(s.aspT, s.aspV, s.aspCount, x.t, x.w / x.h);
    push2(s.histT, s.histArea, s.count, x.t, x.w * x.h);
  }
  s.noResultRunning = 0;
  return {0, pending, 0};
}

// The first miss only starts the grace period, and an end is dated back to it. A sample that
// passes trk_object_decide stops the run.
TrkDecision trk_object_no_result(const TrkPolicy& p, TrkObjectState& s, double t) {
  return persist(s.noResultRunning, s.noResultT, t, p.noResultGraceSec, kTrkNoResult);
}

// Overlap matters only after a miss. This must be asked before trk_object_decide takes the new
// sample, as that clears noResultRunning and the answer would then be 1.
int trk_resume_plausible(const TrkPolicy& p, const TrkObjectState& s, const TrkSample& a,
                         const TrkSample& b) {
  if (!s.noResultRunning) return 1;
  return trk_iou(a, b) >= p.resumeMinIou ? 1 : 0;
}

// Measures the same quantities as trk_object_decide without changing the state. Ratios stay 0 when
// there aren't enough reference samples.
TrkMeasure trk_measure(const TrkPolicy& p, const TrkObjectState& s, const TrkSample& x) {
  TrkMeasure m{};
  if (x.w <= 0 || x.h <= 0) return m;
  m.elapsed = x.t - s.seedTimeSec;
  m.aspect = x.w / x.h;
  m.armed = m.elapsed >= p.armingGraceSec ? 1 : 0;
  int used = 0;
  double med = trk_window_median(s.aspT, s.aspV, s.aspCount, x.t, p.aspectRefMinSec - kEps,
                                 p.aspectRefMaxSec + kEps, &used);
  if (used > 7 && med > 0) m.aspectDrift = m.aspect / med;
  double ref = trk_window_median(s.histT, s.histArea, s.count, x.t, p.sizeCompareSec - (0.1 + kEps),
                                 p.sizeCompareSec + (0.1 + kEps), &used);
  if (used >= 1) {
    m.refArea = ref;
    if (ref > 0) m.areaRatio = x.w * x.h / ref;
  }
  m.visible = trk_visible_share(x);
  return m;
}

int trk_scene_evaluate(const TrkPolicy& p, double cut, double transition) {
  // A cut takes precedence when both limits are exceeded.
  if (cut > p.cutDistance) return kTrkCut;
  if (transition > p.transitionDistance) return kTrkTransition;
  return 0;
}

void trk_duplicate_init(TrkDuplicateState& d) { std::memset(&d, 0, sizeof d); }

// Returns a mask in which bit i means that object i should end. d.run counts how many calls in a
// row a pair has overlapped, so callers must keep each object at the same index; a call without
// the overlap starts the count again.
uint32_t trk_duplicate_evaluate_ex(const TrkPolicy& p, TrkDuplicateState& d, int n,
                                   const TrkSample* s, const int32_t* active,
                                   const double* displacement, const double* age) {
  if (n < 1) return 0;
  n = std::min(n, 4);
  uint32_t mask = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      int32_t& run = d.run[i][j];
      if (!active[i] || !active[j]) {
        run = 0;
        continue;
      }
      // Boxes of very different height are taken for people at different distances, even if they
      // overlap. Without valid heights only the overlap decides.
      double ratio = s[i].h > 0 && s[j].h > 0 ? std::max(s[i].h / s[j].h, s[j].h / s[i].h) : 1;
      if (ratio > p.duplicateMaxHeightRatio || trk_iou(s[i], s[j]) <= p.duplicateIou) {
        run = 0;
        continue;
      }
      run += 1;
      if (run < p.duplicateSamples) continue;
      if (p.duplicateEndsBoth == 0) {
        // Only the less confident one ends; on a tie it is the one with the lower index.
        mask |= 1u << (s[i].conf <= s[j].conf ? i : j);
        continue;
      }
      if (p.duplicateIntruder != 0 && displacement && age &&
          std::min(age[i], age[j]) >= p.intruderMinAgeSec) {
        // Movement is measured in mean box widths. With W = 0.1, displacements of 0.2 and 0.02
        // become 2 and 0.2, so the first moved ten times as far. If that meets both limits, only
        // the mover ends; otherwise both do.
        double W = std::max((s[i].w + s[j].w) / 2, 1e-6);
        double ri = displacement[i] > 0 ? displacement[i] / W : 0;
        double rj = displacement[j] > 0 ? displacement[j] / W : 0;
        double hi = std::max(ri, rj), lo = std::min(ri, rj);
        if (hi >= p.intruderMinMove && hi >= std::max(lo, 1e-6) * p.intruderRatio) {
          mask |= 1u << (ri > rj ? i : j);
          continue;
        }
      }
      mask |= (1u << i) | (1u << j);
    }
  }
  return mask;
}

// Aims at about 30 tracked frames per second: 60 and 50 give 2, 120 gives 4, and 25 or 30 give 1.
// An unknown rate, NaN included, means every frame.
int trk_tracking_stride(double fps) {
  if (!(fps > 0)) return 1;
  long n = std::lround(fps / 30);
  return n < 2 ? 1 : static_cast<int>(n);
}

/*
 * Turns the colours inside a player's box into a small descriptor and decides from it whether the
 * tracked object still looks the same. trk_app_compute measures the pitch below the feet, then
 * hue, share of coloured samples and brightness for two body regions. trk_object_appearance
 * averages the first descriptors into a fixed anchor, then compares later ones with that anchor
 * and with a reference that follows slow changes. Both live in TrkObjectState together with the
 * start of a running mismatch, so samples must arrive in time order. Invalid descriptors are
 * neither compared nor blended in.
 */
#include "tracker/engine/appearance.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Region {
  double x0, x1, y0, y1;
};
// Fractions of the box, upper region first; the index is also that of d.h and d.n. The regions
// stay clear of the box sides, where background shows.
constexpr Region kRegions[2] = {{0.22, 0.78, 0.12, 0.47}, {0.26, 0.74, 0.51, 0.73}};

struct Planes {
  const uint8_t *Y, *C;
  int yStride, cStride, W, H;
};

// Reads the sample at box fractions (fx, fy); false when it falls outside the frame.
bool sample(const Planes& f, double x, double y, double w, double h, double fx, double fy,
            double& yN, double& cb, double& cr) {
  double px = (x + w * fx) * f.W, py = (y + h * fy) * f.H;
  // Tested before the casts, since truncation would turn -0.5 into column 0. NaN is refused too.
  if (!(px >= 0 && py >= 0)) return false;
  long col = static_cast<long>(px), row = static_cast<long>(py);
  if (col >= f.W || row >= f.H) return false;
  // Video range puts black at 16 and white at 235. Values beyond these leave 0 to 1, so callers
  // clamp the result.
  yN = (f.Y[row * f.yStride + col] - 16) / 219.0;
  // One Cb and Cr pair serves two columns and two rows: column 7 reads bytes 6 and 7.
  const uint8_t* c = f.C + (row / 2) * f.cStride + (col & ~1L);
  cb = (c[0] - 128) / 224.0;
  cr = (c[1] - 128) / 224.0;
  return true;
}

double clamp01(double v) { return std::min(std::max(v, 0.0), 1.0); }

}  // namespace

int trk_app_compute(const uint8_t* Y, int yStride, const uint8_t* C, int cStride, int W, int H,
                    TrkAppearance& d, double x, double y, double w, double h) {
  // Cleared first, so an early return leaves a descriptor marked invalid.
  std::memset(&d, 0, sizeof d);
  if (!Y || !C || W < 16 || H < 16 || w <= 0 || h <= 0) return 0;
  Planes f{Y, C, yStride, cStride, W, H};
  double yN, cb, cr;

  double pitchSum = 0;
  int pitchN = 0;
  // The pitch is sampled in three rows of eight points below the box, at about 1.07, 1.16 and 1.24
  // box heights, reaching 20% of the width past each side. With fewer than six points inside the
  // frame, 0.35 is assumed; the floor of 0.06 keeps the logarithm finite.
  static constexpr double kFx[8] = {-0.2, 0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2};
  for (int r = 0; r < 3; ++r) {
    for (double fx : kFx) {
      if (sample(f, x, y, w, h, fx, 1.03 + (r + 0.5) * 0.25 / 3, yN, cb, cr)) {
        pitchSum += clamp01(yN);
        ++pitchN;
      }
    }
  }
  double pitch = pitchN >= 6 ? pitchSum / pitchN : 0.35;
  pitch = std::max(pitch, 0.06);
  d.pitchLog = static_cast<float>(std::log(pitch));

  for (int r = 0; r < 2; ++r) {
    const Region& g = kRegions[r];
    double hist[12] = {};
    double lumSum = 0, satSum = 0;
    int coloured = 0;
    for (int j = 0; j < 8; ++j) {
      double fy = g.y0 + (g.y1 - g.y0) * (j + 0.5) / 8;
      for (int k = 0; k < 10; ++k) {
        double fx = g.x0 + (g.x1 - g.x0) * (k + 0.5) / 10;
        if (!sample(f, x, y, w, h, fx, fy, yN, cb, cr)) continue;
        d.n[r] += 1;
        lumSum += clamp01(yN);
        double R = clamp01(yN + 1.5748 * cr);
        double G = clamp01(yN - 0.1873 * cb - 0.4681 * cr);
        double B = clamp01(yN + 1.8556 * cb);
        double V = std::max({R, G, B});
        double delta = V - std::min({R, G, B});
        double S = V > 1e-6 ? delta / V : 0;
        // Dark or greyish samples have no dependable hue, so they count for brightness and for n
        // but not for the histogram. What passes has a delta of at least 0.03, which makes the
        // divisions below possible.
        if (V < 0.12 || S < 0.25) continue;
        double hue;
        if (V == R)
          hue = std::fmod((G - B) / delta, 6.0);
        else if (V == G)
          hue = (B - R) / delta + 2;
        else
          hue = (R - G) / delta + 4;
        if (hue < 0) hue += 6;
        // Each sample is shared between two neighbouring bins, so a small hue shift changes the
        // histogram only a little: hue 1.3 gives pos 2.6, so bin 2 gets 40% and bin 3 gets 60%.
        // Bin 11 spills over into bin 0.
        double pos = 2 * hue;
        double fl = std::floor(pos);
        int bin = static_cast<int>(fl) % 12;
        double frac = pos - fl;
        hist[bin] += S * (1 - frac);
        hist[(bin + 1) % 12] += S * frac;
        satSum += S;
        ++coloured;
      }
    }
    if (d.n[r] >= 40) {
      if (satSum > 0)
        for (int k = 0; k < 12; ++k) d.h[r][k] = static_cast<float>(hist[k] / satSum);
      d.h[r][12] = static_cast<float>(static_cast<double>(coloured) / d.n[r]);
      // Brightness relative to the pitch largely cancels a change of exposure. The 0.02 keeps the
      // logarithm finite for black.
      d.h[r][13] = static_cast<float>(std::log((lumSum / d.n[r] + 0.02) / (pitch + 0.02)));
    }
  }
  d.valid = d.n[0] >= 40 && d.n[1] >= 40 ? 1 : 0;
  return d.valid;
}

double trk_app_region_distance(const float* a, const float* b) {
  double bc = 0;
  for (int k = 0; k < 12; ++k) bc += std::sqrt(static_cast<double>(a[k]) * b[k]);
  double hue = std::sqrt(std::max(1 - bc, 0.0));
  double cMin = std::min(a[12], b[12]);
  double d1 = cMin * hue;
  double d2 = 0.9 * std::fabs(a[12] - b[12]);
  double d3 = (1 - cMin) * std::min(std::fabs(a[13] - b[13]) / 1.2, 1.0);
  return std::min(std::max({d1, d2, d3}), 1.0);
}

double trk_app_distance(const TrkAppearance& a, const TrkAppearance& b) {
  if (!a.valid || !b.valid) return -1;
  // The worse region decides, so a change in one of them is enough.
  return std::max(trk_app_region_distance(a.h[0], b.h[0]), trk_app_region_distance(a.h[1], b.h[1]));
}

void trk_app_blend(TrkAppearance& ref, const TrkAppearance& d, double alpha) {
  if (!d.valid) return;
  if (!ref.valid) {
    ref = d;
    return;
  }
  auto mix = [alpha](float& r, float v) { r = static_cast<float>((1 - alpha) * r + alpha * v); };
  mix(ref.pitchLog, d.pitchLog);
  for (int r = 0; r < 2; ++r) {
    double sum = 0;
    for (int k = 0; k < 12; ++k) {
      mix(ref.h[r][k], d.h[r][k]);
      sum += ref.h[r][k];
    }
    // Brings the bins back to a sum of 1, which the distance relies on, even if one side had no
    // coloured samples.
    if (sum > 0)
      for (int k = 0; k < 12; ++k) ref.h[r][k] = static_cast<float>(ref.h[r][k] / sum);
    mix(ref.h[r][12], d.h[r][12]);
    mix(ref.h[r][13], d.h[r][13]);
  }
}

TrkDecision trk_object_appearance(const TrkPolicy& p, TrkObjectState& s, const TrkAppearance* d,
                                  double* dist, double t, double conf, double overlap) {
  if (dist) *dist = -1;
  if (!d || p.appearanceEnabled == 0 || !d->valid) return {0, 0, 0};
  if (s.appAnchorCount < p.appearanceAnchorSamples) {
    // Weights of 1, 1/2, 1/3 and so on give the plain mean of the anchor samples.
    trk_app_blend(s.appAnchor, *d, s.appAnchorCount == 0 ? 1.0 : 1.0 / (s.appAnchorCount + 1));
    s.appAnchorCount += 1;
    s.appRef = s.appAnchor;
    return {0, 0, 0};
  }
  double dA = trk_app_distance(s.appAnchor, *d);
  double dR = trk_app_distance(s.appRef, *d);
  double D = std::min(dA, dR);
  if (dist) *dist = D;
  double dRef = std::fabs(d->pitchLog - s.appRef.pitchLog);
  // Grows from 0 to 1 as the pitch brightness moves away from the anchor or the reference, and
  // raises the limit T, so a change of light is less easily taken for another player.
  double illum =
      p.appearanceIllumFull > 1e-6
          ? std::min(
                std::max(static_cast<double>(std::fabs(d->pitchLog - s.appAnchor.pitchLog)), dRef) /
                    p.appearanceIllumFull,
                1.0)
          : 0;
  double T = p.appearanceEndDistance + p.appearanceIllumBoost * illum;
  if (t - s.seedTimeSec >= p.appearanceSettleSec && D > T) {
    if (!s.appRun) {
      s.appRun = 1;
      s.appRunT = t;
    }
    // The end is dated back to the first mismatch of the run. The 1e-9 absorbs rounding in the
    // time difference.
    if (t - s.appRunT >= p.appearancePersistSec - 1e-9) return {kTrkAppearance, 0, s.appRunT};
    return {0, 1, 0};
  }
  s.appRun = 0;
  // Only confident samples with little overlap may change the reference, and mismatching ones have
  // already returned. When the pitch brightness has shifted by more than 0.08, about 8%, the wider
  // limit T applies, with a blending rate of its own.
  if (conf >= p.appearanceRefMinConf && overlap <= p.appearanceOverlapIou) {
    if (dRef > 0.08 && dR < T)
      trk_app_blend(s.appRef, *d, p.appearanceIllumAlpha);
    else if (dR < p.appearanceRefMaxDistance)
      trk_app_blend(s.appRef, *d, p.appearanceRefAlpha);
  }
  return {0, 0, 0};
}

/*
 * Measures how much the picture changes between frames and batches the output rows. Each frame's
 * histogram goes through sceneMeasure(), which compares it with the previous frame and with one
 * further back. The peaks and first crossing times build up until sceneReset(), and sceneDecide()
 * reads them in between.
 */
#include "tracker/scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tracker/engine/decide.hpp"
#include "tracker/output.hpp"

SceneMeasure sceneStart(const TrkPolicy& p, double fps) {
  SceneMeasure m;
  // At least 2, so the look back differs from the comparison with the previous frame.
  m.lookback = std::max(static_cast<int>(std::lround(p.transitionLookbackSec * fps)), 2);
  m.ring.assign(m.lookback + 1, SceneMeasure::Hist{});
  return m;
}

SceneMeasure::Hist lumaHistogram(const Frame& f) {
  SceneMeasure::Hist h{};
  for (int r = 0; r < 54; ++r) {
    int row = static_cast<int>((r + 0.5) * f.height / 54);
    const uint8_t* line = &f.y[static_cast<size_t>(row) * f.yStride];
    for (int c = 0; c < 96; ++c) h[line[static_cast<int>((c + 0.5) * f.width / 96)] >> 3] += 1;
  }
  // 54 x 96 = 5184 samples, so the bins sum to about 1, as distance() needs.
  for (float& v : h) v /= 5184.0f;
  return h;
}

namespace {
// One minus the shared mass: 0 for equal histograms, 1 for disjoint ones.
float distance(const SceneMeasure::Hist& a, const SceneMeasure::Hist& b) {
  float s = 0;
  for (int i = 0; i < 32; ++i) s += std::min(a[i], b[i]);
  return 1 - s;
}
}  // namespace

void sceneMeasure(const TrkPolicy& p, SceneMeasure& m, const SceneMeasure::Hist& h, double t) {
  float cut = m.havePrev ? distance(m.prev, h) : 0;
  int N = m.lookback;
  // Read before the write below. With N = 2 and k = 5, slot 0 holds frame 3 and the new frame goes
  // to slot 2.
  float look = m.k >= N ? distance(m.ring[(m.k - N) % (N + 1)], h) : 0;
  m.ring[m.k % (N + 1)] = h;
  m.prev = h;
  m.havePrev = true;
  m.k += 1;
  // Keeps the first crossing since the reset; later ones raise just the maximum.
  if (m.cutTime < 0 && cut > p.cutDistance) m.cutTime = t;
  if (m.transTime < 0 && look > p.transitionDistance) m.transTime = t;
  m.maxCut = std::max(m.maxCut, cut);
  m.maxTrans = std::max(m.maxTrans, look);
}

SceneDecision sceneDecide(const TrkPolicy& p, const SceneMeasure& m, double t) {
  SceneDecision d;
  if (m.maxCut > p.cutDistance || m.maxTrans > p.transitionDistance)
    d.reason = trk_scene_evaluate(p, m.maxCut, m.maxTrans);
  d.cutTime = m.cutTime >= 0 ? m.cutTime : t;
  d.transTime = m.transTime >= 0 ? m.transTime : t;
  return d;
}

// The ring and the previous histogram stay, so the next frame is still compared with its past.
void sceneReset(SceneMeasure& m) {
  m.cutTime = m.transTime = -1;
  m.maxCut = m.maxTrans = 0;
}

void RowBuffers::flushAll() {
  flushSamples(trackId, samples);
  flushTrace(trackId, trace);
}

void RowBuffers::flushCheck(double t, double seedT) {
  if (stepsSinceFlush < 5 && nowMs() - lastFlushMs <= 120 && t - seedT >= 0.2) {
    stepsSinceFlush += 1;
    return;
  }
  flushSamples(trackId, samples);
  lastFlushMs = nowMs();
  flushTrace(trackId, trace);
  stepsSinceFlush = 0;
}

std::string sampleRow(const std::string& id, double t, double x, double y, double w, double h,
                      double c) {
  // Holds just the numbers; the id is joined outside it, so its length does not matter here.
  char buf[160];
  std::snprintf(buf, sizeof buf,
                ",\"t\":%.4f,\"x\":%.5f,\"y\":%.5f,\"w\":%.5f,\"h\":%.5f,\"c\":%.3f}", t, x, y, w,
                h, c);
  return "{\"o\":" + jstr(id) + buf;
}

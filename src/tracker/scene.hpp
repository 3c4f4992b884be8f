// Cuts and transitions from coarse luma histograms of every frame, and the batching of a
// job's sample and trace rows into few lines.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tracker/engine/records.hpp"
#include "tracker/video.hpp"

struct SceneMeasure {
  using Hist = std::array<float, 32>;
  bool havePrev = false;
  Hist prev{};
  int lookback = 2;
  std::vector<Hist> ring;
  long k = 0;
  double cutTime = -1, transTime = -1;
  float maxCut = 0, maxTrans = 0;
};

struct SceneDecision {
  int reason = 0;
  double cutTime = 0, transTime = 0;
};

SceneMeasure sceneStart(const TrkPolicy& p, double fps);
SceneMeasure::Hist lumaHistogram(const Frame& f);
void sceneMeasure(const TrkPolicy& p, SceneMeasure& m, const SceneMeasure::Hist& h, double t);
SceneDecision sceneDecide(const TrkPolicy& p, const SceneMeasure& m, double t);
void sceneReset(SceneMeasure& m);

struct RowBuffers {
  std::string trackId;
  std::vector<std::string> samples, trace;
  int stepsSinceFlush = 0;
  double lastFlushMs = 0;
  bool trace_on = false, traceVerify = false, traceGround = false;

  void flushAll();
  // After the samples of a step: every step during the first 0.2 s, then every sixth step
  // or every 120 ms.
  void flushCheck(double t, double seedT);
};

std::string sampleRow(const std::string& objectId, double t, double x, double y, double w, double h,
                      double c);

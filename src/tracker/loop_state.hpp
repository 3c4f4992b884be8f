// The records of one tracking run shared by the tracking loop and its identity rules.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tracker/engine/records.hpp"
#include "tracker/object_tracker.hpp"
#include "tracker/scene.hpp"
#include "tracker/video.hpp"
#include "tracker/vision.hpp"

struct TrackObj {
  std::string ident;
  std::unique_ptr<ObjectTracker> req;
  bool active = true;
  TrkObjectState state{};
  TrkSample last{};
  double lastEmittedT = -1;
  std::optional<NormBox> lastCand;
  double feetOff = 0;
  int groundStep = 0;
  double lastCautionT = -9;
  double lastAppDist = 0, lastPitch = 0, lastLum = 0;
  double lastNearT = -9;
  std::optional<NormBox> lastMatchRect;
  int driftHits = 0;
  std::optional<NormBox> driftCand;
  double lastMatchT = -9;
  double seedW = 0, seedH = 0;
  double lastDetHRatio = 0;
  double nbT[24] = {}, nbDx[24] = {}, nbDy[24] = {};
  int nbN = 0;
  bool noPersonRun = false;
  double noPersonT = 0;
};

// Per object and step; box and measure keep their values from the previous step.
struct StepState {
  TrkSample box{};
  TrkMeasure measure{};
  int32_t reason = 0;
  double endT = 0;
  bool keep = false, suspect = false, held = false, measured = false, observed = false;
  double overlap = 0;
  double appDist = -1;
  double pitch = 0, lum = 0;
  double detBottom = 0, detCx = 0;
};

struct TrackRun {
  TrkPolicy policy{};
  TrkVideoInfo info;
  int stride = 1;
  double seedT = 0;
  std::vector<TrackObj> objs;
  std::vector<StepState> steps;
  TrkDuplicateState dup{};
  SceneMeasure scene;
  RowBuffers rows;
  int recoveries = 0;
  int activeCount = 0;
  // The frame of the current step and whether its planes may feed the appearance model.
  VisionFrame* vision = nullptr;
  bool appearanceFrame = false;
};

inline TrkSample sampleOf(double t, const NormBox& b, double conf) {
  return {t, b.x, b.y, b.w, b.h, conf};
}
inline NormBox boxOf(const TrkSample& s) { return {s.x, s.y, s.w, s.h}; }
// The decoded frame of the step when its planes match the picture (not turned), else none.
inline const Frame* colourOf(const TrackRun& run) {
  return run.info.rotated || !run.vision ? nullptr : &run.vision->frame();
}
NormBox searchSquare(double cx, double cy, double side);
double boxIou(const NormBox& a, const NormBox& b);
bool appearanceOf(TrackRun& run, const NormBox& box, TrkAppearance& out);

// The identity rules of the loop (isolation waiver, ground and identity pass, hold and
// recovery pass).
bool isolationWaiver(TrackRun& run, int i, double t, double appDist, const TrkAppearance& d);
// The people the ground and identity pass of object i looks at this step, none when it does
// not look; reads only the frame and the object's own records, so objects may run at once.
std::optional<std::vector<NormBox>> groundPeople(TrackRun& run, int i, double t);
void groundAndIdentityPass(TrackRun& run, int i, double t,
                           const std::optional<std::vector<NormBox>>& people);
void holdAndRecoveryPass(TrackRun& run, int i, double t);

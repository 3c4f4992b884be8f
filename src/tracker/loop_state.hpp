// The records of one tracking run shared by the tracking loop and its identity rules.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tracker/engine/records.hpp"
#include "tracker/flow.hpp"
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
  double lastCheckT = -9;  // when the detector last looked at the player
  double confirmedT = -9;  // when it last found the player where the box was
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
  // The people the detector found around the player on this step, when it looked.
  std::optional<std::vector<NormBox>> checked;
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
  FlowPyramids flow;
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
// The searches around a tracked player look at a square of a few body heights: the network
// sees it at this size, which keeps a player well above its smallest person and four players'
// searches cheap.
inline constexpr int kTrackSearchSide = 192;
// The square around a followed box that its person searches look at.
NormBox searchAround(const NormBox& box);

NormBox searchSquare(double cx, double cy, double side);
double boxIou(const NormBox& a, const NormBox& b);
bool appearanceOf(TrackRun& run, const NormBox& box, TrkAppearance& out);
// Appearance distance of a box to the object (the nearer of anchor and reference; -1 when the
// frame gives none), and the largest distance a candidate for it may have.
double appDistanceTo(TrackRun& run, const TrackObj& o, const NormBox& b, double& pitchLog);
double appLimitFor(const TrkPolicy& P, const TrackObj& o, double pitchLog);

// The detector's look at the followed players, about three times a second each and whenever
// the flow's error rises: the people it found are kept in the step, and a player's box moves
// onto the person it associates with, so flow that stayed on the background does not keep it
// there.
void checkPeople(TrackRun& run, double t, std::vector<std::optional<Observation>>& obs);
// The least confidence of player i's box while a recent look of the detector vouches for it,
// and no other player's box touches it.
double confirmedConfidence(const TrackRun& run, size_t i, double t);
// Of bodies, the one that is the person of box: overlap above 0.3, else the nearest within
// 0.75 box heights and 0.6-1.6 times its height; -1 when none. aspect is the frame's
// width over its height.
int associate(const NormBox& box, const std::vector<NormBox>& bodies, double aspect);

// The identity rules of the loop (isolation waiver, ground and identity pass, hold and
// recovery pass).
bool isolationWaiver(TrackRun& run, int i, double t, double appDist, const TrkAppearance& d);
// The people the ground and identity pass of object i looks at this step, none when it does
// not look; reads only the frame and the object's own records, so objects may run at once.
std::optional<std::vector<NormBox>> groundPeople(TrackRun& run, int i, double t);
void groundAndIdentityPass(TrackRun& run, int i, double t,
                           const std::optional<std::vector<NormBox>>& people);
void holdAndRecoveryPass(TrackRun& run, int i, double t);

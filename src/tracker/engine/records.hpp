// Plain records of the tracking rules: the tunables, timed boxes, per-object state and
// the results of the decision functions. No behaviour lives here.
#pragma once

#include <cstdint>

// policy.cpp expands the same list, so a new entry there gets its field, default and key together.
struct TrkPolicy {
#define X(key, type, def, exported) type key;
#include "tracker/engine/policy_fields.def"
#undef X
};

// The values index the table in trk_reason_name; a new one needs its name at the same place and a
// wider range check there.
enum TrkReason : int32_t {
  kTrkNone = 0,
  kTrkConfidence = 1,
  kTrkCut = 2,
  kTrkTransition = 3,
  kTrkSize = 4,
  kTrkAspect = 5,
  kTrkDuplicate = 6,
  kTrkEdge = 7,
  kTrkNoResult = 8,
  kTrkAppearance = 9,
  kTrkIdentity = 10,
};

// x and y are the top left corner, so the feet are at x + w / 2, y + h.
struct TrkSample {
  double t, x, y, w, h, conf;
};

struct TrkDecision {
  int32_t reason;
  int32_t pending;
  double timeSec;
};

struct TrkAppearance {
  float h[2][16];
  int32_t n[2];
  float pitchLog;
  int32_t valid;
};

inline constexpr int kTrkAreaCap = 48;
inline constexpr int kTrkAspectCap = 96;
inline constexpr int kTrkPosCap = 96;
inline constexpr int kTrkGoodCap = 24;
inline constexpr int kTrkLightCap = 8;

// Arrays of one group share a count, as goodT to goodH do with goodCount, and have their newest
// entry at count - 1.
struct TrkObjectState {
  double seedTimeSec;
  int32_t count;
  int32_t confRunning;
  double confRunT;
  int32_t sizeRunning;
  double sizeRunT;
  double aspectRunT;
  double histT[kTrkAreaCap], histArea[kTrkAreaCap];
  double aspT[kTrkAspectCap], aspV[kTrkAspectCap];
  int32_t aspCount;
  int32_t aspectRun;
  int32_t noResultRunning;
  double noResultT;
  double posT[kTrkPosCap], posX[kTrkPosCap], posY[kTrkPosCap];
  int32_t posCount;
  TrkAppearance appAnchor, appRef;
  int32_t appAnchorCount;
  int32_t appRun;
  double appRunT;
  double goodT[kTrkGoodCap], goodX[kTrkGoodCap], goodY[kTrkGoodCap], goodW[kTrkGoodCap],
      goodH[kTrkGoodCap];
  int32_t goodCount;
  int32_t uncertain;
  // Start of the doubt, and the end time reported if the player is not found again.
  double uncertainT;
  int32_t pendingReason;
  int32_t recoverHits;
  int32_t recoveryCount;
  int32_t trustOn;
  double trustSince;
  int32_t lightN;
  double lightT[kTrkLightCap], lightV[kTrkLightCap];
  int32_t lightMoving;
};

struct TrkMeasure {
  double elapsed, aspect, aspectDrift, areaRatio, refArea, visible;
  int32_t armed;
};

struct TrkDuplicateState {
  int32_t run[4][4];
};

struct TrkMotion {
  double velocityX, velocityY, accelerationX, accelerationY;
  int32_t valid;
};

// appDist below 0 means unknown. reseed marks a detected person, held to stricter limits than the
// tracker's own box.
struct TrkCandidate {
  double cx, bottom, h, appDist, appLimit;
  int32_t occupied, reseed;
};

// The detector's regular look at each followed player, and the association of the player's
// box with the person it finds.
#include <algorithm>
#include <cmath>

#include "tracker/engine/decide.hpp"
#include "tracker/loop_state.hpp"
#include "tracker/workers.hpp"

namespace {

// Flow drifts off a thin player within a second, and between looks falls behind a walker's
// stride by a little more each step; a look about three times a second holds the box on them,
// and costs four players a fraction of the detector's time on every frame.
constexpr double kCheckEverySec = 0.3;
// Sooner when the flow's points stop coming back to where they started or the box stops
// looking like the player: on the next step of a 10 frames a second video, where a walker's
// stride changes the picture most and a box held as doubtful is no longer looked for; at 25
// frames a second not on every step.
constexpr double kSoonestSec = 0.1;
// A person the detector finds where the box is confirms the box at least this much until the
// next look is due (and a step more).
constexpr double kConfirmedConfidence = 0.8;
constexpr double kConfirmedSec = kCheckEverySec + 0.15;

bool checkDue(const TrackRun& run, const TrackObj& o, double t,
              const std::optional<Observation>& obs) {
  double since = t - o.lastCheckT;
  if (since >= kCheckEverySec - 1e-9) return true;
  bool doubtful =
      !obs || obs->flowError > kFlowErrorHigh || obs->confidence < run.policy.confidenceMin;
  return doubtful && since >= kSoonestSec - 1e-9;
}

// Whether the body is rather another active player's, whose box it overlaps more.
bool takenByOther(const TrackRun& run, size_t i, const NormBox& body,
                  const std::vector<std::optional<Observation>>& obs) {
  double mine = boxIou(body, obs[i] ? obs[i]->box : boxOf(run.objs[i].last));
  for (size_t j = 0; j < run.objs.size(); ++j)
    if (j != i && run.objs[j].active && obs[j] && boxIou(body, obs[j]->box) > mine) return true;
  return false;
}

}  // namespace

double confirmedConfidence(const TrackRun& run, size_t i, double t) {
  const TrackObj& o = run.objs[i];
  if (t - o.confirmedT > kConfirmedSec) return 0;
  // Beside another player the flow may slide onto them: then the picture alone tells.
  for (size_t j = 0; j < run.objs.size(); ++j)
    if (j != i && run.objs[j].active &&
        boxIou(boxOf(run.steps[i].box), boxOf(run.steps[j].box)) > 0)
      return 0;
  return kConfirmedConfidence;
}

NormBox searchAround(const NormBox& b) {
  return searchSquare(b.x + b.w / 2, b.y + b.h / 2, std::min(std::max(2.4 * b.h, 0.16), 0.5));
}

int associate(const NormBox& box, const std::vector<NormBox>& bodies, double aspect) {
  int best = -1;
  double bestIou = 0.3;
  for (size_t k = 0; k < bodies.size(); ++k) {
    double iou = boxIou(box, bodies[k]);
    if (iou > bestIou) bestIou = iou, best = static_cast<int>(k);
  }
  if (best >= 0) return best;
  double nearest = 0.75;
  for (size_t k = 0; k < bodies.size(); ++k) {
    const NormBox& b = bodies[k];
    double ratio = b.h / std::max(box.h, 1e-9);
    double dx = (b.x + b.w / 2 - box.x - box.w / 2) * aspect;
    double dy = b.y + b.h / 2 - box.y - box.h / 2;
    double d = std::hypot(dx, dy) / std::max(box.h, 1e-9);
    if (ratio >= 0.6 && ratio <= 1.6 && d < nearest) nearest = d, best = static_cast<int>(k);
  }
  return best;
}

void checkPeople(TrackRun& run, double t, std::vector<std::optional<Observation>>& obs) {
  const size_t n = run.objs.size();
  std::vector<size_t> fromNet(n, 0);
  forEachParallel(n, [&](size_t i) {
    TrackObj& o = run.objs[i];
    StepState& st = run.steps[i];
    st.checked.reset();
    if (!o.active || o.state.uncertain || !checkDue(run, o, t, obs[i])) return;
    NormBox region = searchAround(obs[i] ? obs[i]->box : boxOf(o.last));
    st.checked = detectPeople(*run.vision, region.x, region.y, region.w, region.h, false,
                              kTrackSearchSide, NetUse::offPitch, &fromNet[i]);
  });
  for (size_t i = 0; i < n; ++i) {
    const StepState& st = run.steps[i];
    if (!st.checked) continue;
    TrackObj& o = run.objs[i];
    o.lastCheckT = t;
    // Only the network's people: a colour blob may hold two players side by side.
    std::vector<NormBox> bodies;
    for (size_t k = 0; k < fromNet[i]; ++k) bodies.push_back(bodyBox((*st.checked)[k]));
    NormBox box = obs[i] ? obs[i]->box : boxOf(o.last);
    int k = associate(box, bodies, run.policy.frameAspect);
    if (k < 0 || takenByOther(run, i, bodies[k], obs)) continue;
    // Somebody who does not look like the player is no correction of the box.
    double pitch;
    double dist = appDistanceTo(run, o, bodies[k], pitch);
    if (dist >= 0 && o.state.appAnchorCount >= run.policy.appearanceAnchorSamples &&
        dist > appLimitFor(run.policy, o, pitch))
      continue;
    double conf = std::max(obs[i] ? obs[i]->confidence : 0.0, kConfirmedConfidence);
    obs[i] = Observation{bodies[k], conf, obs[i] ? obs[i]->flowError : -1};
    o.req->correct(bodies[k], run.vision->gray());
    o.confirmedT = t;
  }
}

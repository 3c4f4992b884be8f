/*
 * Runs the tracker on generated match clips and compares its answers with the positions the
 * generator recorded. A tracking test writes a clip, starts a tracker, reads its first event, then
 * sends one track command and collects events up to "done". Objects are seeded from the true boxes
 * and named "p" plus the player's index; that name is what ties samples and ended events back to
 * the truth. The detection test instead sends single clicks and checks the one event that answers
 * each.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "tracker/clip_fixtures.hpp"
#include "tracker/tracker_pipe.hpp"

namespace {

using nlohmann::json;

std::vector<json> track(TrackerPipe& tracker, const clips::Clip& clip, const json& objects,
                        double startSec = 0, json policy = nullptr) {
  // The 60 s lookahead is longer than any of the clips, so it is the video or the objects' endings
  // that stop the track.
  json cmd = {{"cmd", "track"},       {"id", "t1"},         {"video", clip.path},
              {"startSec", startSec}, {"objects", objects}, {"lookaheadSec", 60}};
  // A null policy is left out of the command altogether instead of being sent as null.
  if (!policy.is_null()) cmd["policy"] = policy;
  tracker.send(cmd);
  auto events = tracker.until([](const json& e) { return isEvent(e, "done"); });
  EXPECT_TRUE(!events.empty() && isEvent(events.back(), "done")) << "the track did not finish";
  return events;
}

// The boxes are taken from the frame nearest t, so t has to agree with the startSec given to
// track().
json seedObjects(const clips::Clip& clip, std::vector<size_t> players, double t = 0) {
  json objects = json::array();
  int f = clips::frameAt(clip, t);
  for (size_t p : players)
    objects.push_back(
        {{"id", "p" + std::to_string(p)}, {"box", clips::boxJson(clip.truth.boxes[f][p])}});
  return objects;
}

// Prints for the reader of a test log and checks nothing. An event without timeSec falls back to
// trackedToSec, then to -1.
void report(const char* name, const std::vector<json>& events) {
  for (const auto& e : events)
    if (isEvent(e, "ended") || isEvent(e, "done"))
      std::printf("%s: %s %s %s %.2f\n", name, e.value("event", "").c_str(),
                  e.value("object", "").c_str(), e.value("reason", "").c_str(),
                  e.value("timeSec", e.value("trackedToSec", -1.0)));
}

// Returns null when the object has no ended event, so callers test is_object() or compare a field,
// which then fails to match.
json endedOf(const std::vector<json>& events, const std::string& object) {
  for (const auto& e : events)
    if (isEvent(e, "ended") && e["object"] == object) return e;
  return nullptr;
}

// The score of each of the first players of a track against the truth, printed as it goes.
std::vector<std::pair<std::string, clips::Score>> scores(const clips::Clip& clip,
                                                         const std::vector<json>& events,
                                                         size_t players) {
  auto samples = clips::samplesOf(events);
  std::vector<std::pair<std::string, clips::Score>> out;
  for (size_t p = 0; p < players; ++p) {
    std::string id = "p" + std::to_string(p);
    // Indexing the map creates an empty list for a player without samples, who then scores zero
    // samples and a mean IoU of 0.
    auto s = clips::score(clip, samples[id], p);
    std::printf("%s: n=%d iou=%.3f swapped=%d\n", id.c_str(), s.samples, s.meanIou, s.swapped);
    out.emplace_back(id, s);
  }
  return out;
}

TEST(ClipTracking, CrossingKeepsIdentities) {
  clips::Clip clip = clips::make("crossing", clips::crossing());
  // Declared after the clip and so destroyed before it: the clip's destructor deletes the video
  // file.
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  auto events = track(tracker, clip, seedObjects(clip, {0, 1, 2}));
  report("crossing", events);
  for (const auto& [id, s] : scores(clip, events, 3)) {
    // A sample counts as swapped when its IoU with another player exceeds both 0.3 and its IoU
    // with its own player, so loose boxes alone do not count.
    EXPECT_EQ(s.swapped, 0) << id;
    EXPECT_GT(s.meanIou, 0.6) << id;
    EXPECT_GT(s.samples, 50) << id;
  }
  EXPECT_EQ(events.back()["reason"], "end-of-video");
}

TEST(ClipTracking, ATeammateInFrontKeepsTheHiddenPlayersIdentity) {
  // The outcome hangs on small differences of the picture: the same crossing under several
  // draws of the camera's noise.
  for (uint64_t noise : {1, 2, 3, 4}) {
    // The generator state must be set before the clip is made, since the noise is drawn while the
    // pictures are written. Each round's clip is removed at the end of the loop body, which lets
    // the next one reuse the name.
    cv::theRNG().state = noise;
    clips::Clip clip = clips::make("teammates", clips::teammates());
    TrackerPipe tracker;
    ASSERT_TRUE(tracker.event());
    auto events = track(tracker, clip, seedObjects(clip, {0, 1}));
    report("teammates", events);
    for (const auto& [id, s] : scores(clip, events, 2))
      EXPECT_EQ(s.swapped, 0) << id << " with noise " << noise;
  }
}

TEST(ClipTracking, OccludedPlayerIsFoundAgain) {
  clips::Clip clip = clips::make("occlusion", clips::occlusion());
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  auto events = track(tracker, clip, seedObjects(clip, {0, 1}));
  report("occlusion", events);
  auto samples = clips::samplesOf(events);
  auto hidden = clips::score(clip, samples["p0"], 0);
  std::printf("p0: n=%d iou=%.3f swapped=%d\n", hidden.samples, hidden.meanIou, hidden.swapped);
  EXPECT_EQ(hidden.swapped, 0);
  EXPECT_EQ(endedOf(events, "p0")["reason"], "clip-end");
  // Ends up as the time of the last frame showing less than half of player 0, because later frames
  // overwrite earlier ones. It stays 0 if the player is never that hidden, which the assertion
  // below rejects.
  double lastHidden = 0;
  for (size_t f = 0; f < clip.truth.shown.size(); ++f)
    if (clip.truth.shown[f][0] < 0.5) lastHidden = clip.truth.times[f];
  ASSERT_GT(lastHidden, 0) << "the generator hides the player";
  bool backWithinOneSecond = false;
  // One sample overlapping the truth by more than 0.5 within the second after that frame is
  // enough.
  for (const auto& s : samples["p0"])
    if (s.t > lastHidden && s.t <= lastHidden + 1.0 &&
        match_clip::iou(s.box, clip.truth.boxes[clips::frameAt(clip, s.t)][0]) > 0.5)
      backWithinOneSecond = true;
  EXPECT_TRUE(backWithinOneSecond);
}

TEST(ClipTracking, CameraCutEndsEveryPlayerAtTheCut) {
  clips::Clip clip = clips::make("cut", clips::cut());
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  auto events = track(tracker, clip, seedObjects(clip, {0, 1}));
  report("cut", events);
  for (const char* id : {"p0", "p1"}) {
    json ended = endedOf(events, id);
    ASSERT_TRUE(ended.is_object()) << id;
    EXPECT_EQ(ended["reason"], "cut") << id;
    EXPECT_NEAR(ended["timeSec"].get<double>(), clip.spec.cutAt, 0.001) << id;
  }
  // With both objects ended there is nothing left to follow, so the track stops before the video
  // does.
  EXPECT_EQ(events.back()["reason"], "all-ended");
  // The comparison is strict: a sample at the cut itself would already describe the new scene.
  for (const auto& [id, list] : clips::samplesOf(events))
    for (const auto& s : list) EXPECT_LT(s.t, clip.spec.cutAt) << id;
}

TEST(ClipTracking, FadeEndsAsTransitionBeforeItDarkens) {
  clips::Clip clip = clips::make("fade", clips::fade());
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  auto events = track(tracker, clip, seedObjects(clip, {0}));
  report("fade", events);
  json ended = endedOf(events, "p0");
  ASSERT_TRUE(ended.is_object());
  EXPECT_EQ(ended["reason"], "transition");
  // The fade starts at 1.0 s and lasts 2.0 s, so the end must fall between 0.7 s and 2.0 s, the
  // middle of the fade.
  EXPECT_GT(ended["timeSec"].get<double>(), clip.spec.fadeAt - 0.3);
  EXPECT_LT(ended["timeSec"].get<double>(), clip.spec.fadeAt + clip.spec.fadeLength / 2);
}

TEST(ClipDetect, ClickOnAPlayerFindsTheirBody) {
  // The larger frame's wide search regions are shown to the person detector shrunk.
  clips::Spec large = clips::crossing();
  // At 0.8 s the clip is just long enough to hold the frame at 0.4 s that is asked for.
  large.width = 1280, large.height = 720, large.seconds = 0.8;
  clips::Clip big = clips::make("detect-large", large);
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  for (size_t p = 0; p < big.spec.players.size(); ++p) {
    match_clip::Box truth = big.truth.boxes[clips::frameAt(big, 0.4)][p];
    tracker.send(json{{"cmd", "detect"},
                      {"id", "large"},
                      {"video", big.path},
                      {"timeSec", 0.4},
                      {"click", {{"x", truth.x + truth.w / 2}, {"y", truth.y + truth.h * 0.4}}}});
    auto e = tracker.event();
    ASSERT_TRUE(e && isEvent(*e, "detect")) << (e ? e->dump() : "no answer");
    EXPECT_EQ((*e)["method"], "person-detected") << p;
    const json& b = (*e)["box"];
    double h = b["h"];
    // The body starts 7.6% below the top of the rectangle and takes 87% of its height. For h = 0.2
    // that moves y down by 0.0152 and leaves a height of 0.174.
    match_clip::Box found{b["x"], b["y"].get<double>() + 0.076 * h, b["w"], 0.87 * h};
    EXPECT_GT(match_clip::iou(found, truth), 0.7) << p << " " << b.dump();
    EXPECT_EQ((*e)["video"]["width"], 1280);
  }

  // The same tracker now gets a second video, so the 640 by 360 expected below also shows that the
  // answer describes the file named in the command.
  clips::Clip clip = clips::make("detect", clips::crossing());
  for (size_t p = 0; p < clip.spec.players.size(); ++p) {
    match_clip::Box truth = clip.truth.boxes[clips::frameAt(clip, 0.4)][p];
    tracker.send(json{{"cmd", "detect"},
                      {"id", "d" + std::to_string(p)},
                      {"video", clip.path},
                      {"timeSec", 0.4},
                      {"click", {{"x", truth.x + truth.w / 2}, {"y", truth.y + truth.h * 0.4}}}});
    auto e = tracker.event();
    ASSERT_TRUE(e && isEvent(*e, "detect")) << (e ? e->dump() : "no answer");
    // The id differs for each player, so an answer left over from an earlier click would be
    // noticed.
    EXPECT_EQ((*e)["id"], "d" + std::to_string(p));
    EXPECT_EQ((*e)["method"], "person-detected");
    EXPECT_NEAR((*e)["frameTimeSec"].get<double>(), 0.4, 0.001);
    const json& b = (*e)["box"];
    // The reply is the detector's rectangle; the body is its part that the tracker follows.
    double h = b["h"];
    match_clip::Box found{b["x"], b["y"].get<double>() + 0.076 * h, b["w"], 0.87 * h};
    EXPECT_GT(match_clip::iou(found, truth), 0.7) << p << " " << b.dump();
    EXPECT_EQ((*e)["video"]["width"], 640);
    EXPECT_EQ((*e)["video"]["height"], 360);
    // JSON numbers compare by value, so 640.0 would pass the check above; this one pins the
    // integer type.
    EXPECT_TRUE((*e)["video"]["width"].is_number_unsigned());
  }
  tracker.send(json{{"cmd", "detect"},
                    {"id", "grass"},
                    {"video", clip.path},
                    {"timeSec", 0.4},
                    {"click", {{"x", 0.99}, {"y", 0.99}}}});
  auto e = tracker.event();
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)["method"], "default-box");
  // Centred on the click the box would reach 0.99 + 0.02 = 1.01, so it sits flush with the right
  // edge at 1 - 0.04 = 0.96. The comparison is exact, hence y is written as a subtraction giving
  // the same double.
  EXPECT_EQ((*e)["box"],
            json({{"x", 0.96}, {"y", 0.99 - 0.13019999999999998}, {"w", 0.04}, {"h", 0.12}}));
  // No detection stands behind a default box, so the fields describing one are absent.
  EXPECT_FALSE(e->contains("score"));
  EXPECT_FALSE(e->contains("roiSide"));
}

}  // namespace

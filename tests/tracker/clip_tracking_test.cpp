#include <gtest/gtest.h>

#include <cstdio>

#include "tracker/clip_fixtures.hpp"
#include "tracker/tracker_pipe.hpp"

namespace {

using nlohmann::json;

std::vector<json> track(TrackerPipe& tracker, const clips::Clip& clip, const json& objects,
                        double startSec = 0, json policy = nullptr) {
  json cmd = {{"cmd", "track"},       {"id", "t1"},         {"video", clip.path},
              {"startSec", startSec}, {"objects", objects}, {"lookaheadSec", 60}};
  if (!policy.is_null()) cmd["policy"] = policy;
  tracker.send(cmd);
  return tracker.until([](const json& e) { return isEvent(e, "done"); }, 60);
}

json seedObjects(const clips::Clip& clip, std::vector<size_t> players, double t = 0) {
  json objects = json::array();
  int f = clips::frameAt(clip, t);
  for (size_t p : players)
    objects.push_back(
        {{"id", "p" + std::to_string(p)}, {"box", clips::boxJson(clip.truth.boxes[f][p])}});
  return objects;
}

void report(const char* name, const std::vector<json>& events) {
  for (const auto& e : events)
    if (isEvent(e, "ended") || isEvent(e, "done"))
      std::printf("%s: %s %s %s %.2f\n", name, e.value("event", "").c_str(),
                  e.value("object", "").c_str(), e.value("reason", "").c_str(),
                  e.value("timeSec", e.value("trackedToSec", -1.0)));
}

TEST(ClipTracking, CrossingKeepsIdentities) {
  clips::Clip clip = clips::make("crossing", clips::crossing());
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  auto events = track(tracker, clip, seedObjects(clip, {0, 1, 2}));
  report("crossing", events);
  auto samples = clips::samplesOf(events);
  for (size_t p = 0; p < 3; ++p) {
    auto s = clips::score(clip, samples["p" + std::to_string(p)], p);
    std::printf("p%zu: n=%d iou=%.3f swapped=%d\n", p, s.samples, s.meanIou, s.swapped);
    EXPECT_EQ(s.swapped, 0);
  }
}

}  // namespace

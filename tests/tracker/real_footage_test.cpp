// Clicks on real camera footage: walkers on a road beside grass, from the opencv-doc
// package's sample video.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/walkers.hpp"
#include "tracker/person_net.hpp"
#include "tracker/tracker_pipe.hpp"

namespace {

using nlohmann::json;

struct Scene {
  std::string path;
  walkers::Case walker;
  walkers::View view;
  int frames = 0;
};

// Three seconds of the sample from the start of the first walker seen alone for as long,
// re-encoded as H.264 from the decoded frames, so the truth fits the clip frame for frame.
const Scene& scene() {
  static const Scene s = [] {
    Scene out;
    walkers::Footage footage = walkers::load(20, 30, 30, 1);
    if (footage.cases.empty()) return out;
    out.walker = footage.cases[0];
    int first = out.walker.first;
    cv::Size size = footage.frames[0].size();
    out.frames = 30;
    out.view = {footage.fps, size, [first](int k) { return first + k; },
                [size](int) { return cv::Rect2d(0, 0, size.width, size.height); }};
    out.path = (std::filesystem::temp_directory_path() /
                ("quorvane-walkers-" + std::to_string(getpid()) + ".mp4"))
                   .string();
    walkers::writeClip(out.path, footage.fps, size, out.frames,
                       [&](int k) { return footage.frames[static_cast<size_t>(first + k)]; });
    return out;
  }();
  return s;
}

json clickOn(const match_clip::Box& b) {
  return {{"cmd", "detect"},
          {"id", "walker"},
          {"video", scene().path},
          {"timeSec", 0.0},
          {"click", {{"x", b.x + b.w / 2}, {"y", b.y + b.h * 0.3}}}};
}

class RealFootage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (scene().path.empty()) GTEST_SKIP() << walkers::kSamplePath << " is missing";
    ASSERT_TRUE(walkers::truthAt(scene().walker, scene().view, 0, start_));
  }
  match_clip::Box start_;
};

TEST_F(RealFootage, ClickOnAWalkerFindsTheWalker) {
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  tracker.send(clickOn(start_));
  auto e = tracker.event(120);
  ASSERT_TRUE(e && isEvent(*e, "detect")) << (e ? e->dump() : "no answer");
  EXPECT_EQ((*e)["method"], "person-detected");
  const json& b = (*e)["box"];
  EXPECT_GT(match_clip::iou({b["x"], b["y"], b["w"], b["h"]}, start_), 0.5) << b.dump();
}

// The walker clicked on is then followed as the user would: from the click's box, which the
// seed keeps or tightens, the track stays on the walker over most of the clip.
TEST_F(RealFootage, AClickedWalkerIsFollowed) {
  TrackerPipe tracker;
  ASSERT_TRUE(tracker.event());
  tracker.send(clickOn(start_));
  auto e = tracker.event(120);
  ASSERT_TRUE(e && isEvent(*e, "detect") && e->contains("box")) << (e ? e->dump() : "no answer");
  const json given = (*e)["box"];
  tracker.send(json{{"cmd", "track"},
                    {"id", "walk"},
                    {"video", scene().path},
                    {"startSec", 0.0},
                    {"lookaheadSec", 60.0},
                    {"objects", {{{"id", "w"}, {"box", given}}}}});
  auto events = tracker.until([](const json& x) { return isEvent(x, "done"); });
  ASSERT_TRUE(!events.empty() && isEvent(events.back(), "done")) << "the track did not finish";
  std::map<int, match_clip::Box> boxes;
  for (const json& x : events) {
    if (isEvent(x, "started")) {
      const json& seed = x["seeds"][0];
      EXPECT_LE(seed["seedW"].get<double>(), given["w"].get<double>() + 1e-9) << seed.dump();
      EXPECT_LE(seed["seedH"].get<double>(), given["h"].get<double>() + 1e-9) << seed.dump();
    }
    if (isEvent(x, "samples"))
      for (const json& s : x["samples"])
        boxes[static_cast<int>(std::lround(s["t"].get<double>() * scene().view.fps))] = {
            s["x"], s["y"], s["w"], s["h"]};
  }
  int frames = 0, covered = 0;
  std::string row;
  for (int k = 0; k < scene().frames; ++k) {
    match_clip::Box truth;
    if (!walkers::truthAt(scene().walker, scene().view, k, truth)) continue;
    auto it = boxes.find(k);
    bool on = it != boxes.end() && match_clip::iou(it->second, truth) >= 0.5;
    ++frames, covered += on;
    row += on ? '#' : it == boxes.end() ? '.' : '-';
  }
  ASSERT_GT(frames, 20);
  EXPECT_GE(covered, 0.8 * frames) << row;
}

// Without its model the tracker still answers every click, with the small box at the click,
// and says once why.
TEST_F(RealFootage, WithoutTheModelAClickGetsTheDefaultBox) {
  std::string log = scene().path + ".stderr";
  setenv("QUORVANE_PERSON_MODEL", "/nonexistent/person-detector.onnx", 1);
  {
    TrackerPipe tracker(false, log);
    unsetenv("QUORVANE_PERSON_MODEL");
    ASSERT_TRUE(tracker.event());
    for (int k = 0; k < 2; ++k) {
      tracker.send(clickOn(start_));
      auto e = tracker.event(120);
      ASSERT_TRUE(e && isEvent(*e, "detect")) << (e ? e->dump() : "no answer");
      EXPECT_EQ((*e)["method"], "default-box");
    }
  }
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  size_t first = all.find("person detector unavailable");
  EXPECT_NE(first, std::string::npos) << all;
  EXPECT_EQ(all.find("person detector unavailable", first + 1), std::string::npos) << all;
  std::filesystem::remove(log);
}

}  // namespace

// Heat-map peaks and their boxes, decoded without the network.
TEST(PersonNetDecode, PeaksAndTheirBoxes) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> heat;  // cell index -> score on a 4x4 map
    double minScore;
    size_t people;
  };
  const Case cases[] = {
      {"one peak", {{5, 0.9f}}, 0.4, 1},
      {"below the least score", {{5, 0.3f}}, 0.4, 0},
      {"a weaker neighbour is no peak", {{5, 0.9f}, {6, 0.6f}}, 0.4, 1},
      {"equal neighbours give one person", {{5, 0.9f}, {6, 0.9f}}, 0.4, 1},
      {"two people apart", {{0, 0.8f}, {15, 0.7f}}, 0.4, 2},
      {"a corner cell", {{15, 0.5f}}, 0.4, 1},
  };
  for (const Case& c : cases) {
    std::vector<float> heat(16, 0.f), sides(64, 10.f);
    for (auto [cell, v] : c.heat) heat[static_cast<size_t>(cell)] = v;
    auto people = decodePeaks(heat.data(), sides.data(), 4, 4, c.minScore);
    EXPECT_EQ(people.size(), c.people) << c.name;
  }
  // A peak at cell (x, y) = (1, 2) with sides left 2, top 3, right 4, bottom 5.
  std::vector<float> heat(16, 0.f), sides(64, 0.f);
  heat[2 * 4 + 1] = 0.8f;
  for (int k = 0; k < 4; ++k) sides[static_cast<size_t>(k * 16 + 2 * 4 + 1)] = 2.f + k;
  auto people = decodePeaks(heat.data(), sides.data(), 4, 4, 0.4);
  ASSERT_EQ(people.size(), 1u);
  EXPECT_DOUBLE_EQ(people[0].box.x, 2);
  EXPECT_DOUBLE_EQ(people[0].box.y, 5);
  EXPECT_DOUBLE_EQ(people[0].box.width, 6);
  EXPECT_DOUBLE_EQ(people[0].box.height, 8);
  EXPECT_FLOAT_EQ(people[0].score, 0.8f);
}

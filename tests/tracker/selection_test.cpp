/*
 * Calls the tracker's helpers directly on tables of hand-worked numbers, with no video opened and
 * no tracker process started. The tests cover the scoring of person candidates around a click, the
 * box used when there is none, the size, rate and orientation derived from a video's raw
 * properties, and the reading and writing of JSON. They share no state, and each failure names its
 * row or prints its input.
 */
#include <gtest/gtest.h>

#include "tracker/detect.hpp"
#include "tracker/output.hpp"
#include "tracker/video.hpp"

namespace {

TEST(DetectSelection, PrefersAPersonOfTheExpectedSizeUnderTheClick) {
  struct Case {
    const char* name;
    double cx, cy, side;
    NormBox candidate;
    bool found;
    double score;
  };
  // At side 0.25 the ideal box is 0.18 / 0.25 = 0.72 of the region's height with a width to height
  // ratio of 0.072 / 0.18 = 0.4, so nothing is added. The wide box keeps 0.72, but its ratio is
  // about 0.889, so it pays 0.5 + 0.3 * 0.489, about 0.647.
  const Case cases[] = {
      {"ideal box scores 0", 0.5, 0.5, 0.25, {0.464, 0.41, 0.072, 0.18}, true, 0},
      {"region side on the frame border costs nothing",
       0.02,
       0.5,
       0.25,
       {0.0, 0.41, 0.072, 0.18},
       true,
       0},
      {"touching an inner region side costs 0.5",
       0.5,
       0.5,
       0.25,
       {0.376, 0.41, 0.16, 0.18},
       true,
       0.5 + 0.3 * (0.16 / 0.18 - 0.4)},
      {"click just below the feet",
       0.5,
       0.51,
       0.35,
       {0.46, 0.3, 0.08, 0.2},
       true,
       0.72 - 0.2 / 0.35 + 0.5},
      {"click too far below", 0.5, 0.53, 0.35, {0.46, 0.3, 0.08, 0.2}, false, 0},
      {"click beside the box", 0.6, 0.4, 0.35, {0.46, 0.3, 0.08, 0.2}, false, 0},
  };
  for (const Case& c : cases) {
    DetectChoice best;
    // The region is centred on the click and then pushed back into the frame. A click at x 0.02
    // with side 0.25 would start at -0.105 and starts at 0 instead, which makes the region's left
    // side the frame border.
    double rx = std::max(0.0, std::min(1 - c.side, c.cx - c.side / 2));
    double ry = std::max(0.0, std::min(1 - c.side, c.cy - c.side / 2));
    considerCandidates(best, {c.candidate}, c.cx, c.cy, rx, ry, c.side);
    EXPECT_EQ(best.found, c.found) << c.name;
    if (c.found) {
      EXPECT_NEAR(best.score, c.score, 1e-9) << c.name;
      EXPECT_DOUBLE_EQ(best.side, c.side) << c.name;
    }
  }
  // Ties keep the earlier candidate; a strictly better later one wins.
  DetectChoice best;
  considerCandidates(best, {{0.464, 0.41, 0.072, 0.18}, {0.464, 0.41, 0.072, 0.18}}, 0.5, 0.5,
                     0.375, 0.375, 0.25);
  EXPECT_DOUBLE_EQ(best.box.x, 0.464);
}

TEST(DetectSelection, DefaultBoxStaysInsideTheFrame) {
  struct Case {
    double cx, cy, x, y;
  };
  // The box starts 0.02 left of the click, limited to 0 and 1 - 0.04 = 0.96: a click at 0.99 would
  // give 0.97 and gets 0.96. A click at y 0.05 would start above the frame and gets 0.
  const Case cases[] = {{0.5, 0.5, 0.48, 0.5 - 0.13019999999999998},
                        {0.99, 0.99, 0.96, 0.99 - 0.13019999999999998},
                        {0.01, 0.05, 0.0, 0.0}};
  for (const Case& c : cases) {
    NormBox b = defaultBox(c.cx, c.cy);
    EXPECT_DOUBLE_EQ(b.x, c.x) << c.cx << "," << c.cy;
    EXPECT_DOUBLE_EQ(b.y, c.y) << c.cx << "," << c.cy;
    EXPECT_DOUBLE_EQ(b.w, 0.04);
    EXPECT_DOUBLE_EQ(b.h, 0.12);
  }
}

TEST(VideoInfo, DecodeSizeOrientationAndRate) {
  struct Case {
    double w, h, fps, rotation;
    double decodeW, decodeH, outFps;
    int orientation;
    bool rotated;
  };
  // Widths of 2000 and more come down to 1280 with the shape kept, while 1920 and less expect 0 by
  // 0. Rotations -90 and 270 are the same turn and share orientation 8. A half turn is not
  // "rotated", since width and height do not swap, and a rate of 0 becomes 25.
  const Case cases[] = {
      {3840, 2160, 25, 0, 1280, 720, 25, 1, false}, {4000, 3000, 30, 0, 1280, 960, 30, 1, false},
      {2000, 1125, 30, 0, 1280, 720, 30, 1, false}, {1920, 1080, 50, 0, 0, 0, 50, 1, false},
      {1920, 1080, 30, 90, 0, 0, 30, 6, true},      {1920, 1080, 30, -90, 0, 0, 30, 8, true},
      {1920, 1080, 30, 270, 0, 0, 30, 8, true},     {1920, 1080, 30, 180, 0, 0, 30, 3, false},
      {640, 360, 0, 0, 0, 0, 25, 1, false},
  };
  for (const Case& c : cases) {
    TrkVideoInfo v = videoInfoFor(c.w, c.h, c.fps, 10, c.rotation);
    EXPECT_DOUBLE_EQ(v.decodeWidth, c.decodeW) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(v.decodeHeight, c.decodeH) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(v.fps, c.outFps);
    EXPECT_EQ(v.orientation, c.orientation) << c.rotation;
    EXPECT_EQ(v.rotated, c.rotated) << c.rotation;
  }
  ojson d = videoDict(videoInfoFor(1920, 1080, 30, 10, 90));
  EXPECT_EQ(d["width"], 1080);
  EXPECT_EQ(d["height"], 1920);
}

TEST(Output, BoxReaderBounds) {
  struct Case {
    const char* json;
    bool ok;
  };
  // Positions must lie above -0.5, and sides must be above 0 and at most 1.5. Text in place of a
  // number, a missing key and an array are refused as well.
  const Case cases[] = {
      {R"({"x":-0.5,"y":0,"w":0.1,"h":0.1})", false},
      {R"({"x":1.49,"y":1.49,"w":1.5,"h":1.5})", true},
      {R"({"x":0,"y":0,"w":1.51,"h":0.1})", false},
      {R"({"x":0,"y":0,"w":0.1,"h":0})", false},
      {R"({"x":"0","y":0,"w":0.1,"h":0.1})", false},
      {R"({"x":0,"y":0,"w":0.1})", false},
      {R"([0,0,0.1,0.1])", false},
      {R"({"x":0.2,"y":0.3,"w":0.1,"h":0.2})", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseBox(nlohmann::json::parse(c.json)).has_value(), c.ok) << c.json;
  EXPECT_EQ(jstr("a\"b\\c\n"), R"("a\"b\\c\n")");
  EXPECT_EQ(jstr(""), "\"\"");
}

}  // namespace

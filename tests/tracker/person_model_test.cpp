// The converted person detector, as OpenCV's dnn reads it, against the original TensorFlow.js
// model run by tools/person_model/reference.mjs on the same frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <opencv2/dnn.hpp>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/run_program.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRealVideo = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";

struct Frame {
  std::string name;
  int width, height;
  std::vector<std::string> source;  // ffmpeg's input and filter arguments
  bool hasPeople;
};

struct Heads {
  cv::Mat heatmap, wh;  // [1, 80, H/4, W/4] and [1, 4, H/4, W/4]
};

std::vector<int> shapeOf(const cv::Mat& m) { return {m.size.p, m.size.p + m.dims}; }

float maxAbs(const cv::Mat& m) {
  double lo, hi;
  cv::minMaxLoc(m.reshape(1, 1), &lo, &hi);
  return static_cast<float>(std::max(std::abs(lo), std::abs(hi)));
}

float maxDiff(const cv::Mat& a, const cv::Mat& b) {
  return maxAbs(a.reshape(1, 1) - b.reshape(1, 1));
}

// Walkers at two places of the real clip and a drawn test picture, at three input sizes: the
// file must run at any multiple of 32.
const std::vector<Frame> kFrames = {
    {"road", 320, 192, {"-ss", "10", "-i", kRealVideo, "-vf", "crop=320:192:320:96"}, true},
    {"grass", 160, 160, {"-ss", "30", "-i", kRealVideo, "-vf", "crop=160:160:160:112"}, true},
    {"drawn", 192, 128, {"-f", "lavfi", "-i", "testsrc2=s=192x128"}, false},
};

class PersonModel : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorvane-person-model-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path rgbOf(const Frame& f) {
    fs::path out = dir_ / (f.name + ".rgb");
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y"};
    args.insert(args.end(), f.source.begin(), f.source.end());
    args.insert(args.end(), {"-frames:v", "1", "-pix_fmt", "rgb24", "-f", "rawvideo", out});
    EXPECT_TRUE(testing_support::run_program(args)) << f.name;
    return out;
  }

  fs::path dir_;
};

Heads readReference(const fs::path& file, int width, int height) {
  const int cells = (height / 4) * (width / 4);
  std::string bytes = testing_support::read_file(file);
  Heads h{cv::Mat(std::vector<int>{1, 80, height / 4, width / 4}, CV_32F),
          cv::Mat(std::vector<int>{1, 4, height / 4, width / 4}, CV_32F)};
  if (bytes.size() != size_t(84) * cells * sizeof(float)) return {};
  std::copy_n(bytes.data(), h.heatmap.total() * sizeof(float), h.heatmap.ptr<char>());
  std::copy_n(bytes.data() + h.heatmap.total() * sizeof(float), h.wh.total() * sizeof(float),
              h.wh.ptr<char>());
  return h;
}

TEST_F(PersonModel, MatchesTheOriginalModelOnRealAndDrawnFrames) {
  ASSERT_TRUE(fs::exists(kRealVideo)) << kRealVideo << " comes with the opencv-doc package";
  ASSERT_TRUE(fs::exists(QUORVANE_PERSON_MODEL_REFERENCE_PACKAGES))
      << "tools/person_model has no node_modules: run scripts/setup.sh";
  std::vector<std::string> node = {"node", QUORVANE_PERSON_MODEL_REFERENCE,
                                   QUORVANE_PERSON_MODEL_ORIGINAL};
  for (const Frame& f : kFrames) {
    node.push_back(rgbOf(f));
    node.push_back(std::to_string(f.width) + "x" + std::to_string(f.height));
    node.push_back(dir_ / (f.name + ".f32"));
  }
  ASSERT_TRUE(testing_support::run_program(node));

  cv::dnn::Net net = cv::dnn::readNetFromONNX(QUORVANE_PERSON_MODEL);
  for (const Frame& f : kFrames) {
    SCOPED_TRACE(f.name);
    std::string rgb = testing_support::read_file(dir_ / (f.name + ".rgb"));
    ASSERT_EQ(rgb.size(), size_t(f.width) * f.height * 3);
    cv::Mat picture(f.height, f.width, CV_8UC3, rgb.data());
    net.setInput(cv::dnn::blobFromImage(picture, 1.0, cv::Size(), cv::Scalar(), false, false),
                 "image");
    std::vector<cv::Mat> outs;
    net.forward(outs, std::vector<cv::String>{"heatmap", "wh"});
    ASSERT_EQ(outs.size(), 2u);
    Heads ours{outs[0], outs[1]};
    EXPECT_EQ(shapeOf(ours.heatmap), (std::vector<int>{1, 80, f.height / 4, f.width / 4}));
    EXPECT_EQ(shapeOf(ours.wh), (std::vector<int>{1, 4, f.height / 4, f.width / 4}));

    Heads original = readReference(dir_ / (f.name + ".f32"), f.width, f.height);
    ASSERT_FALSE(original.heatmap.empty()) << "the reference heads have the wrong size";
    // Box sides run up to a few hundred pixels; float32 sums taken in another order differ
    // by about 1e-5 of that, so they are held to 1e-4 of their largest value.
    const float heatDiff = maxDiff(ours.heatmap, original.heatmap);
    const float whDiff = maxDiff(ours.wh, original.wh);
    const float whScale = maxAbs(original.wh);
    EXPECT_LE(heatDiff, 1e-4f);
    EXPECT_LE(whDiff, 1e-4f * whScale);
    std::cout << f.name << " " << f.width << "x" << f.height << ": heat map within " << heatDiff
              << ", box sides within " << whDiff << " of " << whScale << " px\n";

    // Fed the same wrong picture both would agree; the walkers must score as people (about
    // 0.5-0.6 here) and the drawn picture must not (about 0.1).
    double personPeak;
    cv::minMaxLoc(cv::Mat(f.height / 4, f.width / 4, CV_32F, ours.heatmap.ptr<float>(0, 0)),
                  nullptr, &personPeak);
    EXPECT_EQ(personPeak > 0.3, f.hasPeople) << personPeak;
  }
}

}  // namespace

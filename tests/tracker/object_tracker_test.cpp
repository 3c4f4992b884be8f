// The confidence of a followed box from frame to frame.
#include "tracker/object_tracker.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tracker/textures.hpp"

namespace {

// A decoded frame (4:2:0 bi-planar) of a colour picture.
Frame frameOf(const cv::Mat& bgr) {
  cv::Mat i420;
  cv::cvtColor(bgr, i420, cv::COLOR_BGR2YUV_I420);
  Frame f;
  f.width = f.yStride = f.cStride = bgr.cols;
  f.height = bgr.rows;
  f.y.assign(i420.data, i420.data + f.width * f.height);
  const uint8_t* u = i420.data + f.width * f.height;
  const uint8_t* v = u + f.width * f.height / 4;
  f.c.resize(static_cast<size_t>(f.width) * f.height / 2);
  for (size_t k = 0; k < f.c.size() / 2; ++k) f.c[2 * k] = u[k], f.c[2 * k + 1] = v[k];
  return f;
}

// A walker in grey clothes and dark trousers on a grey road at x: on every other picture the
// road shows between the legs.
cv::Mat walker(int x, bool stride) {
  cv::Mat road = textures::noise({640, 360}, CV_8UC3, 3, 100, 140);
  cv::Mat body = textures::noise({24, 64}, CV_8UC3, 5, 150, 230, 1);
  body(cv::Rect(0, 30, 24, 34)).setTo(cv::Scalar(25, 25, 25));
  if (stride) body(cv::Rect(9, 34, 6, 30)).setTo(cv::Scalar(120, 120, 120));
  body.copyTo(road(cv::Rect(x, 120, 24, 64)));
  return road;
}

TEST(ObjectTracker, AWalkersStrideKeepsTheirBoxTrusted) {
  cv::Mat first = walker(200, false), gray;
  cv::cvtColor(first, gray, cv::COLOR_BGR2GRAY);
  Frame colour = frameOf(first);
  const NormBox seed{200.0 / 640, 120.0 / 360, 24.0 / 640, 64.0 / 360};
  FlowPyramids flow;
  flow.advance(gray);
  ObjectTracker tracker(gray, &colour, seed);
  for (int step = 1; step <= 6; ++step) {
    cv::Mat picture = walker(200 + 3 * step, step % 2 == 1);
    cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
    colour = frameOf(picture);
    flow.advance(gray);
    auto seen = tracker.update(flow, gray, &colour);
    ASSERT_TRUE(seen) << "step " << step;
    EXPECT_NEAR(seen->box.x * 640, 200 + 3 * step, 2) << "step " << step;
    EXPECT_GE(seen->confidence, 0.6) << "step " << step;
  }
}

}  // namespace

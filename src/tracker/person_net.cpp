/*
 * Finds people by running a network on a picture and turning its heat map and side distances into
 * boxes. The model's bytes are loaded and test-parsed once for the whole process, then each thread
 * builds its own network from them on first use. netPeople() runs that network, passes the two
 * outputs to decodePeaks() and scales the boxes back to the picture. Without a usable model it
 * returns an empty list.
 */
#include "tracker/person_net.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>

#include "tracker/output.hpp"

namespace {

std::string modelPath() {
  if (const char* given = std::getenv("QUORVANE_PERSON_MODEL"); given && *given) return given;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  // Without a readable executable link the name is relative, so the working directory decides.
  if (n <= 0) return "person-detector.onnx";
  std::string dir(exe, static_cast<size_t>(n));
  // With no slash, rfind() gives npos, and adding 1 wraps to 0, which leaves an empty directory
  // part.
  return dir.substr(0, dir.rfind('/') + 1) + "person-detector.onnx";
}

// The model's bytes, read once; each thread builds its own network from them, as a network
// runs one picture at a time.
const std::vector<char>* modelBytes() {
  static std::once_flag once;
  static std::optional<std::vector<char>> bytes;
  std::call_once(once, [] {
    std::string path = modelPath();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
      if (data.empty()) throw std::runtime_error("missing or empty");
      // A trial parse: bytes that OpenCV rejects are not kept, so threadNet() builds from a model
      // that has parsed once.
      cv::dnn::readNetFromONNX(data.data(), data.size());
      bytes = std::move(data);
    } catch (const std::exception& e) {
      logLine("person detector unavailable (%s: %s): clicks get the default box\n", path.c_str(),
              e.what());
    }
  });
  // The pointer stays valid until the process ends, and the bytes do not change after the first
  // call.
  return bytes ? &*bytes : nullptr;
}

cv::dnn::Net* threadNet() {
  // Kept for the thread's lifetime, so the parse is paid once per thread.
  thread_local std::optional<cv::dnn::Net> net;
  if (!net) {
    const std::vector<char>* bytes = modelBytes();
    if (!bytes) return nullptr;
    net = cv::dnn::readNetFromONNX(bytes->data(), bytes->size());
  }
  return &*net;
}

double iouOf(const cv::Rect2d& a, const cv::Rect2d& b) {
  double inter = (a & b).area();
  double u = a.area() + b.area() - inter;
  return u > 0 ? inter / u : 0;
}

// Nearest multiple of 32 but at least 32: 360 / 32 = 11.25 gives 352, and 10 gives 32 instead of
// 0.
int round32(double v) { return std::max(32, static_cast<int>(std::lround(v / 32)) * 32); }

}  // namespace

bool personNetReady() { return modelBytes() != nullptr; }

cv::Size netInputFor(cv::Size picture, int maxSide) {
  // The cap of 1 keeps small pictures from being enlarged. A 1280x720 picture with maxSide 640
  // gets k = 0.5 and an input of 640x352.
  double k = std::min(1.0, maxSide / static_cast<double>(std::max(picture.width, picture.height)));
  return {round32(picture.width * k), round32(picture.height * k)};
}

std::vector<NetPerson> decodePeaks(const float* heat, const float* sides, int rows, int cols,
                                   double minScore) {
  std::vector<NetPerson> found;
  const size_t plane = static_cast<size_t>(rows) * cols;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      float v = heat[static_cast<size_t>(y) * cols + x];
      if (v < minScore) continue;
      bool peak = true;
      for (int dy = -1; dy <= 1 && peak; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int yy = y + dy, xx = x + dx;
          // A strict comparison, so equal neighbours both count as peaks; the overlap pass below
          // then drops the duplicate.
          if ((dx || dy) && yy >= 0 && yy < rows && xx >= 0 && xx < cols &&
              heat[static_cast<size_t>(yy) * cols + xx] > v) {
            peak = false;
            break;
          }
        }
      if (!peak) continue;
      size_t at = static_cast<size_t>(y) * cols + x;
      double l = sides[at], t = sides[plane + at], r = sides[2 * plane + at],
             b = sides[3 * plane + at];
      // Cell (10, 20) with sides 6, 12, 6, 14 gives a box at (34, 68), 12 wide and 26 high.
      cv::Rect2d box(4.0 * x - l, 4.0 * y - t, l + r, t + b);
      if (box.width > 0 && box.height > 0) found.push_back({box, v});
    }
  std::sort(found.begin(), found.end(),
            [](const NetPerson& a, const NetPerson& b) { return a.score > b.score; });
  // Greedy suppression: it relies on the descending sort, so the higher score of an overlapping
  // pair survives.
  std::vector<NetPerson> kept;
  for (const NetPerson& p : found)
    if (std::none_of(kept.begin(), kept.end(),
                     [&](const NetPerson& k) { return iouOf(k.box, p.box) > 0.5; }))
      kept.push_back(p);
  return kept;
}

std::vector<NetPerson> netPeople(const cv::Mat& bgr, cv::Size inputSize, double minScore) {
  cv::dnn::Net* net = threadNet();
  if (!net || bgr.empty()) return {};
  cv::Mat blob = cv::dnn::blobFromImage(bgr, 1.0, inputSize, cv::Scalar(), true, false);
  net->setInput(blob, "image");
  std::vector<cv::Mat> outs;
  net->forward(outs, std::vector<cv::String>{"heatmap", "wh"});
  const cv::Mat& heat = outs[0];
  const cv::Mat& sides = outs[1];
  int rows = heat.size[2], cols = heat.size[3];
  std::vector<NetPerson> people =
      decodePeaks(heat.ptr<float>(), sides.ptr<float>(), rows, cols, minScore);
  // Each axis has its own factor, because rounding to 32 can change the aspect.
  double kx = static_cast<double>(bgr.cols) / inputSize.width;
  double ky = static_cast<double>(bgr.rows) / inputSize.height;
  cv::Rect2d picture(0, 0, bgr.cols, bgr.rows);
  for (NetPerson& p : people)
    p.box = cv::Rect2d(p.box.x * kx, p.box.y * ky, p.box.width * kx, p.box.height * ky) & picture;
  return people;
}

// Pictures with a texture the optical flow can hold on to, drawn at test time.
#pragma once

#include <opencv2/imgproc.hpp>

namespace textures {

// Uniform noise between lo and hi, smoothed so neighbouring pixels belong together.
inline cv::Mat noise(cv::Size size, int type, uint64_t seed, int lo, int hi, int blur = 5,
                     double sigma = 1.5) {
  cv::Mat out(size, type);
  cv::RNG rng(seed);
  rng.fill(out, cv::RNG::UNIFORM, lo, hi);
  if (blur > 1) cv::GaussianBlur(out, out, cv::Size(blur, blur), sigma);
  return out;
}

}  // namespace textures

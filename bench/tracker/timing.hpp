// Wall-clock helpers of the tracker benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The seconds ffmpeg takes to decode the one frame at t, as a baseline for a click.
inline double ffmpegFrame(const std::string& path, double t) {
  char cmd[512];
  std::snprintf(cmd, sizeof cmd, "ffmpeg -nostdin -v error -ss %.3f -i '%s' -frames:v 1 -f null -",
                t, path.c_str());
  auto start = std::chrono::steady_clock::now();
  if (std::system(cmd) != 0) std::fprintf(stderr, "ffmpeg failed\n");
  return seconds(start);
}

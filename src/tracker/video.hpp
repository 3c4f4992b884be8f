// Frames straight from the user's video file: the description of its first video track,
// the frame shown at a time, sequential reading over a range, and a one-frame cache.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TrkVideoInfo {
  double width = 0, height = 0, fps = 0, durationSec = 0;
  int32_t orientation = 1;
  bool rotated = false;
  double decodeWidth = 0, decodeHeight = 0;
};

// One decoded frame as 8-bit 4:2:0 bi-planar video range (luma plane, then interleaved Cb/Cr).
struct Frame {
  int width = 0, height = 0;
  int yStride = 0, cStride = 0;
  std::vector<uint8_t> y, c;
  double pts = 0;
};
using FramePtr = std::shared_ptr<const Frame>;

struct OpenedVideo {
  std::string path;
  TrkVideoInfo info;
};

struct OpenResult {
  std::optional<OpenedVideo> video;
  std::string error;
};

OpenResult openVideo(const std::string& path);
TrkVideoInfo videoInfoFor(double width, double height, double fps, double durationSec,
                          double rotationDegrees);

class FrameReader {
 public:
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  // Frames from the one shown at start up to (not including) end; end <= start means to
  // the end of the video.
  static std::unique_ptr<FrameReader> make(const OpenedVideo& video, double start, double end);
  // The next frame, or null at the end or on a failure (see failed()).
  FramePtr next();
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  struct Impl;

 private:
  explicit FrameReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

// The frame on screen at t, or the first frame after t when t lies before the video. The
// decoder stays open for the next frame of the same file until released.
FramePtr copyFrameAt(const OpenedVideo& video, double t);
void releaseKeptDecoder();

std::string frameKey(const std::string& path, double t);
void cacheStore(const std::string& key, const FramePtr& frame, const TrkVideoInfo& info);
struct CachedFrame {
  FramePtr frame;
  TrkVideoInfo info;
};
std::optional<CachedFrame> cacheLookup(const std::string& key);

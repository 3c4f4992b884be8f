#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "video/render/tracking_bake.hpp"

namespace video::clip {

struct ClipWindow {
  double start = 0;
  double end = 0;
};

struct DrawingBakeRequest {
  std::filesystem::path source;
  std::optional<ClipWindow> window;  // none: the whole source is the clip
  double point = 0;                  // the pause point, source seconds
  OverlayFrames overlay;
  double freeze_sec = 0;
  std::optional<double> replaced_freeze_sec;  // a freeze the source already holds at the point
  std::filesystem::path work_dir;
};

struct DrawingBakeResult {
  std::filesystem::path file;  // work_dir / "final.mp4"
  double duration_sec = 0;
  double pause_point = 0;  // the clamped point, source seconds
};

// The clip with its pause: before, the held still with silence and overlay frames, after
// (rendered side by side), or the overlay over moving footage, or the plain range; joined
// by stream copy and checked against the expected length.
base::Result<DrawingBakeResult> bake_drawing_overlay(const DrawingBakeRequest& request);

// One piece of a render that can be stopped part-way (its tool killed and reaped).
using Piece = std::function<base::Result<void>(std::stop_token)>;

// Runs the pieces side by side. The first failure stops the others before it is
// answered, so nothing still writes into the work directory when the caller removes it.
base::Result<void> run_side_by_side(const std::vector<Piece>& pieces);

// Silence that matches the source's sound: rate and layout, for a stream-copy join.
struct Silence {
  int sample_rate = 44100;
  std::string channel_layout = "stereo";
};

std::vector<std::string> extract_frame_args(const std::filesystem::path& source, double at,
                                            std::optional<std::string> scale,
                                            const std::filesystem::path& output);
std::vector<std::string> frozen_segment_args(const std::filesystem::path& still,
                                             std::optional<std::filesystem::path> pattern,
                                             double fps, const Silence& silence, double freeze_sec,
                                             const std::filesystem::path& output);

base::Result<void> extract_frame(const std::filesystem::path& source, double at,
                                 std::optional<std::string> scale,
                                 const std::filesystem::path& output, std::stop_token stop = {});
base::Result<void> compose_frozen_segment(const std::filesystem::path& still,
                                          std::optional<std::filesystem::path> pattern, double fps,
                                          const Silence& silence, double freeze_sec,
                                          const std::filesystem::path& output,
                                          std::stop_token stop = {});

}  // namespace video::clip

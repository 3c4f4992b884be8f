#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/result.hpp"

namespace video::clip {

// PNG overlay frames as the page rasterised them, with their rate and drawn-for size.
struct OverlayFrames {
  std::span<const std::string> frames_base64;
  double fps = 0;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
};

// Pieces of 0.08 s or less next to an overlay are left out rather than rendered.
inline constexpr double kShortestPiece = 0.08;
// A rendered clip may differ from the expected length by this much.
inline constexpr double kLengthTolerance = 2.0;

// Burns the tracked rings into the clip range [start, end] of the source: the file
// work_dir/"tracked_source.mp4" holding exactly that range, or nothing to bake.
base::Result<std::optional<std::filesystem::path>> bake_tracking_overlay(
    const std::filesystem::path& source, double start, double end, const OverlayFrames& overlay,
    double tracking_point_sec, const std::filesystem::path& work_dir);

// The probed length of a render against the expected one.
base::Result<double> check_rendered_length(const std::filesystem::path& file, double expected);

}  // namespace video::clip

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "video/render/overlays.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

// Overlay frames the page rasterised, already written to the work directory (the payload
// is released before anything renders), with their rate and drawn-for size.
struct OverlayFrames {
  std::optional<OverlaySequence> sequence;  // none without frames
  std::size_t count = 0;
  double fps = 0;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
};

// A piece of the tracked picture: clip format, picture only, showing [from, to) of the
// source in `frames` pictures, of which the first `held` are left out of the file (the
// pause's held picture shows them).
struct TrackedPiece {
  std::filesystem::path file;
  double from = 0;
  double to = 0;
  std::int64_t frames = 0;
  std::int64_t held = 0;
};

// The tracked picture cut at a pause, not yet rendered: its pieces, their renders (to run
// beside the pause's own), the rings shown at the point (none outside their stretch) and
// the pieces' picture size (none: the source's).
struct TrackedCut {
  std::vector<TrackedPiece> pieces;
  std::vector<Piece> renders;
  std::optional<OverlaySequence> rings_at_point;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;
};

// A clip range in the clip format, picture only: `frames` pictures at 25 per second from
// the source time `source_start` on (later than the range's start when a stretch of 0.08 s
// or less before the tracked span was left out). Cut for a pause, it is `cut` instead
// (file empty).
struct TrackedRange {
  std::filesystem::path file;
  std::int64_t frames = 0;
  double source_start = 0;
  std::optional<TrackedCut> cut;
};

// Pieces of 0.08 s or less next to an overlay are left out rather than rendered.
inline constexpr double kShortestPiece = 0.08;
// A rendered clip may differ from the expected length by this much.
inline constexpr double kLengthTolerance = 2.0;

// Burns the tracked rings into the clip range [start, end] of the source: the picture of
// exactly that range in work_dir/"tracked_source.mp4" (its sound is laid under the whole
// clip later, from the source), or nothing to bake. With `cut` (a pause point) where the
// range can be cut, the pieces end and begin there, the one at the point without its first
// picture (the pause holds it), and are handed back unrendered: the pause and the sound
// render beside them, and the pause is laid between them without encoding them again.
base::Result<std::optional<TrackedRange>> bake_tracking_overlay(
    const std::filesystem::path& source, double start, double end, const OverlayFrames& overlay,
    double tracking_point_sec, const std::filesystem::path& work_dir,
    std::optional<double> cut = std::nullopt);

// The probed length of a render against the expected one.
base::Result<double> check_rendered_length(const std::filesystem::path& file, double expected);

}  // namespace video::clip

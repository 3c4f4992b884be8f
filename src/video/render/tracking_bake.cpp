#include "video/render/tracking_bake.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "video/render/joins.hpp"
#include "video/render/overlays.hpp"
#include "video/render/probe.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

base::Result<double> check_rendered_length(const std::filesystem::path& file, double expected) {
  auto duration = probe_duration_sec(file);
  if (!duration) return base::fail("The rendered clip could not be verified.");
  if (!(std::abs(*duration - expected) <= kLengthTolerance)) {
    return base::fail("The rendered clip looked incomplete.");
  }
  return *duration;
}

base::Result<std::optional<std::filesystem::path>> bake_tracking_overlay(
    const std::filesystem::path& source, double start, double end, const OverlayFrames& overlay,
    double tracking_point_sec, const std::filesystem::path& work_dir) {
  using Nothing = std::optional<std::filesystem::path>;
  const auto n = overlay.frames_base64.size();
  if (n == 0) return Nothing{};
  const double a = std::clamp(start + tracking_point_sec, start, end);
  const double eps = std::numeric_limits<double>::epsilon();
  const double length =
      std::max(static_cast<double>(n) / std::max(overlay.fps, eps), kShortestPiece);
  const double b = std::min(a + length, end);
  if (!(b > a + kShortestPiece)) return Nothing{};

  if (auto written = write_overlay_frames(overlay.frames_base64, work_dir,
                                          "tracking_overlay_frame_", "tracking");
      !written) {
    return written.error();
  }
  auto sound = probe_audio_format(source);
  if (!sound) return sound.error();
  const bool has_sound = sound->has_value();

  std::vector<std::filesystem::path> pieces;
  auto plain = [&](double from, double to, const char* name) -> base::Result<void> {
    pieces.push_back(work_dir / name);
    return encode_segment(
        {source, from, to, std::nullopt, overlay.width, overlay.height, has_sound, pieces.back()});
  };
  if (start + kShortestPiece < a) {
    if (auto r = plain(start, a, "tracking_before.mp4"); !r) return r.error();
  }
  pieces.push_back(work_dir / "tracking_live_segment.mp4");
  if (auto r = compose_live_overlay_segment(
          {source, overlay_pattern(work_dir, "tracking_overlay_frame_"), pieces.back(), a, b - a,
           overlay.fps, overlay.width, overlay.height, has_sound});
      !r) {
    return r.error();
  }
  if (b < end - kShortestPiece) {
    if (auto r = plain(b, end, "tracking_after.mp4"); !r) return r.error();
  }
  const auto result = work_dir / "tracked_source.mp4";
  if (auto joined = stream_copy_join(pieces, work_dir / "tracking_concat_list.txt", result,
                                     "Could not render the tracking into this clip.");
      !joined) {
    return joined.error();
  }
  if (auto checked = check_rendered_length(result, end - start); !checked) return checked.error();
  return Nothing{result};
}

}  // namespace video::clip

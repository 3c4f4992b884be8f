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

base::Result<std::optional<TrackedRange>> bake_tracking_overlay(
    const std::filesystem::path& source, double start, double end, const OverlayFrames& overlay,
    double tracking_point_sec, const std::filesystem::path& work_dir) {
  using Nothing = std::optional<TrackedRange>;
  if (overlay.count == 0 || !overlay.pattern) return Nothing{};
  const double a = std::clamp(start + tracking_point_sec, start, end);
  const double eps = std::numeric_limits<double>::epsilon();
  const double length =
      std::max(static_cast<double>(overlay.count) / std::max(overlay.fps, eps), kShortestPiece);
  const double b = std::min(a + length, end);
  if (!(b > a + kShortestPiece)) return Nothing{};

  std::vector<std::filesystem::path> pieces;
  std::vector<std::int64_t> planned;
  auto plain = [&](double from, double to, const char* name) -> base::Result<void> {
    pieces.push_back(work_dir / name);
    const auto count = clip_frames(to - from);
    planned.push_back(count);
    return encode_segment(
        {source, from, to, count, overlay.width, overlay.height, false, pieces.back(), true});
  };
  if (start + kShortestPiece < a) {
    if (auto r = plain(start, a, "tracking_before.mp4"); !r) return r.error();
  }
  pieces.push_back(work_dir / "tracking_live_segment.mp4");
  const auto live_frames = clip_frames(b - a);
  planned.push_back(live_frames);
  if (auto r = compose_live_overlay_segment({source, *overlay.pattern, pieces.back(), a, b - a,
                                             overlay.fps, overlay.width, overlay.height, false,
                                             live_frames, true});
      !r) {
    return r.error();
  }
  if (b < end - kShortestPiece) {
    if (auto r = plain(b, end, "tracking_after.mp4"); !r) return r.error();
  }
  // A source whose picture ends before the range does gives shorter pieces at the end
  // (none past it): the frames counted are the ones the sound is later laid under.
  std::int64_t missing = 0;
  while (!pieces.empty()) {
    auto made = count_video_frames(pieces.back());
    if (!made) return made.error();
    if (*made >= planned.back()) break;
    missing += planned.back() - *made;
    planned.back() = *made;
    if (*made > 0) break;
    pieces.pop_back();
    planned.pop_back();
  }
  if (pieces.empty()) return base::fail("Could not render the tracking into this clip.");
  std::int64_t frames = 0;
  for (const auto count : planned) frames += count;
  const auto result = work_dir / "tracked_source.mp4";
  if (auto joined = stream_copy_join(pieces, work_dir / "tracking_concat_list.txt", result,
                                     "Could not render the tracking into this clip.");
      !joined) {
    return joined.error();
  }
  const double shortfall = static_cast<double>(missing) / kClipFps;
  if (auto checked = check_rendered_length(result, end - start - shortfall); !checked) {
    return checked.error();
  }
  return Nothing{TrackedRange{result, frames, start + kShortestPiece < a ? start : a}};
}

}  // namespace video::clip

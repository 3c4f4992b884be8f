#include "video/render/tracking_bake.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "video/render/clip_render.hpp"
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

namespace {

// The stretches of the clip range to render: [from, to) and whether the rings lie on it.
struct Stretch {
  double from = 0;
  double to = 0;
  bool live = false;
};

// The stretches split at `cut` when it lies well inside the range and not within a short
// piece's length of another boundary; none when it cannot be cut there.
std::optional<std::vector<Stretch>> cut_at(std::vector<Stretch> stretches, double cut) {
  if (!(cut > stretches.front().from + kShortestPiece &&
        cut < stretches.back().to - kShortestPiece)) {
    return std::nullopt;
  }
  for (size_t i = 0; i < stretches.size(); ++i) {
    const Stretch s = stretches[i];
    if (cut == s.from) return stretches;
    if (cut <= s.from || cut >= s.to) continue;
    if (cut < s.from + kShortestPiece || cut > s.to - kShortestPiece) return std::nullopt;
    stretches[i].to = cut;
    stretches.insert(stretches.begin() + static_cast<std::ptrdiff_t>(i) + 1, {cut, s.to, s.live});
    return stretches;
  }
  return std::nullopt;
}

// The frame of `overlay` shown at `at`, for rings that begin at `a`.
std::size_t frame_shown(const OverlaySequence& overlay, double fps, double a, double at) {
  const double position = (at - a) * fps;
  const auto index = static_cast<std::size_t>(std::max(0.0, std::floor(position + 1e-9)));
  return std::min(index, overlay.files.size() - 1);
}

// The frames of `overlay` from the one shown at `from` on, and how far before `from` that
// one begins (zero or less), for a live piece that starts after the rings do.
std::pair<OverlaySequence, double> overlay_from(const OverlaySequence& overlay, double fps,
                                                double a, double from) {
  const auto first = frame_shown(overlay, fps, a, from);
  OverlaySequence rest = overlay;
  rest.files.erase(rest.files.begin(), rest.files.begin() + static_cast<std::ptrdiff_t>(first));
  const double lead = a + static_cast<double>(first) / fps - from;
  return {std::move(rest), std::abs(lead) < 1e-9 ? 0.0 : lead};
}

}  // namespace

base::Result<std::optional<TrackedRange>> bake_tracking_overlay(
    const std::filesystem::path& source, double start, double end, const OverlayFrames& overlay,
    double tracking_point_sec, const std::filesystem::path& work_dir, std::optional<double> cut) {
  using Nothing = std::optional<TrackedRange>;
  if (overlay.count == 0 || !overlay.sequence) return Nothing{};
  const double a = std::clamp(start + tracking_point_sec, start, end);
  const double eps = std::numeric_limits<double>::epsilon();
  const double fps = std::max(overlay.fps, eps);
  const double length = std::max(static_cast<double>(overlay.count) / fps, kShortestPiece);
  const double b = std::min(a + length, end);
  if (!(b > a + kShortestPiece)) return Nothing{};

  std::vector<Stretch> stretches;
  if (start + kShortestPiece < a) stretches.push_back({start, a, false});
  stretches.push_back({a, b, true});
  if (b < end - kShortestPiece) stretches.push_back({b, end, false});
  std::optional<std::vector<Stretch>> cut_stretches;
  if (cut) cut_stretches = cut_at(stretches, *cut);
  if (cut_stretches) stretches = std::move(*cut_stretches);

  // The pieces share nothing but the source: rendered side by side.
  std::vector<TrackedPiece> pieces;
  std::vector<Piece> renders;
  std::optional<OverlaySequence> rings_at_point;
  for (const auto& stretch : stretches) {
    // A stretch cut in two names its second piece with a "_2".
    const std::string kind = stretch.live
                                 ? "tracking_live_segment"
                                 : (stretch.from < a ? "tracking_before" : "tracking_after");
    const bool second = !pieces.empty() && pieces.back().to == stretch.from &&
                        pieces.back().file.stem().string().starts_with(kind);
    const auto file = work_dir / (kind + (second ? "_2" : "") + ".mp4");
    const auto frames = clip_frames(stretch.to - stretch.from);
    // The pause's held picture takes the place of the first one at the point.
    const std::int64_t held = cut_stretches && stretch.from == *cut ? 1 : 0;
    const double from = stretch.from + static_cast<double>(held) / kClipFps;
    pieces.push_back({file, stretch.from, stretch.to, frames, held});
    if (!stretch.live) {
      renders.push_back([spec = SegmentSpec{source, from, stretch.to, frames - held, overlay.width,
                                            overlay.height, false, file, true}](std::stop_token t) {
        return encode_segment(spec, t);
      });
      continue;
    }
    if (held > 0) {
      const auto& all = *overlay.sequence;
      rings_at_point = OverlaySequence{
          {all.files[frame_shown(all, fps, a, stretch.from)]}, all.width, all.height, all.what};
    }
    auto [rings, lead] = overlay_from(*overlay.sequence, fps, a, from);
    renders.push_back([live = LiveOverlaySpec{source, std::move(rings), file, from,
                                              stretch.to - from, overlay.fps, overlay.width,
                                              overlay.height, false, frames - held, true, lead}](
                          std::stop_token t) { return compose_live_overlay_segment(live, t); });
  }
  // Cut for a pause: the caller renders the pieces beside it, lays them around it and
  // checks them.
  if (cut_stretches) {
    return Nothing{
        TrackedRange{{},
                     0,
                     pieces.front().from,
                     TrackedCut{std::move(pieces), std::move(renders), std::move(rings_at_point),
                                overlay.width, overlay.height}}};
  }
  if (auto done = run_side_by_side(renders); !done) return done.error();

  // A source whose picture ends before the range does gives shorter pieces at the end
  // (none past it): the frames counted are the ones the sound is later laid under.
  std::int64_t missing = 0;
  while (!pieces.empty()) {
    auto made = count_video_frames(pieces.back().file);
    if (!made) return made.error();
    if (*made >= pieces.back().frames) break;
    missing += pieces.back().frames - *made;
    pieces.back().frames = *made;
    if (*made > 0) break;
    pieces.pop_back();
  }
  if (pieces.empty()) return base::fail("Could not render the tracking into this clip.");
  std::int64_t frames = 0;
  std::vector<std::filesystem::path> files;
  for (const auto& piece : pieces) {
    frames += piece.frames;
    files.push_back(piece.file);
  }
  const auto result = work_dir / "tracked_source.mp4";
  if (auto joined = stream_copy_join(files, work_dir / "tracking_concat_list.txt", result,
                                     "Could not render the tracking into this clip.");
      !joined) {
    return joined.error();
  }
  const double shortfall = static_cast<double>(missing) / kClipFps;
  if (auto checked = check_rendered_length(result, end - start - shortfall); !checked) {
    return checked.error();
  }
  return Nothing{TrackedRange{result, frames, pieces.front().from, std::nullopt}};
}

}  // namespace video::clip

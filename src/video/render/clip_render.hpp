#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "video/render/joins.hpp"
#include "video/render/tracking_bake.hpp"

namespace video::clip {

struct ClipWindow {
  double start = 0;
  double end = 0;
};

// Where a render's sound comes from: the file, and the time on it of the source's 0.
struct SoundSource {
  std::filesystem::path file;
  double offset = 0;
};

struct ClipRenderRequest {
  std::filesystem::path source;
  std::optional<ClipWindow> window;  // none: the whole source is the clip
  double point = 0;                  // the pause point, source seconds
  OverlayFrames overlay;
  double freeze_sec = 0;
  std::optional<double> replaced_freeze_sec;  // a freeze the source already holds at the point
  // The footage after a freeze starts with the pause frame once more (the source's own
  // frame at the point, or the copy a saved clip shows right after its freeze): the held
  // picture takes that frame's place, so the pause frame never plays again without its
  // drawing and no time moves. False where that frame is another pause's own.
  bool hold_over_next_frame = true;
  std::filesystem::path work_dir;
  // The sound when it is not the source's own (a tracked render carries none).
  std::optional<SoundSource> sound;
  // The source is already clip-format picture of this many frames: a plain range is used
  // as it is instead of being encoded again.
  std::optional<std::int64_t> clip_format_frames;
  // The pause piece also writes the poster here (the first picture of the pause).
  std::optional<std::filesystem::path> poster;
  // With a freeze: the clip's moving picture in pieces that end and begin at the point (a
  // tracked render cut there), rendered beside the pause and laid around it instead of new
  // pieces; the pause's still then shows the rings at the point.
  std::optional<TrackedCut> tracked;
};

struct RenderedClip {
  std::filesystem::path file;  // work_dir / "final.mp4"
  double duration_sec = 0;
  double pause_point = 0;  // the clamped point, source seconds
  bool poster_written = false;
};

// Renders a clip from its source, on every save, drawn or not, and for a saved clip's new
// drawing: with a pause, the picture before it, the held still with the overlay frames and
// the picture after (rendered side by side); or the overlay over moving footage; or the
// plain range. The pictures are joined by stream copy with the sound encoded once under
// them, and checked against the expected length.
base::Result<RenderedClip> render_clip(const ClipRenderRequest& request);

// Runs the pieces side by side. The first failure stops the others before it is
// answered, so nothing still writes into the work directory when the caller removes it.
base::Result<void> run_side_by_side(const std::vector<Piece>& pieces);

// The pause: the picture at `at` decoded once, in this one process, and held for
// `frames` pictures with the overlay frames over it; with `poster` set, its first
// picture is also written there as a 480-pixel-wide JPEG. With `rings`, their one picture
// is laid on the still first (the tracked rings at the point), from a raw file beside
// the output.
struct FrozenSpec {
  std::filesystem::path source;
  double at = 0;
  std::optional<std::string> scale;
  std::optional<OverlaySequence> overlay;
  double fps = 0;
  double freeze_sec = 0;
  std::int64_t frames = 0;
  std::filesystem::path output;
  std::optional<std::filesystem::path> poster;
  std::optional<OverlaySequence> rings;
};

// Where the still's rings are written as a raw picture: beside its output.
std::filesystem::path held_rings_file(const FrozenSpec& spec);
std::vector<std::string> frozen_segment_args(const FrozenSpec& spec);
base::Result<void> compose_frozen_segment(const FrozenSpec& spec, std::stop_token stop = {});

// The poster filter: 480 pixels wide, converted from the clip's BT.709 limited range to
// the full-range BT.601 that JPEG viewers assume.
inline constexpr std::string_view kPosterFilter =
    "scale=480:-1:in_color_matrix=bt709:in_range=tv:out_color_matrix=bt601:out_range=pc,"
    "format=yuvj420p";

}  // namespace video::clip

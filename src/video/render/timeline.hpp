#pragma once

// The edits of a saved clip render the way the save does: picture pieces of exact frame
// counts, encoded side by side and joined by stream copy, with the sound of the whole
// result encoded once under them in the clip's own format.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "video/render/clip_render.hpp"
#include "video/render/joins.hpp"

namespace video::clip {

// t × 25 to the nearest whole number (halves away from zero), divided by 25.
double snap_to_frame(double seconds);

// Where a file's sound is and in which form; no file when it has no sound stream (its
// stretches are then silence in the format of a silent clip).
struct ClipSound {
  std::optional<std::filesystem::path> file;
  SoundFormat format;
};

// The probe of a file's sound; a failed probe fails the render instead of making it
// silent.
base::Result<ClipSound> clip_sound(const std::filesystem::path& file);

class Timeline {
 public:
  Timeline(std::filesystem::path work_dir, SoundFormat format);

  // The picture of [from, to) of a clip-format file encoded again to exact frames, over
  // that stretch of `sound` (none: silence).
  void add_range(const std::filesystem::path& file, double from, double to,
                 const std::optional<std::filesystem::path>& sound, std::string_view name);

  // A picture piece `frames` long that `make` writes into `file`; `sound` gives its source
  // and start, its length follows the frames.
  void add_piece(std::filesystem::path file, std::int64_t frames, SoundSpan sound, Piece make);

  // Every piece and the sound side by side, then the join into `output`; a join that
  // fails answers `join_failed`. The list and the sound track are named after `output`.
  base::Result<void> render(const std::filesystem::path& output,
                            std::string_view join_failed) const;

  // The footage before the piece added last was cut from it: their sounds meet through a
  // short fade.
  void cut_before_last();

  std::int64_t frames() const { return frames_; }

  // The sound of the pieces added from `mark` (a count of pieces) on, and its
  // replacement by other spans of the same total length (a voice mixed over them).
  std::size_t mark() const { return sound_.size(); }
  std::vector<SoundSpan> sound_from(std::size_t mark) const;
  void replace_sound_from(std::size_t mark, std::vector<SoundSpan> spans);

 private:
  std::filesystem::path work_dir_;
  SoundFormat format_;
  std::vector<std::filesystem::path> pictures_;
  std::vector<SoundSpan> sound_;
  std::vector<Piece> pieces_;
  std::int64_t frames_ = 0;
};

struct RenderedVideo {
  std::filesystem::path file;
  double duration_sec = 0;
};

// The clip's picture copied as it is, with its sound from `at` on replaced by `middle`
// and its own sound around that, encoded once over the clip's length (clip_sec, snapped)
// and checked against it.
base::Result<RenderedVideo> resound_clip(const std::filesystem::path& clip, double clip_sec,
                                         double at, std::vector<SoundSpan> middle,
                                         const std::filesystem::path& output,
                                         std::string_view failed);

}  // namespace video::clip

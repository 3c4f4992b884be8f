#pragma once

// Changing the length of a freeze already baked into a rendered clip.

#include <filesystem>
#include <optional>

#include "base/result.hpp"
#include "video/render/timeline.hpp"

namespace video::clip {

// A copy of `video` (a clip-format file) in which the freeze [t, t + old_sec) lasts
// new_sec: a longer one shows its first min(old_sec, 2) s once and repeats the rest, one of
// 2.08 s or less is repeated whole; a shorter (or equal) one is cut at t + new_sec. The
// result is work_dir/"final.mp4"; the work files have fixed names, so a second change in
// the same directory overwrites them.
base::Result<RenderedVideo> bake_freeze_extension(const std::filesystem::path& video,
                                                  const std::filesystem::path& work_dir, double t,
                                                  double old_sec, double new_sec);

// The pieces of the freeze [start, end) of `video` changed to new_sec (as above), added to
// the timeline over the video's sound (`sound`, none: silence), its repeated part over
// silence; the work files take the fixed names.
void add_freeze_change(Timeline& timeline, const std::filesystem::path& video,
                       const std::optional<std::filesystem::path>& sound, double start, double end,
                       double old_sec, double new_sec, const std::filesystem::path& work_dir);

// The probed length of the render against the length before the change (snapped) plus
// new_sec - old_sec.
base::Result<RenderedVideo> finish_bake_freeze_extension(const std::filesystem::path& rendered,
                                                         double duration_sec, double new_sec,
                                                         double old_sec);

}  // namespace video::clip

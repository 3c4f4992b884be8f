#pragma once

// The untouched picture and sound of a stretch of a clip, rebuilt from the backups that
// voice edits keep of the footage they replaced.

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace video::clip {

// A backup file whose time 0 shows the clip at `start`, for `length` seconds.
struct BackupPiece {
  double start = 0;
  double length = 0;
  std::filesystem::path file;
};

// [start, start + length) of the clip as it was before any voice edit: where a backup
// covers it, from the backup, elsewhere from the clip itself. Backups that overlap each
// other contribute only what an earlier one has not already given, so no footage appears
// twice. The result is work_dir/("pristine_" + label + "_reconstructed.mp4").
base::Result<std::filesystem::path> reconstruct_pristine_span(
    const std::filesystem::path& work_dir, const std::filesystem::path& clip,
    const std::vector<BackupPiece>& pieces, std::string_view label, double start, double length);

}  // namespace video::clip

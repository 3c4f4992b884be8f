#pragma once

// Putting an edit's files in place of a clip's and writing its record, so that the clip's
// video and its meta.json always agree.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "video/library/clip_metadata.hpp"

namespace video::clip {

// A file to copy into the clip directory under `name` (through name + ".tmp", then one
// rename); `failed` is the sentence a failure reads with the system's reason after it.
struct Placement {
  std::filesystem::path from;
  std::string name;
  std::string failed;
};

using RecordChange = std::function<void(ClipMetadata&)>;

// Puts every file in place, then writes the record with `change` (update_meta_file). The
// files each one replaces, the record's among them, are kept until the record is written,
// and an edit journal note stands from the first swap until then: when a placement or the
// record fails, or the program is killed before the note is gone, every file is put back
// as it was (the failure answered, or at the next start-up).
base::Result<void> place_and_record(const std::filesystem::path& clip_dir,
                                    const std::vector<Placement>& files,
                                    const RecordChange& change);

// The new video in place of "clip.mp4" and, with a poster time, a new 480-pixel-wide
// poster taken from it (work_dir/"thumbnail_new.jpg") in place of "thumbnail.jpg"; then
// the record written with `change`, all as place_and_record. `extra` are further files
// of the same edit (a voice asset).
base::Result<void> render_and_replace(const std::filesystem::path& clip_dir,
                                      const std::filesystem::path& work_dir,
                                      const std::filesystem::path& new_video,
                                      std::optional<double> poster_time, const RecordChange& change,
                                      const std::vector<Placement>& extra = {});

}  // namespace video::clip

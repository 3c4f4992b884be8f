/*
 * Swaps new files into an existing clip directory and changes the clip's record with them, so that
 * either both take effect or the old files are put back. A new video, an optional poster made from
 * it and further files form one list; each is copied in under a temporary name and renamed over
 * its target while the old file waits under a second name. The record is changed last, and its
 * outcome decides whether the old files are dropped or restored.
 */
#include "video/render/replace.hpp"

#include <system_error>

#include "video/library/clip_edits.hpp"
#include "video/library/clip_store.hpp"
#include "video/render/drawing_bake.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

namespace fs = std::filesystem;

namespace {

// One file put in place: what it replaced is kept under name + ".previous" until the edit
// is kept or undone.
struct Placed {
  fs::path target;
  fs::path previous;
  bool had_previous = false;
};

// Goes backwards through what was placed. A file that replaced nothing is deleted, and errors are
// ignored because the caller is already reporting a failure.
void undo(const std::vector<Placed>& placed) {
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    std::error_code ec;
    if (it->had_previous) {
      fs::rename(it->previous, it->target, ec);
    } else {
      fs::remove(it->target, ec);
    }
  }
}

void keep(const std::vector<Placed>& placed) {
  for (const auto& p : placed) {
    std::error_code ec;
    if (p.had_previous) fs::remove(p.previous, ec);
  }
}

// The temporary copy sits in the clip directory itself, so the last rename stays within one
// directory and swaps the file in one step. The file names in one list must differ, since a second
// placing would drop the first one's ".previous".
base::Result<Placed> place(const fs::path& dir, const Placement& file) {
  const auto target = dir / file.name;
  const auto temporary = dir / (file.name + ".tmp");
  Placed placed{target, dir / (file.name + ".previous")};
  auto failed = [&](const std::error_code& ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return base::fail(file.failed + ": " + system_error_text(ec));
  };
  std::error_code ec;
  fs::copy_file(file.from, temporary, fs::copy_options::overwrite_existing, ec);
  if (ec) return failed(ec);
  // A leftover from an earlier run would make the hard link fail, as the name must be free.
  fs::remove(placed.previous, ec);
  placed.had_previous = fs::exists(fs::symlink_status(target, ec));
  if (placed.had_previous) {
    // A second name for the old file, so it survives the rename and can come back.
    fs::create_hard_link(target, placed.previous, ec);
    // Some file systems have no hard links; a full copy serves there.
    if (ec) fs::copy_file(target, placed.previous, fs::copy_options::overwrite_existing, ec);
    if (ec) return failed(ec);
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    // The target is still the old file here, so only its second name has to go.
    if (placed.had_previous) fs::remove(placed.previous, ignored);
    return failed(ec);
  }
  return placed;
}

}  // namespace

base::Result<void> place_and_record(const fs::path& clip_dir, const std::vector<Placement>& files,
                                    const RecordChange& change) {
  std::vector<Placed> placed;
  for (const auto& file : files) {
    auto one = place(clip_dir, file);
    if (!one) {
      undo(placed);
      return one.error();
    }
    placed.push_back(std::move(*one));
  }
  if (auto recorded = update_meta_file(clip_dir, change); !recorded) {
    undo(placed);
    return recorded;
  }
  keep(placed);
  return {};
}

base::Result<void> render_and_replace(const fs::path& clip_dir, const fs::path& work_dir,
                                      const fs::path& new_video, std::optional<double> poster_time,
                                      const RecordChange& change,
                                      const std::vector<Placement>& extra) {
  std::vector<Placement> files{{new_video, "clip.mp4", "Could not finalize the clip"}};
  if (poster_time) {
    // Times up to 0.08 become 0.05, so 0.03 gives 0.05 while 2.4 stays 2.4.
    const double at = *poster_time > 0.08 ? *poster_time : 0.05;
    const auto poster = work_dir / "thumbnail_new.jpg";
    // Made before any file is placed, so a failed poster leaves the clip directory untouched.
    if (auto made = run_ffmpeg(
            {"-y", "-ss", number_text(at), "-i", paths::tool_path(new_video), "-frames:v", "1",
             "-vf", std::string(kPosterFilter), "-q:v", "3", paths::tool_path(poster)},
            poster,
            {"Thumbnail generation failed to run: ",
             "Could not generate a preview for this clip."});
        !made) {
      return made;
    }
    files.push_back({poster, "thumbnail.jpg", "Could not finalize the thumbnail"});
  }
  files.insert(files.end(), extra.begin(), extra.end());
  return place_and_record(clip_dir, files, change);
}

}  // namespace video::clip

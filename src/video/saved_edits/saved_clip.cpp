/*
 * Opens a saved clip for an edit and owns that edit's scratch directory: an id becomes a directory
 * under the clips root, whose type, video and record are checked in turn, and the scratch
 * directory is deleted along with the object holding it.
 */
#include "video/saved_edits/saved_clip.hpp"

#include <sys/stat.h>

#include "video/library/clip_store.hpp"

namespace video::clip {

base::Result<SavedClip> open_saved_clip(const app::AppHandle& app, std::string_view clip_id) {
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  const auto dir = clip_dir_of(*root, clip_id);
  if (!dir) return base::fail("This clip could not be found.");
  const auto video = *dir / "clip.mp4";
  // A linked directory could lead an edit outside the library.
  struct stat dir_st {
  }, st{};
  const bool found = ::lstat(dir->c_str(), &dir_st) == 0 && S_ISDIR(dir_st.st_mode) &&
                     ::stat(video.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  auto record = found ? read_clip_record(*dir) : std::nullopt;
  if (!record) return base::fail("This clip could not be found.");
  return SavedClip{*dir, video, std::move(*record)};
}

base::Result<EditWorkDir> EditWorkDir::create(const app::AppHandle& app, std::string_view name) {
  auto dir = paths::clip_tmp_dir(app, name);
  if (!dir) return dir.error();
  return EditWorkDir(std::move(*dir));
}

EditWorkDir::~EditWorkDir() {
  // A moved-from object has an empty path, so the directory is removed once, by its last holder.
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace video::clip

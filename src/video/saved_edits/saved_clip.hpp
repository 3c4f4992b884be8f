#pragma once

// What every edit of a saved clip starts from: its directory, video and record, and a
// work directory of its own that goes when the edit ends.

#include <filesystem>
#include <string_view>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/library/clip_metadata.hpp"

namespace video::clip {

struct SavedClip {
  std::filesystem::path dir;
  std::filesystem::path video;  // dir/"clip.mp4"
  ClipRecord record;
};

// The clip of an id (one plain path component) with a readable record and video; else the
// clips root's own text or "This clip could not be found.".
base::Result<SavedClip> open_saved_clip(const app::AppHandle& app, std::string_view clip_id);

// The work directory clip id + suffix + ".tmp", removed (errors ignored) when this goes.
class EditWorkDir {
 public:
  static base::Result<EditWorkDir> create(const app::AppHandle& app, std::string_view name);
  EditWorkDir(EditWorkDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  EditWorkDir(const EditWorkDir&) = delete;
  EditWorkDir& operator=(const EditWorkDir&) = delete;
  EditWorkDir& operator=(EditWorkDir&&) = delete;
  ~EditWorkDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit EditWorkDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace video::clip

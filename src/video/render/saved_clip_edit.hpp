#pragma once

// What the edits of a saved clip (a drawing baked in, a pause lengthened or removed) share:
// finding the clip, matching a pause the page names, their work directory, and putting
// the render in place so that video and record always agree.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/library/clip_edits.hpp"
#include "video/library/clip_metadata.hpp"

namespace video::clip {

// The page knows pause times and lengths to within this much.
inline constexpr double kPauseTolerance = 0.05;

struct SavedClip {
  std::filesystem::path dir;
  std::filesystem::path video;  // dir / "clip.mp4", a regular file
};

// <clips root>/<clipId> holding a regular "clip.mp4"; "This clip could not be found." for
// any other id or directory, the root's own text when it cannot be had.
base::Result<SavedClip> find_saved_clip(const app::AppHandle& app, std::string_view clip_id);

// The clip's record by the strict reader: "Could not find this clip: {}" when meta.json
// cannot be read, "Could not read this clip's data: {}" when it cannot be parsed, and
// "This clip could not be found." for a record marked deleted.
base::Result<ClipMetadata> read_saved_record(const std::filesystem::path& clip_dir);

// The pause starting at `start` that is `length` long, both within the tolerance: the main
// pause first, then the first drawing event.
std::optional<PauseRef> match_pause(const ClipMetadata& meta, double start, double length);

// The pause with a freeze that starts at `point`, the main pause first.
std::optional<PauseRef> pause_at(const ClipMetadata& meta, double point);

// The pause's name in its voice and backup files: "main-pause" or the event's id.
std::string pause_key(const PauseRef& pause);

// <clips root>/<name>.tmp, removed with everything in it when this goes.
class WorkDir {
 public:
  static base::Result<WorkDir> make(const app::AppHandle& app, const std::string& name);
  WorkDir(WorkDir&& other) noexcept;
  WorkDir& operator=(WorkDir&&) = delete;
  WorkDir(const WorkDir&) = delete;
  ~WorkDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit WorkDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Puts `render` in place of the clip's video (and, with a poster time, renews its poster),
// then applies `change` to the record. The previous video and poster are kept in the work
// directory until the record is written and put back when it cannot be, so a failure at
// any step leaves the clip as it was. `change` also fills what the caller answers.
base::Result<void> replace_and_record(const app::AppHandle& app, const SavedClip& clip,
                                      const WorkDir& work, const std::filesystem::path& render,
                                      std::optional<double> poster_at,
                                      const std::function<void(ClipMetadata&)>& change);

}  // namespace video::clip

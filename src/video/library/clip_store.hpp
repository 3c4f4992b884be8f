#pragma once

// The clips root and its clip directories: listing, reading, deleting and the small
// edits of a clip's record. Everything works on the file system; nothing is cached.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/library/clip_metadata.hpp"

namespace video::paths {

// <app data>/Library/Clips, created with its parents on every call.
base::Result<std::filesystem::path> clips_root(const app::AppHandle& app);

// <clips root>/<name>.tmp, created (or reused as it is). The name must be one plain
// path component.
base::Result<std::filesystem::path> clip_tmp_dir(const app::AppHandle& app, std::string_view name);

}  // namespace video::paths

namespace video::clip {

// The operating system's text for errno `err` followed by its number.
std::string system_error_text(int err);
std::string system_error_text(const std::error_code& ec);

// A clip directory's meta.json as UTF-8 text, or the system's reason (a file that is not
// valid UTF-8 cannot be read as text).
base::Result<std::string> read_meta_text(const std::filesystem::path& clip_dir);

// The clip directory of an id: one plain component under the clips root, or nullopt.
std::optional<std::filesystem::path> clip_dir_of(const std::filesystem::path& clips_root,
                                                 std::string_view clip_id);

// Whether an entry of the clips root may hold a clip: a directory that is not a link and
// not a work directory (".tmp").
bool is_clip_directory(const std::filesystem::directory_entry& entry);

// The record of one clip directory; nothing when meta.json cannot be read or parsed or
// the record is marked deleted. The file is not changed.
std::optional<ClipRecord> read_clip_record(const std::filesystem::path& clip_dir);

// Every readable clip under the root, newest first (updatedAt, else createdAt, compared
// as bytes; ties keep the listing order). Only clip directories are read.
base::Result<std::vector<ClipRecord>> list_clips_in(const std::filesystem::path& clips_root);
base::Result<std::vector<ClipRecord>> list_clips(const app::AppHandle& app);

base::Result<void> delete_clip(const app::AppHandle& app, std::string_view clip_id);
base::Result<void> delete_all_clips(const app::AppHandle& app);

base::Result<void> rename_clip_metadata(const app::AppHandle& app, std::string_view clip_id,
                                        const std::string& name);
base::Result<void> move_clip_location(const app::AppHandle& app, std::string_view clip_id,
                                      ClipLocationType type,
                                      const std::optional<std::string>& location_id);
base::Result<void> set_clip_athletes(const app::AppHandle& app, std::string_view clip_id,
                                     const std::vector<std::string>& athlete_ids);
base::Result<void> add_clip_athlete(const app::AppHandle& app, std::string_view clip_id,
                                    const std::string& athlete_id);

// The poster frame beside a clip video, named by that directory's meta.json.
base::Result<std::filesystem::path> resolve_thumbnail_path(const std::filesystem::path& video_file);

// The selection's length in seconds, or "That selection isn't a valid clip."
base::Result<double> validate_clip_selection(double start_sec, double end_sec, double pause_sec);

}  // namespace video::clip

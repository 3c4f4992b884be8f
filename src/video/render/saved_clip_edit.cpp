/*
 * Finds a saved clip on disk, reads its record, matches pauses by their times, and swaps in a new
 * render so that a failure puts the old files back. replace_and_record sets the old files aside in
 * a WorkDir, puts the render in place and updates the record last. The WorkDir has to outlive that
 * call, because the kept files live in it and go when it is destroyed.
 */
#include "video/render/saved_clip_edit.hpp"

#include <sys/stat.h>

#include <cmath>
#include <system_error>

#include "video/library/clip_store.hpp"
#include "video/render/replace.hpp"

namespace video::clip {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNotFound = "This clip could not be found.";

// The bound itself is excluded: with 0.05, 3.00 and 3.04 agree while 3.00 and 3.06 do not.
bool near(double a, double b) { return std::abs(a - b) < kPauseTolerance; }

// A hard link keeps the previous file at no cost; a copy where links are refused.
base::Result<void> keep_previous(const fs::path& file, const fs::path& kept) {
  // The link shares the file's data, so it holds the old content only while the new file arrives
  // by rename, not by writing into the same file.
  std::error_code ec;
  fs::create_hard_link(file, kept, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(file, kept, fs::copy_options::overwrite_existing, ec);
  }
  if (ec) return base::fail("Could not finalize the clip: " + system_error_text(ec));
  return {};
}

// The kept file back in its place, or, when there was none, the new one removed.
void put_back(const std::optional<fs::path>& kept, const fs::path& file) {
  std::error_code ec;
  if (kept) {
    // If nothing was replaced yet, a hard-linked pair is still one file; rename then succeeds
    // without doing anything and both names stay.
    fs::rename(*kept, file, ec);
  } else {
    fs::remove(file, ec);
  }
}

}  // namespace

base::Result<SavedClip> find_saved_clip(const app::AppHandle& app, std::string_view clip_id) {
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  const auto dir = clip_dir_of(*root, clip_id);
  if (!dir) return base::fail(std::string(kNotFound));
  const auto video = *dir / "clip.mp4";
  // lstat does not follow links, so a symbolic link named clip.mp4 counts as not found.
  struct stat info {};
  if (::lstat(video.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return base::fail(std::string(kNotFound));
  }
  return SavedClip{*dir, video};
}

base::Result<ClipMetadata> read_saved_record(const fs::path& clip_dir) {
  auto text = read_meta_text(clip_dir);
  if (!text) return base::fail("Could not find this clip: " + text.error().message);
  auto meta = parse_clip_metadata(*text);
  if (!meta) return base::fail("Could not read this clip's data: " + meta.error().message);
  if (meta->deleted_at) return base::fail(std::string(kNotFound));
  return meta;
}

std::optional<PauseRef> match_pause(const ClipMetadata& meta, double start, double length) {
  if (near(meta.clip_pause_point_sec, start) && near(main_freeze_sec(meta), length)) {
    return main_pause(meta.clip_pause_point_sec, main_freeze_sec(meta));
  }
  for (const auto& event : meta.drawing_events) {
    if (near(event.timestamp_sec, start) && near(event.freeze_duration_sec, length)) {
      return event_pause(event.id, event.timestamp_sec, event.freeze_duration_sec);
    }
  }
  return std::nullopt;
}

// Only the start is compared, so freezes of zero length are excluded here; a main pause without a
// freeze lets an event at the same point answer.
std::optional<PauseRef> pause_at(const ClipMetadata& meta, double point) {
  if (near(meta.clip_pause_point_sec, point) && main_freeze_sec(meta) > 0) {
    return main_pause(meta.clip_pause_point_sec, main_freeze_sec(meta));
  }
  for (const auto& event : meta.drawing_events) {
    if (near(event.timestamp_sec, point) && event.freeze_duration_sec > 0) {
      return event_pause(event.id, event.timestamp_sec, event.freeze_duration_sec);
    }
  }
  return std::nullopt;
}

std::string pause_key(const PauseRef& pause) {
  return pause.is_main ? "main-pause" : pause.event_id.value_or("");
}

base::Result<WorkDir> WorkDir::make(const app::AppHandle& app, const std::string& name) {
  auto dir = paths::clip_tmp_dir(app, name);
  if (!dir) return dir.error();
  return WorkDir(*dir);
}

// A moved-from path has no promised value, so it is cleared; otherwise the temporary in make could
// remove the directory it just handed over.
WorkDir::WorkDir(WorkDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

WorkDir::~WorkDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

base::Result<void> replace_and_record(const app::AppHandle& app, const SavedClip& clip,
                                      const WorkDir& work, const fs::path& render,
                                      std::optional<double> poster_at,
                                      const std::function<void(ClipMetadata&)>& change) {
  const auto kept_video = work.path() / "previous_clip.mp4";
  if (auto kept = keep_previous(clip.video, kept_video); !kept) return kept;
  const auto poster = clip.dir / "thumbnail.jpg";
  std::optional<fs::path> kept_poster;
  std::error_code ec;
  // With a poster wanted, a regular file is kept and restored, a missing one means the new poster
  // is removed on failure, and anything else, a symbolic link included, is not touched by the
  // restore.
  const auto poster_status = fs::symlink_status(poster, ec);
  if (poster_at && fs::is_regular_file(poster_status)) {
    kept_poster = work.path() / "previous_thumbnail.jpg";
    if (auto kept = keep_previous(poster, *kept_poster); !kept) return kept;
  }
  // A clip that had no poster has the new one removed again.
  const bool restore_poster = poster_at && (kept_poster || !fs::exists(poster_status));
  const auto restore = [&] {
    put_back(kept_video, clip.video);
    if (restore_poster) put_back(kept_poster, poster);
  };
  if (auto replaced = render_and_replace(app, clip.dir, work.path(), render, poster_at);
      !replaced) {
    restore();
    return replaced;
  }
  // Comes last, so that a failure here can still bring back the files the old record describes.
  if (auto recorded = update_meta_file(clip.dir, change); !recorded) {
    restore();
    return recorded;
  }
  return {};
}

}  // namespace video::clip

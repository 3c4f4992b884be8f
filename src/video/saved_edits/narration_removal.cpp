/*
 * Takes a recorded voice back out of a saved clip by laying the backup's untouched sound over the
 * stretch it covered, then dropping its entry from the record. The deletion takes the clip's edit
 * lock before it reads the record, so the entry it finds still holds when the new video goes in.
 * The new sound is made in a work directory, and video and record are swapped in by one call. A
 * failure before or during that swap returns early, with the voice file and its backup still there
 * for the record that names them.
 */
#include <algorithm>

#include "base/safe_path.hpp"
#include "video/library/clip_edit_lock.hpp"
#include "video/library/clip_edits.hpp"
#include "video/library/clip_store.hpp"
#include "video/render/probe.hpp"
#include "video/render/timeline.hpp"
#include "video/saved_edits/narration.hpp"
#include "video/saved_edits/replace.hpp"
#include "video/saved_edits/saved_clip.hpp"

namespace video::clip {

namespace fs = std::filesystem;

// Start and end are put on the frame grid first, and the end is held to the clip's length. With
// start 3, length 4 and a 10 s clip, 3 to 7 is to be restored; if the backup holds only 2.4 s, its
// sound covers 3 to 5.4.
base::Result<RenderedVideo> restore_pristine_narration_window(const fs::path& clip,
                                                              const fs::path& w,
                                                              std::string_view id, double start,
                                                              double length,
                                                              const fs::path& backup) {
  auto probed = probe_duration_sec(clip);
  if (!probed) return base::fail("Could not read this clip.");
  const double d = snap_to_frame(*probed);
  const double s = snap_to_frame(start);
  const double m = snap_to_frame(std::min(s + length, d));
  auto backup_sound = clip_sound(backup);
  if (!backup_sound) return backup_sound.error();
  // Only as much as the backup holds comes back from it; the clip's own sound after that
  // was never narrated over, and the clip keeps its length.
  double restored = m - s;
  // A backup whose length cannot be read is no error here: the whole stretch is then asked of it.
  if (auto held = probe_duration_sec(backup)) restored = std::min(restored, snap_to_frame(*held));
  std::vector<SoundSpan> middle;
  // A start at or past the clip's end makes this zero or negative; the middle then stays empty
  // instead of holding a backward span.
  if (restored > 0) middle.push_back({backup_sound->file, 0, restored});
  return resound_clip(clip, d, s, std::move(middle),
                      w / ("narration_restore_final_" + std::string(id) + ".mp4"),
                      "Could not remove this voice recording.");
}

base::Result<DeletedStandaloneNarrationResult> delete_standalone_narration(
    const app::AppHandle& app, std::string_view clip_id, std::string_view narration_id) {
  // One edit of a clip at a time, shared with the drawing and pause edits.
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  const ClipEditLock editing(*root / std::string(clip_id));
  auto clip = open_saved_clip(app, clip_id);
  if (!clip) return clip.error();
  const auto& list = clip->record.moving_video_narrations;
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const StandaloneNarration& n) { return n.id == narration_id; });
  // The id becomes part of file names below, so one that is not a plain path component is answered
  // like an unknown one before any path is built from it.
  if (it == list.end() || !base::is_plain_component(narration_id)) {
    return base::fail("This voice recording has already been removed.");
  }
  const StandaloneNarration narration = *it;
  const auto backup = clip->dir / narration_backup_name(narration_id);
  std::error_code ec;
  if (!fs::is_regular_file(backup, ec)) {
    return base::fail("This voice recording's original audio could not be found.");
  }

  NarrationsResult result;
  {
    auto work = EditWorkDir::create(app, std::string(clip_id) + "-narration-delete");
    if (!work) return work.error();
    auto restored =
        restore_pristine_narration_window(clip->video, work->path(), narration_id,
                                          narration.start_sec, narration.duration_sec, backup);
    if (!restored) return restored.error();
    result.duration_sec = restored->duration_sec;
    auto placed = render_and_replace(
        clip->dir, work->path(), restored->file, std::nullopt, [&](ClipMetadata& meta) {
          apply_narration_deletion(meta, restored->duration_sec, narration.id);
          result.moving_video_narrations = meta.moving_video_narrations;
        });
    if (!placed) return placed.error();
  }
  // Only once the record no longer names them do the voice and its backup go.
  fs::remove(clip->dir / ("voice-" + narration.id + ".m4a"), ec);
  // Errors are ignored for both files: the record is already written, and a leftover file must not
  // turn a finished deletion into a failed one.
  fs::remove(backup, ec);
  return result;
}

}  // namespace video::clip

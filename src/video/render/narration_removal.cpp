/*
 * Takes one voice recording back out of a saved clip by rebuilding the clip's sound, leaving its
 * length as it was. The deletion looks the recording up in the clip's record, has the sound
 * rebuilt in a work directory from the clip and the recording's backup, then hands the new video
 * and the record change to one replacement call. The recording's own files go last, so a failure
 * at an earlier step leaves them in place.
 */
#include <algorithm>

#include "base/safe_path.hpp"
#include "video/library/clip_edits.hpp"
#include "video/render/narration.hpp"
#include "video/render/probe.hpp"
#include "video/render/replace.hpp"
#include "video/render/saved_clip.hpp"
#include "video/render/timeline.hpp"
#include "video/render/tracking_bake.hpp"

namespace video::clip {

namespace fs = std::filesystem;

// The backup's sound starts at its own zero, so it is read from 0 while the clip is read by clip
// time. With a 20 s clip, a window of 4 s at 5 s and a backup of 3 s, the spans are clip 0 to 5,
// backup 0 to 3 and clip 8 to 20, again 20 s in all.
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
  auto sound = clip_sound(clip);
  if (!sound) return sound.error();
  auto backup_sound = clip_sound(backup);
  if (!backup_sound) return backup_sound.error();
  // Only as much as the backup holds comes back from it; the clip's own sound after that
  // was never narrated over, and the clip keeps its length.
  double restored = m - s;
  // A backup whose length cannot be read does not stop the restore; the whole window is then asked
  // of it.
  if (auto held = probe_duration_sec(backup)) restored = std::min(restored, snap_to_frame(*held));

  std::vector<SoundSpan> spans;
  if (s > 0) spans.push_back({sound->file, 0, s});
  if (restored > 0) spans.push_back({backup_sound->file, 0, restored});
  if (d > s + restored) spans.push_back({sound->file, s + restored, d - s - restored});
  const auto result = w / ("narration_restore_final_" + std::string(id) + ".mp4");
  if (auto done = render_sound_under(clip, spans, sound->format, result,
                                     "Could not remove this voice recording.");
      !done) {
    return done.error();
  }
  auto checked = check_rendered_length(result, d);
  if (!checked) return checked.error();
  return RenderedVideo{result, *checked};
}

base::Result<DeletedStandaloneNarrationResult> delete_standalone_narration(
    const app::AppHandle& app, std::string_view clip_id, std::string_view narration_id) {
  auto clip = open_saved_clip(app, clip_id);
  if (!clip) return clip.error();
  const auto& list = clip->record.moving_video_narrations;
  const auto it = std::find_if(list.begin(), list.end(),
                               [&](const StandaloneNarration& n) { return n.id == narration_id; });
  // The id becomes part of file names below, so one that is not a plain name gets the same answer
  // as an unknown one.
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
  // Neither removal looks at ec: the clip is already replaced, and a leftover file must not turn
  // that into a failure.
  fs::remove(backup, ec);
  return result;
}

}  // namespace video::clip

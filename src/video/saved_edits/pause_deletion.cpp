/*
 * Cuts a pause's freeze out of a saved clip and closes the gap in picture, sound and record. The
 * request is matched to a stored pause under the clip's edit lock, and from there on the stored
 * start and length are used, not the ones sent in. The case chosen for the held picture steers
 * both the render and the record: leaving that picture out costs one more frame, which the later
 * times must follow. The pause's own files go only after the new video and record are in place.
 */
#include "video/saved_edits/pause_deletion.hpp"

#include <algorithm>
#include <system_error>

#include "base/safe_path.hpp"
#include "video/library/clip_edit_lock.hpp"
#include "video/library/clip_store.hpp"
#include "video/render/probe.hpp"
#include "video/render/segments.hpp"
#include "video/render/timeline.hpp"
#include "video/render/tracking_bake.hpp"
#include "video/saved_edits/replace.hpp"
#include "video/saved_edits/saved_clip.hpp"
#include "video/saved_edits/saved_clip_edit.hpp"

namespace video::clip {

namespace fs = std::filesystem;

base::Result<RenderedVideo> bake_pause_deletion(const fs::path& video, const fs::path& w,
                                                double start, double length, HeldFrame held) {
  auto duration = probe_duration_sec(video);
  if (!duration) return base::fail("Could not read this clip.");
  const double d = snap_to_frame(*duration);
  const double s = snap_to_frame(start);
  // A freeze recorded as running past the end is cut at the clip's end, which leaves nothing after
  // it.
  const double e = snap_to_frame(std::min(s + length, d));
  auto sound = clip_sound(video);
  if (!sound) return sound.error();

  Timeline timeline(w, sound->format);
  if (s > kShortestPiece) timeline.add_range(video, 0, s, sound->file, "before.mp4");
  const double frame = 1.0 / kClipFps;
  const bool has_after = e < d - kShortestPiece;
  if (has_after && held == HeldFrame::Still) {
    // The freeze's first picture, under the sound of the frame it takes the place of.
    SegmentSpec once;
    once.source = video;
    once.start = s;
    once.end = s + frame;
    once.frame_limit = 1;
    once.output = w / "held_frame_stand_in.mp4";
    once.video_only = true;
    // Picture from s, sound from e: the next piece goes on at e + frame, so the sound runs through
    // without a jump or a repeat.
    timeline.add_piece(once.output, 1, SoundSpan{sound->file, e},
                       [once](std::stop_token stop) { return encode_segment(once, stop); });
    timeline.add_range(video, e + frame, d, sound->file, "after.mp4");
  } else if (has_after && held == HeldFrame::Dropped) {
    timeline.add_range(video, e + frame, d, sound->file, "after.mp4");
    timeline.cut_before_last();
  } else if (has_after) {
    timeline.add_range(video, e, d, sound->file, "after.mp4");
  }
  // Reached when the freeze fills the clip up to scraps no longer than the shortest piece at
  // either end.
  if (timeline.frames() == 0) {
    return base::fail("Cannot delete this pause — no footage would remain.");
  }
  const auto result = w / "final.mp4";
  if (auto rendered =
          timeline.render(result, "Could not render this clip after deleting the pause.");
      !rendered) {
    return rendered.error();
  }
  // The expected length does not count the extra frame that Dropped leaves out, so in that case
  // the render is 0.04 s shorter than the value passed here.
  auto checked = check_rendered_length(result, d - length);
  if (!checked) return checked.error();
  return RenderedVideo{result, *checked};
}

namespace {

// The voice take and the backup of the untouched freeze that belonged to the pause.
void remove_pause_files(const fs::path& clip_dir, const PauseRef& pause) {
  const std::string key = pause_key(pause);
  if (!base::is_plain_component(key)) return;
  for (const std::string& name : {"voice-" + key + ".m4a", "pristine-freeze-" + key + ".mp4"}) {
    std::error_code ec;
    fs::remove(clip_dir / name, ec);
  }
}

}  // namespace

base::Result<AttachedVoiceResult> delete_drawing_event(const app::AppHandle& app,
                                                       const std::string& clip_id,
                                                       double event_timestamp_sec,
                                                       double duration_sec) {
  // Written as a negation so that NaN is refused along with zero and negative lengths.
  if (!(duration_sec > 0)) return base::fail("This pause has no existing freeze to delete.");
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  const ClipEditLock editing(*root / clip_id);
  auto clip = open_saved_clip(app, clip_id);
  if (!clip) return clip.error();
  const auto pause = match_pause(clip->record, event_timestamp_sec, duration_sec);
  if (!pause) return base::fail("This pause has changed since it was selected. Please try again.");

  AttachedVoiceResult answer;
  {
    auto work = EditWorkDir::create(app, clip_id + "-delete-pause");
    if (!work) return work.error();
    // A clip without drawings holds its paused frame undrawn; a drawn one has no undrawn
    // copy of it left.
    HeldFrame held = clip->record.has_drawings ? HeldFrame::Dropped : HeldFrame::Still;
    // This overrides the choice above, drawings or not: when another pause starts right where this
    // one ends, the picture there belongs to that pause and must stay.
    if (pause_at(clip->record, pause->start_sec + pause->freeze_sec)) held = HeldFrame::None;
    auto cut =
        bake_pause_deletion(clip->video, work->path(), pause->start_sec, pause->freeze_sec, held);
    if (!cut) return cut.error();
    auto recorded =
        render_and_replace(clip->dir, work->path(), cut->file, std::nullopt, [&](ClipMetadata& m) {
          apply_pause_deletion(m, cut->duration_sec, *pause);
          // A held picture left out takes its frame with it: what came after it comes a
          // frame earlier still.
          const double frame = 1.0 / kClipFps;
          // The half frame keeps times at the pause's own start where they are. With the pause at
          // 4 and 2 s long, something at 7 first moves to 5 and then to 4.96, while a time of
          // exactly 4 stays.
          if (held == HeldFrame::Dropped) shift_times_from(m, pause->start_sec + frame / 2, -frame);
          answer = {cut->duration_sec, timeline_of(m)};
        });
    if (!recorded) return recorded.error();
  }
  remove_pause_files(clip->dir, *pause);
  return answer;
}

}  // namespace video::clip

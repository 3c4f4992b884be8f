/*
 * Changes how long a saved pause holds, by rendering the clip anew with a longer or shorter freeze
 * and rewriting the record to match. Checks on the request alone run before the clip is locked and
 * opened; those that depend on the record follow under the lock, so no other edit can change the
 * pause between check and swap. The answer is filled while the record is being rewritten and is
 * returned only if the swap succeeds.
 */
#include "video/saved_edits/pause_extension.hpp"

#include <cmath>

#include "video/library/clip_edit_lock.hpp"
#include "video/library/clip_store.hpp"
#include "video/saved_edits/freeze_extension.hpp"
#include "video/saved_edits/replace.hpp"
#include "video/saved_edits/saved_clip.hpp"
#include "video/saved_edits/saved_clip_edit.hpp"

namespace video::clip {

namespace {

constexpr double kShortestPauseSec = 1.0;

// The checks that need only the request, in the order the page's texts expect.
base::Result<void> check_lengths(const PauseLengthChange& c) {
  // These comparisons are negated so that a NaN in either length fails them; the plain forms would
  // let it through to the render.
  if (!(c.old_duration_sec > 0)) return base::fail("This pause has no existing freeze to change.");
  if (!(std::abs(c.new_duration_sec - c.old_duration_sec) >= kPauseTolerance)) {
    return base::fail("The new pause duration must be different from the current one.");
  }
  // No tolerance is given here, so 0.99 is refused even where the old length was 1.
  if (!(c.new_duration_sec >= kShortestPauseSec)) {
    return base::fail("This pause cannot be shorter than 1 second.");
  }
  return {};
}

// A pause with a voice take may only be shortened, and not below the take.
base::Result<void> check_voice(const ClipRecord& record, const PauseRef& pause, double wanted) {
  const VoiceTake* take = pause_voice(record, pause);
  // Without a take the voice sets no limit, and the length may go either way.
  if (take == nullptr) return {};
  if (wanted > pause.freeze_sec + kPauseTolerance) {
    return base::fail("This pause has voice commentary attached — re-record to change its length.");
  }
  // The floor is the take's length, not the freeze's. A 5 s freeze with a 3 s take accepts 3 to 5,
  // each end widened by the tolerance; anything lower would cut off the end of the speech.
  if (wanted < take->duration_sec - kPauseTolerance) {
    return base::fail("This pause cannot be shorter than its recorded voice commentary.");
  }
  return {};
}

}  // namespace

// The freezeDurationSec key is read from the timeline's main_freeze_sec, not from the length that
// was asked for.
void to_json(nlohmann::ordered_json& out, const ExtendedDrawingEventResult& r) {
  const auto& t = r.timeline;
  out = nlohmann::ordered_json{{"durationSec", r.duration_sec},
                               {"drawingEvents", t.drawing_events},
                               {"clipPausePointSec", t.clip_pause_point_sec},
                               {"freezeDurationSec", t.main_freeze_sec},
                               {"movingVideoNarrations", t.moving_video_narrations}};
}

base::Result<ExtendedDrawingEventResult> extend_drawing_event(const app::AppHandle& app,
                                                              const PauseLengthChange& c) {
  if (auto checked = check_lengths(c); !checked) return checked.error();
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  const ClipEditLock editing(*root / c.clip_id);
  auto clip = open_saved_clip(app, c.clip_id);
  if (!clip) return clip.error();
  const ClipRecord& record = clip->record;
  // The limit is the clip's length before this change, its present freezes included: a 10 s clip
  // takes a pause of up to 10 s plus the tolerance.
  if (c.new_duration_sec > record.duration_sec + kPauseTolerance) {
    return base::fail("This pause cannot be longer than the clip's total duration.");
  }
  const auto pause = match_pause(record, c.event_timestamp_sec, c.old_duration_sec);
  if (!pause) return base::fail("This pause has changed since it was selected. Please try again.");
  if (auto voiced = check_voice(record, *pause, c.new_duration_sec); !voiced) {
    return voiced.error();
  }

  auto work = EditWorkDir::create(app, c.clip_id + "-extend");
  if (!work) return work.error();
  // The stored start and length go into the render, since the request's may be off by as much as
  // the tolerance and the cut would then miss the freeze's edges.
  auto rendered = bake_freeze_extension(clip->video, work->path(), pause->start_sec,
                                        pause->freeze_sec, c.new_duration_sec);
  if (!rendered) return rendered.error();
  ExtendedDrawingEventResult answer;
  auto recorded = render_and_replace(
      clip->dir, work->path(), rendered->file, std::nullopt, [&](ClipMetadata& m) {
        // The length recorded is the one the render reports, not the old length plus the change,
        // so the record agrees with the file put in place.
        apply_pause_length(m, rendered->duration_sec, *pause, c.new_duration_sec);
        answer = {rendered->duration_sec, timeline_of(m)};
      });
  if (!recorded) return recorded.error();
  return answer;
}

}  // namespace video::clip

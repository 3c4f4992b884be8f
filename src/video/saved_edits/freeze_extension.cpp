/*
 * Changes a freeze by dividing the clip into the footage before it, the freeze itself and the
 * footage after it, and rendering these on one Timeline. The cut points are snapped to whole
 * frames first, so neighbouring stretches meet on the same frame. add_freeze_change supplies only
 * the middle and expects start and end already snapped; the length check comes last, on the
 * finished file.
 */
#include "video/saved_edits/freeze_extension.hpp"

#include <algorithm>
#include <cmath>

#include "video/render/probe.hpp"
#include "video/render/segments.hpp"
#include "video/render/timeline.hpp"
#include "video/render/tracking_bake.hpp"

namespace video::clip {

namespace {

// The freeze shown once before its repeated rest.
constexpr double kEntranceSec = 2.0;

}  // namespace

void add_freeze_change(Timeline& timeline, const std::filesystem::path& video,
                       const std::optional<std::filesystem::path>& sound, double start, double end,
                       double old_sec, double new_sec, const std::filesystem::path& w) {
  if (new_sec <= old_sec) {
    // The freeze may have been cut off by the clip's end, so the shortened range also stops at
    // end.
    timeline.add_range(video, start, std::min(start + new_sec, end), sound, "shortened_freeze.mp4");
    return;
  }
  // A freeze of 5 s extended to 9 s plays its first 2 s once, then fills 7 s by repeating the
  // other 3 s. One of 2.05 s would leave only 0.05 s to repeat, so it is repeated whole for all of
  // new_sec.
  const double entrance = std::min(old_sec, kEntranceSec);
  double repeated_from = start;
  const char* source_name = "event_segment.mp4";
  const char* looped_name = "extended_freeze.mp4";
  double looped_sec = new_sec;
  if (old_sec - entrance > kShortestPiece) {
    timeline.add_range(video, start, start + entrance, sound, "entrance.mp4");
    repeated_from = start + entrance;
    source_name = "settled_source.mp4";
    looped_name = "extended_settled.mp4";
    looped_sec = new_sec - entrance;
  }
  // The repeated stretch as its own exact piece, then that piece over and over. Under it
  // lies the pause's silence, made afresh: the freeze's own sound carries, in its last
  // moment, the first sound of the footage after it, which repeated would tick at every
  // turn.
  const auto period = clip_frames(end - repeated_from);
  const SegmentSpec once{video, repeated_from,   end, period, std::nullopt, std::nullopt,
                         false, w / source_name, true};
  const auto looped = w / looped_name;
  const auto frames = clip_frames(looped_sec);
  // Encoding and looping form one piece because pieces run side by side: as two, the loop could
  // read its source before it was written. The empty SoundSpan names no file, which gives silence.
  timeline.add_piece(looped, frames, SoundSpan{},
                     [once, looped, frames](std::stop_token stop) -> base::Result<void> {
                       if (auto made = encode_segment(once, stop); !made) return made;
                       return loop_picture(once.output, looped, frames, stop);
                     });
}

base::Result<RenderedVideo> bake_freeze_extension(const std::filesystem::path& video,
                                                  const std::filesystem::path& w, double t,
                                                  double old_sec, double new_sec) {
  auto probed = probe_duration_sec(video);
  if (!probed) return base::fail("Could not read this clip.");
  const double dur = snap_to_frame(*probed);
  const double start = snap_to_frame(t);
  // A freeze at 8 s lasting 5 s in a 12 s clip ends at 12, and then no footage is added after it.
  const double end = snap_to_frame(std::min(start + old_sec, dur));
  auto sound = clip_sound(video);
  if (!sound) return sound.error();

  Timeline timeline(w, sound->format);
  if (start > kShortestPiece) timeline.add_range(video, 0, start, sound->file, "before.mp4");
  add_freeze_change(timeline, video, sound->file, start, end, old_sec, new_sec, w);
  if (end < dur - kShortestPiece) timeline.add_range(video, end, dur, sound->file, "after.mp4");

  const auto result = w / "final.mp4";
  if (auto done = timeline.render(result, "Could not render the extended pause into this clip.");
      !done) {
    return done.error();
  }
  return finish_bake_freeze_extension(result, dur, new_sec, old_sec);
}

base::Result<RenderedVideo> finish_bake_freeze_extension(const std::filesystem::path& rendered,
                                                         double duration_sec, double new_sec,
                                                         double old_sec) {
  // The difference is negative for a shortened freeze: a 20 s clip whose pause goes from 5 s to 3
  // s is expected to last 18 s.
  auto length = check_rendered_length(rendered, duration_sec + (new_sec - old_sec));
  if (!length) return length.error();
  return RenderedVideo{rendered, *length};
}

}  // namespace video::clip

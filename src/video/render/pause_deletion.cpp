/*
 * Cuts a freeze out of a saved clip and updates the record to match. The deletion matches the
 * pause named by the page against the record, bakes a new video from the footage on either side in
 * a work directory, and puts it in place together with the changed record. The pause's own files
 * are removed only after that has succeeded. Pictures and sound are encoded as separate pieces
 * side by side and joined at the end.
 */
#include "video/render/pause_deletion.hpp"

#include <cmath>
#include <system_error>

#include "base/safe_path.hpp"
#include "video/library/clip_edit_lock.hpp"
#include "video/render/drawing_bake.hpp"
#include "video/render/joins.hpp"
#include "video/render/probe.hpp"
#include "video/render/saved_clip_edit.hpp"
#include "video/render/segments.hpp"

namespace video::clip {

namespace fs = std::filesystem;

namespace {

// Nearest 1/25 s, halves away from zero.
double snap(double seconds) { return std::round(seconds * kClipFps) / kClipFps; }

}  // namespace

void to_json(nlohmann::ordered_json& out, const AttachedVoiceResult& r) {
  using json = nlohmann::ordered_json;
  const auto& t = r.timeline;
  // A clip without a voice at its main pause sends null, so the key is present either way.
  out = json{{"durationSec", r.duration_sec},
             {"drawingEvents", t.drawing_events},
             {"clipPausePointSec", t.clip_pause_point_sec},
             {"freezeDurationSec", t.main_freeze_sec},
             {"mainPauseVoice", t.main_pause_voice ? json(*t.main_pause_voice) : json(nullptr)},
             {"movingVideoNarrations", t.moving_video_narrations}};
}

// With a 10 s clip and a pause of 2 s at 3 s, s is 3 and e is 5: before.mp4 holds 75 frames,
// after.mp4 holds 125, and the result lasts 8 s.
base::Result<PauseCut> bake_pause_deletion(const fs::path& video, const fs::path& w, double start,
                                           double length) {
  auto duration = probe_duration_sec(video);
  if (!duration) return base::fail("Could not read this clip.");
  const double d = snap(*duration);
  const double s = snap(start);
  const double e = snap(std::min(s + length, d));
  auto sound = probe_audio_format(video);
  if (!sound) return sound.error();
  const bool has_sound = sound->has_value();
  SoundFormat format;
  if (has_sound) format = {(*sound)->sample_rate, (*sound)->channel_layout};

  std::vector<fs::path> pictures;
  std::vector<SoundSpan> spans;
  std::vector<Piece> pieces;
  // Picture [from, to) of the clip as exact frames, and the clip's sound under it.
  const auto keep = [&](double from, double to, const char* name) {
    // The sound span takes its length from this frame count, not from the times, so sound and
    // picture stay equally long at the seam.
    const auto frames = std::llround((to - from) * kClipFps);
    const SegmentSpec spec{video,        from,      to,       frames, std::nullopt,
                           std::nullopt, has_sound, w / name, true};
    pictures.push_back(spec.output);
    spans.push_back({has_sound ? std::optional(video) : std::nullopt, from,
                     static_cast<double>(frames) / kClipFps});
    // The spec is copied into the closure because the piece runs after keep has returned.
    pieces.push_back([spec](std::stop_token t) { return encode_segment(spec, t); });
  };
  // The earlier side goes first, since pictures and spans are joined in the order they are pushed.
  // A side no longer than kShortestPiece is dropped.
  if (s > kShortestPiece) keep(0, s, "before.mp4");
  if (e < d - kShortestPiece) keep(e, d, "after.mp4");
  if (pictures.empty()) return base::fail("Cannot delete this pause — no footage would remain.");
  const auto sound_track = w / "sound.m4a";
  // Added after both keep calls, since the closure copies spans as they stand here.
  pieces.push_back([spans, format, sound_track](std::stop_token t) {
    return encode_sound(spans, format, sound_track, t);
  });
  if (auto done = run_side_by_side(pieces); !done) return done.error();

  const auto result = w / "final.mp4";
  if (auto joined = join_pictures_and_sound(pictures, w / "concat_list.txt", sound_track, result,
                                            "Could not render this clip after deleting the pause.");
      !joined) {
    return base::fail("Could not render this clip after deleting the pause.");
  }
  auto checked = check_rendered_length(result, d - length);
  if (!checked) return checked.error();
  return PauseCut{result, *checked};
}

namespace {

// The voice take and the backup of the untouched freeze that belonged to the pause.
void remove_pause_files(const fs::path& clip_dir, const PauseRef& pause) {
  const std::string key = pause_key(pause);
  // A key that is not a plain name removes nothing. A failed removal is ignored, as the clip is
  // already saved without the pause.
  for (const std::string& name : {"voice-" + key + ".m4a", "pristine-freeze-" + key + ".mp4"}) {
    if (!base::is_plain_component(key) || !base::is_plain_component(name)) return;
    std::error_code ec;
    fs::remove(clip_dir / name, ec);
  }
}

}  // namespace

base::Result<AttachedVoiceResult> delete_drawing_event(const app::AppHandle& app,
                                                       const std::string& clip_id,
                                                       double event_timestamp_sec,
                                                       double duration_sec) {
  // Written as a negation so that NaN is refused too.
  if (!(duration_sec > 0)) return base::fail("This pause has no existing freeze to delete.");
  auto clip = find_saved_clip(app, clip_id);
  if (!clip) return clip.error();
  // Taken before the record is read and kept until the function returns, so matching the pause,
  // replacing the clip and removing the files all happen under it.
  const ClipEditLock editing(clip->dir);
  auto meta = read_saved_record(clip->dir);
  if (!meta) return base::fail("This clip could not be found.");
  const auto pause = match_pause(*meta, event_timestamp_sec, duration_sec);
  if (!pause) return base::fail("This pause has changed since it was selected. Please try again.");

  AttachedVoiceResult answer;
  {
    auto work = WorkDir::make(app, clip_id + "-delete-pause");
    if (!work) return work.error();
    auto cut = bake_pause_deletion(clip->video, work->path(), pause->start_sec, pause->freeze_sec);
    if (!cut) return cut.error();
    auto recorded =
        replace_and_record(app, *clip, *work, cut->file, std::nullopt, [&](ClipMetadata& m) {
          apply_pause_deletion(m, cut->duration_sec, *pause);
          answer = {cut->duration_sec, timeline_of(m)};
        });
    if (!recorded) return recorded.error();
  }
  remove_pause_files(clip->dir, *pause);
  return answer;
}

}  // namespace video::clip

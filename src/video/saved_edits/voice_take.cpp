/*
 * Lays a recording over one pause of a saved clip and stores the new video, the voice file and the
 * changed record together. attach_voice_to_drawing_event takes the clip's edit lock, finds the
 * pause, measures the recording and refuses overlapping takes before the clip is rendered.
 * bake_voice_attachment then rebuilds the clip as the part before, the pause and the part after,
 * with the voice mixed into the middle. The pause comes from a backup made at its first take, so a
 * later take replaces the earlier one's sound and isn't added on top.
 */
#include "video/saved_edits/voice_take.hpp"

#include <algorithm>
#include <cmath>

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
#include "video/saved_edits/voice_mix.hpp"

namespace video::clip {

namespace fs = std::filesystem;

namespace {

// A pause matches the page's values within this much.
constexpr double kShortestMatchedSec = 1.0;

std::string freeze_backup_name(std::string_view label) {
  return "pristine-freeze-" + std::string(label) + ".mp4";
}

struct MatchedPause {
  PauseRef pause;
  std::string label;
};

// The shared pause match, refusing a pause without a freeze and an event id that could not
// name its voice and backup files.
std::optional<MatchedPause> find_pause(const ClipRecord& record, double at, double length) {
  auto pause = match_pause(record, at, length);
  if (!pause || !(pause->freeze_sec > 0)) return std::nullopt;
  std::string label = pause_key(*pause);
  if (!pause->is_main && !base::is_plain_component(label)) return std::nullopt;
  return MatchedPause{std::move(*pause), std::move(label)};
}

// Whether a take of voice_sec at the pause would run into another pause's take.
bool overlaps_other_take(const ClipRecord& record, const PauseRef& target, double voice_sec) {
  // The target's own take is left out, since the new one replaces it.
  std::vector<std::pair<double, double>> takes;
  if (!target.is_main && record.main_pause_voice) {
    takes.emplace_back(record.clip_pause_point_sec, record.main_pause_voice->duration_sec);
  }
  for (const auto& event : record.drawing_events) {
    if (!event.voice || (!target.is_main && event.id == target.event_id)) continue;
    takes.emplace_back(event.timestamp_sec, event.voice->duration_sec);
  }
  // Touching takes are allowed within the tolerance: beside a take from 10 s to 14 s, a new one
  // may start at 13.97 s but not at 13.90 s, and one starting at 7 s may last 3.04 s but not 3.10
  // s.
  const double t = target.start_sec;
  return std::any_of(takes.begin(), takes.end(), [&](const auto& take) {
    const auto [s, l] = take;
    return t < s + l - kPauseTolerance && t + voice_sec - kPauseTolerance > s;
  });
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const AttachedVoiceResult& r) {
  const auto& t = r.timeline;
  out = nlohmann::ordered_json{{"durationSec", r.duration_sec},
                               {"drawingEvents", t.drawing_events},
                               {"clipPausePointSec", t.clip_pause_point_sec},
                               {"freezeDurationSec", t.main_freeze_sec},
                               {"mainPauseVoice", nullptr},
                               {"movingVideoNarrations", t.moving_video_narrations}};
  if (t.main_pause_voice) out["mainPauseVoice"] = *t.main_pause_voice;
}

base::Result<FreezeBackup> ensure_pristine_freeze_backup(const fs::path& clip,
                                                         const fs::path& clip_dir,
                                                         const fs::path& w, std::string_view label,
                                                         double t25, double length) {
  const auto backup = clip_dir / freeze_backup_name(label);
  std::error_code ec;
  // An existing backup is used as it is; one that can't be read stops the edit, because the clip's
  // pause may already carry a take and can't stand in for it.
  if (fs::exists(backup, ec)) {
    auto held = probe_duration_sec(backup);
    if (!held) return base::fail("Could not read this segment's voice backup.");
    // The length is the backup's own, which can differ from the pause's present length; the bake
    // changes it to fit.
    return FreezeBackup{backup, snap_to_frame(*held), false};
  }
  auto sound = clip_sound(clip);
  if (!sound) return sound.error();
  const std::string name = "pristine_freeze_fresh_" + std::string(label);
  Timeline timeline(w, sound->format);
  timeline.add_range(clip, t25, t25 + length, sound->file, name + "_picture.mp4");
  const auto fresh = w / (name + ".mp4");
  if (auto done = timeline.render(fresh, "Could not render this clip."); !done) {
    return done.error();
  }
  return FreezeBackup{fresh, static_cast<double>(timeline.frames()) / kClipFps, true};
}

base::Result<VoiceBake> bake_voice_attachment(const fs::path& clip, const fs::path& clip_dir,
                                              const fs::path& w, std::string_view label,
                                              const fs::path& voice, bool matched, double t,
                                              double pause_sec, double voice_sec) {
  auto probed = probe_duration_sec(clip);
  if (!probed) return base::fail("Could not read this clip.");
  const double dur = snap_to_frame(*probed);
  const double t25 = snap_to_frame(t);
  auto backup = ensure_pristine_freeze_backup(clip, clip_dir, w, label, t25, pause_sec);
  if (!backup) return backup.error();
  auto sound = clip_sound(clip);
  if (!sound) return sound.error();
  auto backup_sound = clip_sound(backup->file);
  if (!backup_sound) return backup_sound.error();
  const std::string l(label);
  const auto& b = *backup;

  // The replaced stretch starts with the pause rebuilt from its backup; with "kept" and a
  // longer voice the clip's own footage after the pause follows.
  const double replaced = matched ? pause_sec : std::max(pause_sec, voice_sec);
  // With a clip of 30 s, a pause at 10 s for 3 s and a voice of 5 s, "kept" replaces 10 to 15 s
  // and "matched" 10 to 13 s. The cap at dur keeps a stretch near the end inside the clip.
  const double end = snap_to_frame(std::min(replaced + t25, dur));
  Timeline timeline(w, sound->format);
  if (t25 > kShortestPiece) {
    timeline.add_range(clip, 0, t25, sound->file, "voice_before_" + l + ".mp4");
  }
  // From the mark on, the timeline holds just the replaced stretch, whose sound can then be read
  // and swapped; the part after must not be added before that swap.
  const auto mark = timeline.mark();
  if (matched) {
    add_freeze_change(timeline, b.file, backup_sound->file, 0, b.length, b.length, voice_sec, w);
  } else if (voice_sec > pause_sec + kShortestPiece) {
    add_freeze_change(timeline, b.file, backup_sound->file, 0, b.length, b.length, pause_sec, w);
    // In the 30 s example this is the footage from 13 to 15 s; the 0.04 s floor keeps the range
    // from being empty.
    timeline.add_range(clip, t25 + pause_sec, std::max(end, t25 + pause_sec + 0.04), sound->file,
                       "voice_window_remainder_" + l + ".mp4");
  } else {
    // The voice ends within the pause or outlasts it by at most kShortestPiece, too little for a
    // piece of its own, so the freeze covers it.
    add_freeze_change(timeline, b.file, backup_sound->file, 0, b.length, b.length, replaced, w);
  }

  // The voice goes over the sound of that stretch, mixed once at the clip's sample rate.
  double window = 0;
  for (const auto& span : timeline.sound_from(mark)) window += span.length;
  const auto base = w / ("voice_window_" + l + ".m4a");
  if (auto encoded = encode_sound(timeline.sound_from(mark), sound->format, base); !encoded) {
    return encoded.error();
  }
  const double mixed_sec = std::min(voice_sec, window);
  const auto narrated = w / ("narrated_window_" + l + ".mp4");
  if (auto mixed = mux_voice_onto_window(base, voice, narrated, mixed_sec); !mixed) {
    return mixed.error();
  }
  // A voice of 2 s over a 3 s window gives the mix from 0 to 2 s and the unmixed sound from 2 to 3
  // s, so the sound keeps the length of its picture.
  std::vector<SoundSpan> spans{{narrated, 0, mixed_sec}};
  if (window > mixed_sec) spans.push_back({base, mixed_sec, window - mixed_sec});
  timeline.replace_sound_from(mark, spans);

  if (end < dur - kShortestPiece) {
    timeline.add_range(clip, end, dur, sound->file, "voice_after_" + l + ".mp4");
  }
  const auto result = w / ("voice_final_" + l + ".mp4");
  if (auto done = timeline.render(result, "Could not render the voice recording into this clip.");
      !done) {
    return done.error();
  }
  // "matched" turns the 30 s example into 30 + 5 - 3 = 32 s; "kept" leaves it at 30 s.
  auto length = check_rendered_length(result, matched ? dur + voice_sec - pause_sec : dur);
  if (!length) return length.error();
  return VoiceBake{{result, *length}, *backup};
}

base::Result<AttachedVoiceResult> attach_voice_to_drawing_event(
    const app::AppHandle& app, std::string_view clip_id, double event_timestamp_sec,
    double event_duration_sec, std::string_view voice_base64, std::string_view sync_mode) {
  if (sync_mode != "kept" && sync_mode != "matched") {
    return base::fail("Unrecognized voice sync mode.");
  }
  const bool matched = sync_mode == "matched";
  // One edit of a clip at a time, shared with the drawing and pause edits.
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  // Held from before the record is read until the function returns, so the pause found is still
  // right when the files are swapped in.
  const ClipEditLock editing(*root / std::string(clip_id));
  auto clip = open_saved_clip(app, clip_id);
  if (!clip) return clip.error();
  const ClipRecord& record = clip->record;
  const auto found = find_pause(record, event_timestamp_sec, event_duration_sec);
  if (!found) return base::fail("This pause has changed since it was selected. Please try again.");
  const PauseRef& pause = found->pause;

  auto work = EditWorkDir::create(app, std::string(clip_id) + "-voice");
  if (!work) return work.error();
  const auto& w = work->path();
  auto recording = read_recording(voice_base64, w);
  if (!recording) return recording.error();
  const double v = recording->duration_sec;
  const double t = pause.start_sec;
  // A matched recording of 0.4 s gets a pause of 1 s. A kept one of 5 s at 28 s in a 30 s clip is
  // cut to 2 s.
  const double voice_sec = matched ? std::min(std::max(v, kShortestMatchedSec), record.duration_sec)
                                   : std::min(v, std::max(record.duration_sec - t, kShortestPiece));
  if (overlaps_other_take(record, pause, voice_sec)) {
    return base::fail(
        "This recording would overlap another analysis segment's existing narration.");
  }

  // pause.freeze_sec is the recorded length; the page's value may be off by the tolerance.
  auto baked = bake_voice_attachment(clip->video, clip->dir, w, found->label, recording->file,
                                     matched, t, pause.freeze_sec, voice_sec);
  if (!baked) return baked.error();
  auto asset = convert_voice(recording->file, w);
  if (!asset) return asset.error();

  const std::string asset_name = "voice-" + found->label + ".m4a";
  std::vector<Placement> files{{*asset, asset_name, "Could not save the voice recording"}};
  if (baked->backup.is_new) {
    files.push_back({baked->backup.file, freeze_backup_name(found->label),
                     "Could not save this segment's voice backup"});
  }
  // The take records the recording's own length v, as the stored file is uncut, while voice_sec is
  // the length it is given in the clip.
  const VoiceAttach attach{baked->video.duration_sec, pause, std::string(sync_mode),
                           VoiceTake{asset_name, v, std::string(sync_mode)}, voice_sec};
  AttachedVoiceResult result{baked->video.duration_sec, {}};
  // Without a poster time thumbnail.jpg stays; result.timeline is filled inside the change, after
  // the attach is applied, so it shows the record as written.
  auto placed = render_and_replace(
      clip->dir, w, baked->video.file, std::nullopt,
      [&](ClipMetadata& meta) {
        apply_voice_attach(meta, attach);
        result.timeline = timeline_of(meta);
      },
      files);
  if (!placed) return placed.error();
  return result;
}

}  // namespace video::clip

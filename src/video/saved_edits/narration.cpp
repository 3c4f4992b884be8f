/*
 * Lays a voice recording over part of a saved clip, either as a new narration or in place of an
 * earlier one. The sound from before the voice is kept in a backup, and each mix starts from that
 * backup instead of the clip, so a new recording does not land on top of the old one. An attach
 * holds the clip's edit lock, prepares the backup, the new video and the voice asset, and hands
 * them over for replacement at the end; a failure before that returns with nothing handed over.
 */
#include "video/saved_edits/narration.hpp"

#include <algorithm>

#include "base/safe_path.hpp"
#include "base/uuid.hpp"
#include "video/library/clip_edit_lock.hpp"
#include "video/library/clip_edits.hpp"
#include "video/library/clip_store.hpp"
#include "video/render/probe.hpp"
#include "video/render/timeline.hpp"
#include "video/saved_edits/replace.hpp"
#include "video/saved_edits/saved_clip.hpp"
#include "video/saved_edits/voice_mix.hpp"

namespace video::clip {

namespace fs = std::filesystem;

namespace {

// A window shorter than this at the clip's end is still mixed.
constexpr double kShortestWindow = 0.08;
// A backup this much shorter than the window still serves. It is just over one frame (0.04 s at 25
// per second), so rounding to frames does not force an extension.
constexpr double kBackupSlack = 0.05;

std::string voice_asset_name(std::string_view id) { return "voice-" + std::string(id) + ".m4a"; }

// The error_code form does not throw when the lookup fails; the file then counts as absent.
bool file_exists(const fs::path& file) {
  std::error_code ec;
  return fs::exists(file, ec);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const NarrationsResult& r) {
  out = nlohmann::ordered_json{{"durationSec", r.duration_sec},
                               {"movingVideoNarrations", r.moving_video_narrations}};
}

std::string narration_backup_name(std::string_view narration_id) {
  return "pristine-narration-" + std::string(narration_id) + ".mp4";
}

// Lists the backups present in dir for the clip's pauses and its other narrations, each with its
// place in the clip, from which the sound under a new voice can be rebuilt.
std::vector<BackupPiece> narration_backup_pieces(const fs::path& dir, const ClipRecord& record,
                                                 std::string_view narration_id) {
  std::vector<BackupPiece> pieces;
  auto add = [&](double start, double length, std::string_view label, bool freeze) {
    // The label becomes part of a file name, so one that is not a plain path component is skipped,
    // as is a backup that does not exist.
    if (!base::is_plain_component(label)) return;
    const auto file = dir / (freeze ? "pristine-freeze-" + std::string(label) + ".mp4"
                                    : narration_backup_name(label));
    if (file_exists(file)) pieces.push_back({start, length, file});
  };
  if (record.freeze_duration_sec > 0) {
    add(record.clip_pause_point_sec, record.freeze_duration_sec, "main-pause", true);
  }
  for (const auto& event : record.drawing_events) {
    if (event.freeze_duration_sec > 0) {
      add(event.timestamp_sec, event.freeze_duration_sec, event.id, true);
    }
  }
  for (const auto& n : record.moving_video_narrations) {
    // The narration being recorded is left out: its own backup is handled separately by
    // ensure_pristine_narration_backup.
    if (n.id != narration_id) add(n.start_sec, n.duration_sec, n.id, false);
  }
  return pieces;
}

// Ends in one of three ways: without a backup the whole window is rebuilt, a long enough backup is
// used as it is, and a shorter one is extended. is_new tells the caller whether the file still has
// to be stored with the clip.
base::Result<NarrationBackup> ensure_pristine_narration_backup(
    const fs::path& w, const fs::path& clip, const fs::path& dir, std::string_view id, double start,
    double window, const std::vector<BackupPiece>& pieces) {
  const std::string label(id);
  const auto backup = dir / narration_backup_name(id);
  if (!file_exists(backup)) {
    auto fresh =
        reconstruct_pristine_span(w, clip, pieces, "narration_fresh_" + label, start, window);
    if (!fresh) return fresh.error();
    return NarrationBackup{*fresh, true};
  }
  auto held = probe_duration_sec(backup);
  if (!held) return base::fail("Could not read this narration's voice backup.");
  // Snapped, so the part to be added starts on the frame where the held part stops.
  const double b = snap_to_frame(*held);
  if (window <= b + kBackupSlack) return NarrationBackup{backup, false};

  // Only the missing end is rebuilt, as the held part already has the sound without the voice.
  // With a backup of 4 s and a window of 6 s, that is 2 s beginning at start + 4.
  auto delta =
      reconstruct_pristine_span(w, clip, pieces, "narration_delta_" + label, start + b, window - b);
  if (!delta) return delta.error();
  auto backup_sound = clip_sound(backup);
  if (!backup_sound) return backup_sound.error();
  auto delta_sound = clip_sound(*delta);
  if (!delta_sound) return delta_sound.error();
  auto delta_length = probe_duration_sec(*delta);
  if (!delta_length) return base::fail("Could not extend this narration's voice backup.");
  // The extension is written to the work directory in the held backup's sound format, and the
  // stored backup is only read here.
  Timeline joined(w, backup_sound->format);
  joined.add_range(backup, 0, b, backup_sound->file, "narration_backup_held_" + label + ".mp4");
  joined.add_range(*delta, 0, snap_to_frame(*delta_length), delta_sound->file,
                   "narration_backup_delta_" + label + ".mp4");
  const auto extended = w / ("pristine_narration_extended_" + label + ".mp4");
  if (auto done = joined.render(extended, "Could not extend this narration's voice backup.");
      !done) {
    return done.error();
  }
  return NarrationBackup{extended, true};
}

base::Result<RenderedVideo> bake_standalone_narration(const fs::path& clip, const fs::path& w,
                                                      std::string_view id, double start,
                                                      double span, const fs::path& backup,
                                                      const fs::path& voice, double window) {
  auto probed = probe_duration_sec(clip);
  if (!probed) return base::fail("Could not read this clip.");
  const double d = snap_to_frame(*probed);
  const double s = snap_to_frame(start);
  // The span stops at the clip's end, even when an earlier recording was longer than the room left
  // for it.
  const double m = snap_to_frame(std::min(s + span, d));
  auto backup_sound = clip_sound(backup);
  if (!backup_sound) return backup_sound.error();

  const std::string label(id);
  const auto narrated = w / ("narrated_window_" + label + ".mp4");
  if (auto mixed = mux_voice_onto_window(backup, voice, narrated, window); !mixed) {
    return mixed.error();
  }
  // The picture stays as it is: only the sound of [s, m) changes, the voice over its first
  // part and the rest of the span taken back from the backup.
  const double mixed_length = std::min(window, m - s);
  // Times in the backup count from the narration's start, not the clip's. If 5 s replace an
  // earlier 8 s, the middle is the 5 s mix followed by 3 s of backup from its second 5, which
  // removes the rest of the old voice.
  std::vector<SoundSpan> middle{{narrated, 0, mixed_length}};
  if (m - s > mixed_length) {
    middle.push_back({backup_sound->file, mixed_length, m - s - mixed_length});
  }
  return resound_clip(clip, d, s, std::move(middle), w / ("narration_final_" + label + ".mp4"),
                      "Could not render the voice recording into this clip.");
}

base::Result<AttachedStandaloneNarrationResult> attach_standalone_narration(
    const app::AppHandle& app, std::string_view clip_id,
    const std::optional<std::string>& narration_id, double start_sec,
    std::string_view voice_base64) {
  // One edit of a clip at a time, shared with the drawing and pause edits.
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  // Taken before the record is read and held until return, so another edit using this lock cannot
  // change the clip between reading and replacing.
  const ClipEditLock editing(*root / std::string(clip_id));
  auto clip = open_saved_clip(app, clip_id);
  if (!clip) return clip.error();
  const ClipRecord& record = clip->record;

  std::string id;
  double start = start_sec;
  double previous = 0;
  // For an existing narration the start comes from the record and start_sec is ignored. Its old
  // length is kept because the new voice may be shorter.
  if (narration_id) {
    const auto& list = record.moving_video_narrations;
    const auto it = std::find_if(list.begin(), list.end(), [&](const StandaloneNarration& n) {
      return n.id == *narration_id;
    });
    if (it == list.end() || !base::is_plain_component(it->id)) {
      return base::fail(
          "This voice recording has changed since it was selected. Please try again.");
    }
    id = it->id;
    start = it->start_sec;
    previous = it->duration_sec;
  } else {
    id = base::random_uuid();
  }
  // Written as a negation so that NaN is refused too. In a 60 s clip a start of 59.92 s or later
  // is outside.
  if (!(start >= 0) || start >= record.duration_sec - kShortestWindow) {
    return base::fail("This position is outside the clip.");
  }

  auto work = EditWorkDir::create(app, std::string(clip_id) + "-narration");
  if (!work) return work.error();
  const auto& w = work->path();
  auto recording = read_recording(voice_base64, w);
  if (!recording) return recording.error();
  // A recording that runs past the clip's end is mixed only up to it: 10 s placed at 55 s in a 60
  // s clip gives a window of 5 s.
  const double window =
      std::min(recording->duration_sec, std::max(record.duration_sec - start, kShortestWindow));
  // Covers the longer of the old voice and the new one, so nothing of the old remains audible
  // after a shorter recording.
  const double span = std::max(previous, window);

  const auto pieces = narration_backup_pieces(clip->dir, record, id);
  auto backup =
      ensure_pristine_narration_backup(w, clip->video, clip->dir, id, start, window, pieces);
  if (!backup) return backup.error();
  auto baked = bake_standalone_narration(clip->video, w, id, start, span, backup->file,
                                         recording->file, window);
  if (!baked) return baked.error();
  auto asset = convert_voice(recording->file, w);
  if (!asset) return asset.error();

  std::vector<Placement> files{
      {*asset, voice_asset_name(id), "Could not save the voice recording"}};
  // A reused backup already lies in the clip's directory under this name; only a fresh or extended
  // one needs placing.
  if (backup->is_new) {
    files.push_back(
        {backup->file, narration_backup_name(id), "Could not save this narration's voice backup"});
  }
  // The stored length is the full recording's, not the window's, so it can reach past the clip's
  // end.
  const StandaloneNarration narration{id, start, recording->duration_sec, voice_asset_name(id)};
  NarrationsResult result{baked->duration_sec, {}};
  auto placed = render_and_replace(
      clip->dir, w, baked->file, std::nullopt,
      [&](ClipMetadata& meta) {
        // The list is copied after the change, so the answer includes this narration.
        apply_narration_attach(meta, baked->duration_sec, narration);
        result.moving_video_narrations = meta.moving_video_narrations;
      },
      files);
  if (!placed) return placed.error();
  return result;
}

}  // namespace video::clip

#pragma once

// Read-modify-write of one clip's meta.json and the record changes of the edit
// commands (drawing bake, pause deletion and length, voice take, narrations).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "video/library/clip_metadata.hpp"

namespace video::clip {

// Reads meta.json, applies the change and writes the whole record back under a temporary
// name of this writer's own, renamed over meta.json in one step. Writers of one clip
// directory are serialised by a process-wide lock per clip, so a synchronous and an
// asynchronous edit never lose each other's change. Failure texts: "Could not find this
// clip: {}", "Could not read this clip's data: {}", "Could not save this clip's data: {}".
base::Result<void> update_meta_file(const std::filesystem::path& clip_dir,
                                    const std::function<void(ClipMetadata&)>& change);

// Adds delta to every drawing event's timestampSec, clipPausePointSec and every
// narration's startSec that is at or after the boundary.
void shift_times_from(ClipMetadata& meta, double boundary, double delta);

// freezeDurationSec, or 3.0 when the record has none.
double main_freeze_sec(const ClipMetadata& meta);

// The values an edit command hands back after its change.
struct ClipTimeline {
  std::vector<DrawingEvent> drawing_events;
  double clip_pause_point_sec = 0;
  double main_freeze_sec = kDefaultFreezeSec;
  std::optional<VoiceTake> main_pause_voice;
  std::vector<StandaloneNarration> moving_video_narrations;
};
ClipTimeline timeline_of(const ClipMetadata& meta);

// The pause an edit matched before rendering, with its stored start and length.
struct PauseRef {
  bool is_main = false;
  std::optional<std::string> event_id;  // the matched drawing event when not the main pause
  double start_sec = 0;                 // T
  double freeze_sec = 0;                // F
};
inline PauseRef main_pause(double start_sec, double freeze_sec) {
  return PauseRef{true, std::nullopt, start_sec, freeze_sec};
}
inline PauseRef event_pause(std::string event_id, double start_sec, double freeze_sec) {
  return PauseRef{false, std::move(event_id), start_sec, freeze_sec};
}

struct DrawingBake {
  double clip_length_sec = 0;      // L
  bool on_existing_pause = false;  // E
  double pause_start_sec = 0;      // T
  double freeze_sec = 0;           // F
  std::string updated_at;          // U, stored unchanged
};
void apply_drawing_bake(ClipMetadata& meta, const DrawingBake& bake);

void apply_pause_deletion(ClipMetadata& meta, double clip_length_sec, const PauseRef& pause);

void apply_pause_length(ClipMetadata& meta, double clip_length_sec, const PauseRef& pause,
                        double new_length_sec);

void apply_narration_attach(ClipMetadata& meta, double clip_length_sec,
                            const StandaloneNarration& narration);

void apply_narration_deletion(ClipMetadata& meta, double clip_length_sec,
                              const std::string& narration_id);

struct VoiceAttach {
  double clip_length_sec = 0;  // L
  PauseRef pause;              // T and the old length F
  std::string sync_mode;       // S: exactly "matched" sets the pause length to P
  VoiceTake take;              // V
  double new_pause_sec = 0;    // P
};
void apply_voice_attach(ClipMetadata& meta, const VoiceAttach& attach);

}  // namespace video::clip

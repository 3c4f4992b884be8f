#pragma once

// Voice takes on a saved clip's pauses (the main pause or a drawing event's): "matched"
// fits the pause to the recording, "kept" keeps its length and lets a longer recording go
// on over the footage after it.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/library/clip_edits.hpp"
#include "video/saved_edits/freeze_extension.hpp"

namespace video::clip {

// The answer of a voice take (and of a pause deletion): the new length and the record's
// pauses, take and narrations after the change.
struct AttachedVoiceResult {
  double duration_sec = 0;
  ClipTimeline timeline;
};
void to_json(nlohmann::ordered_json& out, const AttachedVoiceResult& result);

// The pause's untouched freeze: the clip directory's "pristine-freeze-" + label + ".mp4"
// when there is one, else [t25, t25 + length) of the clip in the work directory, which the
// take puts in place with the record.
struct FreezeBackup {
  std::filesystem::path file;
  double length = 0;
  bool is_new = false;
};
base::Result<FreezeBackup> ensure_pristine_freeze_backup(const std::filesystem::path& clip,
                                                         const std::filesystem::path& clip_dir,
                                                         const std::filesystem::path& work_dir,
                                                         std::string_view label, double t25,
                                                         double length);

struct VoiceBake {
  RenderedVideo video;
  FreezeBackup backup;
};

// The clip with the pause [t, t + pause_sec) rebuilt from its backup (fitted to the voice
// with "matched") and the voice mixed in over its first voice_sec seconds.
base::Result<VoiceBake> bake_voice_attachment(const std::filesystem::path& clip,
                                              const std::filesystem::path& clip_dir,
                                              const std::filesystem::path& work_dir,
                                              std::string_view label,
                                              const std::filesystem::path& voice, bool matched,
                                              double t, double pause_sec, double voice_sec);

base::Result<AttachedVoiceResult> attach_voice_to_drawing_event(
    const app::AppHandle& app, std::string_view clip_id, double event_timestamp_sec,
    double event_duration_sec, std::string_view voice_base64, std::string_view sync_mode);

}  // namespace video::clip

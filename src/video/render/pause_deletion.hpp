#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/library/clip_edits.hpp"

namespace video::clip {

// A clip's new length and timing after an edit of one of its pauses.
struct AttachedVoiceResult {
  double duration_sec = 0;
  ClipTimeline timeline;
};
void to_json(nlohmann::ordered_json& out, const AttachedVoiceResult& result);

struct PauseCut {
  std::filesystem::path file;  // work_dir / "final.mp4"
  double duration_sec = 0;
};

// The clip without the freeze [start, start + length): the footage before and after it on
// the 25 fps grid, pictures joined by stream copy with the sound encoded once under them.
base::Result<PauseCut> bake_pause_deletion(const std::filesystem::path& video,
                                           const std::filesystem::path& work_dir, double start,
                                           double length);

// Removes the pause the page names (start and length within the tolerance) from the saved
// clip, moves what follows it earlier and deletes the pause's voice take and backup.
base::Result<AttachedVoiceResult> delete_drawing_event(const app::AppHandle& app,
                                                       const std::string& clip_id,
                                                       double event_timestamp_sec,
                                                       double duration_sec);

}  // namespace video::clip

#pragma once

#include <filesystem>
#include <string>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/saved_edits/freeze_extension.hpp"
#include "video/saved_edits/voice_take.hpp"

namespace video::clip {

// The clip without the freeze [start, start + length): the footage before and after it on
// the 25 fps grid, rendered as the save renders, into work_dir/"final.mp4". With
// `held_frame_follows`, the frame right after the freeze shows the held picture once more
// (with its drawing): the footage's frame next to it stands in for it, so no drawing is
// left behind and no time moves.
base::Result<RenderedVideo> bake_pause_deletion(const std::filesystem::path& video,
                                                const std::filesystem::path& work_dir, double start,
                                                double length, bool held_frame_follows);

// Removes the pause the page names (start and length within the tolerance) from the saved
// clip, moves what follows it earlier and deletes the pause's voice take and backup.
base::Result<AttachedVoiceResult> delete_drawing_event(const app::AppHandle& app,
                                                       const std::string& clip_id,
                                                       double event_timestamp_sec,
                                                       double duration_sec);

}  // namespace video::clip

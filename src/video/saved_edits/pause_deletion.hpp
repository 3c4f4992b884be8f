#pragma once

#include <filesystem>
#include <string>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/saved_edits/freeze_extension.hpp"
#include "video/saved_edits/voice_take.hpp"

namespace video::clip {

// What takes the place of the held picture a freeze shows once more right after it (with
// its drawing, over the frame the footage goes on from).
enum class HeldFrame {
  None,     // another pause starts there: that picture is its own
  Still,    // the freeze's first picture, undrawn: the paused frame as the footage showed it
  Dropped,  // left out with the freeze (what follows comes a frame earlier), the sound
            // around it meeting through a short fade
};

// The clip without the freeze [start, start + length): the footage before and after it on
// the 25 fps grid, rendered as the save renders, into work_dir/"final.mp4", no picture
// shown twice and no drawing left behind.
base::Result<RenderedVideo> bake_pause_deletion(const std::filesystem::path& video,
                                                const std::filesystem::path& work_dir, double start,
                                                double length, HeldFrame held);

// Removes the pause the page names (start and length within the tolerance) from the saved
// clip, moves what follows it earlier and deletes the pause's voice take and backup.
base::Result<AttachedVoiceResult> delete_drawing_event(const app::AppHandle& app,
                                                       const std::string& clip_id,
                                                       double event_timestamp_sec,
                                                       double duration_sec);

}  // namespace video::clip

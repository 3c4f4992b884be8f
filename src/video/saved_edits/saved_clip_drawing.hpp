#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/render/save_clip.hpp"

namespace video::clip {

// A drawing the page made on a saved clip's frame at `drawing_point_sec` (clip seconds).
struct SavedClipDrawing {
  std::string clip_id;
  double drawing_point_sec = 0;
  std::vector<std::string> overlay_frames_png_base64;
  std::optional<UploadedOverlay> upload;  // in place of the Base64 list
  double overlay_fps = 0;
  std::optional<std::int64_t> overlay_width;
  std::optional<std::int64_t> overlay_height;
  std::string updated_at;
};

// The frame texts of a command argument, moved out of it rather than copied.
base::Result<std::vector<std::string>> read_overlay_frame_texts(nlohmann::json& value);

// Bakes the drawing into the clip: over the pause already at that point, or into a new
// 3 s freeze inserted there (recorded as a new drawing event, later times moving on by
// it); renews the poster and answers with the updated record.
base::Result<SavedClipResult> save_clip_drawing(const app::AppHandle& app,
                                                SavedClipDrawing drawing);

}  // namespace video::clip

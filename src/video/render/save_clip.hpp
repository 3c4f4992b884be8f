#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/library/clip_metadata.hpp"
#include "video/render/uploaded_overlay.hpp"

namespace video::clip {

// An overlay the page rasterised: PNG frames (standard Base64, or uploaded) from
// `point_sec` after the clip start, at `overlay_fps`, drawn for `overlay_width` x
// `overlay_height`.
struct OverlayBakeArgs {
  double point_sec = 0;
  std::vector<std::string> overlay_frames_png_base64;
  std::optional<UploadedOverlay> upload;  // in place of the Base64 list
  double overlay_fps = 0;
  std::optional<std::int64_t> overlay_width;
  std::optional<std::int64_t> overlay_height;
};
struct DrawingBakeArgs : OverlayBakeArgs {};   // point: drawingPointSec
struct TrackingBakeArgs : OverlayBakeArgs {};  // point: trackingPointSec

// Object or five-value array readers; failures are the reading rules' descriptions.
// The frame texts are moved out of `value`, never copied. An object may name an upload
// ("overlayUpload") in place of the frame texts.
base::Result<DrawingBakeArgs> read_drawing_bake_args(nlohmann::json& value);
base::Result<TrackingBakeArgs> read_tracking_bake_args(nlohmann::json& value);

struct SaveClipRequest {
  std::filesystem::path source;
  std::string source_display_name;
  std::string clip_name;
  double start_sec = 0;
  double end_sec = 0;
  double pause_point_sec = 0;
  std::string created_at;
  ClipLocationType location_type = ClipLocationType::Workspace;
  std::optional<std::string> location_id;
  std::optional<DrawingBakeArgs> drawing;
  double freeze_duration_sec = 0;
  std::optional<TrackingBakeArgs> tracking;
};

struct SavedClipResult {
  std::string clip_id;
  std::string file_path;
  std::string thumbnail_path;
  double duration_sec = 0;
  std::string created_at;
  double clip_pause_point_sec = 0;
  // A new clip has none of these; an edit of a saved clip answers its record's.
  std::vector<DrawingEvent> drawing_events;
  std::optional<std::string> updated_at;
  std::vector<StandaloneNarration> moving_video_narrations;
};

void to_json(nlohmann::ordered_json& out, const SavedClipResult& result);

struct WrittenClip {
  std::string created_at;
  double duration_sec = 0;
  double clip_pause_point_sec = 0;
};

// Renders the clip into the work directory: "clip.mp4", "thumbnail.jpg", "meta.json".
// The overlay payloads are written out as files and released on the way.
base::Result<WrittenClip> write_clip_into(SaveClipRequest& request, const std::string& clip_id,
                                          double selection_length,
                                          const std::filesystem::path& work_dir);

// The whole save: checks, work directory, render, rename into place; on any failure the
// work directory is removed.
base::Result<SavedClipResult> save_clip(const app::AppHandle& app, SaveClipRequest request);

// Takes the uploads the request's overlays name, for this save only.
base::Result<void> take_overlay_uploads(app::AppHandle& app, SaveClipRequest& request);

}  // namespace video::clip

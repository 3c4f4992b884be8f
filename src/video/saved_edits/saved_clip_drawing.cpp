#include "video/saved_edits/saved_clip_drawing.hpp"

#include <malloc.h>

#include <cmath>

#include "app/dispatcher.hpp"
#include "video/library/clip_edit_lock.hpp"
#include "video/library/clip_store.hpp"
#include "video/render/clip_render.hpp"
#include "video/render/media_paths.hpp"
#include "video/render/overlays.hpp"
#include "video/render/probe.hpp"
#include "video/saved_edits/replace.hpp"
#include "video/saved_edits/saved_clip.hpp"
#include "video/saved_edits/saved_clip_edit.hpp"

namespace video::clip {

namespace {

// Every PNG body starts with these Base64 characters: the signature and the first byte
// of the header chunk's length, which is 0.
constexpr std::string_view kPngBase64Start = "iVBORw0KGgo";

// The new freeze a drawing gets where the clip has no pause.
constexpr double kNewFreezeSec = 3.0;

// Refusals that need no file: nothing is touched for them.
base::Result<void> check_overlay(const SavedClipDrawing& d) {
  if (d.upload) {
    if (d.upload->frames.empty()) return base::fail("The drawing has no overlay frames.");
    if (d.upload->frames.front().empty())
      return base::fail("The drawing overlay is not a PNG image.");
  } else if (d.overlay_frames_png_base64.empty()) {
    return base::fail("The drawing has no overlay frames.");
  }
  for (size_t i = 0; i < d.overlay_frames_png_base64.size(); ++i) {
    const auto& frame = d.overlay_frames_png_base64[i];
    // An empty text after the first repeats the frame before it.
    if (!frame.starts_with(kPngBase64Start) && !(i > 0 && frame.empty())) {
      return base::fail("The drawing overlay is not a PNG image.");
    }
  }
  if (!std::isfinite(d.overlay_fps) || d.overlay_fps <= 0) {
    return base::fail("The drawing overlay has no valid frame rate.");
  }
  return {};
}

base::Result<SavedClipResult> bake_into_saved_clip(const app::AppHandle& app, SavedClipDrawing& d) {
  if (auto checked = check_overlay(d); !checked) return checked.error();
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  const ClipEditLock editing(*root / d.clip_id);
  auto clip = open_saved_clip(app, d.clip_id);
  if (!clip) return clip.error();
  auto length = probe_duration_sec(clip->video);
  if (!length) return base::fail("Could not read this clip.");
  if (!std::isfinite(d.drawing_point_sec) || d.drawing_point_sec < 0 ||
      d.drawing_point_sec > *length) {
    return base::fail("The drawing point is outside this clip.");
  }
  const auto existing = pause_at(clip->record, d.drawing_point_sec);
  const double freeze = existing ? existing->freeze_sec : kNewFreezeSec;

  auto work = EditWorkDir::create(app, d.clip_id + "-drawing");
  if (!work) return work.error();
  const OverlaySize size{d.overlay_width, d.overlay_height};
  OverlayFrames frames{std::nullopt,
                       d.upload ? d.upload->frames.size() : d.overlay_frames_png_base64.size(),
                       d.overlay_fps, d.overlay_width, d.overlay_height};
  auto written = d.upload ? uploaded_overlay_frames(*d.upload, size, "drawing")
                          : write_overlay_frames(d.overlay_frames_png_base64, size, work->path(),
                                                 "overlay_frame_", "drawing");
  if (!written) return written.error();
  if (frames.count > 0) frames.sequence = std::move(*written);

  ClipRenderRequest request;
  request.source = clip->video;
  request.window = ClipWindow{0, *length};
  // Over a pause, its recorded start: the new still is its first picture and the freeze
  // stays exactly where the record has it.
  request.point = existing ? existing->start_sec : d.drawing_point_sec;
  request.overlay = frames;
  request.freeze_sec = freeze;
  if (existing) {
    request.replaced_freeze_sec = freeze;
    // Right after the freeze the clip shows the pause frame once more, unless another
    // pause starts there.
    request.hold_over_next_frame = !pause_at(clip->record, existing->start_sec + freeze);
  }
  request.work_dir = work->path();
  auto rendered = render_clip(request);
  if (!rendered) return rendered.error();
  const double t = rendered->pause_point;

  SavedClipResult answer;
  answer.clip_id = d.clip_id;
  answer.file_path = paths::path_text(clip->video);
  answer.thumbnail_path = paths::path_text(clip->dir / "thumbnail.jpg");
  answer.duration_sec = rendered->duration_sec;
  auto recorded =
      render_and_replace(clip->dir, work->path(), rendered->file, t, [&](ClipMetadata& m) {
        apply_drawing_bake(m,
                           {rendered->duration_sec, existing.has_value(), t, freeze, d.updated_at});
        answer.drawing_events = m.drawing_events;
        answer.clip_pause_point_sec = m.clip_pause_point_sec;
        answer.updated_at = m.updated_at;
        answer.moving_video_narrations = m.moving_video_narrations;
      });
  if (!recorded) return recorded.error();
  return answer;
}

}  // namespace

base::Result<std::vector<std::string>> read_overlay_frame_texts(nlohmann::json& value) {
  if (!value.is_array()) return base::fail(app::invalid_type(value, "a sequence"));
  for (const auto& frame : value) {
    if (!frame.is_string()) return base::fail(app::invalid_type(frame, "a string"));
  }
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (auto& frame : value) texts.push_back(std::move(frame.get_ref<std::string&>()));
  value = nlohmann::json::array();
  return texts;
}

base::Result<SavedClipResult> save_clip_drawing(const app::AppHandle& app,
                                                SavedClipDrawing drawing) {
  auto saved = bake_into_saved_clip(app, drawing);
  // The payload's many small blocks are free now; give them back to the system.
  drawing = SavedClipDrawing{};
  ::malloc_trim(0);
  return saved;
}

}  // namespace video::clip

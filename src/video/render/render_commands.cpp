#include "video/render/render_commands.hpp"

#include "video/render/narration.hpp"
#include "video/render/pause_deletion.hpp"
#include "video/render/pause_extension.hpp"
#include "video/render/probe.hpp"
#include "video/render/save_clip.hpp"
#include "video/render/saved_clip_drawing.hpp"
#include "video/render/saved_clip_edit.hpp"
#include "video/render/voice_take.hpp"

namespace video::render {

void register_commands(app::CommandTable& table) {
  using app::CommandContext;
  using app::Mode;
  namespace arg = app::arg;
  using clip::ClipLocationType;
  using clip::DrawingBakeArgs;
  using clip::TrackingBakeArgs;

  table.add(app::make_command(
      "probe_video", Mode::Async,
      [](CommandContext&, std::string path) { return probe::probe_video(path); },
      arg::text("path")));
  table.add(app::make_command(
      "source_exists", Mode::Async,
      [](CommandContext& ctx, std::string path) { return probe::source_exists(ctx, path); },
      arg::text("path")));
  table.add(app::make_command(
      "save_clip", Mode::Render,
      [](CommandContext& ctx, std::string source, std::string display_name, std::string clip_name,
         double start, double end, double pause, std::string created_at, ClipLocationType type,
         std::optional<std::string> location_id, std::optional<DrawingBakeArgs> drawing,
         double freeze, std::optional<TrackingBakeArgs> tracking) {
        clip::SaveClipRequest request{std::move(source),
                                      std::move(display_name),
                                      std::move(clip_name),
                                      start,
                                      end,
                                      pause,
                                      std::move(created_at),
                                      type,
                                      std::move(location_id),
                                      std::move(drawing),
                                      freeze,
                                      std::move(tracking)};
        return clip::save_clip(ctx.app, std::move(request));
      },
      arg::text("source"), arg::text("sourceDisplayName"), arg::text("clipName"),
      arg::number("startSec"), arg::number("endSec"), arg::number("pausePointSec"),
      arg::text("createdAt"),
      arg::record<ClipLocationType>("locationType", clip::read_location_type_arg),
      arg::optional(arg::text("locationId")),
      arg::optional(arg::record<DrawingBakeArgs>("drawing", clip::read_drawing_bake_args)),
      arg::number("freezeDurationSec"),
      arg::optional(arg::record<TrackingBakeArgs>("tracking", clip::read_tracking_bake_args))));
  table.add(app::make_command(
      "save_clip_drawing", Mode::Render,
      [](CommandContext& ctx, std::string clip_id, double point, std::vector<std::string> frames,
         double fps, std::optional<std::int64_t> width, std::optional<std::int64_t> height,
         std::string updated_at) {
        return clip::unless_deleted_meanwhile(ctx.app, clip_id, [&] {
          return clip::save_clip_drawing(ctx.app, {clip_id, point, std::move(frames), fps, width,
                                                   height, std::move(updated_at)});
        });
      },
      arg::text("clipId"), arg::number("drawingPointSec"),
      arg::record<std::vector<std::string>>("overlayFramesPngBase64",
                                            clip::read_overlay_frame_texts),
      arg::number("overlayFps"), arg::optional(arg::integer("overlayWidth")),
      arg::optional(arg::integer("overlayHeight")), arg::text("updatedAt")));
  table.add(app::make_command(
      "extend_drawing_event", Mode::Render,
      [](CommandContext& ctx, std::string clip_id, double at, double old_length,
         double new_length) {
        return clip::unless_deleted_meanwhile(ctx.app, clip_id, [&] {
          return clip::extend_drawing_event(ctx.app, {clip_id, at, old_length, new_length});
        });
      },
      arg::text("clipId"), arg::number("eventTimestampSec"), arg::number("oldDurationSec"),
      arg::number("newDurationSec")));
  table.add(app::make_command(
      "delete_drawing_event", Mode::Render,
      [](CommandContext& ctx, std::string clip_id, double at, double length) {
        return clip::unless_deleted_meanwhile(ctx.app, clip_id, [&] {
          return clip::delete_drawing_event(ctx.app, clip_id, at, length);
        });
      },
      arg::text("clipId"), arg::number("eventTimestampSec"), arg::number("durationSec")));
  table.add(app::make_command(
      "attach_standalone_narration", Mode::Render,
      [](CommandContext& ctx, std::string clip_id, std::optional<std::string> narration_id,
         double start, std::string voice) {
        return clip::unless_deleted_meanwhile(ctx.app, clip_id, [&] {
          return clip::attach_standalone_narration(ctx.app, clip_id, narration_id, start, voice);
        });
      },
      arg::text("clipId"), arg::optional(arg::text("narrationId")), arg::number("startSec"),
      arg::text("voiceAudioBase64")));
  table.add(app::make_command(
      "delete_standalone_narration", Mode::Render,
      [](CommandContext& ctx, std::string clip_id, std::string narration_id) {
        return clip::unless_deleted_meanwhile(ctx.app, clip_id, [&] {
          return clip::delete_standalone_narration(ctx.app, clip_id, narration_id);
        });
      },
      arg::text("clipId"), arg::text("narrationId")));
  table.add(app::make_command(
      "attach_voice_to_drawing_event", Mode::Render,
      [](CommandContext& ctx, std::string clip_id, double at, double length, std::string voice,
         std::string sync_mode) {
        return clip::unless_deleted_meanwhile(ctx.app, clip_id, [&] {
          return clip::attach_voice_to_drawing_event(ctx.app, clip_id, at, length, voice,
                                                     sync_mode);
        });
      },
      arg::text("clipId"), arg::number("eventTimestampSec"), arg::number("eventDurationSec"),
      arg::text("voiceAudioBase64"), arg::text("syncMode")));
}

}  // namespace video::render

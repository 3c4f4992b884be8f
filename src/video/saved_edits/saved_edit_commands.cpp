/*
 * Makes the edits of a saved clip callable by name. Each entry of the table joins a command name,
 * a handler and the readers of its arguments, listed in the order of the handler's parameters. The
 * handlers pass the values on to the edit functions inside unless_deleted_meanwhile, so a failure
 * after the clip has vanished is answered as a deletion. Only the drawing command does work of its
 * own first, settling which form of the overlay is used.
 */
#include "video/saved_edits/saved_edit_commands.hpp"

#include "video/saved_edits/narration.hpp"
#include "video/saved_edits/pause_deletion.hpp"
#include "video/saved_edits/pause_extension.hpp"
#include "video/saved_edits/saved_clip_drawing.hpp"
#include "video/saved_edits/saved_clip_edit.hpp"
#include "video/saved_edits/voice_take.hpp"

namespace video::saved_edits {

void register_commands(app::CommandTable& table) {
  using app::CommandContext;
  using app::Mode;
  namespace arg = app::arg;

  table.add(app::make_command(
      "save_clip_drawing", Mode::Render,
      [](CommandContext& ctx, std::string clip_id, double point,
         std::optional<std::vector<std::string>> frames,
         std::optional<clip::UploadedOverlay> upload, double fps, std::optional<std::int64_t> width,
         std::optional<std::int64_t> height,
         std::string updated_at) -> base::Result<clip::SavedClipResult> {
        // Both forms of the overlay are optional to the argument readers, so the case with neither
        // is refused here, worded as a missing overlayFramesPngBase64.
        if (!frames && !upload) {
          return base::fail(app::argument_failure(
              "overlayFramesPngBase64", "save_clip_drawing",
              "command save_clip_drawing missing required key overlayFramesPngBase64"));
        }
        // The bake uses the upload whenever one is set, so an upload left beside the texts would
        // win over them.
        if (frames) upload.reset();  // the texts, as given, come first
        // Taken here, so the upload goes when this save ends, whatever ends it.
        if (upload) {
          // Runs outside unless_deleted_meanwhile, so a failed take is answered in its own words
          // even if the clip has gone.
          if (auto taken = clip::take_uploaded_overlay(ctx.app, *upload, "drawing"); !taken) {
            return taken.error();
          }
        }
        return clip::unless_deleted_meanwhile(ctx.app, clip_id, [&] {
          // clip_id is copied while the larger values are moved, because the check after a failed
          // edit still reads it.
          return clip::save_clip_drawing(
              ctx.app, {clip_id, point, frames ? std::move(*frames) : std::vector<std::string>{},
                        std::move(upload), fps, width, height, std::move(updated_at)});
        });
      },
      arg::text("clipId"), arg::number("drawingPointSec"),
      arg::optional(arg::record<std::vector<std::string>>("overlayFramesPngBase64",
                                                          clip::read_overlay_frame_texts)),
      arg::optional(
          arg::record<clip::UploadedOverlay>("overlayUpload", clip::read_uploaded_overlay)),
      arg::number("overlayFps"), arg::optional(arg::integer("overlayWidth")),
      arg::optional(arg::integer("overlayHeight")), arg::text("updatedAt")));
  // The three numbers have one type, so swapping two readers would still compile and send a length
  // as a time.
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
  // Without a narrationId the edit gets an empty optional; the voice goes on as Base64 text.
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
  // sync_mode passes through as plain text; the edit itself refuses anything but "kept" and
  // "matched", before it opens the clip.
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

}  // namespace video::saved_edits

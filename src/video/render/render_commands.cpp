/*
 * Binds three command names to the functions that answer them, together with the argument readers
 * that turn the caller's JSON into typed parameters. The two query commands forward straight to
 * the probe functions, while the save gathers its twelve arguments into one request, claims
 * uploaded overlays, turns away files that hold no usable video and then passes the request on for
 * rendering. The readers stand in the same order as the handler's parameters, so both lists have
 * to change together.
 */
#include "video/render/render_commands.hpp"

#include "video/render/probe.hpp"
#include "video/render/save_clip.hpp"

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
        // Filled by position, so the order must follow the fields of SaveClipRequest. Start, end
        // and pause are neighbouring doubles: swapping two of them would still compile.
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
        // Taken here, so the uploads go when this save ends, whatever ends it.
        if (auto taken = clip::take_overlay_uploads(ctx.app, request); !taken) {
          return base::Result<clip::SavedClipResult>(taken.error());
        }
        // A missing file passes here and gets its own message from save_clip.
        if (auto video = probe::refuse_if_not_video(request.source); !video) {
          return base::Result<clip::SavedClipResult>(video.error());
        }
        // The request is moved away, so nothing may read it after this call.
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
}

}  // namespace video::render

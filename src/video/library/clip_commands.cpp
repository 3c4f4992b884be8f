/*
 * Fills the command table that connects command names to the clip library's functions. Each entry
 * pairs a name with Mode::Sync, a small lambda, and a descriptor for each argument the lambda
 * takes after the context. The lambdas hold no logic: they pass ctx.app and the arguments on and
 * return what the called function returns, so checks on ids, names and paths do not happen here.
 */
#include "video/library/clip_commands.hpp"

#include "video/library/clip_export.hpp"
#include "video/library/clip_metadata.hpp"
#include "video/library/clip_store.hpp"

namespace video::clip {

void register_commands(app::CommandTable& table) {
  using app::CommandContext;
  using app::Mode;
  namespace arg = app::arg;

  table.add(app::make_command("list_clips", Mode::Sync,
                              [](CommandContext& ctx) { return list_clips(ctx.app); }));
  table.add(app::make_command(
      "delete_clip", Mode::Sync,
      [](CommandContext& ctx, std::string id) { return delete_clip(ctx.app, id); },
      arg::text("clipId")));
  table.add(app::make_command("delete_all_clips", Mode::Sync,
                              [](CommandContext& ctx) { return delete_all_clips(ctx.app); }));
  table.add(app::make_command(
      "rename_clip_metadata", Mode::Sync,
      [](CommandContext& ctx, std::string id, std::string name) {
        return rename_clip_metadata(ctx.app, id, name);
      },
      arg::text("clipId"), arg::text("name")));
  // Descriptors match the lambda's parameters by position, so both lists must change together. The
  // location type goes through read_location_type_arg, while locationId may be left out; the
  // optional is handed on unchanged, leaving move_clip_location to deal with a missing id.
  table.add(app::make_command(
      "move_clip_location", Mode::Sync,
      [](CommandContext& ctx, std::string id, ClipLocationType type,
         std::optional<std::string> location_id) {
        return move_clip_location(ctx.app, id, type, location_id);
      },
      arg::text("clipId"), arg::record<ClipLocationType>("locationType", read_location_type_arg),
      arg::optional(arg::text("locationId"))));
  table.add(app::make_command(
      "add_clip_athlete", Mode::Sync,
      [](CommandContext& ctx, std::string id, std::string athlete_id) {
        return add_clip_athlete(ctx.app, id, athlete_id);
      },
      arg::text("clipId"), arg::text("athleteId")));
  // Takes the list in one call, where add_clip_athlete takes a single id; an empty list is
  // forwarded as it is.
  table.add(app::make_command(
      "set_clip_athletes", Mode::Sync,
      [](CommandContext& ctx, std::string id, std::vector<std::string> athlete_ids) {
        return set_clip_athletes(ctx.app, id, athlete_ids);
      },
      arg::text("clipId"), arg::text_list("athleteIds")));
  table.add(app::make_command(
      "export_clip", Mode::Sync,
      [](CommandContext& ctx, std::string source, std::string destination) {
        return export_clip(ctx.app, source, destination);
      },
      arg::text("sourcePath"), arg::text("destinationPath")));
  table.add(app::make_command(
      "resolve_export_destination", Mode::Sync,
      [](CommandContext& ctx, std::string directory, std::string file_name) {
        return resolve_export_destination(ctx.app, directory, file_name);
      },
      arg::text("directory"), arg::text("fileName")));
}

}  // namespace video::clip

/*
 * Assembles the command table by handing one table object to the register_commands function of
 * each module in turn. The table is a local value, so every call of build_command_table starts
 * from a new one and the caller owns the result. Nothing is looked up or dispatched here; a
 * finished table is what app::dispatch_command takes together with a command name and its
 * arguments.
 */
#include "composition/command_table.hpp"

#include "app/diagnostics.hpp"
#include "app/overlay_uploads.hpp"
#include "app/page_workers.hpp"
#include "athlete/athlete.hpp"
#include "auth/commands.hpp"
#include "profile/profile.hpp"
#include "secure_share/uploads.hpp"
#include "tracking/tracking_commands.hpp"
#include "video/library/clip_commands.hpp"
#include "video/library/library_state.hpp"
#include "video/library/storage.hpp"
#include "video/media/cloud_status.hpp"
#include "video/media/last_source.hpp"
#include "video/media/playback_proxy.hpp"
#include "video/media/scrubbing_copy.hpp"
#include "video/media/thumbnails.hpp"
#include "video/render/render_commands.hpp"
#include "video/saved_edits/saved_edit_commands.hpp"

namespace composition {

app::CommandTable build_command_table() {
  app::CommandTable table;
  // A new module needs its header included above and its own call in this list, since its commands
  // reach the table through that call.
  app::diagnostics::register_commands(table);
  app::overlay_uploads::register_commands(table);
  app::page_workers::register_commands(table);
  video::clip::register_commands(table);
  video::library_state::register_commands(table);
  video::storage::register_commands(table);
  profile::register_commands(table);
  athlete::register_commands(table);
  video::render::register_commands(table);
  video::saved_edits::register_commands(table);
  video::thumbnails::register_commands(table);
  video::icloud_status::register_commands(table);
  video::playback_proxy::register_commands(table);
  video::scrubbing_copy::register_commands(table);
  tracking::register_commands(table);
  video::last_source::register_commands(table);
  auth::register_commands(table);
  secure_share::register_commands(table);
  return table;
}

}  // namespace composition

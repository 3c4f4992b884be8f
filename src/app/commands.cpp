/*
 * Builds the table from which page requests are answered: each module adds its own commands, and
 * the filled table is returned by value. A name registered by two modules makes CommandTable::add
 * throw, so the clash surfaces here rather than on a request.
 */
#include "app/commands.hpp"

#include "athlete/athlete.hpp"
#include "profile/profile.hpp"
#include "video/clip_commands.hpp"
#include "video/cloud_status.hpp"
#include "video/diagnostics.hpp"
#include "video/library_state.hpp"
#include "video/playback_proxy.hpp"
#include "video/render_commands.hpp"
#include "video/storage.hpp"
#include "video/thumbnails.hpp"

namespace app {

CommandTable build_command_table() {
  CommandTable table;
  video::diagnostics::register_commands(table);
  video::clip::register_commands(table);
  video::library_state::register_commands(table);
  video::storage::register_commands(table);
  profile::register_commands(table);
  athlete::register_commands(table);
  video::render::register_commands(table);
  video::thumbnails::register_commands(table);
  video::icloud_status::register_commands(table);
  video::playback_proxy::register_commands(table);
  return table;
}

}  // namespace app

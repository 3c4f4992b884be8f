#include "app/commands.hpp"

#include "video/clip_commands.hpp"
#include "video/diagnostics.hpp"
#include "video/render_commands.hpp"

namespace app {

CommandTable build_command_table() {
  CommandTable table;
  video::diagnostics::register_commands(table);
  video::clip::register_commands(table);
  video::render::register_commands(table);
  return table;
}

}  // namespace app

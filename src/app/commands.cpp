#include "app/commands.hpp"

#include "video/clip_commands.hpp"
#include "video/diagnostics.hpp"

namespace app {

CommandTable build_command_table() {
  CommandTable table;
  video::diagnostics::register_commands(table);
  video::clip::register_commands(table);
  return table;
}

}  // namespace app

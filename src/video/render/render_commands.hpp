#pragma once

#include "app/dispatcher.hpp"

namespace video::render {

// probe_video, source_exists, save_clip and the edits of a saved clip's pauses.
void register_commands(app::CommandTable& table);

}  // namespace video::render

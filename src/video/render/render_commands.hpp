#pragma once

#include "app/dispatcher.hpp"

namespace video::render {

// probe_video, source_exists and save_clip.
void register_commands(app::CommandTable& table);

}  // namespace video::render

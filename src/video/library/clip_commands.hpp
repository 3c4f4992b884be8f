#pragma once

#include "app/dispatcher.hpp"

namespace video::clip {

// list_clips, delete_clip, delete_all_clips, rename_clip_metadata, move_clip_location,
// add_clip_athlete, set_clip_athletes, export_clip, resolve_export_destination.
void register_commands(app::CommandTable& table);

}  // namespace video::clip

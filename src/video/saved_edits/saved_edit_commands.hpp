#pragma once

#include "app/dispatcher.hpp"

namespace video::saved_edits {

// The edits of a saved clip: its drawing, its pauses' lengths and voices, its narrations.
void register_commands(app::CommandTable& table);

}  // namespace video::saved_edits

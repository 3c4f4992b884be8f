#pragma once

// The page's link to the microphone privacy settings names the other platform's settings
// app. Here it opens the desktop's own sound settings, the first of a fixed list of known
// settings programs found on PATH.

#include "base/result.hpp"

namespace studio {

// Starts the sound settings without waiting for them; fails with a text when this desktop
// has none of the known programs or it cannot be started.
base::Result<void> open_sound_settings();

}  // namespace studio

#pragma once

// Finding the pause of a saved clip that the page names: the page knows pause times and
// lengths to within kPauseTolerance.

#include <optional>
#include <string>

#include "video/library/clip_edits.hpp"
#include "video/library/clip_metadata.hpp"

namespace video::clip {

inline constexpr double kPauseTolerance = 0.05;

// The pause starting at `start` that is `length` long, both within the tolerance: the main
// pause first, then the first drawing event.
std::optional<PauseRef> match_pause(const ClipRecord& record, double start, double length);

// The pause with a freeze that starts at `point`, the main pause first.
std::optional<PauseRef> pause_at(const ClipRecord& record, double point);

// The pause's voice take, when it has one.
const VoiceTake* pause_voice(const ClipRecord& record, const PauseRef& pause);

// The pause's name in its voice and backup files: "main-pause" or the event's id.
std::string pause_key(const PauseRef& pause);

}  // namespace video::clip

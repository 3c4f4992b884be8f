#pragma once

// Finding the pause of a saved clip that the page names: the page knows pause times and
// lengths to within kPauseTolerance. And what an edit answers when its clip was deleted
// while it ran.

#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "video/library/clip_edits.hpp"
#include "video/library/clip_metadata.hpp"

namespace video::clip {

inline constexpr const char* kDeletedWhileEditing =
    "This clip was deleted while it was being changed.";

// Whether the clip's record is there: meta.json in its directory under the clips root.
bool clip_is_there(const app::AppHandle& app, std::string_view clip_id);

// Runs an edit of the clip. Deleting clips does not wait for edits, so an edit can fail
// at whichever step found its files gone; when the clip was there at the start and is
// gone after such a failure, the answer says so instead.
template <class Edit>
auto unless_deleted_meanwhile(const app::AppHandle& app, std::string_view clip_id, Edit edit)
    -> decltype(edit()) {
  const bool there = clip_is_there(app, clip_id);
  auto result = edit();
  if (!result && there && !clip_is_there(app, clip_id)) return base::fail(kDeletedWhileEditing);
  return result;
}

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

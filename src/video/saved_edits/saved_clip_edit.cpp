/*
 * Matches times and lengths against a clip's record to find a pause, the main one before any
 * drawing event, and from that pause its voice take and file label; it also tells whether the
 * record file is still there.
 */
#include "video/saved_edits/saved_clip_edit.hpp"

#include <cmath>
#include <system_error>

#include "video/library/clip_store.hpp"

namespace video::clip {

namespace {

// A pause recorded at 12.00 s is matched by 12.04 but not by 12.06; NaN matches nothing.
bool near(double a, double b) { return std::abs(a - b) < kPauseTolerance; }

}  // namespace

bool clip_is_there(const app::AppHandle& app, std::string_view clip_id) {
  auto root = paths::clips_root(app);
  if (!root) return false;
  const auto dir = clip_dir_of(*root, clip_id);
  std::error_code ec;
  // An error from the file system counts as not there instead of throwing.
  return dir && std::filesystem::is_regular_file(*dir / "meta.json", ec);
}

std::optional<PauseRef> match_pause(const ClipRecord& record, double start, double length) {
  // The length need not be above zero here, so a caller that needs a real freeze checks that
  // itself.
  if (near(record.clip_pause_point_sec, start) && near(record.freeze_duration_sec, length)) {
    return main_pause(record.clip_pause_point_sec, record.freeze_duration_sec);
  }
  for (const auto& event : record.drawing_events) {
    if (near(event.timestamp_sec, start) && near(event.freeze_duration_sec, length)) {
      return event_pause(event.id, event.timestamp_sec, event.freeze_duration_sec);
    }
  }
  return std::nullopt;
}

std::optional<PauseRef> pause_at(const ClipRecord& record, double point) {
  if (near(record.clip_pause_point_sec, point) && record.freeze_duration_sec > 0) {
    return main_pause(record.clip_pause_point_sec, record.freeze_duration_sec);
  }
  for (const auto& event : record.drawing_events) {
    if (near(event.timestamp_sec, point) && event.freeze_duration_sec > 0) {
      return event_pause(event.id, event.timestamp_sec, event.freeze_duration_sec);
    }
  }
  return std::nullopt;
}

const VoiceTake* pause_voice(const ClipRecord& record, const PauseRef& pause) {
  // The pointer reaches into record, so it holds only while that record lives unchanged.
  if (pause.is_main) return record.main_pause_voice ? &*record.main_pause_voice : nullptr;
  for (const auto& event : record.drawing_events) {
    if (event.id == pause.event_id) return event.voice ? &*event.voice : nullptr;
  }
  return nullptr;
}

std::string pause_key(const PauseRef& pause) {
  return pause.is_main ? "main-pause" : pause.event_id.value_or("");
}

}  // namespace video::clip

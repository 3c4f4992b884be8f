#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/library/clip_edits.hpp"

namespace video::clip {

struct ExtendedDrawingEventResult {
  double duration_sec = 0;
  ClipTimeline timeline;
};
void to_json(nlohmann::ordered_json& out, const ExtendedDrawingEventResult& result);

struct PauseLengthChange {
  std::string clip_id;
  double event_timestamp_sec = 0;
  double old_duration_sec = 0;
  double new_duration_sec = 0;
};

// Makes the pause the page names (start and length within the tolerance) as long as
// asked, by re-rendering the clip, and moves what follows it by the change.
base::Result<ExtendedDrawingEventResult> extend_drawing_event(const app::AppHandle& app,
                                                              const PauseLengthChange& change);

}  // namespace video::clip

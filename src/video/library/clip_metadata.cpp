/*
 * Turns a clip's in-memory record into two JSON shapes: the meta.json text kept on disk and the
 * record handed to the page. write_clip_metadata sends a ClipMetadata through a PrettyWriter key
 * by key, while derive_clip_record copies it into a ClipRecord that the to_json overloads
 * serialise. Both settle the clip's place with derive_location, so a record filed under the legacy
 * keys gets the same location in either shape. No state is shared between calls, and no file is
 * opened here.
 */
#include "video/library/clip_metadata.hpp"

#include <cmath>

#include "app/dispatcher.hpp"
#include "base/pretty_json.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"

namespace video::clip {

namespace {

// Lists `recent` because parse_location_type accepts it, although location_type_text never
// produces it.
constexpr std::string_view kLocationChoices =
    "one of `workspace`, `pinFolder`, `myFolder`, `recent`";

// Writes the value alone, so the caller must have written its key first. An absent take becomes
// null, which the reader turns back into an absent take.
void write_voice_take(base::json::PrettyWriter& w, const std::optional<VoiceTake>& take) {
  if (!take) {
    w.null();
    return;
  }
  w.begin_object();
  w.key("assetRef");
  w.text(take->asset_ref);
  w.key("durationSec");
  w.number(take->duration_sec);
  w.key("syncMode");
  w.text(take->sync_mode);
  w.end_object();
}

nlohmann::json optional_json(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// There is no default label, so a compiler with switch warnings on points out an enumerator added
// later. Workspace shares the final return.
std::string_view location_type_text(ClipLocationType type) {
  switch (type) {
    case ClipLocationType::PinFolder:
      return "pinFolder";
    case ClipLocationType::MyFolder:
      return "myFolder";
    case ClipLocationType::Workspace:
      break;
  }
  return "workspace";
}

// Matching is exact, so "Workspace" is refused. "recent" does not survive a round trip: it is read
// as Workspace and written back as "workspace".
base::Result<ClipLocationType> parse_location_type(std::string_view text) {
  if (text == "workspace" || text == "recent") return ClipLocationType::Workspace;
  if (text == "pinFolder") return ClipLocationType::PinFolder;
  if (text == "myFolder") return ClipLocationType::MyFolder;
  return base::fail("unknown variant `" + std::string(text) + "`, expected " +
                    std::string(kLocationChoices));
}

// The type is tested first because get_ref throws on a value that is not a string, and callers
// expect a Result.
base::Result<ClipLocationType> read_location_type_arg(const nlohmann::json& value) {
  if (!value.is_string()) return base::fail(app::invalid_type(value, "a location type"));
  return parse_location_type(value.get_ref<const std::string&>());
}

std::string generate_drawing_event_id() { return base::random_uuid(); }

// Type and id come from the same source. Without a locationType, a stray locationId is ignored,
// and with one, the legacy keys are ignored. Only the first quick folder counts: ["a", "b"] gives
// PinFolder with id "a".
ClipLocation derive_location(const ClipMetadata& meta) {
  if (meta.location_type) return {*meta.location_type, meta.location_id};
  if (meta.folder_id) return {ClipLocationType::MyFolder, meta.folder_id};
  if (!meta.quick_folder_ids.empty()) {
    return {ClipLocationType::PinFolder, meta.quick_folder_ids.front()};
  }
  return {ClipLocationType::Workspace, std::nullopt};
}

// A field added to ClipMetadata must be added here and to the reader's key table. An edit reads
// the record and rewrites all of it, so a key missing from either side is lost at the next save.
base::Result<std::string> write_clip_metadata(const ClipMetadata& m) {
  // The legacy keys are not written, so a location resting on them alone is stored in
  // locationType/locationId instead of being lost.
  std::optional<ClipLocationType> location_type = m.location_type;
  std::optional<std::string> location_id = m.location_id;
  // With neither legacy key set, a missing type stays missing and is stored as null, not as
  // "workspace".
  if (!location_type && (m.folder_id || !m.quick_folder_ids.empty())) {
    const ClipLocation derived = derive_location(m);
    location_type = derived.type;
    location_id = derived.id;
  }

  base::json::PrettyWriter w;
  w.begin_object();
  w.key("id");
  w.text(m.id);
  w.key("name");
  w.text(m.name);
  w.key("createdAt");
  w.text(m.created_at);
  w.key("durationSec");
  w.number(m.duration_sec);
  w.key("sourceDisplayName");
  w.text(m.source_display_name);
  w.key("sourceRef");
  w.text(m.source_ref);
  w.key("sourceStartSec");
  w.number(m.source_start_sec);
  w.key("sourceEndSec");
  w.number(m.source_end_sec);
  w.key("sourcePausePointSec");
  w.number(m.source_pause_point_sec);
  w.key("clipPausePointSec");
  w.number(m.clip_pause_point_sec);
  w.key("videoFile");
  w.text(m.video_file);
  w.key("thumbnailFile");
  w.text(m.thumbnail_file);
  w.key("locationType");
  location_type ? w.text(location_type_text(*location_type)) : w.null();
  w.key("locationId");
  w.optional_text(location_id);
  w.key("deletedAt");
  w.optional_text(m.deleted_at);
  w.key("hasDrawings");
  w.boolean(m.has_drawings);
  w.key("hasTracking");
  w.boolean(m.has_tracking);
  w.key("drawingDataRef");
  w.optional_text(m.drawing_data_ref);
  w.key("freezeDurationSec");
  // Not finite has no JSON form; null is what the reader accepts here.
  if (m.freeze_duration_sec && std::isfinite(*m.freeze_duration_sec)) {
    w.number(*m.freeze_duration_sec);
  } else {
    w.null();
  }
  w.key("athleteIds");
  w.begin_array();
  for (const auto& id : m.athlete_ids) w.text(id);
  w.end_array();
  w.key("drawingEvents");
  w.begin_array();
  for (const auto& event : m.drawing_events) {
    w.begin_object();
    w.key("id");
    w.text(event.id);
    w.key("timestampSec");
    w.number(event.timestamp_sec);
    w.key("freezeDurationSec");
    // Unlike the clip's own freeze above, this one has no null form, because the reader requires a
    // number here. A value that is not finite makes the whole write fail.
    w.number(event.freeze_duration_sec);
    w.key("voice");
    write_voice_take(w, event.voice);
    w.end_object();
  }
  w.end_array();
  w.key("updatedAt");
  w.optional_text(m.updated_at);
  w.key("mainPauseVoice");
  write_voice_take(w, m.main_pause_voice);
  w.key("movingVideoNarrations");
  w.begin_array();
  for (const auto& narration : m.moving_video_narrations) {
    w.begin_object();
    w.key("id");
    w.text(narration.id);
    w.key("startSec");
    w.number(narration.start_sec);
    w.key("durationSec");
    w.number(narration.duration_sec);
    w.key("assetRef");
    w.text(narration.asset_ref);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  // The writer calls above are not checked one by one; a value that could not be written surfaces
  // here as the error.
  return w.finish();
}

// deleted_at and drawing_data_ref are not carried over, so a caller that needs either must look at
// the metadata itself.
ClipRecord derive_clip_record(const ClipMetadata& meta, const std::filesystem::path& clip_dir) {
  const ClipLocation location = derive_location(meta);
  ClipRecord r;
  r.id = meta.id;
  r.name = meta.name;
  r.created_at = meta.created_at;
  r.duration_sec = meta.duration_sec;
  // File names may hold arbitrary bytes, and nlohmann's dump throws on invalid UTF-8 by default,
  // hence the conversion. The join relies on a plain file name: an absolute one would replace
  // clip_dir.
  r.file_path = base::to_valid_utf8((clip_dir / meta.video_file).string());
  r.thumbnail_path = base::to_valid_utf8((clip_dir / meta.thumbnail_file).string());
  r.source_display_name = meta.source_display_name;
  r.source_ref = meta.source_ref;
  r.source_start_sec = meta.source_start_sec;
  r.source_end_sec = meta.source_end_sec;
  r.source_pause_point_sec = meta.source_pause_point_sec;
  r.clip_pause_point_sec = meta.clip_pause_point_sec;
  r.location_type = location.type;
  r.location_id = location.id;
  r.has_drawings = meta.has_drawings;
  r.has_tracking = meta.has_tracking;
  r.athlete_ids = meta.athlete_ids;
  // The page gets a number even when the record stores none: null becomes 3.0, while a stored 0
  // stays 0.
  r.freeze_duration_sec = meta.freeze_duration_sec.value_or(kDefaultFreezeSec);
  r.drawing_events = meta.drawing_events;
  r.updated_at = meta.updated_at;
  r.main_pause_voice = meta.main_pause_voice;
  r.moving_video_narrations = meta.moving_video_narrations;
  return r;
}

// nlohmann finds these overloads by argument type, so they must stay in the namespace of the
// structs. A braced list whose items are all pairs starting with a string becomes an object.
void to_json(nlohmann::ordered_json& out, const VoiceTake& take) {
  out = {{"assetRef", take.asset_ref},
         {"durationSec", take.duration_sec},
         {"syncMode", take.sync_mode}};
}

void to_json(nlohmann::ordered_json& out, const DrawingEvent& event) {
  out = {{"id", event.id},
         {"timestampSec", event.timestamp_sec},
         {"freezeDurationSec", event.freeze_duration_sec},
         {"voice",
          event.voice ? nlohmann::ordered_json(*event.voice) : nlohmann::ordered_json(nullptr)}};
}

void to_json(nlohmann::ordered_json& out, const StandaloneNarration& narration) {
  out = {{"id", narration.id},
         {"startSec", narration.start_sec},
         {"durationSec", narration.duration_sec},
         {"assetRef", narration.asset_ref}};
}

// ordered_json keeps insertion order, so the order of these assignments is the key order the page
// receives. The vectors of events and narrations go through the overloads above element by
// element, and an empty one becomes [] rather than null.
void to_json(nlohmann::ordered_json& out, const ClipRecord& r) {
  out = nlohmann::ordered_json::object();
  out["id"] = r.id;
  out["name"] = r.name;
  out["createdAt"] = r.created_at;
  out["durationSec"] = r.duration_sec;
  out["filePath"] = r.file_path;
  out["thumbnailPath"] = r.thumbnail_path;
  out["sourceDisplayName"] = r.source_display_name;
  out["sourceRef"] = r.source_ref;
  out["sourceStartSec"] = r.source_start_sec;
  out["sourceEndSec"] = r.source_end_sec;
  out["sourcePausePointSec"] = r.source_pause_point_sec;
  out["clipPausePointSec"] = r.clip_pause_point_sec;
  out["locationType"] = location_type_text(r.location_type);
  out["locationId"] = optional_json(r.location_id);
  out["hasDrawings"] = r.has_drawings;
  out["hasTracking"] = r.has_tracking;
  out["athleteIds"] = r.athlete_ids;
  out["freezeDurationSec"] = r.freeze_duration_sec;
  out["drawingEvents"] = r.drawing_events;
  out["updatedAt"] = optional_json(r.updated_at);
  out["mainPauseVoice"] = r.main_pause_voice ? nlohmann::ordered_json(*r.main_pause_voice)
                                             : nlohmann::ordered_json(nullptr);
  out["movingVideoNarrations"] = r.moving_video_narrations;
}

}  // namespace video::clip

#pragma once

// The clip record kept in each clip directory's meta.json, its strict reader and its
// fixed-order writer, and the ClipRecord the clip list hands to the page.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace video::clip {

enum class ClipLocationType { Workspace, PinFolder, MyFolder };

// "workspace", "pinFolder" or "myFolder".
std::string_view location_type_text(ClipLocationType type);

// The four accepted texts ("recent" reads as Workspace); anything else is refused with
// "unknown variant `{}`, expected ...".
base::Result<ClipLocationType> parse_location_type(std::string_view text);

// The reader of a `locationType` command argument.
base::Result<ClipLocationType> read_location_type_arg(const nlohmann::json& value);

struct VoiceTake {
  std::string asset_ref;
  double duration_sec = 0;
  std::string sync_mode;  // "matched" or "kept", kept as free text
};

struct DrawingEvent {
  std::string id;
  double timestamp_sec = 0;
  double freeze_duration_sec = 0;
  std::optional<VoiceTake> voice;
};

struct StandaloneNarration {
  std::string id;
  double start_sec = 0;
  double duration_sec = 0;
  std::string asset_ref;
};

struct ClipMetadata {
  std::string id;
  std::string name;
  std::string created_at;
  double duration_sec = 0;
  std::string source_display_name;
  std::string source_ref;
  double source_start_sec = 0;
  double source_end_sec = 0;
  double source_pause_point_sec = 0;
  double clip_pause_point_sec = 0;
  std::string video_file;      // one plain file name inside the clip directory
  std::string thumbnail_file;  // one plain file name inside the clip directory
  std::optional<ClipLocationType> location_type;
  std::optional<std::string> location_id;
  std::optional<std::string> deleted_at;
  bool has_drawings = false;
  bool has_tracking = false;
  std::optional<std::string> drawing_data_ref;
  std::optional<double> freeze_duration_sec;
  std::vector<std::string> athlete_ids;
  std::vector<DrawingEvent> drawing_events;
  std::optional<std::string> updated_at;
  std::optional<VoiceTake> main_pause_voice;
  std::vector<StandaloneNarration> moving_video_narrations;
  // Older files filed clips with these; read, never written.
  std::optional<std::string> folder_id;
  std::vector<std::string> quick_folder_ids;
};

// The freeze of the main pause when the record has none.
inline constexpr double kDefaultFreezeSec = 3.0;

// The id of a drawing event read without one: a new random UUID.
std::string generate_drawing_event_id();

// Reads meta.json text by the strict rules; the error is the reader's one-line
// description ending in " at line L column C". Does no file access.
base::Result<ClipMetadata> parse_clip_metadata(std::string_view text);

// The pretty meta.json text: all 24 keys in their fixed order, two-space indent, no
// final newline. Fails only when a value cannot be written (invalid UTF-8, a required
// number that is not finite).
base::Result<std::string> write_clip_metadata(const ClipMetadata& meta);

struct ClipLocation {
  ClipLocationType type = ClipLocationType::Workspace;
  std::optional<std::string> id;
};

// locationType when present, else the legacy folderId, else the first quickFolderIds
// entry, else the workspace.
ClipLocation derive_location(const ClipMetadata& meta);

// One clip as the clip list hands it to the page.
struct ClipRecord {
  std::string id;
  std::string name;
  std::string created_at;
  double duration_sec = 0;
  std::string file_path;       // clip directory / videoFile, invalid UTF-8 replaced
  std::string thumbnail_path;  // clip directory / thumbnailFile, invalid UTF-8 replaced
  std::string source_display_name;
  std::string source_ref;
  double source_start_sec = 0;
  double source_end_sec = 0;
  double source_pause_point_sec = 0;
  double clip_pause_point_sec = 0;
  ClipLocationType location_type = ClipLocationType::Workspace;
  std::optional<std::string> location_id;
  bool has_drawings = false;
  bool has_tracking = false;
  std::vector<std::string> athlete_ids;
  double freeze_duration_sec = kDefaultFreezeSec;
  std::vector<DrawingEvent> drawing_events;
  std::optional<std::string> updated_at;
  std::optional<VoiceTake> main_pause_voice;
  std::vector<StandaloneNarration> moving_video_narrations;
};

ClipRecord derive_clip_record(const ClipMetadata& meta, const std::filesystem::path& clip_dir);

// Compact bridge forms; every key is written, empty values as null.
void to_json(nlohmann::ordered_json& out, const VoiceTake& take);
void to_json(nlohmann::ordered_json& out, const DrawingEvent& event);
void to_json(nlohmann::ordered_json& out, const StandaloneNarration& narration);
void to_json(nlohmann::ordered_json& out, const ClipRecord& record);

}  // namespace video::clip

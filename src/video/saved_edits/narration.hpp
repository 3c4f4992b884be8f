#pragma once

// Standalone narrations: a voice recording mixed into a saved clip's sound over moving
// video, from a start position on, and its removal.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_handle.hpp"
#include "base/result.hpp"
#include "video/library/clip_metadata.hpp"
#include "video/saved_edits/freeze_extension.hpp"
#include "video/saved_edits/pristine_span.hpp"

namespace video::clip {

// The answer of attaching and of removing a narration.
struct NarrationsResult {
  double duration_sec = 0;
  std::vector<StandaloneNarration> moving_video_narrations;
};
using AttachedStandaloneNarrationResult = NarrationsResult;
using DeletedStandaloneNarrationResult = NarrationsResult;

void to_json(nlohmann::ordered_json& out, const NarrationsResult& result);

// "pristine-narration-" + id + ".mp4"
std::string narration_backup_name(std::string_view narration_id);

// The untouched footage the clip directory keeps: the pauses' freeze backups and the
// other narrations' backups that exist, in the record's order.
std::vector<BackupPiece> narration_backup_pieces(const std::filesystem::path& clip_dir,
                                                 const ClipRecord& record,
                                                 std::string_view narration_id);

// The narration's backup of [start, start + window): the clip directory's one when it
// already reaches that far, else a new or lengthened one in the work directory that the
// edit puts in place with the record.
struct NarrationBackup {
  std::filesystem::path file;
  bool is_new = false;
};
base::Result<NarrationBackup> ensure_pristine_narration_backup(
    const std::filesystem::path& work_dir, const std::filesystem::path& clip,
    const std::filesystem::path& clip_dir, std::string_view narration_id, double start,
    double window, const std::vector<BackupPiece>& pieces);

// The clip's picture as it is and its sound with the voice mixed in over
// [start, start + window) on the backup's untouched sound, the rest of the span up to
// `span` taken back from the backup.
base::Result<RenderedVideo> bake_standalone_narration(
    const std::filesystem::path& clip, const std::filesystem::path& work_dir,
    std::string_view narration_id, double start, double span, const std::filesystem::path& backup,
    const std::filesystem::path& voice, double window);

// The clip's picture as it is and its sound of [start, start + length) taken back from
// the backup (as far as it reaches; the clip's own sound after that).
base::Result<RenderedVideo> restore_pristine_narration_window(const std::filesystem::path& clip,
                                                              const std::filesystem::path& work_dir,
                                                              std::string_view narration_id,
                                                              double start, double length,
                                                              const std::filesystem::path& backup);

// A new narration at start_sec (no id) or a new take of a stored one (its id; its start
// is kept).
base::Result<AttachedStandaloneNarrationResult> attach_standalone_narration(
    const app::AppHandle& app, std::string_view clip_id,
    const std::optional<std::string>& narration_id, double start_sec,
    std::string_view voice_base64);

base::Result<DeletedStandaloneNarrationResult> delete_standalone_narration(
    const app::AppHandle& app, std::string_view clip_id, std::string_view narration_id);

}  // namespace video::clip

#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/app_handle.hpp"
#include "app/dispatcher.hpp"
#include "base/result.hpp"

// How much the saved clips take and how much room is left on their volume.
namespace video::storage {

struct LocalStorageStats {
  std::uint64_t used_bytes = 0;
  std::optional<std::uint64_t> free_bytes;
};

// Sum of the clip.mp4 sizes of the clip directories; work directories ("*.tmp"), loose
// files and anything unreadable count nothing.
std::uint64_t clip_video_bytes(const std::filesystem::path& clips_root);

// Free bytes for an unprivileged user on the volume holding the path; none when the
// system cannot say.
std::optional<std::uint64_t> free_bytes_of(const std::filesystem::path& path);

base::Result<LocalStorageStats> get_local_storage_stats(const app::AppHandle& app);
nlohmann::ordered_json to_json(const LocalStorageStats& stats);

void register_commands(app::CommandTable& table);

}  // namespace video::storage

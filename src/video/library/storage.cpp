#include "video/library/storage.hpp"

#include <sys/statvfs.h>

#include <system_error>

#include "video/library/clip_store.hpp"

namespace video::storage {

std::uint64_t clip_video_bytes(const std::filesystem::path& clips_root) {
  std::uint64_t used = 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(clips_root, ec);
  if (ec) return 0;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (!video::clip::is_clip_directory(*it)) continue;
    std::error_code entry_ec;
    const auto size = std::filesystem::file_size(it->path() / "clip.mp4", entry_ec);
    if (!entry_ec) used += size;
  }
  return used;
}

std::optional<std::uint64_t> free_bytes_of(const std::filesystem::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

base::Result<LocalStorageStats> get_local_storage_stats(const app::AppHandle& app) {
  auto root = paths::clips_root(app);
  if (!root) return root.error();
  return LocalStorageStats{clip_video_bytes(*root), free_bytes_of(*root)};
}

nlohmann::ordered_json to_json(const LocalStorageStats& stats) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["usedBytes"] = stats.used_bytes;
  out["freeBytes"] =
      stats.free_bytes ? nlohmann::ordered_json(*stats.free_bytes) : nlohmann::ordered_json();
  return out;
}

void register_commands(app::CommandTable& table) {
  table.add(app::make_command("get_local_storage_stats", app::Mode::Sync,
                              [](app::CommandContext& ctx) -> base::Result<nlohmann::ordered_json> {
                                auto stats = get_local_storage_stats(ctx.app);
                                if (!stats) return stats.error();
                                return to_json(*stats);
                              }));
}

}  // namespace video::storage

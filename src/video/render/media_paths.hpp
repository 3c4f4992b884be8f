#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "base/result.hpp"

namespace video::paths {

// A path as the tools and the page receive it: its text with invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

// A path handed to ffmpeg/ffprobe: "file:" and its bytes, so no name is ever read as a
// protocol or an option.
std::string tool_path(const std::filesystem::path& path);

// The cache key from a stem, size and modification time (the pure part of the key).
std::string cache_key_from(const std::filesystem::path& source, std::uint64_t size,
                           std::int64_t mtime_seconds);

// "<stem>-<size>-<mtime>" of the file (links followed); the content is never read.
base::Result<std::string> compute_cache_key(const std::filesystem::path& source);

// app data dir / "thumbnail-cache" / key, created.
base::Result<std::filesystem::path> cache_dir_for_key(const app::AppHandle& app,
                                                      std::string_view key);

// Creates a directory inside a key's cache directory, with its parents.
base::Result<std::filesystem::path> create_cache_subdir(const std::filesystem::path& dir);

// app data dir / "playback-proxy-cache" / (key + ".mp4"); only the directory is created.
base::Result<std::filesystem::path> playback_proxy_path_for_key(const app::AppHandle& app,
                                                                std::string_view key);

}  // namespace video::paths

#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "base/result.hpp"
#include "video/media/thumbnail_jobs.hpp"

namespace video::thumbnails {

inline constexpr std::chrono::seconds kFrameLimit{15};

// One frame of a filmstrip, as listed in a start answer and sent with "thumbnail-ready".
struct ThumbnailReadyPayload {
  std::string cache_key;
  std::uint64_t index = 0;
  std::string path;
  double timestamp_sec = 0;
};

void to_json(nlohmann::ordered_json& out, const ThumbnailReadyPayload& p);

struct ThumbnailStartResult {
  std::string cache_key;
  std::uint64_t target_count = 0;
  double interval_sec = 0;
  std::vector<ThumbnailReadyPayload> cached_thumbnails;
  bool fully_cached = false;
};

void to_json(nlohmann::ordered_json& out, const ThumbnailStartResult& r);

// The time as ffmpeg reads it: the shortest decimal that reads back as the same double,
// never with an exponent.
std::string time_argument(double seconds);

// "local-<a>-<b>" with both ends rounded to whole seconds, halves away from zero.
std::string window_dir_name(double start_sec, double end_sec);

// "preview_<t>.jpg" with the time snapped to the 0.2 s grid, written with one decimal.
std::string preview_file_name(double timestamp_sec);

// One ffmpeg run writing a JPEG frame `width` pixels wide. The frame is written under a
// temporary name and renamed to `output` only when the tool succeeded, so a failed or
// killed run leaves nothing at `output`.
bool extract_thumbnail_frame(const std::filesystem::path& source,
                             const std::filesystem::path& output, double seconds, int width,
                             std::chrono::milliseconds limit = kFrameLimit);

// The frames nearest `focus_sec` (the playhead) are extracted and announced first.
base::Result<ThumbnailStartResult> start_local_thumbnail_generation(
    app::CommandContext& ctx, const std::string& source, double window_start_sec,
    double window_end_sec, std::optional<double> focus_sec = std::nullopt);

base::Result<ThumbnailStartResult> start_thumbnail_generation(app::CommandContext& ctx,
                                                              const std::string& source,
                                                              double duration_sec);

void prefetch_local_thumbnails(app::CommandContext& ctx, const std::string& source,
                               double window_start_sec, double window_end_sec);

void cancel_thumbnail_generation(ThumbnailJobRegistry& registry, const std::string& key);

base::Result<std::string> extract_preview_frame(app::CommandContext& ctx, const std::string& source,
                                                double timestamp_sec);

void register_commands(app::CommandTable& table);

// Removes the partial frames ("<frame>.<pid>-<n>.part.jpg") and the work directories of
// frame passes ("thumb-pass.<pid>-<n>.part") that runs of the frame tool killed with an
// earlier run left in the thumbnail cache under the data directory.
void remove_partial_frames(const std::filesystem::path& data_dir);

}  // namespace video::thumbnails
